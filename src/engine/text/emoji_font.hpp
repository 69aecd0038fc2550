// The colour emoji face both text paths fall back to: the system's colour emoji font, found
// through fontconfig (Debian's fonts-noto-color-emoji), and the grapheme clusters of a text
// that it draws. Without such a font, emoji take the embedded faces' glyphs as before.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/text/font_registry.hpp"

namespace vx {

class FontFace;

// The colour emoji font's file, read once per process; null when the system has none (no
// fontconfig match, or a match that is not a colour bitmap font).
const FontBytes& system_emoji_font();

// The calling thread's parsed face of `system_emoji_font()`, or null.
std::shared_ptr<FontFace> thread_emoji_face();

// The characters [start, end) of one grapheme cluster.
struct CharRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const CharRange&) const = default;
};

// The grapheme clusters of the text that ask for emoji presentation: a character with the
// Emoji_Presentation property (😀, 👍, 🚀, flags), or an emoji character followed by the emoji
// variation selector U+FE0F or the keycap U+20E3, or a pictograph joined by U+200D; a cluster
// with the text variation selector U+FE0E never. A skin-tone modifier or a joined sequence
// (👍🏽, 👨‍👩‍👧) is one cluster, so the emoji face shapes it whole. Text without any emoji
// character costs one pass over its characters.
std::vector<CharRange> emoji_clusters(std::u32string_view chars);

// True when the face maps the cluster's first character (the one its sequence is built on).
bool face_has_cluster(const FontFace& face, std::u32string_view chars, const CharRange& cluster);

}  // namespace vx
