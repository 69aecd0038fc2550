// Tilt-shift: a sharp band or disc, the picture blurring progressively outside it.
#pragma once

#include "engine/core/bitmap.hpp"

namespace vx {

struct TiltShiftParams {
    float centre_x = 0.5f;  // fraction of the width
    float centre_y = 0.5f;  // fraction of the height
    float band = 0.3f;      // sharp band width, a fraction of the shorter side
    float blur = 0.5f;      // 0..1
    float angle = 0.0f;     // degrees, the direction of the band
    bool radial = false;    // a sharp disc instead of a band
};

// Same size: the source within half the band of the centre line (or disc), the blurred picture
// beyond a transition as wide again (at least 5 % of the longer side), a smoothstep between.
RgbaBitmap tilt_shift(const RgbaBitmap& source, const TiltShiftParams& params);

}  // namespace vx
