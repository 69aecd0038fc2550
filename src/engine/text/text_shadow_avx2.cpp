// The exact shadow kernels (shadow_kernels.hpp) on sixteen lanes (AVX2): the same integers, the
// horizontal sums in 16-bit lanes and the vertical ones in 32-bit lanes by pairs of rows. Every
// header is included before the target switch, so no shared code is built for the instruction
// set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/simd_lanes.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx2")

namespace vx::shadow_avx2 {

#include "engine/text/shadow_kernels.hpp"

namespace {

inline __m256i bytes16(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

template <int R>
std::size_t h_span_lanes(const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    constexpr int mid = 3 * R;
    const std::uint8_t* s = c - mid;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k <= 2 * mid; ++k) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k)));
        __m256i v = _mm256_setzero_si256();
        if (!_mm_testz_si128(any, any)) {
            v = _mm256_mullo_epi16(bytes16(s + i + mid), _mm256_set1_epi16(std::int16_t(ShadowTaps<R>::w[mid])));
            for (int k = 0; k < mid; ++k) {
                const __m256i pair = _mm256_add_epi16(bytes16(s + i + k), bytes16(s + i + 2 * mid - k));
                v = _mm256_add_epi16(v, _mm256_mullo_epi16(pair, _mm256_set1_epi16(std::int16_t(ShadowTaps<R>::w[k]))));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    return i;
}

// floor(S x A / D) on eight 32-bit lanes: the float quotient corrected by the remainder.
inline __m256i alpha_of(__m256i s, __m256i A, __m256i D, __m256i D1, __m256 inv) {
    const __m256i N = _mm256_mullo_epi32(s, A);
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(N), inv));
    const __m256i rem = _mm256_sub_epi32(N, _mm256_mullo_epi32(q, D));
    q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rem, D1));
    return _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), rem));
}

template <int R>
std::size_t v_row_lanes(const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n, std::uint32_t colour_alpha,
                        std::uint8_t* alpha) {
    constexpr int taps = 6 * R + 1, pairs = (taps + 1) / 2;
    constexpr std::int32_t side = (2 * R + 1) * (2 * R + 1) * (2 * R + 1);
    constexpr std::int32_t D = side * side * 255;
    const std::uint16_t* rp[2 * pairs];
    __m256i wp[pairs];
    for (int k = 0; k < 2 * pairs; ++k) rp[k] = rows[std::min(k, taps - 1)];
    for (int p = 0; p < pairs; ++p) {
        const std::uint32_t lo = w[2 * p], hi = 2 * p + 1 < taps ? w[2 * p + 1] : 0u;
        wp[p] = _mm256_set1_epi32(std::int32_t(lo | hi << 16));
    }
    const __m256i A = _mm256_set1_epi32(std::int32_t(colour_alpha)), Dv = _mm256_set1_epi32(D), D1 = _mm256_set1_epi32(D - 1);
    const __m256 inv = _mm256_set1_ps(1.0f / float(D));
    // With a / D in lowest terms a' / d' (153 / D is 1 / 1215 at radius 1) and S x a' below 2^23,
    // (S x a' + 0.5) / d' in floats is exact enough when d' <= 8192: its error stays below
    // 3.1e-5, and the quotient lies at least 0.5 / d' from an integer; no remainder is needed.
    std::int32_t g = std::int32_t(colour_alpha), m = D;
    while (m != 0) g = std::exchange(m, g % m);
    const std::int32_t a_low = g == 0 ? 0 : std::int32_t(colour_alpha) / g, d_low = g == 0 ? 1 : D / g;
    const bool small = d_low <= 8192 && std::int64_t(a_low) * D < (std::int64_t(1) << 23);
    const __m256i A_low = _mm256_set1_epi32(a_low);
    const __m256 inv_low = _mm256_set1_ps(1.0f / float(d_low)), half = _mm256_set1_ps(0.5f);
    auto alpha8 = [&](__m256i sum) {
        if (!small) return alpha_of(sum, A, Dv, D1, inv);
        const __m256i N = a_low == 1 ? sum : _mm256_mullo_epi32(sum, A_low);
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(N), half), inv_low));
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i h[2 * pairs];
        __m256i any = _mm256_setzero_si256();
        for (int k = 0; k < 2 * pairs; ++k) {
            h[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rp[k] + i));
            any = _mm256_or_si256(any, h[k]);
        }
        if (_mm256_testz_si256(any, any)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + i), _mm_setzero_si128());
            continue;
        }
        // Pixels 0-3 and 8-11 in `lo`, 4-7 and 12-15 in `hi` (the in-lane unpacks' order).
        __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
        for (int p = 0; p < pairs; ++p) {
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(h[2 * p], h[2 * p + 1]), wp[p]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(h[2 * p], h[2 * p + 1]), wp[p]));
        }
        const __m256i q16 = _mm256_packs_epi32(alpha8(lo), alpha8(hi));
        const __m256i q8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(q16, q16), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + i), _mm256_castsi256_si128(q8));
    }
    return i;
}

}  // namespace

void h_span(std::uint32_t r, const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    const std::size_t done = r == 1 ? h_span_lanes<1>(c, n, out) : h_span_lanes<2>(c, n, out);
    shadow_h_span_any(r, c + done, n - done, out + done);
}

void v_row(std::uint32_t r, const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
           std::uint32_t colour_alpha, std::uint8_t* alpha) {
    const std::size_t done = r == 1 ? v_row_lanes<1>(rows, w, n, colour_alpha, alpha)
                                    : v_row_lanes<2>(rows, w, n, colour_alpha, alpha);
    if (done == n) return;
    const std::uint16_t* rest[13];
    for (int k = 0; k < int(6 * r + 1); ++k) rest[k] = rows[k] + done;
    shadow_v_row_any(r, rest, w, n - done, colour_alpha, alpha + done);
}

}  // namespace vx::shadow_avx2

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END
