// The drop shadow of rich text blurred in exact integers: three box passes of radius 1 or 2 in
// each direction over the glyphs' 8-bit coverage, and the shadow's alpha as the integer part of
// the blurred coverage times the colour's alpha byte, with no rounding anywhere on the way.
// Rows are made on demand, a band at a time, so no whole blurred canvas is ever held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vx {

// Whether the exact rows serve this box radius.
inline bool exact_shadow_radius(std::uint32_t r) { return r == 1 || r == 2; }

// The coverage bytes of a width x height box of the shadow's canvas, row-major, `stride` apart.
// The passes take the box's edges for the canvas's: a box that does not reach an edge of the
// canvas must be 0 in its outermost 3r rows or columns on that side, as the canvas beyond is.
struct ShadowCoverage {
    const std::uint8_t* cover = nullptr;  // the first held row's first byte
    std::size_t stride = 0;
    int width = 0, height = 0;
    // The box row `cover` holds: rows are read only from max(0, y0 - 3r) to
    // min(height, y1 + 3r), so a caller may hold just those, from this one on.
    int first_row = 0;
};

// The rows of the box that rows [y0, y1) of the shadow take from.
inline int shadow_rows_from(int y0, std::uint32_t r) { return y0 - 3 * int(r) < 0 ? 0 : y0 - 3 * int(r); }
inline int shadow_rows_to(int y1, std::uint32_t r, int height) {
    return y1 + 3 * int(r) > height ? height : y1 + 3 * int(r);
}

// Where the shadow's rows may be written as canvas words instead, over clear canvas: the
// colour (blue, green, red bytes) times each alpha, rounded as mul_un8 rounds, with the alpha
// on top, as the word of a shadow over nothing.
struct ShadowWords {
    std::uint32_t* first = nullptr;  // the word of box column x0, row y0, as exact_shadow_rows is given them
    std::size_t stride = 0;          // words from one row to the next
    std::uint32_t colour[3] = {};
};

// For every box row y in [y0, y1), the shadow's alpha bytes of columns [x0, x1) with radius r
// (1 or 2) and the colour's alpha byte a: floor(S x a / ((2r + 1)^6 x 255)), S the coverage's
// sum under the weights of three box passes each way. take(y, alpha) receives each row in turn;
// the bytes are the calling thread's scratch, valid until take returns. With `words`, rows
// may instead be written there as words, in which case take does not see them; take must then
// write the same words for the rows it is given.
void exact_shadow_rows(const ShadowCoverage& c, std::uint32_t r, std::uint8_t a, int y0, int y1, int x0, int x1,
                       const std::function<void(int y, const std::uint8_t* alpha)>& take,
                       const ShadowWords* words = nullptr);

}  // namespace vx
