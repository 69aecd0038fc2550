// The light effects of the Effects catalogue (kinds 34..43): fill light, heart-shaped bokeh,
// window stripes, light leaks, light rays, sparkles, long exposure, flash, the early digital
// camera look and afterglow. Each takes the source and its setting p (already 0..1) and returns
// a new bitmap of the same size; the seeded ones draw from xorshift64 started afresh per call.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/bitmap.hpp"

namespace vx {

// The pixel at (clamp(x, 0, w - 1), clamp(y, 0, h - 1)) as R, G, B, A on the 0..255 scale.
// The bitmap must not be empty.
std::array<float, 4> pixel_clamped(const RgbaBitmap& src, std::int64_t x, std::int64_t y);

inline constexpr std::uint64_t kHeartLightsSeed = 0x538454127b096493ull;
inline constexpr std::uint64_t kSparkleSeed = 0xcc623af8783354e7ull;
inline constexpr std::uint64_t kDigicamSeed = 0xdaa66d2c7ddf743full;

RgbaBitmap fx_fill_light(const RgbaBitmap& src, float p);     // "Position"
RgbaBitmap fx_heart_lights(const RgbaBitmap& src, float p);   // "Size"
RgbaBitmap fx_window_light(const RgbaBitmap& src, float p);   // "Angle"
RgbaBitmap fx_light_leak(const RgbaBitmap& src, float p);     // "Hue"
RgbaBitmap fx_light_rays(const RgbaBitmap& src, float p);     // "Length"
RgbaBitmap fx_sparkle(const RgbaBitmap& src, float p);        // "Density"
RgbaBitmap fx_long_exposure(const RgbaBitmap& src, float p);  // "Angle"
RgbaBitmap fx_flash(const RgbaBitmap& src, float p);          // "Power"
RgbaBitmap fx_digicam(const RgbaBitmap& src, float p);        // "Glow"
RgbaBitmap fx_afterglow(const RgbaBitmap& src, float p);      // "Warmth"

}  // namespace vx
