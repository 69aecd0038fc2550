// The six text faces compiled into the program. Text layers pick one by the `font` field of
// their spec (any value above 5 means 5); rich text reaches the same faces by the names
// "app:0" to "app:5".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vx {

inline constexpr std::size_t kEmbeddedFontCount = 6;

struct EmbeddedFace {
    std::string_view label;  // the name the font choices show
    std::span<const std::uint8_t> bytes;
};

// The names the font choices show for faces 0..5.
inline constexpr std::array<std::string_view, kEmbeddedFontCount> kEmbeddedFontLabels{"Sans", "Sans Bold", "Serif",
                                                                                      "Mono", "Outfit",    "Inter"};

// The name of face min(index, 5): an index past the table (only a project file holds one) gets
// the last name.
constexpr std::string_view embedded_font_label(std::uint64_t index) {
    return kEmbeddedFontLabels[index < kEmbeddedFontCount ? index : kEmbeddedFontCount - 1];
}

// Faces 0..5, named as above. A face missing from the
// program is an internal fault: the program stops with "bundled font".
const std::array<EmbeddedFace, kEmbeddedFontCount>& embedded_fonts();

// Face min(index, 5).
const EmbeddedFace& embedded_face(std::uint64_t index);

// Stops the program: a face compiled into it did not parse.
[[noreturn]] void bundled_font_fault();

}  // namespace vx
