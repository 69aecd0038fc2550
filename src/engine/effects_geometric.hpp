// The geometric and lens effects of the Effects catalogue (Chromatic, Pixel Stretch, Fisheye,
// Defocus, Zoom Blur, Prism, Mirror, Water, Twirl) and the machinery every effect from kind 44
// on shares: the clamped bilinear sampler, the per-pixel colour row loop, the displacement row
// loop and the triangle-filter resize. Each effect takes the source and its setting p (already
// 0..1) and returns a new bitmap of the same size; the source is never changed.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/bitmap.hpp"
#include "engine/parallel.hpp"

namespace vx {

// R, G, B, A on the 0..255 scale, interpolated between the four neighbours of (x, y); the
// integer point (x, y) is pixel (x, y) itself and points outside repeat the edge pixels. Colour
// and alpha are interpolated independently (straight alpha). The bitmap must not be empty.
std::array<float, 4> sample_bilinear(const RgbaBitmap& src, float x, float y);

// A copy of src whose pixels f(x, y, rgba) rewrites in place, one row per task. f must depend
// only on its arguments and on data it reads but never writes.
template <class F>
RgbaBitmap map_rows(const RgbaBitmap& src, F&& f) {
    RgbaBitmap out = src;
    if (out.empty()) return out;
    const std::uint32_t w = out.width;
    parallel_rows(out.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < w; ++x) f(x, std::uint32_t(y), row + std::size_t(x) * 4);
        }
    });
    return out;
}

// Every pixel resampled from the source point that map(u, v) gives for its centre
// (x + 0.5, y + 0.5), in the same centre convention; all four channels rounded. A map that
// returns its input leaves the pixel exactly unchanged.
template <class F>
RgbaBitmap remap_rows(const RgbaBitmap& src, F&& map) {
    if (src.empty()) return src;
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    const std::uint32_t w = src.width;
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            const float v = float(y) + 0.5f;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::array<float, 2> q = map(float(x) + 0.5f, v);
                const std::array<float, 4> s = sample_bilinear(src, q[0] - 0.5f, q[1] - 0.5f);
                std::uint8_t* d = row + std::size_t(x) * 4;
                for (int c = 0; c < 4; ++c) {
                    const float r = std::round(s[c]);
                    d[c] = std::uint8_t(r < 0.0f ? 0.0f : (r > 255.0f ? 255.0f : r));
                }
            }
        }
    });
    return out;
}

// The picture resampled to w x h with a separable triangle (tent) filter whose support widens
// with the reduction, on straight-alpha channels, rounded to bytes. A zero target size gives an
// empty bitmap.
RgbaBitmap resize_triangle(const RgbaBitmap& src, std::uint32_t w, std::uint32_t h);

// The disc of integer offsets (dx, dy) with dx^2 + dy^2 <= r^2, dy outer and dx inner, both
// ascending, for |dx|, |dy| <= ceil(r).
std::vector<std::array<std::int32_t, 2>> bokeh_kernel(float r);

RgbaBitmap fx_chromatic(const RgbaBitmap& src, float p);      // "Amount"
RgbaBitmap fx_pixel_stretch(const RgbaBitmap& src, float p);  // "Position"
RgbaBitmap fx_fisheye(const RgbaBitmap& src, float p);        // "Amount"
RgbaBitmap fx_defocus(const RgbaBitmap& src, float p);        // "Radius"
RgbaBitmap fx_zoom_blur(const RgbaBitmap& src, float p);      // "Amount"
RgbaBitmap fx_prism(const RgbaBitmap& src, float p);          // "Facets"
RgbaBitmap fx_mirror(const RgbaBitmap& src, float p);         // "Side"
RgbaBitmap fx_water(const RgbaBitmap& src, float p);          // "Wavelength" (variant Ripple)
RgbaBitmap fx_twirl(const RgbaBitmap& src, float p);          // "Angle"

}  // namespace vx
