// Pixel rows between bytes and the blur's floats: RGBA bytes to colour premultiplied by alpha and
// back, and an opaque picture's colour alone (three floats a pixel) and back. Each row gives the
// same bytes on every vector level: the wide kernels do the one-pixel loop's operations lane by
// lane (the division by 255 itself, never a reciprocal product).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Bytes to floats with colour premultiplied by alpha, over n pixels.
void premultiply_row(const std::uint8_t* s, float* d, std::size_t n);
// Colour divided back by alpha (where alpha is above 0.00001), then to bytes, over n pixels.
void unpremultiply_row(const float* v, std::uint8_t* o, std::size_t n);
// The colour of n opaque pixels as three floats each: premultiply_row's colour under an alpha
// of 1 (times 1 changes nothing).
void colour_row(const std::uint8_t* s, float* d, std::size_t n);
// Three floats a pixel back to bytes under the alpha every pixel has, as unpremultiply_row does.
void colour_row_bytes(const float* v, std::uint8_t* o, std::size_t n, float alpha);

}  // namespace vx
