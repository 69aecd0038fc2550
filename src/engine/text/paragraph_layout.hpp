// Rich text, one paragraph at a time (the characters between two line feeds): words, style
// segments shaped with HarfBuzz, letter spacing, underline spans, greedy breaking at the
// maximum width and the visual order of bidirectional text (ICU's levels).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/text/font_face.hpp"

namespace vx {

// The style of one character of the whole text.
struct CharStyle {
    std::uint64_t font = 0;  // index into the render's font list
    Rgba color{0, 0, 0, 0};
    bool bold = false;
    bool underline = false;
    bool operator==(const CharStyle&) const = default;
};

// One font of the render's list: its parsed face, or null when the file did not parse.
struct ParsedFont {
    std::shared_ptr<FontFace> face;
    // An embedded text face: kerned from its legacy kerning table, pair by pair, exactly as the
    // plain path kerns it (faces without that table are not kerned), instead of by the
    // shaper's kerning feature.
    bool legacy_kerning = false;
    // The colour emoji face, which the emoji clusters of every text fall back to.
    bool emoji = false;
};

struct PlacedGlyph {
    std::uint64_t font = 0;  // the font index of its segment
    float x = 0.0f;          // origin, from the start of its word
    float y = 0.0f;          // origin below the baseline (negative: above)
    Rgba color{0, 0, 0, 0};
    std::uint16_t glyph = 0;
    bool bold = false;
};

struct UnderlineSpan {
    float x0 = 0.0f;  // from the start of its word
    float x1 = 0.0f;
    Rgba color{0, 0, 0, 0};
};

struct LayoutWord {
    std::vector<PlacedGlyph> glyphs;        // shaper order, segment after segment
    std::vector<UnderlineSpan> underlines;  // one per underlined segment
    float width = 0.0f;                     // pen after the last glyph, letter spacing included
    bool is_space = false;
    std::uint8_t direction = 0;  // 0 left-to-right, 1 right-to-left (the level's parity)
    std::uint8_t level = 0;      // bidirectional embedding level
};

// A line's words are cut where the bidirectional level of their characters changes (a "!"
// ending a Hebrew word in a left-to-right paragraph stays at the paragraph's level, right of
// the Hebrew letters, when left-to-right text follows): each piece is
// shaped in its level's direction and the pieces are ordered by the Unicode bidirectional
// algorithm. A word of one level is one piece.
struct LayoutLine {
    std::vector<LayoutWord> words;  // pieces of words in visual order, left to right
    float width = 0.0f;
    bool rtl = false;  // the paragraph's base direction
};

// The shaper's output for one segment, in font units.
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;
    std::int32_t x_advance = 0, x_offset = 0, y_offset = 0;
};

// What one render has shaped, by font, direction and characters: a segment met again (a word
// repeated in a paragraph) is not shaped again.
struct ShapeCache {
    std::unordered_map<std::u32string, std::vector<ShapedGlyph>> segments;
};

// What every paragraph of one render shares.
struct ParagraphContext {
    std::u32string_view chars;          // the whole text
    std::span<const CharStyle> styles;  // one per character
    std::span<const ParsedFont> fonts;  // font 0 always parsed
    float size = 0.0f;                  // S, the em in pixels
    float letter_spacing = 0.0f;        // L, pixels
    std::optional<float> max_width;
    ShapeCache* shapes = nullptr;  // null: every segment is shaped
};

// Appends the lines of the characters [first, end) to `lines`.
void layout_paragraph(const ParagraphContext& context, std::size_t first, std::size_t end,
                      std::vector<LayoutLine>& lines);

// The font a font index draws with: its own, or font 0 when it did not parse.
const ParsedFont& usable_font(std::span<const ParsedFont> fonts, std::uint64_t index);
// The face a font index draws with: its own, or font 0's when it did not parse.
const FontFace& usable_face(std::span<const ParsedFont> fonts, std::uint64_t index);

}  // namespace vx
