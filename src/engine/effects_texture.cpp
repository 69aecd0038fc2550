// Texture and retro effects: first bodies return a copy.
#include "engine/effects_texture.hpp"

namespace vx {

// Yields a constant 0 as noise for every input, and an unchanged copy of the source from each
// effect. The effects neither call the noise function nor read their setting, so they depend on
// the source alone.
float value_noise_fbm(float, float, std::uint32_t) { return 0.0f; }

RgbaBitmap fx_camcorder(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_vhs(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_scanlines(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_paper(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_dust(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_canvas(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_crumple(const RgbaBitmap& src, float) { return src; }

}  // namespace vx
