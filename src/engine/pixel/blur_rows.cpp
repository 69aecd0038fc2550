// Pixel rows between bytes and the blur's floats. See blur_rows.hpp.
#include "engine/pixel/blur_rows.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/core/byte_float.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"

namespace vx {

namespace {

#if defined(__x86_64__)
// Whether the sixteen-lane kernels run.
bool has_avx512() { return cpu_has(CpuLevel::Avx512); }

// Bytes to floats with colour premultiplied by alpha, four pixels a step: the same division by
// 255 and the same product as the one-pixel loop (alpha times 1 is alpha).
__attribute__((target("avx512f"))) std::size_t premultiply_avx512(const std::uint8_t* s, float* d, std::size_t n) {
    const __m512 k255 = _mm512_set1_ps(255.0f), one = _mm512_set1_ps(1.0f), inv255 = _mm512_set1_ps(1.0f / 255.0f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        // x / 255 for a whole x in 0..255 (exact_division_test.cpp covers every byte)
        const __m512 x =
            _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p * 4))));
        const __m512 v = divide_exact(x, k255, inv255);
        const __m512 a = _mm512_mask_mov_ps(_mm512_permutexvar_ps(alpha_idx, v), 0x8888, one);
        _mm512_storeu_ps(d + p * 4, _mm512_mul_ps(v, a));
    }
    return p;
}

// Colour divided back by alpha (above 0.00001), clamped, scaled and rounded half up to bytes,
// four pixels a step, as the SSE loop below does one.
__attribute__((target("avx512f"))) std::size_t unpremultiply_avx512(const float* v, std::uint8_t* o, std::size_t n) {
    const __m512 tiny = _mm512_set1_ps(0.00001f), zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 scale = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m512 x = _mm512_loadu_ps(v + p * 4);
        const __m512 a = _mm512_permutexvar_ps(alpha_idx, x);
        const __mmask16 use = _mm512_cmp_ps_mask(a, tiny, _CMP_GT_OQ) & 0x7777;
        // Division by an alpha of exactly 1 changes nothing: an opaque stretch skips it.
        __m512 y = x;
        if (use & _mm512_cmp_ps_mask(a, one, _CMP_NEQ_UQ)) y = _mm512_mask_div_ps(x, use, x, a);
        y = _mm512_min_ps(_mm512_max_ps(y, zero), one);
        const __m512i q = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(y, scale), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + p * 4), _mm512_cvtepi32_epi8(q));
    }
    return p;
}
// The colour of opaque pixels as floats (x / 255, as premultiply_avx512 gives them under an
// alpha of exactly 1), three floats a pixel, sixteen pixels a step.
__attribute__((target("avx512f,avx512bw"))) std::size_t colour_floats_avx512(const std::uint8_t* s, float* d,
                                                                             std::size_t n) {
    const __m512 k255 = _mm512_set1_ps(255.0f), inv255 = _mm512_set1_ps(1.0f / 255.0f);
    // Each 16-byte quarter's colour bytes to its first twelve, then the quarters' twelve bytes
    // side by side.
    const __m512i drop_alpha =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m512i pack = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        const __m512i rgb =
            _mm512_permutexvar_epi32(pack, _mm512_shuffle_epi8(_mm512_loadu_si512(s + p * 4), drop_alpha));
        for (int k = 0; k < 3; ++k) {
            const __m128i b = k == 0   ? _mm512_castsi512_si128(rgb)
                              : k == 1 ? _mm512_extracti32x4_epi32(rgb, 1)
                                       : _mm512_extracti32x4_epi32(rgb, 2);
            const __m512 x = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(b));
            _mm512_storeu_ps(d + p * 3 + 16 * std::size_t(k), divide_exact(x, k255, inv255));
        }
    }
    return p;
}

// Three floats a pixel of colour under the one alpha every pixel has, back to bytes as
// unpremultiply_avx512 does (divided by alpha unless it is 1 or tiny), alpha byte `alpha_byte`.
__attribute__((target("avx512f,avx512bw"))) std::size_t colour_bytes_avx512(const float* v, std::uint8_t* o,
                                                                            std::size_t n, float alpha,
                                                                            std::uint8_t alpha_byte) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 scale = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f), a = _mm512_set1_ps(alpha);
    const bool divide = alpha > 0.00001f && alpha != 1.0f;
    const __m512i spread = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    const __m512i to_pixels =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    const __m512i alpha_bytes = _mm512_set1_epi32(int(std::uint32_t(alpha_byte) << 24));
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        __m128i b[3];
        for (int k = 0; k < 3; ++k) {
            __m512 y = _mm512_loadu_ps(v + p * 3 + 16 * std::size_t(k));
            if (divide) y = _mm512_div_ps(y, a);
            y = _mm512_min_ps(_mm512_max_ps(y, zero), one);
            b[k] = _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(y, scale), half)));
        }
        __m512i rgb = _mm512_castsi128_si512(b[0]);
        rgb = _mm512_inserti32x4(rgb, b[1], 1);
        rgb = _mm512_inserti32x4(rgb, b[2], 2);
        const __m512i px = _mm512_shuffle_epi8(_mm512_permutexvar_epi32(spread, rgb), to_pixels);
        _mm512_storeu_si512(o + p * 4, _mm512_or_si512(px, alpha_bytes));
    }
    return p;
}

