// The colour-grade effects of the Effects catalogue: a fixed adjustment record run through the
// adjustment pipeline, mostly followed by one per-pixel pass of their own (Blue Hour, Lo-fi,
// Film Stock, Nature, Scenery, Night, Dehaze, Brilliance). Each takes the source and its setting
// p (already 0..1) and returns a new bitmap of the same size; alpha is never changed.
#pragma once

#include "engine/core/bitmap.hpp"
#include "engine/pixel/adjust_params.hpp"

namespace vx {

// The adjustment part of the graded effects for a setting p (Dehaze has none).
AdjustParams blue_hour_params(float p);
AdjustParams lofi_params(float p);
AdjustParams film_stock_params(float p);
AdjustParams nature_params(float p);
AdjustParams scenery_params(float p);
AdjustParams night_params(float p);
AdjustParams brilliance_params(float p);

// Dehaze's atmospheric light: the value at index min(n div 1000, n - 1) of the dark channel in
// descending order, at least 0.6. The list must not be empty.
float dehaze_atmospheric_light(const HugeVec<float>& dark);

RgbaBitmap fx_blue_hour(const RgbaBitmap& src, float p);   // "Depth"
RgbaBitmap fx_lofi(const RgbaBitmap& src, float p);        // "Grain"
RgbaBitmap fx_film_stock(const RgbaBitmap& src, float p);  // "Warmth"
RgbaBitmap fx_nature(const RgbaBitmap& src, float p);      // "Greens"
RgbaBitmap fx_scenery(const RgbaBitmap& src, float p);     // "Vivid"
RgbaBitmap fx_night(const RgbaBitmap& src, float p);       // "Glow"
RgbaBitmap fx_dehaze(const RgbaBitmap& src, float p);      // "Strength"
RgbaBitmap fx_brilliance(const RgbaBitmap& src, float p);  // "Amount"

}  // namespace vx
