// A value read from the option record as the creative tools use it: finite and within its
// range, or the tool's default (a slider or a scripted run may have left anything there).
#pragma once

#include <algorithm>
#include <cmath>

namespace vx {

inline float finite_in(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace vx
