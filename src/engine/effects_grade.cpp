// Colour-grade effects: first bodies return a copy.
#include "engine/effects_grade.hpp"

namespace vx {

// Gives value-initialised AdjustParams from the parameter functions and an unchanged copy of the
// source from the effects. The two groups are independent: no effect here calls a parameter
// function, so editing a parameter set alone leaves the pixels as they are.
AdjustParams blue_hour_params(float) { return {}; }
AdjustParams lofi_params(float) { return {}; }
AdjustParams film_stock_params(float) { return {}; }
AdjustParams nature_params(float) { return {}; }
AdjustParams scenery_params(float) { return {}; }
AdjustParams night_params(float) { return {}; }
AdjustParams brilliance_params(float) { return {}; }

// The setting is unnamed and cannot affect the result: 0 and 1 return the same pixels.
RgbaBitmap fx_blue_hour(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_lofi(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_film_stock(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_nature(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_scenery(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_night(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_dehaze(const RgbaBitmap& src, float) { return src; }
RgbaBitmap fx_brilliance(const RgbaBitmap& src, float) { return src; }

}  // namespace vx
