// The exact shadow kernels (shadow_kernels.hpp) on thirty-two lanes (AVX-512 BW): the same
// integers as the sixteen-lane build, twice the columns a step. Every header is included
// before the target switch, so no shared code is built for the instruction set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/simd_lanes.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2")

namespace vx::shadow_avx512 {

#include "engine/text/shadow_kernels.hpp"

namespace {

inline __m512i bytes32(const std::uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

template <int R>
std::size_t h_span_lanes(const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    constexpr int mid = 3 * R;
    const std::uint8_t* s = c - mid;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i any = _mm256_setzero_si256();
        for (int k = 0; k <= 2 * mid; ++k)
            any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + k)));
        __m512i v = _mm512_setzero_si512();
        if (!_mm256_testz_si256(any, any)) {
            v = _mm512_mullo_epi16(bytes32(s + i + mid), _mm512_set1_epi16(std::int16_t(ShadowTaps<R>::w[mid])));
            for (int k = 0; k < mid; ++k) {
                const __m512i pair = _mm512_add_epi16(bytes32(s + i + k), bytes32(s + i + 2 * mid - k));
                v = _mm512_add_epi16(v, _mm512_mullo_epi16(pair, _mm512_set1_epi16(std::int16_t(ShadowTaps<R>::w[k]))));
            }
        }
        _mm512_storeu_si512(out + i, v);
    }
    return i;
}

template <int R>
std::size_t v_row_lanes(const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n, std::uint32_t colour_alpha,
                        std::uint8_t* alpha) {
    constexpr int taps = 6 * R + 1, pairs = (taps + 1) / 2;
    constexpr std::int32_t side = (2 * R + 1) * (2 * R + 1) * (2 * R + 1);
    constexpr std::int32_t D = side * side * 255;
    const std::uint16_t* rp[2 * pairs];
    __m512i wp[pairs];
    for (int k = 0; k < 2 * pairs; ++k) rp[k] = rows[std::min(k, taps - 1)];
    for (int p = 0; p < pairs; ++p) {
        const std::uint32_t lo = w[2 * p], hi = 2 * p + 1 < taps ? w[2 * p + 1] : 0u;
        wp[p] = _mm512_set1_epi32(std::int32_t(lo | hi << 16));
    }
    // As the sixteen-lane build: the small-fraction quotient when it serves, else the float
    // quotient corrected by the remainder.
    std::int32_t g = std::int32_t(colour_alpha), m = D;
    while (m != 0) g = std::exchange(m, g % m);
    const std::int32_t a_low = g == 0 ? 0 : std::int32_t(colour_alpha) / g, d_low = g == 0 ? 1 : D / g;
    const bool small = d_low <= 8192 && std::int64_t(a_low) * D < (std::int64_t(1) << 23);
    const __m512i A = _mm512_set1_epi32(std::int32_t(small ? a_low : std::int32_t(colour_alpha)));
    const __m512i Dv = _mm512_set1_epi32(D), D1 = _mm512_set1_epi32(D - 1), zero = _mm512_setzero_si512();
    const __m512 inv = _mm512_set1_ps(1.0f / float(D)), inv_low = _mm512_set1_ps(1.0f / float(d_low));
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i one = _mm512_set1_epi32(1);
    auto alpha16 = [&](__m512i sum) {
        if (small) {
            const __m512i N = a_low == 1 ? sum : _mm512_mullo_epi32(sum, A);
            return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_add_ps(_mm512_cvtepi32_ps(N), half), inv_low));
        }
        const __m512i N = _mm512_mullo_epi32(sum, A);
        __m512i q = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(N), inv));
        const __m512i rem = _mm512_sub_epi32(N, _mm512_mullo_epi32(q, Dv));
        q = _mm512_mask_add_epi32(q, _mm512_cmpgt_epi32_mask(rem, D1), q, one);
        return _mm512_mask_sub_epi32(q, _mm512_cmpgt_epi32_mask(zero, rem), q, one);
    };
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m512i h[2 * pairs];
        __m512i any = _mm512_setzero_si512();
        for (int k = 0; k < 2 * pairs; ++k) {
            h[k] = _mm512_loadu_si512(rp[k] + i);
            any = _mm512_or_si512(any, h[k]);
        }
        if (_mm512_test_epi16_mask(any, any) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(alpha + i), _mm256_setzero_si256());
            continue;
        }
        // The in-lane unpacks: pixels 0-3, 8-11, 16-19, 24-27 in `lo`, the others in `hi`;
        // the signed pack puts them back in order.
        __m512i lo = _mm512_setzero_si512(), hi = _mm512_setzero_si512();
        for (int p = 0; p < pairs; ++p) {
            lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(h[2 * p], h[2 * p + 1]), wp[p]));
            hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(h[2 * p], h[2 * p + 1]), wp[p]));
        }
        const __m512i q16 = _mm512_packs_epi32(alpha16(lo), alpha16(hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(alpha + i), _mm512_cvtepi16_epi8(q16));
    }
    return i;
}

}  // namespace

std::size_t h_span(std::uint32_t r, const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    return r == 1 ? h_span_lanes<1>(c, n, out) : h_span_lanes<2>(c, n, out);
}

std::size_t v_row(std::uint32_t r, const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
                  std::uint32_t colour_alpha, std::uint8_t* alpha) {
    return r == 1 ? v_row_lanes<1>(rows, w, n, colour_alpha, alpha) : v_row_lanes<2>(rows, w, n, colour_alpha, alpha);
}

}  // namespace vx::shadow_avx512

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END
