// Raster helpers every image operation is built from: byte/float buffers, unsharp mask, mixing,
// box downsampling, trimming of transparent borders, and the enlarged drop-shadow and outline
// images of the layer effects. The box-pass blur has its own module (blur.hpp).
//
// Every function is pure: inputs are never changed and results do not depend on the number of
// worker threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/bitmap.hpp"
#include "engine/core/byte_float.hpp"

namespace vx {

// ---- byte <-> float

HugeVec<float> bytes_to_floats(std::span<const std::uint8_t> bytes);
HugeVec<std::uint8_t> floats_to_bytes(std::span<const float> values);
// The same into a caller's buffer of the same length.
void floats_to_bytes_into(std::span<const float> values, std::span<std::uint8_t> out);

// v + (v - blur) * amount on R, G, B where |v - blur| / 255 >= threshold, clamped and truncated.
RgbaBitmap unsharp_mask(const RgbaBitmap& src, float radius, float amount, float threshold);

// The same step for n pixels of a picture s against its blur b (both RGBA bytes) into o, which
// is neither of them; `levels` is unsharp_threshold_levels of the threshold. For a caller that
// makes the blur itself, a stretch at a time.
void unsharp_pixels(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o, std::size_t n, float amount,
                    std::uint32_t levels);
// The fewest whole levels a channel must differ from its blur by for |d| / 255 >= threshold
// (256: never); comparing |d| with it decides exactly as the division does.
std::uint32_t unsharp_threshold_levels(float threshold);

// a + (b - a) * t on R, G, B, rounded half away from zero; alpha and size stay those of a.
RgbaBitmap mix_images(const RgbaBitmap& a, const RgbaBitmap& b, float t);

// ---- reductions and crops

// Alpha-weighted average over k x k blocks (smaller at the right and bottom edges); a copy when
// k <= 1.
RgbaBitmap downsample_box(const RgbaBitmap& src, std::uint32_t k);

// The smallest crop holding every pixel of alpha >= 25, widened by margin; a copy when none has.
RgbaBitmap trim_transparent(const RgbaBitmap& src, std::uint32_t margin);

// The w x h block of src from (x0, y0), which must lie inside it.
RgbaBitmap sub_bitmap(const RgbaBitmap& src, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h);

// ---- drop shadow and outline

struct ShadowImage {
    RgbaBitmap bitmap;
    std::uint32_t offset_x = 0;  // where the source's top-left corner sits in the bitmap
    std::uint32_t offset_y = 0;
};

// The source over a blurred, offset copy of its alpha in (12, 8, 16), enlarged on every side.
ShadowImage drop_shadow_image(const RgbaBitmap& src, float sigma, float dx, float dy, float opacity);

// The source over an anti-aliased ring of the given width around its opaque shape; the source
// sits at (outline_padding(width) + 2, outline_padding(width) + 2).
RgbaBitmap outline_image(const RgbaBitmap& src, float width, Rgba colour);
std::uint32_t outline_padding(float width);

}  // namespace vx
