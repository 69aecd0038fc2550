// The light effects (kinds 34..43).
#include "engine/effects_light.hpp"

#include <algorithm>

namespace vx {

// Reads single pixels as floats with edge repetition, and returns plain copies from the effects.
// The pixel reader is the shared piece: sample_bilinear calls it for its lookups, while the
// effects here do not.
std::array<float, 4> pixel_clamped(const RgbaBitmap& src, std::int64_t x, std::int64_t y) {
    // Signed 64-bit bounds let negative coordinates compare correctly: at width 100, -3 becomes 0
    // and 250 becomes 99. An empty bitmap would put the upper bound at -1, below the lower, which
    // std::clamp does not allow.
    x = std::clamp<std::int64_t>(x, 0, std::int64_t(src.width) - 1);
    y = std::clamp<std::int64_t>(y, 0, std::int64_t(src.height) - 1);
    const std::uint8_t* p = src.at(std::uint32_t(x), std::uint32_t(y));
    // Channels keep the 0..255 scale, without normalising or premultiplying.
    return {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
}

RgbaBitmap fx_fill_light(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_heart_lights(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_window_light(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_light_leak(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_light_rays(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_sparkle(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_long_exposure(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_flash(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_digicam(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_afterglow(const RgbaBitmap& src, float) { return src; }

}  // namespace vx
