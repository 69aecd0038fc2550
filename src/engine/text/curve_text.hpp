// Curved text: bends a finished flat text picture along a circular arc. A positive curve makes
// an arch (the middle highest), a negative one a smile; a magnitude of 1 or more covers a half
// circle unless the picture is short for its height.
#pragma once

#include "engine/core/bitmap.hpp"

namespace vx {

// A new, larger picture with the source bent by the curve (the source is not changed). Callers
// apply it only when |curve| > 0.01. The result stays within the text picture limits
// (text_bounds.hpp), clipped at its right and bottom edges when the bend would be larger.
RgbaBitmap curve_text_image(const RgbaBitmap& source, float curve);

}  // namespace vx