// The same kernels on AVX2, eight lanes, the same operations lane by lane.

// premultiply_avx512 two pixels a step.
__attribute__((target("avx2,fma"))) std::size_t premultiply_avx2(const std::uint8_t* s, float* d, std::size_t n) {
    const __m256 k255 = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f), inv255 = _mm256_set1_ps(1.0f / 255.0f);
    std::size_t p = 0;
    for (; p + 2 <= n; p += 2) {
        const __m256 x =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + p * 4))));
        const __m256 v = divide_exact(x, k255, inv255);
        const __m256 a = _mm256_blend_ps(_mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3)), one, 0x88);
        _mm256_storeu_ps(d + p * 4, _mm256_mul_ps(v, a));
    }
    return p;
}

// Two pixels of unpremultiply_avx512's steps, as 32-bit integers.
__attribute__((target("avx2"))) inline __m256i unpremultiply2_avx2(const float* x8) {
    const __m256 tiny = _mm256_set1_ps(0.00001f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 colour = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
    const __m256 x = _mm256_loadu_ps(x8);
    const __m256 a = _mm256_permute_ps(x, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 use = _mm256_and_ps(_mm256_cmp_ps(a, tiny, _CMP_GT_OQ), colour);
    // Division by an alpha of exactly 1 changes nothing: an opaque stretch skips it.
    __m256 y = x;
    if (_mm256_movemask_ps(_mm256_and_ps(use, _mm256_cmp_ps(a, one, _CMP_NEQ_UQ))) != 0)
        y = _mm256_blendv_ps(x, _mm256_div_ps(x, a), use);
    y = _mm256_min_ps(_mm256_max_ps(y, zero), one);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(y, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// unpremultiply_avx512 four pixels a step, as two vectors of two.
__attribute__((target("avx2"))) std::size_t unpremultiply_avx2(const float* v, std::uint8_t* o, std::size_t n) {
    const __m256i order = _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0);
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m256i w16 = _mm256_packs_epi32(unpremultiply2_avx2(v + p * 4),
                                               unpremultiply2_avx2(v + p * 4 + 8));  // pixels 0, 2 | 1, 3
        const __m256i b8 = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w16, w16), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + p * 4), _mm256_castsi256_si128(b8));
    }
    return p;
}

// colour_floats_avx512 eight pixels a step.
__attribute__((target("avx2,fma"))) std::size_t colour_floats_avx2(const std::uint8_t* s, float* d, std::size_t n) {
    const __m256 k255 = _mm256_set1_ps(255.0f), inv255 = _mm256_set1_ps(1.0f / 255.0f);
    // Each half's colour bytes to its first twelve, then the halves' twelve bytes side by side.
    const __m256i drop_alpha = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                                6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m256i rgb = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p * 4)), drop_alpha), pack);
        const __m128i lo = _mm256_castsi256_si128(rgb), hi = _mm256_extracti128_si256(rgb, 1);
        const __m128i b[3] = {lo, _mm_srli_si128(lo, 8), hi};
        for (int k = 0; k < 3; ++k) {
            const __m256 x = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b[k]));
            _mm256_storeu_ps(d + p * 3 + 8 * std::size_t(k), divide_exact(x, k255, inv255));
        }
    }
    return p;
}

// colour_bytes_avx512 eight pixels a step.
__attribute__((target("avx2"))) std::size_t colour_bytes_avx2(const float* v, std::uint8_t* o, std::size_t n,
                                                              float alpha, std::uint8_t alpha_byte) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f), a = _mm256_set1_ps(alpha);
    const bool divide = alpha > 0.00001f && alpha != 1.0f;
    // After the packs the 64-bit quarters hold pixels' bytes 0-7 (q0), 16-23 (q2), 8-15 (q1) and
    // 16-23 again: pixels 0-3's twelve bytes to the low half, 4-7's to the high one, then each
    // pixel's three bytes to a word of its own.
    const __m256i halves = _mm256_setr_epi32(0, 1, 4, 0, 5, 2, 3, 0);
    const __m256i to_pixels = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                               5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha_bytes = _mm256_set1_epi32(int(std::uint32_t(alpha_byte) << 24));
    std::size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        __m256i q[3];
        for (int k = 0; k < 3; ++k) {
            __m256 y = _mm256_loadu_ps(v + p * 3 + 8 * std::size_t(k));
            if (divide) y = _mm256_div_ps(y, a);
            y = _mm256_min_ps(_mm256_max_ps(y, zero), one);
            q[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(y, scale), half));
        }
        const __m256i w01 = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[0], q[1]), 0xD8);
        const __m256i w22 = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[2], q[2]), 0xD8);
        const __m256i bytes = _mm256_packus_epi16(w01, w22);
        const __m256i px = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, halves), to_pixels);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + p * 4), _mm256_or_si256(px, alpha_bytes));
    }
    return p;
}
#else
bool has_avx512() { return false; }
#endif

