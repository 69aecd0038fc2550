// The keystone perspective correction that narrows one end of the picture.
#pragma once

#include "engine/core/bitmap.hpp"

namespace vx {

// Same size: vertical > 0 squeezes the top rows towards the vertical centre line (by 1 - 0.35 v at
// the top edge), < 0 the bottom rows; horizontal > 0 squeezes the left columns towards the
// horizontal centre line, < 0 the right ones. Uncovered corners are transparent.
RgbaBitmap perspective_correct(const RgbaBitmap& source, float horizontal, float vertical);

}  // namespace vx
