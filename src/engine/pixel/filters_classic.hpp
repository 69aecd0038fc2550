// The classic filters of the Effects catalogue (kinds 1..33): adjustment presets, per-pixel
// colour maps and small multi-step operations (edge light, sketch, pixelate, dot screen,
// emboss, glitch bands, motion blur, tilt-shift, bloom, paint). Radii are in units of the size
// scale o, so a filter looks alike on a thumbnail and on the full picture. Every body returns
// a new bitmap of the source's size.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/adjust_params.hpp"

namespace vx {

// ---- adjustment presets (each an AdjustParams with a few fields set)
AdjustParams preset_noir_tone();
AdjustParams preset_vintage();
AdjustParams preset_lomo();
AdjustParams preset_cross_process();
AdjustParams preset_cinematic_tone();
AdjustParams preset_warm();
AdjustParams preset_cool();
AdjustParams preset_fade();
AdjustParams preset_dramatic();
AdjustParams preset_pop();
AdjustParams preset_polaroid();
AdjustParams preset_hdr();
AdjustParams preset_tilt_shift_tone();
AdjustParams preset_vignette();
AdjustParams preset_grain();
AdjustParams preset_sunset();
AdjustParams preset_mono_tone();
AdjustParams preset_dreamy_tone();

RgbaBitmap filter_noir_tone(const RgbaBitmap& src);
RgbaBitmap filter_vintage(const RgbaBitmap& src);
RgbaBitmap filter_lomo(const RgbaBitmap& src);
RgbaBitmap filter_cross_process(const RgbaBitmap& src);
RgbaBitmap filter_cinematic_tone(const RgbaBitmap& src);
RgbaBitmap filter_warm(const RgbaBitmap& src);
RgbaBitmap filter_cool(const RgbaBitmap& src);
RgbaBitmap filter_fade(const RgbaBitmap& src);
RgbaBitmap filter_dramatic(const RgbaBitmap& src);
RgbaBitmap filter_pop(const RgbaBitmap& src);
RgbaBitmap filter_polaroid(const RgbaBitmap& src);
RgbaBitmap filter_hdr(const RgbaBitmap& src);
RgbaBitmap filter_tilt_shift_tone(const RgbaBitmap& src);
RgbaBitmap filter_vignette(const RgbaBitmap& src);
RgbaBitmap filter_grain(const RgbaBitmap& src);
RgbaBitmap filter_sunset(const RgbaBitmap& src);
RgbaBitmap filter_mono_tone(const RgbaBitmap& src);
RgbaBitmap filter_dreamy_tone(const RgbaBitmap& src);

// ---- per-pixel colour maps
RgbaBitmap filter_bw(const RgbaBitmap& src);
RgbaBitmap filter_noir_mono(const RgbaBitmap& src);
RgbaBitmap filter_mono_base(const RgbaBitmap& src);
RgbaBitmap filter_sepia(const RgbaBitmap& src);
RgbaBitmap filter_cinematic_grade(const RgbaBitmap& src);
RgbaBitmap filter_duotone(const RgbaBitmap& src);
RgbaBitmap filter_posterize(const RgbaBitmap& src);
RgbaBitmap filter_invert(const RgbaBitmap& src);
RgbaBitmap filter_solarize(const RgbaBitmap& src);
RgbaBitmap filter_paint_quantize(const RgbaBitmap& src);
// Screen of the source and its blurred copy (same size).
RgbaBitmap filter_dreamy_bloom(const RgbaBitmap& src, const RgbaBitmap& blurred);
// min(1, a + b) of the edge-light picture and its blurred copy (same size).
RgbaBitmap filter_neon_light(const RgbaBitmap& light, const RgbaBitmap& blurred);

// ---- multi-step operations (o: the size scale of the source)
RgbaBitmap filter_neon(const RgbaBitmap& src, float o);
RgbaBitmap filter_sketch(const RgbaBitmap& src, float o);
RgbaBitmap filter_pixelate(const RgbaBitmap& src);
RgbaBitmap filter_halftone(const RgbaBitmap& src);
RgbaBitmap filter_emboss(const RgbaBitmap& src);
RgbaBitmap filter_glitch(const RgbaBitmap& src);
RgbaBitmap filter_motion(const RgbaBitmap& src);
RgbaBitmap filter_tilt_shift(const RgbaBitmap& src, float o);
RgbaBitmap filter_dreamy(const RgbaBitmap& src, float o);
RgbaBitmap filter_paint(const RgbaBitmap& src, float o);

// The cell size of "Pixelate" for a picture of this size.
std::uint32_t pixelate_cell(std::uint32_t w, std::uint32_t h);

// One row band of "Glitch": rows start..end-1 shift by offset pixels.
struct GlitchBand {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::int32_t offset = 0;
};
inline constexpr int kGlitchBandCount = 12;
inline constexpr std::uint64_t kGlitchSeed = 0xf519f86ee2385b73ull;
// The 12 bands, drawn from the generator state (advanced in place).
std::array<GlitchBand, kGlitchBandCount> glitch_bands(std::uint64_t& state, std::uint32_t h, std::int32_t shift);

}  // namespace vx
