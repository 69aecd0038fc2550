// The texture and retro effects of the Effects catalogue: the video looks (Camcorder, VHS,
// Scanlines), the surfaces (Paper, Canvas, Crumple) and film dirt (Dust), with the fractal value
// noise behind Paper and Crumple. Each takes the source and its setting p (already 0..1) and
// returns a new bitmap of the same size; alpha is never changed. Patterns come from lattice and
// sine hashes and from xorshift64 restarted on every call, so results are reproducible.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"

namespace vx {

// Five octaves of smoothed lattice noise; 0..0.96875.
float value_noise_fbm(float x, float y, std::uint32_t seed);

inline constexpr std::uint64_t kDustSeedState = 0xFA8CFC37711C2DB9ull;

RgbaBitmap fx_camcorder(const RgbaBitmap& src, float p);  // "Noise"
RgbaBitmap fx_vhs(const RgbaBitmap& src, float p);        // "Tracking"
RgbaBitmap fx_scanlines(const RgbaBitmap& src, float p);  // "Density"
RgbaBitmap fx_paper(const RgbaBitmap& src, float p);      // "Roughness"
RgbaBitmap fx_dust(const RgbaBitmap& src, float p);       // "Amount"
RgbaBitmap fx_canvas(const RgbaBitmap& src, float p);     // "Weave"
RgbaBitmap fx_crumple(const RgbaBitmap& src, float p);    // "Depth"

}  // namespace vx
