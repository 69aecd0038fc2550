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

}  // namespace vx
