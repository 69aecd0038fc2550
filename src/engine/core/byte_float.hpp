// The one conversion between bytes and floats 0..1 that every pixel rule uses.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vx {

inline float byte_to_float(std::uint8_t b) { return float(b) / 255.0f; }

// clamp to 0..1, scale, add one half, truncate (rounds half up); not-a-number gives 0.
// Written without branches (maxss/minss in this operand order map NaN to 0 as well): colour
// passes run it three times a pixel on data whose branches do not predict.
inline std::uint8_t float_to_byte(float v) {
    return static_cast<std::uint8_t>(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}

// A value on the 0..255 scale rounded to the nearest integer, halves away from zero, and
// limited to 0..255 (not-a-number gives 0): clamp(round(v), 0, 255) without a call into libm.
inline std::uint8_t round_to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    const int i = int(v);
    return static_cast<std::uint8_t>(i + (v - float(i) >= 0.5f ? 1 : 0));  // v - i is exact
}

}  // namespace vx
