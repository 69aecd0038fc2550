// The pixel passes of text drawing on eight lanes, for processors with AVX2: the blurred shadow
// laid under the glyphs, glyph masks laid in their colour, and the canvas turned to straight
// alpha. Each gives the same bytes as the one-pixel-at-a-time pass in rich_text_drawing.cpp,
// over the whole groups of eight pixels from the start, and returns how many pixels it did; the
// caller does the rest. The *_avx512 passes (AVX-512 BW, text_lanes_avx512.cpp) do the same
// sixteen pixels a step and always the whole row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::text_lanes {

// Over n canvas words (premultiplied 0xAARRGGBB): the shadow's coverage src[i] times
// colour_alpha, truncated to 0..255, laid in the colour (B, G, R bytes in `colour`) over the word.
std::size_t lay_shadow_row_avx2(const float* src, std::uint32_t* row, std::size_t n, float colour_alpha,
                                const std::uint32_t colour[3]);

// The same with the shadow's alpha bytes given: alpha[i] laid in the colour over the word (groups
// of eight alphas 0 leave their words untouched).
std::size_t lay_shadow_alpha_row_avx2(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n,
                                      const std::uint32_t colour[3]);

// The same over words known to be transparent: each word becomes the colour in alpha[i] alone.
std::size_t store_shadow_alpha_row_avx2(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n,
                                        const std::uint32_t colour[3]);

// A glyph mask's coverage cover[i] laid in the premultiplied colour word over n canvas words:
// an opaque colour as Cairo's span filler interpolates, any other as pixman's colour in coverage
// over the word.
// The words from n to `room` (at least n) may be read and written back unchanged, so that the
// last part group of eight goes through the lanes too.
std::size_t lay_mask_row_avx2(const std::uint8_t* cover, std::uint32_t* row, std::size_t n, std::size_t room,
                              std::uint32_t colour);

// n premultiplied 0xAARRGGBB words to straight R, G, B, A bytes in place: each colour times 255,
// divided by alpha, plus 0.5, clamped to 0..255 and truncated; alpha 0 gives all zero.
std::size_t unpremultiply_row_avx2(std::uint32_t* words, std::size_t n);

// A colour glyph's premultiplied words laid over n canvas words at opacity 0..255 (color_glyphs.hpp's
// lay_color_row).
std::size_t lay_color_row_avx2(const std::uint32_t* src, std::uint32_t* row, std::size_t n, std::uint32_t opacity);

std::size_t store_shadow_alpha_row_avx512(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n,
                                          const std::uint32_t colour[3]);
std::size_t lay_mask_row_avx512(const std::uint8_t* cover, std::uint32_t* row, std::size_t n, std::uint32_t colour);
std::size_t unpremultiply_row_avx512(std::uint32_t* words, std::size_t n);

// A glyph mask's coverage laid in opaque black over n bytes of an alpha-only canvas, as Cairo's
// span filler does it: c + row x (255 - c) / 255 (rounded at 0x7f) for coverage c.
std::size_t lay_cover_row_avx512(const std::uint8_t* cover, std::uint8_t* row, std::size_t n);
// The same sixteen bytes a step on AVX2; returns how many it did.
std::size_t lay_cover_row_avx2(const std::uint8_t* cover, std::uint8_t* row, std::size_t n);

// The mask and coverage passes over `rows` rows at once (a glyph's rows within a band), each row
// as the one-row pass does it: the coverage rows `cover_stride` bytes apart, the canvas rows
// `row_stride` words (or bytes) apart.
std::size_t lay_mask_rows_avx512(const std::uint8_t* cover, std::size_t cover_stride, std::uint32_t* row,
                                 std::size_t row_stride, std::size_t n, std::size_t rows, std::uint32_t colour);
std::size_t lay_cover_rows_avx512(const std::uint8_t* cover, std::size_t cover_stride, std::uint8_t* row,
                                  std::size_t row_stride, std::size_t n, std::size_t rows);
// The same on AVX2: lay_mask_row_avx2 over each row (every row with `room` words from its first)
// and the whole of each row of coverage; the mask pass returns how many pixels of each row it did.
std::size_t lay_mask_rows_avx2(const std::uint8_t* cover, std::size_t cover_stride, std::uint32_t* row,
                               std::size_t row_stride, std::size_t n, std::size_t room, std::size_t rows,
                               std::uint32_t colour);
std::size_t lay_cover_rows_avx2(const std::uint8_t* cover, std::size_t cover_stride, std::uint8_t* row,
                                std::size_t row_stride, std::size_t n, std::size_t rows);

}  // namespace vx::text_lanes
