// Text layers: render_text_layer, the one entry that turns a TextSpec into the layer's pixels.
// Specs that need fonts by name, styled runs, wrapping or complex scripts go to rich text
// (rich_text.hpp); every other spec is drawn here with one embedded face: lines split at line
// feeds, pair kerning from the face's legacy kerning table, then four paint layers in a fixed
// order (background box, drop shadow, outline, fill) and the optional arc bend. Emoji clusters
// are shaped whole with the colour emoji face (emoji_font.hpp) and drawn in colour over the
// fill; they cast the shadow and take the outline as the glyphs do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

class FontFace;

// The layer picture of the spec; every spec gives one (bounded as text_bounds.hpp says).
RgbaBitmap render_text_layer(const TextSpec& spec);

// True for a font name (also an empty one), runs, a wrapping width, or any character of
// U+0590..U+109F, U+FB1D..U+FDFF or U+FE70..U+FEFF in the text.
bool needs_rich_text(const TextSpec& spec);

// The pieces between the separators, empty ones included: n separators give n + 1 pieces.
std::vector<std::string_view> split_lines(std::string_view text, char32_t separator);

// How the plain path lays a spec out (exposed for tests and the benchmarks).
struct PlainGlyph {
    std::uint32_t glyph = 0;
    float kern = 0.0f;     // added to the caret before the glyph (0 for a line's first)
    float advance = 0.0f;  // added after it: advance x k + letter spacing
    bool color = false;    // a glyph of the colour emoji face, not of the text's face
};
struct PlainTextLayout {
    float s = 0.0f;       // glyph size: max(size, 4)
    float k = 0.0f;       // pixels per font unit
    float em = 0.0f;      // the face's em in pixels: the emoji face's glyphs are scaled to it
    float step = 0.0f;    // baseline to baseline
    float margin = 0.0f;  // M on every side
    std::vector<std::vector<PlainGlyph>> lines;
    std::vector<float> widths;  // caret position after each line's last glyph
    float max_width = 1.0f;     // the widest line, at least 1
    std::uint32_t width = 0;    // picture size before the picture limits
    std::uint32_t height = 0;
};
// `emoji`: the colour emoji face, or null for none.
PlainTextLayout layout_plain_text(const TextSpec& spec, const FontFace& face, const FontFace* emoji = nullptr);

// The outline's coverage: the largest mask value over the integer offsets (dx, dy) with
// dx^2 + dy^2 <= outline^2 + 0.5 whose pixel lies inside the W x H mask.
HugeVec<float> outline_coverage(std::span<const float> mask, std::uint32_t width, std::uint32_t height, float outline);

// Over-composites colour (r, g, b) with coverage alpha a (0..1) onto a straight-alpha pixel.
void composite_over(std::uint8_t* pixel, const Rgba& color, float a);

}  // namespace vx
