// The adjustment pipeline behind the Adjust and Curves tools: tone-curve tables, the per-pixel
// colour pass (exposure, brightness, contrast, highlights, shadows, warmth, tint, hue,
// saturation, curves, fade), clarity and sharpening, and the vignette and grain row pass.
// Everything is a pure function: the same bitmap and record always give the same bytes,
// grain included, whatever the number of worker threads.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/adjust_params.hpp"

namespace vx {

// Entry k is the curve's value at x = k / 255, clamped to 0..1.
using CurveLut = std::array<float, 256>;

// Monotone cubic (Fritsch-Carlson) table of a curve; fewer than two distinct points give the
// identity table. The curves editor draws its graph from the same table.
CurveLut build_curve_lut(const Curve& points);

// Each of the four curves equals [(0, 0), (1, 1)] point for point.
bool curves_are_default(const AdjustParams& params);
// Every slider is 0 and the curves are the default ones.
bool adjust_is_identity(const AdjustParams& params);

// A default record with the listed sliders set: the fixed records of presets and effects.
inline AdjustParams with_sliders(std::initializer_list<std::pair<float AdjustParams::*, float>> sliders) {
    AdjustParams p;
    for (const auto& [field, value] : sliders) p.*field = value;
    return p;
}

// The whole pipeline; alpha is never changed. An identity record gives a copy.
RgbaBitmap apply_adjustments(const RgbaBitmap& src, const AdjustParams& params);

// Everything the per-pixel pass needs, worked out once per call.
struct AdjustPixelPass {
    float exposure_factor = 1.0f;  // 2^exposure
    float offset = 0.0f;           // 0.35 x brightness
    float slope = 1.0f;            // contrast slope about mid-grey
    float highlights = 0.0f;
    float shadows = 0.0f;
    float warmth = 0.0f;
    float tint = 0.0f;
    bool hue_on = false;
    float hue_d = 1.0f, hue_p = 0.0f, hue_q = 0.0f;  // rotation about the grey axis
    float saturation = 0.0f;
    bool curves_on = false;
    CurveLut master{}, red{}, green{}, blue{};
    float fade = 0.0f;

    static AdjustPixelPass from_params(const AdjustParams& params);
};

// The colour pass on one pixel (R, G, B bytes changed in place, alpha untouched).
void adjust_pixel(const AdjustPixelPass& pass, std::uint8_t* rgba);

// Vignette and grain on row y of an image (width w), with the centre (cx, cy) and the corner
// distance r. Each row seeds its own generator from its index.
void vignette_grain_row(std::uint8_t* row, std::uint32_t w, std::uint32_t y, float cx, float cy, float r,
                        float vignette, float grain);

}  // namespace vx
