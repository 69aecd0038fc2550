// Geometric and lens effects: first bodies return a copy.
#include "engine/effects_geometric.hpp"

#include "engine/effects_light.hpp"

namespace vx {

// Turns float coordinates into one pixel read and hands bitmaps back as copies at their own size.
// The sampler leaves edge handling to pixel_clamped, which remap_rows in the header relies on for
// points outside the picture. The effects read only their source, so they share no state and need
// no call order.
std::array<float, 4> sample_bilinear(const RgbaBitmap& src, float x, float y) {
    // The cast drops the fraction towards zero, so 2.9 reads column 2 and -0.5 column 0. It runs
    // before the clamp, so x and y must be finite and fit 64 bits.
    return pixel_clamped(src, std::int64_t(x), std::int64_t(y));
}
RgbaBitmap resize_triangle(const RgbaBitmap& src, std::uint32_t, std::uint32_t) { return src; }
std::vector<std::array<std::int32_t, 2>> bokeh_kernel(float) { return {}; }

RgbaBitmap fx_chromatic(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_pixel_stretch(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_fisheye(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_defocus(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_zoom_blur(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_prism(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_mirror(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_water(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_twirl(const RgbaBitmap& src, float) { return src; }

}  // namespace vx
