// Floats and wide integers into layer offsets: rounded half away from zero (std::round) and
// saturated at the ends of the target range; not-a-number gives 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx {

inline std::int64_t round_i64(float v) {
    if (!(v == v)) return 0;
    const float r = std::round(v);
    if (r >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(r);
}

inline std::int32_t saturate_i32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

inline std::int32_t round_i32(float v) { return saturate_i32(round_i64(v)); }

// Rounded down, saturating; not-a-number gives 0.
inline std::int32_t floor_i32(float v) { return v == v ? round_i32(std::floor(v)) : 0; }

}  // namespace vx