// byte / 255 for every byte, computed once: the division itself, not a reciprocal product.
const float* byte_floats() {
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = byte_to_float(std::uint8_t(i));
        return t;
    }();
    return table.data();
}

}  // namespace

// Bytes to floats with colour premultiplied by alpha, over n pixels.
void premultiply_row(const std::uint8_t* s, float* d, std::size_t n) {
    const float* f = byte_floats();
    std::size_t p = 0;
#if defined(__x86_64__)
    if (has_avx512() || cpu_has(CpuLevel::Avx2)) {
        p = has_avx512() ? premultiply_avx512(s, d, n) : premultiply_avx2(s, d, n);
        s += p * 4;
        d += p * 4;
    }
#endif
    for (; p < n; ++p, s += 4, d += 4) {
        const float a = f[s[3]];
        d[0] = f[s[0]] * a;
        d[1] = f[s[1]] * a;
        d[2] = f[s[2]] * a;
        d[3] = a;
    }
}

// Colour divided back by alpha (where alpha is above 0.00001), then to bytes, over n pixels.
void unpremultiply_row(const float* v, std::uint8_t* o, std::size_t n) {
#if defined(__SSE2__)
    const __m128 tiny = _mm_set1_ps(0.00001f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    std::size_t p = 0;
#if defined(__x86_64__)
    if (has_avx512() || cpu_has(CpuLevel::Avx2)) {
        p = has_avx512() ? unpremultiply_avx512(v, o, n) : unpremultiply_avx2(v, o, n);
        v += p * 4;
        o += p * 4;
    }
#endif
    for (; p < n; ++p, v += 4, o += 4) {
        const __m128 x = _mm_loadu_ps(v);
        const __m128 a = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 use = _mm_and_ps(_mm_cmpgt_ps(a, tiny), colour);
        __m128 y = _mm_or_ps(_mm_and_ps(use, _mm_div_ps(x, a)), _mm_andnot_ps(use, x));
        // max first: it turns a not-a-number into 0, as float_to_byte does.
        y = _mm_min_ps(_mm_max_ps(y, zero), one);
        const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(y, scale), half));
        const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
        const std::uint32_t px = std::uint32_t(_mm_cvtsi128_si32(b));
        std::memcpy(o, &px, 4);
    }
#else
    for (std::size_t p = 0; p < n; ++p, v += 4, o += 4) {
        const float a = v[3];
        for (int c = 0; c < 3; ++c) o[c] = float_to_byte(a > 0.00001f ? v[c] / a : v[c]);
        o[3] = float_to_byte(a);
    }
#endif
}

// The colour of n opaque pixels as three floats each: premultiply_row's colour under an alpha
// of 1 (times 1 changes nothing).
void colour_row(const std::uint8_t* s, float* d, std::size_t n) {
    const float* f = byte_floats();
    std::size_t p = 0;
#if defined(__x86_64__)
    if (has_avx512() || cpu_has(CpuLevel::Avx2)) {
        p = has_avx512() ? colour_floats_avx512(s, d, n) : colour_floats_avx2(s, d, n);
        s += p * 4;
        d += p * 3;
    }
#endif
    for (; p < n; ++p, s += 4, d += 3) {
        d[0] = f[s[0]];
        d[1] = f[s[1]];
        d[2] = f[s[2]];
    }
}

// Three floats a pixel back to bytes under the alpha every pixel has, as unpremultiply_row does.
void colour_row_bytes(const float* v, std::uint8_t* o, std::size_t n, float alpha) {
    const std::uint8_t alpha_byte = float_to_byte(alpha);
    std::size_t p = 0;
#if defined(__x86_64__)
    if (has_avx512() || cpu_has(CpuLevel::Avx2)) {
        p = has_avx512() ? colour_bytes_avx512(v, o, n, alpha, alpha_byte)
                         : colour_bytes_avx2(v, o, n, alpha, alpha_byte);
        v += p * 3;
        o += p * 4;
    }
#endif
    const bool divide = alpha > 0.00001f;
    for (; p < n; ++p, v += 3, o += 4) {
        for (int c = 0; c < 3; ++c) o[c] = float_to_byte(divide ? v[c] / alpha : v[c]);
        o[3] = alpha_byte;
    }
}

}  // namespace vx
