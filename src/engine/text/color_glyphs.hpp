// Colour glyphs (the emoji face's bitmaps): each glyph's bitmap scaled to the text's em, kept in
// a process-wide cache so that a text redrawn at the same size (every frame of a drag, every
// export) scales it once, and the compositing of such a picture over text canvases.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

class FontFace;

struct ColorGlyph {
    int left = 0, top = 0;  // of the picture, from the glyph's origin (y down), in whole pixels
    int width = 0, height = 0;
    // Premultiplied words 0xAARRGGBB (B, G, R, A bytes in memory), row-major.
    std::vector<std::uint32_t> words;
};
using ColorGlyphRef = std::shared_ptr<const ColorGlyph>;

// The glyph's colour bitmap scaled to `em` pixels per em (area-averaged when reduced, bilinear
// when enlarged); an empty picture for a glyph without one. Never null.
ColorGlyphRef color_glyph(const FontFace& face, std::uint32_t glyph, float em);

// Lays n premultiplied colour words over n premultiplied canvas words at opacity 0..255:
// each byte becomes src x o / 255 + dst x (255 - src alpha x o / 255) / 255, rounded as pixman
// rounds. Words whose source is transparent stay as they are.
void lay_color_row(const std::uint32_t* src, std::uint32_t* row, std::size_t n, std::uint32_t opacity);

// The glyph's colour picture over rows [row_begin, row_end) of a straight-alpha R, G, B, A
// picture of W x H, at (x, y) (its origin's whole pixel), at opacity 0..255; what lies outside
// the picture is dropped.
void lay_color_glyph_straight(std::uint8_t* rgba, std::uint32_t W, std::uint32_t H, const ColorGlyph& glyph, int x,
                              int y, std::uint32_t opacity, std::uint32_t row_begin = 0,
                              std::uint32_t row_end = UINT32_MAX);

}  // namespace vx
