// Division by a divisor known ahead of the loop, without the division instruction (slow on
// wide vectors): q0 = x * r with r = 1 / c rounded once, the remainder x - q0 c (exact: one
// fused multiply-add gives it), and q0 corrected by the remainder times r.
//
// That is x / c to the bit for many divisors and inputs, but not for every pair: a pixel rule
// may use it only for the divisors and the inputs that tests/engine/core/exact_division_test.cpp
// proves equal, every one of them. For a fixed divisor every operation scales by a power of two
// with x (as long as nothing reaches the subnormals), so a check of every float of one binade
// proves every normal input whose remainder stays normal; the test also walks the whole range
// each use can see.
#pragma once

#include <cmath>

#include "engine/core/simd_lanes.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {

// The divisor and its reciprocal rounded once, as the forms below take them.
struct ExactDivisor {
    float divisor;
    float reciprocal;
};
inline ExactDivisor exact_divisor(float c) { return {c, 1.0f / c}; }

inline float divide_exact(float x, ExactDivisor d) {
    const float q0 = x * d.reciprocal;
    return std::fma(std::fma(-q0, d.divisor, x), d.reciprocal, q0);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) inline __m256 divide_exact(__m256 x, __m256 divisor, __m256 reciprocal) {
    const __m256 q0 = _mm256_mul_ps(x, reciprocal);
    return _mm256_fmadd_ps(_mm256_fnmadd_ps(q0, divisor, x), reciprocal, q0);
}

__attribute__((target("avx512f"))) inline __m512 divide_exact(__m512 x, __m512 divisor, __m512 reciprocal) {
    const __m512 q0 = _mm512_mul_ps(x, reciprocal);
    return _mm512_fmadd_ps(_mm512_fnmadd_ps(q0, divisor, x), reciprocal, q0);
}
#endif

}  // namespace vx

VX_SIMD_DIAGNOSTICS_END
