#include "engine/smart/upscale.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/byte_float.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/core/prefetch.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_UPSCALE_X86 1
#else
#define VX_UPSCALE_X86 0
#endif

namespace vx {

namespace {

std::string too_large_message(std::uint64_t w, std::uint64_t h) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Result would be %llu\u00d7%llu \u2014 too large (max %llu MP).",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(kUpscaleMaxPixels / 1'000'000));
    return buf;
}

// A layer larger than the canvas: the message names the result's size and the layer's.
std::string layer_too_large_message(std::uint64_t w, std::uint64_t h, std::uint64_t lw, std::uint64_t lh) {
    char buf[192];
    std::snprintf(buf, sizeof buf,
                  "Result would be %llu\u00d7%llu with a layer of %llu\u00d7%llu \u2014 too large (max %llu MP).",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(lw), static_cast<unsigned long long>(lh),
                  static_cast<unsigned long long>(kUpscaleMaxPixels / 1'000'000));
    return buf;
}

// The sharpening runs as two blurs whose input and result never exist as whole bitmaps of their
// own: each blur is streamed, reading its input bytes a stretch of a row at a time and handing
// its result over while that stretch is still in the core's cache. The first blur's result
// becomes the unsharp-masked picture u; the second's becomes the edge step's output, the Sobel
// map taken from the luma of u's rows around it. Every step does what the
// whole-picture rule does to each pixel, in the same single-precision order, so the bytes are
// the same; only where and when each is computed changes.

// How many pixels of a handed-over stretch are finished at a time (the temporaries stay small).
constexpr std::size_t kChunk = 256;

// Straight bytes to floats 0..1 with colour times alpha, as the blur's own input: each byte
// divided by 255, the colour multiplied by the alpha so found.
void load_premultiplied_scalar(const std::uint8_t* s, float* d, std::size_t p, std::size_t n) {
    for (; p < n; ++p) {
        const float a = byte_to_float(s[p * 4 + 3]);
        for (int c = 0; c < 3; ++c) d[p * 4 + std::size_t(c)] = byte_to_float(s[p * 4 + std::size_t(c)]) * a;
        d[p * 4 + 3] = a;
    }
}

// Blurred premultiplied floats back to straight bytes: colour divided by alpha where alpha is
// above 0.00001, then clamped to 0..1, scaled, and rounded half up.
void unpremultiply_scalar(const float* v, std::uint8_t* o, std::size_t p, std::size_t n) {
    for (; p < n; ++p) {
        const float a = v[p * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            const float x = v[p * 4 + std::size_t(c)];
            o[p * 4 + std::size_t(c)] = float_to_byte(a > 0.00001f ? x / a : x);
        }
        o[p * 4 + 3] = float_to_byte(a);
    }
}

void luma_scalar(const std::uint8_t* s, float* l, std::size_t p, std::size_t n) {
    for (; p < n; ++p) l[p] = luma(float(s[p * 4]), float(s[p * 4 + 1]), float(s[p * 4 + 2])) / 255.0f;
}

// edge_sharpen_pixel's arithmetic from pixel `in` to pixel `out` (which may be the same).
inline void edge_pixel(const std::uint8_t* in, const std::uint8_t* b, std::uint8_t* out, float edge, float detail) {
    const float t = std::clamp((edge - 0.05f) / (0.35f - 0.05f), 0.0f, 1.0f);
    const float weight = t * t * (3.0f - 2.0f * t) * detail;
    if (!(weight > 0.0f)) {
        if (out != in) std::memcpy(out, in, 4);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const float v = float(in[c]);
        out[c] = std::uint8_t(std::clamp(v + (v - float(b[c])) * weight, 0.0f, 255.0f));
    }
    out[3] = in[3];
}

#if VX_UPSCALE_X86
// v / 255 for the whole numbers 0..255 and for luma sums of them, without a division: the
// product with the reciprocal, corrected once by its exact remainder (a fused multiply-add).
// For every one of those inputs this is the correctly rounded quotient, the division's own
// result (the tests check all of them against the division).
__attribute__((target("avx2,fma"))) inline __m256 div255_avx2(__m256 v) {
    return divide_exact(v, _mm256_set1_ps(255.0f), _mm256_set1_ps(1.0f / 255.0f));
}

__attribute__((target("avx2,fma"))) std::size_t load_premultiplied_avx2(const std::uint8_t* s, float* d,
                                                                        std::size_t n) {
    const __m256 one = _mm256_set1_ps(1.0f);
    std::size_t p = 0;
    for (; p + 2 <= n; p += 2) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + p * 4));
        const __m256 v = div255_avx2(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)));
        const __m256 a = _mm256_blend_ps(_mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3)), one, 0x88);
        _mm256_storeu_ps(d + p * 4, _mm256_mul_ps(v, a));
    }
    return p;
}

// Two pixels of blurred floats, unpremultiplied and rounded, as 32-bit integers.
__attribute__((target("avx2"))) inline __m256i unpremultiply2_avx2(const float* x8) {
    const __m256 tiny = _mm256_set1_ps(0.00001f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 colour = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
    const __m256 x = _mm256_loadu_ps(x8);
    const __m256 a = _mm256_permute_ps(x, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 use = _mm256_and_ps(_mm256_cmp_ps(a, tiny, _CMP_GT_OQ), colour);
    __m256 y = _mm256_blendv_ps(x, _mm256_div_ps(x, a), use);
    y = _mm256_min_ps(_mm256_max_ps(y, zero), one);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(y, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

__attribute__((target("avx2"))) std::size_t unpremultiply_avx2(const float* v, std::uint8_t* o, std::size_t n) {
    const __m256i order = _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0);
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f), scale = _mm256_set1_ps(255.0f);
    const __m256 zero = _mm256_setzero_ps();
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m256 x0 = _mm256_loadu_ps(v + p * 4), x1 = _mm256_loadu_ps(v + p * 4 + 8);
        __m256i q0, q1;
        // Opaque pixels (alpha exactly 1, as every blur of an opaque picture gives) divide by 1,
        // which leaves the colour as it is: the division is skipped, not the rule.
        if ((_mm256_movemask_ps(_mm256_cmp_ps(x0, one, _CMP_EQ_OQ)) &
             _mm256_movemask_ps(_mm256_cmp_ps(x1, one, _CMP_EQ_OQ)) & 0x88) == 0x88) {
            q0 = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(x0, zero), one), scale), half));
            q1 = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(x1, zero), one), scale), half));
        } else {
            q0 = unpremultiply2_avx2(v + p * 4);
            q1 = unpremultiply2_avx2(v + p * 4 + 8);
        }
        const __m256i w16 = _mm256_packs_epi32(q0, q1);  // lanes: pixels 0, 2 | 1, 3
        const __m256i b8 = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w16, w16), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + p * 4), _mm256_castsi256_si128(b8));
    }
    return p;
}

__attribute__((target("avx2,fma"))) std::size_t luma_avx2(const std::uint8_t* s, float* l, std::size_t n) {
    const __m256 kr = _mm256_set1_ps(kLumaR), kg = _mm256_set1_ps(kLumaG), kb = _mm256_set1_ps(kLumaB);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    std::size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m256i ps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p * 4));
        const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(ps, byte));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(ps, 8), byte));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(ps, 16), byte));
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(kr, r), _mm256_mul_ps(kg, g)), _mm256_mul_ps(kb, b));
        _mm256_storeu_ps(l + p, div255_avx2(y));
    }
    return p;
}

// The largest squared Sobel sum whose square root is at most 0.05: at or below it the smooth
// step's weight is 0 and the pixel stays, so its square root and the rest need not be taken.
const float kFlatSquare = [] {
    float t = 0.05f * 0.05f;
    while (std::sqrt(t) > 0.05f) t = std::nextafter(t, 0.0f);
    while (std::sqrt(std::nextafter(t, 1.0f)) <= 0.05f) t = std::nextafter(t, 1.0f);
    return t;
}();

// The edge step of columns [x, x_end) of a row, eight at a time: the Sobel magnitude from the
// three luma rows and edge_pixel's steps, in the same order, from `in` to `out`; `blur_row` is
// indexed like them. Every column it takes has both neighbours inside the row. Returns the first
// column it left.
__attribute__((target("avx2"))) std::uint32_t edge_row_avx2(const std::uint8_t* in, const std::uint8_t* blur_row,
                                                            std::uint8_t* out, const float* up, const float* mid,
                                                            const float* dn, std::uint32_t x, std::uint32_t x_end,
                                                            float detail) {
    const __m256 two = _mm256_set1_ps(2.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 lo = _mm256_set1_ps(0.05f), span = _mm256_set1_ps(0.35f - 0.05f), three = _mm256_set1_ps(3.0f);
    const __m256 vd = _mm256_set1_ps(detail), v255 = _mm256_set1_ps(255.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256 flat = _mm256_set1_ps(kFlatSquare);
    for (; x + 8 <= x_end; x += 8) {
        const __m256 tl = _mm256_loadu_ps(up + x - 1), tc = _mm256_loadu_ps(up + x), tr = _mm256_loadu_ps(up + x + 1);
        const __m256 ml = _mm256_loadu_ps(mid + x - 1), mr = _mm256_loadu_ps(mid + x + 1);
        const __m256 bl = _mm256_loadu_ps(dn + x - 1), bc = _mm256_loadu_ps(dn + x), br = _mm256_loadu_ps(dn + x + 1);
        const __m256 gx = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(tr, _mm256_mul_ps(two, mr)), br),
                                        _mm256_add_ps(_mm256_add_ps(tl, _mm256_mul_ps(two, ml)), bl));
        const __m256 gy = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(bl, _mm256_mul_ps(two, bc)), br),
                                        _mm256_add_ps(_mm256_add_ps(tl, _mm256_mul_ps(two, tc)), tr));
        const __m256 sq = _mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy));
        const __m256i pp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + std::size_t(x) * 4));
        __m256i* o = reinterpret_cast<__m256i*>(out + std::size_t(x) * 4);
        if (_mm256_movemask_ps(_mm256_cmp_ps(sq, flat, _CMP_GT_OQ)) == 0) {
            _mm256_storeu_si256(o, pp);
            continue;
        }
        const __m256 edge = _mm256_sqrt_ps(sq);
        const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(edge, lo), span), zero), one);
        const __m256 weight =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(three, _mm256_mul_ps(two, t))), vd);
        const __m256 push = _mm256_cmp_ps(weight, zero, _CMP_GT_OQ);
        if (_mm256_movemask_ps(push) == 0) {
            _mm256_storeu_si256(o, pp);
            continue;
        }
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blur_row + std::size_t(x) * 4));
        __m256i res = _mm256_and_si256(pp, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pp, 8 * c), byte));
            const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pb, 8 * c), byte));
            const __m256 r =
                _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(v, b), weight)), zero), v255);
            res = _mm256_or_si256(res, _mm256_slli_epi32(_mm256_cvttps_epi32(r), 8 * c));
        }
        _mm256_storeu_si256(o, _mm256_blendv_epi8(pp, res, _mm256_castps_si256(push)));
    }
    return x;
}

VX_SIMD_DIAGNOSTICS_BEGIN
// The same steps sixteen lanes wide.
__attribute__((target("avx512f,fma"))) inline __m512 div255_avx512(__m512 v) {
    return divide_exact(v, _mm512_set1_ps(255.0f), _mm512_set1_ps(1.0f / 255.0f));
}

__attribute__((target("avx512f,fma"))) std::size_t load_premultiplied_avx512(const std::uint8_t* s, float* d,
                                                                             std::size_t n) {
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    std::size_t p = 0;
    // Sixteen opaque pixels: their alpha is 255 / 255 = 1 exactly, so the products with it are
    // the colours themselves.
    for (; p + 16 <= n; p += 16) {
        const __m512i px = _mm512_loadu_si512(s + p * 4);
        if (_mm512_cmpneq_epi32_mask(_mm512_and_si512(px, alpha), alpha) != 0) {
            for (std::size_t q = 0; q < 16; q += 4) {
                const __m512 v = div255_avx512(_mm512_cvtepi32_ps(
                    _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (p + q) * 4)))));
                const __m512 a = _mm512_mask_mov_ps(_mm512_permutexvar_ps(alpha_idx, v), 0x8888, one);
                _mm512_storeu_ps(d + (p + q) * 4, _mm512_mul_ps(v, a));
            }
            continue;
        }
        float* o = d + p * 4;
        _mm512_storeu_ps(o, div255_avx512(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(px)))));
        _mm512_storeu_ps(o + 16,
                         div255_avx512(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(px, 1)))));
        _mm512_storeu_ps(o + 32,
                         div255_avx512(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(px, 2)))));
        _mm512_storeu_ps(o + 48,
                         div255_avx512(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(px, 3)))));
    }
    for (; p + 4 <= n; p += 4) {
        const __m512 v = div255_avx512(
            _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p * 4)))));
        const __m512 a = _mm512_mask_mov_ps(_mm512_permutexvar_ps(alpha_idx, v), 0x8888, one);
        _mm512_storeu_ps(d + p * 4, _mm512_mul_ps(v, a));
    }
    return p;
}

// Four pixels of blurred floats, unpremultiplied and rounded, as 32-bit integers.
__attribute__((target("avx512f"))) inline __m512i unpremultiply4_avx512(const float* x16) {
    const __m512 tiny = _mm512_set1_ps(0.00001f), zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    __m512 y = _mm512_loadu_ps(x16);
    // Alpha exactly 1 (opaque) divides by 1: the division is skipped, not the rule.
    if ((_mm512_cmp_ps_mask(y, one, _CMP_EQ_OQ) & 0x8888) != 0x8888) {
        const __m512 a = _mm512_permutexvar_ps(alpha_idx, y);
        const __mmask16 use = _mm512_cmp_ps_mask(a, tiny, _CMP_GT_OQ) & 0x7777;
        y = _mm512_mask_div_ps(y, use, y, a);
    }
    y = _mm512_min_ps(_mm512_max_ps(y, zero), one);
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(y, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
}

// Sixteen pixels a step, their bytes gathered by in-lane packs and one permute (the packs
// leave pixel 4m + l at place 4l + m).
__attribute__((target("avx512f,avx512bw"))) std::size_t unpremultiply_avx512(const float* v, std::uint8_t* o,
                                                                             std::size_t n) {
    const __m512i order = _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        const __m512i q0 = unpremultiply4_avx512(v + p * 4), q1 = unpremultiply4_avx512(v + p * 4 + 16);
        const __m512i q2 = unpremultiply4_avx512(v + p * 4 + 32), q3 = unpremultiply4_avx512(v + p * 4 + 48);
        const __m512i b = _mm512_packus_epi16(_mm512_packs_epi32(q0, q1), _mm512_packs_epi32(q2, q3));
        _mm512_storeu_si512(o + p * 4, _mm512_permutexvar_epi32(order, b));
    }
    for (; p + 4 <= n; p += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + p * 4), _mm512_cvtepi32_epi8(unpremultiply4_avx512(v + p * 4)));
    return p;
}

__attribute__((target("avx512f,fma"))) std::size_t luma_avx512(const std::uint8_t* s, float* l, std::size_t n) {
    const __m512 kr = _mm512_set1_ps(kLumaR), kg = _mm512_set1_ps(kLumaG), kb = _mm512_set1_ps(kLumaB);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        const __m512i ps = _mm512_loadu_si512(s + p * 4);
        const __m512 r = _mm512_cvtepi32_ps(_mm512_and_si512(ps, byte));
        const __m512 g = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(ps, 8), byte));
        const __m512 b = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(ps, 16), byte));
        const __m512 y = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(kr, r), _mm512_mul_ps(kg, g)), _mm512_mul_ps(kb, b));
        _mm512_storeu_ps(l + p, div255_avx512(y));
    }
    return p;
}

__attribute__((target("avx512f"))) std::uint32_t edge_row_avx512(const std::uint8_t* in, const std::uint8_t* blur_row,
                                                                 std::uint8_t* out, const float* up, const float* mid,
                                                                 const float* dn, std::uint32_t x, std::uint32_t x_end,
                                                                 float detail) {
    const __m512 two = _mm512_set1_ps(2.0f), zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 lo = _mm512_set1_ps(0.05f), span = _mm512_set1_ps(0.35f - 0.05f), three = _mm512_set1_ps(3.0f);
    const __m512 vd = _mm512_set1_ps(detail), v255 = _mm512_set1_ps(255.0f);
    const __m512i byte = _mm512_set1_epi32(0xFF), alpha = _mm512_set1_epi32(int(0xFF000000u));
    const __m512 flat = _mm512_set1_ps(kFlatSquare);
    for (; x + 16 <= x_end; x += 16) {
        const __m512 tl = _mm512_loadu_ps(up + x - 1), tc = _mm512_loadu_ps(up + x), tr = _mm512_loadu_ps(up + x + 1);
        const __m512 ml = _mm512_loadu_ps(mid + x - 1), mr = _mm512_loadu_ps(mid + x + 1);
        const __m512 bl = _mm512_loadu_ps(dn + x - 1), bc = _mm512_loadu_ps(dn + x), br = _mm512_loadu_ps(dn + x + 1);
        const __m512 gx = _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(tr, _mm512_mul_ps(two, mr)), br),
                                        _mm512_add_ps(_mm512_add_ps(tl, _mm512_mul_ps(two, ml)), bl));
        const __m512 gy = _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(bl, _mm512_mul_ps(two, bc)), br),
                                        _mm512_add_ps(_mm512_add_ps(tl, _mm512_mul_ps(two, tc)), tr));
        const __m512 sq = _mm512_add_ps(_mm512_mul_ps(gx, gx), _mm512_mul_ps(gy, gy));
        const __m512i pp = _mm512_loadu_si512(in + std::size_t(x) * 4);
        std::uint8_t* o = out + std::size_t(x) * 4;
        const __mmask16 rough = _mm512_cmp_ps_mask(sq, flat, _CMP_GT_OQ);
        if (rough == 0) {
            _mm512_storeu_si512(o, pp);
            continue;
        }
        const __m512 edge = _mm512_sqrt_ps(sq);
        const __m512 t = _mm512_min_ps(_mm512_max_ps(_mm512_div_ps(_mm512_sub_ps(edge, lo), span), zero), one);
        const __m512 weight =
            _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(t, t), _mm512_sub_ps(three, _mm512_mul_ps(two, t))), vd);
        const __mmask16 push = _mm512_cmp_ps_mask(weight, zero, _CMP_GT_OQ);
        const __m512i pb = _mm512_loadu_si512(blur_row + std::size_t(x) * 4);
        __m512i res = _mm512_and_si512(pp, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m512 v = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pp, unsigned(8 * c)), byte));
            const __m512 b = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pb, unsigned(8 * c)), byte));
            const __m512 r =
                _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(v, _mm512_mul_ps(_mm512_sub_ps(v, b), weight)), zero), v255);
            res = _mm512_or_si512(res, _mm512_slli_epi32(_mm512_cvttps_epi32(r), unsigned(8 * c)));
        }
        _mm512_storeu_si512(o, _mm512_mask_mov_epi32(pp, push, res));
    }
    return x;
}
VX_SIMD_DIAGNOSTICS_END
#endif

// Which vector steps run: 2 AVX-512, 1 AVX2, 0 neither.
int vector_level() {
#if VX_UPSCALE_X86
    if (cpu_has(CpuLevel::Avx512)) return 2;
    return cpu_has(CpuLevel::Avx2) ? 1 : 0;
#else
    return 0;
#endif
}

void load_premultiplied(const std::uint8_t* s, float* d, std::size_t n) {
    std::size_t p = 0;
#if VX_UPSCALE_X86
    if (cpu_has(CpuLevel::Avx512)) p = load_premultiplied_avx512(s, d, n);
    else if (cpu_has(CpuLevel::Avx2)) p = load_premultiplied_avx2(s, d, n);
#endif
    load_premultiplied_scalar(s, d, p, n);
}

void unpremultiply(const float* v, std::uint8_t* o, std::size_t n) {
    std::size_t p = 0;
#if VX_UPSCALE_X86
    if (cpu_has(CpuLevel::Avx512)) p = unpremultiply_avx512(v, o, n);
    else if (cpu_has(CpuLevel::Avx2)) p = unpremultiply_avx2(v, o, n);
#endif
    unpremultiply_scalar(v, o, p, n);
}

// A streamed blur reads a short stretch of each row, a row apart, a tile at a time: the
// hardware's own prefetch does not see the next row coming, so each stage asks for the stretch
// it will read this many rows ahead. A tile as wide as the picture reads its rows one after the
// other, which the hardware follows by itself; asking for them as well only stalls the loads.
constexpr std::size_t kAheadRows = 8;

inline void prefetch_ahead(const RgbaBitmap& b, std::size_t y, std::size_t x0, std::size_t x1) {
    if (y + kAheadRows >= b.height || (x0 == 0 && x1 == b.width)) return;
    prefetch_span(b.row(std::uint32_t(y + kAheadRows)) + x0 * 4, (x1 - x0) * 4);
}

// Whether every pixel's alpha is 255.
bool every_pixel_opaque(const RgbaBitmap& b) {
    std::atomic<bool> opaque{true};
    parallel_rows(b.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1 && opaque.load(std::memory_order_relaxed); ++y) {
            const std::uint8_t* row = b.row(std::uint32_t(y));
            std::uint32_t all = 0xFFFFFFFFu;
            for (std::size_t x = 0; x < b.width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + x * 4, 4);
                all &= v;
            }
            if ((all >> 24) != 0xFF) opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque.load();
}

// `big` becomes its unsharp mask, whose blur by `sigma` is computed here. Each stretch is
// written over big's own row as the blur hands it over: by then the blur has read every input
// that stretch covers (blur.hpp; the float passes under blur_streamed, which the translucent
// path calls, keep the same order), so the picture is sharpened in place and no second
// full-size buffer is fetched for writing. The step's bytes go through a chunk of their own
// first, since it reads its tail pixels twice.
// When every pixel of `big` is opaque (`opaque`), the blur takes its colour alone (the same
// bytes, blur.hpp's blur_streamed).
void unsharp_stage(RgbaBitmap& big, float sigma, float amount, float threshold, bool opaque) {
    const std::uint32_t levels = unsharp_threshold_levels(threshold);
    auto sharpen = [&](std::size_t y, std::size_t x, std::size_t n, const std::uint8_t* blurred) {
        alignas(64) std::uint8_t sharp[kChunk * 4];
        std::uint8_t* s = big.row(std::uint32_t(y)) + x * 4;
        unsharp_pixels(s, blurred, sharp, n, amount, levels);
        std::memcpy(s, sharp, n * 4);
    };
    if (opaque) {
        blur_streamed(
            big.width, big.height, sigma,
            [&](std::size_t y, std::size_t x0, std::size_t x1, std::uint8_t*) {
                prefetch_ahead(big, y, x0, x1);
                return static_cast<const std::uint8_t*>(big.row(std::uint32_t(y)) + x0 * 4);
            },
            [&](std::size_t y, std::size_t x0, std::size_t x1, const std::uint8_t* blurred) {
                for (std::size_t x = x0; x < x1; x += kChunk)
                    sharpen(y, x, std::min(kChunk, x1 - x), blurred + (x - x0) * 4);
            },
            true);
        return;
    }
    box_blur_passes_streamed(
        big.width, big.height, 4, sigma,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            load_premultiplied(big.row(std::uint32_t(y)) + x0 * 4, dst, x1 - x0);
            prefetch_ahead(big, y, x0, x1);
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            alignas(64) std::uint8_t blurred[kChunk * 4];
            for (std::size_t x = e0 / 4, end = e1 / 4; x < end; x += kChunk) {
                const std::size_t n = std::min(kChunk, end - x);
                unpremultiply(seg + (x - e0 / 4) * 4, blurred, n);
                sharpen(y, x, n, blurred);
            }
        });
}

// Luma of n pixels (collect_luma's values).
void luma_row(const std::uint8_t* s, float* l, std::size_t n, int level) {
    std::size_t done = 0;
#if VX_UPSCALE_X86
    if (level == 2 && n >= 16) {
        done = luma_avx512(s, l, n);
        if (done < n) done = n - 16 + luma_avx512(s + (n - 16) * 4, l + (n - 16), 16);
    } else if (level >= 1 && n >= 8) {
        done = luma_avx2(s, l, n);
        if (done < n) done = n - 8 + luma_avx2(s + (n - 8) * 4, l + (n - 8), 8);
    }
#else
    (void)level;
#endif
    luma_scalar(s, l, done, n);
}

// The luma of the three rows around a stored stretch (up, at and below, clamped as sobel_at
// clamps), columns x0 - 1 .. x1 with the picture's edge columns repeated: slot q's float k is
// column x0 - 1 + k. A tile stores its rows one after the other, so the next row's stretch
// takes two of these rows over and makes only the new row below; the rows are kept per thread,
// named by the blur they belong to, since a thread may go on with another tile.
struct LumaRows {
    std::uint64_t blur = 0;  // 0: nothing kept
    std::size_t y = 0, x0 = 0, x1 = 0;
    std::vector<float> buf;
    float* slot[3] = {nullptr, nullptr, nullptr};
};

std::atomic<std::uint64_t> g_edge_blurs{0};

// The luma of row `row` of u into l, laid out as a slot of LumaRows is.
void luma_stretch(const RgbaBitmap& u, std::uint32_t row, std::size_t x0, std::size_t x1, float* l, int level) {
    const std::size_t w = u.width;
    const std::size_t c0 = x0 > 0 ? x0 - 1 : 0, c1 = std::min(x1 + 1, w);
    luma_row(u.row(row) + c0 * 4, l + (c0 + 1 - x0), c1 - c0, level);
    if (x0 == 0) l[0] = l[1];
    if (x1 == w) l[x1 - x0 + 1] = l[x1 - x0];
}

const LumaRows& luma_rows_for(const RgbaBitmap& u, std::uint64_t blur, std::size_t y, std::size_t x0, std::size_t x1,
                              int level) {
    thread_local LumaRows lr;
    const std::uint32_t h = u.height;
    const std::uint32_t rows[3] = {std::uint32_t(y > 0 ? y - 1 : 0), std::uint32_t(y),
                                   std::uint32_t(y + 1 < h ? y + 1 : y)};
    if (lr.blur == blur && lr.x0 == x0 && lr.x1 == x1 && y > 0 && lr.y + 1 == y) {
        float* freed = lr.slot[0];
        lr.slot[0] = lr.slot[1];
        lr.slot[1] = lr.slot[2];
        lr.slot[2] = freed;
        luma_stretch(u, rows[2], x0, x1, freed, level);
    } else {
        const std::size_t len = x1 - x0 + 2;
        if (lr.buf.size() < 3 * len) lr.buf.resize(3 * len);
        for (int q = 0; q < 3; ++q) {
            lr.slot[q] = lr.buf.data() + std::size_t(q) * len;
            luma_stretch(u, rows[q], x0, x1, lr.slot[q], level);
        }
        lr.blur = blur, lr.x0 = x0, lr.x1 = x1;
    }
    lr.y = y;
    return lr;
}

// The rows of the edge step's input that nothing reads any more, handed back to the kernel as
// the result's rows are stored, so that the input and the result are not both held whole (each
// is four times the photograph at 2x). Once every row above row y is stored in full, no later
// store reads above row y - 1 (the Sobel map reads a row's neighbours), and the blur has loaded
// every row it will not load again: it loads each tile's rows in order, ahead of its stores.
class SpentRows {
public:
    explicit SpentRows(const RgbaBitmap& u) : u_(u), stored_(u.height) {}
    void stored(std::size_t y, std::size_t n) {
        if (stored_[y].fetch_add(n, std::memory_order_acq_rel) + n != u_.width) return;
        std::lock_guard<std::mutex> lock(lock_);
        while (whole_ < u_.height && stored_[whole_].load(std::memory_order_acquire) == u_.width) ++whole_;
        const std::size_t spent = whole_ >= 2 ? (whole_ - 1) * u_.stride() : 0;
        // Only the pages not given back yet; they start on a page boundary.
        if (spent > given_) given_ += huge_release(u_.pixels.data() + given_, u_.byte_size() - given_, spent - given_);
    }

private:
    const RgbaBitmap& u_;
    std::vector<std::atomic<std::size_t>> stored_;  // columns stored, per row
    std::mutex lock_;
    std::size_t whole_ = 0;  // rows above this one are stored in full
    std::size_t given_ = 0;  // bytes given back
};

// out = the edge step of u: u's blur by `sigma` computed here, the Sobel map from u's luma. The
// luma of the three rows around a stretch is made where the stretch is finished, from u's rows
// (still in cache from the blur's reading them), rather than kept as a plane of its own. u's
// rows go back to the kernel as they are done with (SpentRows): u is spent afterwards.
// As unsharp_stage, an opaque `u` is blurred through its colour alone.
void edge_stage(const RgbaBitmap& u, RgbaBitmap& out, float sigma, float detail, bool opaque) {
    const std::uint32_t w = u.width, h = u.height;
    const int level = vector_level();
    const std::uint64_t blur = ++g_edge_blurs;
    SpentRows spent(u);
    // Columns [X0, X1) of row y from the blurred bytes of each chunk, blurred_at(x, n).
    auto finish = [&](std::size_t y, std::size_t X0, std::size_t X1, const auto& blurred_at) {
        const LumaRows& lr = luma_rows_for(u, blur, y, X0, X1, level);
        const std::uint8_t* in = u.row(std::uint32_t(y));
        std::uint8_t* o = out.row(std::uint32_t(y));
        for (std::uint32_t x = std::uint32_t(X0), end = std::uint32_t(X1); x < end;) {
            const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(kChunk), end - x);
            const std::uint8_t* blurred = blurred_at(x, n);
            // up[j] is the luma of column x + j of the row above.
            const float* up = lr.slot[0] + (x - X0) + 1;
            const float* mid = lr.slot[1] + (x - X0) + 1;
            const float* dn = lr.slot[2] + (x - X0) + 1;
            const std::uint8_t* ix = in + std::size_t(x) * 4;
            std::uint8_t* ox = o + std::size_t(x) * 4;
            std::uint32_t j = 0;
#if VX_UPSCALE_X86
            // out is not the step's input: a tail is done again as the last full step.
            if (level == 2 && n >= 16) {
                j = edge_row_avx512(ix, blurred, ox, up, mid, dn, 0, n, detail);
                if (j < n) j = edge_row_avx512(ix, blurred, ox, up, mid, dn, n - 16, n, detail);
            } else if (level >= 1 && n >= 8) {
                j = edge_row_avx2(ix, blurred, ox, up, mid, dn, 0, n, detail);
                if (j < n) j = edge_row_avx2(ix, blurred, ox, up, mid, dn, n - 8, n, detail);
            }
#endif
            for (; j < n; ++j) {
                const float* t = up + j;
                const float* m = mid + j;
                const float* b = dn + j;
                const float gx = (t[1] + 2.0f * m[1] + b[1]) - (t[-1] + 2.0f * m[-1] + b[-1]);
                const float gy = (b[-1] + 2.0f * b[0] + b[1]) - (t[-1] + 2.0f * t[0] + t[1]);
                edge_pixel(ix + std::size_t(j) * 4, blurred + std::size_t(j) * 4, ox + std::size_t(j) * 4,
                           std::sqrt(gx * gx + gy * gy), detail);
            }
            x += n;
        }
        spent.stored(y, X1 - X0);
    };
    if (opaque) {
        blur_streamed(
            w, h, sigma,
            [&](std::size_t y, std::size_t x0, std::size_t x1, std::uint8_t*) {
                prefetch_ahead(u, y, x0, x1);
                return static_cast<const std::uint8_t*>(u.row(std::uint32_t(y)) + x0 * 4);
            },
            [&](std::size_t y, std::size_t x0, std::size_t x1, const std::uint8_t* rgba) {
                finish(y, x0, x1, [&](std::uint32_t x, std::uint32_t) { return rgba + (std::size_t(x) - x0) * 4; });
            },
            true);
        return;
    }
    box_blur_passes_streamed(
        w, h, 4, sigma,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            load_premultiplied(u.row(std::uint32_t(y)) + x0 * 4, dst, x1 - x0);
            prefetch_ahead(u, y, x0, x1);
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            alignas(32) std::uint8_t chunk[kChunk * 4];
            finish(y, e0 / 4, e1 / 4, [&](std::uint32_t x, std::uint32_t n) {
                unpremultiply(seg + (std::size_t(x) - e0 / 4) * 4, chunk, n);
                return static_cast<const std::uint8_t*>(chunk);
            });
        });
}

}  // namespace

void edge_sharpen_pixel(std::span<std::uint8_t> out, float edge, const RgbaBitmap& blurred, std::size_t i,
                        float edge_detail) {
    std::uint8_t* p = out.data() + i * 4;
    edge_pixel(p, blurred.pixels.data() + i * 4, p, edge, edge_detail);
}

RgbaBitmap upscale_image(const RgbaBitmap& src, const UpscaleParams& params) {
    return *upscale_image(src, params, std::stop_token());
}

std::optional<RgbaBitmap> upscale_image(const RgbaBitmap& src, const UpscaleParams& params, const std::stop_token& stop,
                                        std::atomic<float>* progress, float from, float span) {
    // The three steps (the enlargement, the unsharp mask, the edge-guided pass) take about the
    // same time; each counts for a third of the bitmap's share.
    auto done = [&](float steps) {
        if (progress) progress->store(from + span * steps / 3.0f, std::memory_order_relaxed);
    };
    const std::uint32_t f = params.factor;
    RgbaBitmap big = resize_image(src, src.width * f, src.height * f, ResizeFilter::Lanczos3);
    if (stop.stop_requested()) return std::nullopt;
    done(1);
    const bool sharpen = params.sharpen > 0.0f, edges = params.edge_detail > 0.0f;
    if (big.empty() || (!sharpen && !edges)) return big;
    const std::uint32_t w = big.width, h = big.height;
    // The blurs may take the colour alone when every pixel of big is opaque. An opaque source
    // enlarges to an opaque picture (every alpha sum is 255 times the taps' sum, within far less
    // than half a level of 255), so the source, a quarter of big's size or less, is asked
    // instead; one with a translucent pixel takes the four-channel blurs, which give the same
    // bytes on any picture. The unsharp step keeps big's alpha, so u is opaque where big is.
    const bool opaque = every_pixel_opaque(src);
    if (sharpen) {
        unsharp_stage(big, 0.6f * float(f), params.sharpen, 0.008f, opaque);
        done(2);
        if (!edges) return big;
    }
    const RgbaBitmap u = std::move(big);
    if (stop.stop_requested()) return std::nullopt;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    edge_stage(u, out, (float(f) * 0.6f) * 0.75f, params.edge_detail, opaque);
    done(3);
    return out;
}

Status upscale_document(Document& doc, const UpscaleParams& params, const std::stop_token& stop,
                        std::atomic<float>* progress) {
    const std::uint32_t f = params.factor;
    // Any other factor is refused first: a wild one would wrap even the 64-bit size check.
    if (f != 2 && f != 4) return make_error(kUpscaleBadFactor);
    const std::uint64_t f2 = std::uint64_t(f) * f;
    if (std::uint64_t(doc.width) * doc.height * f2 > kUpscaleMaxPixels)
        return make_error(too_large_message(std::uint64_t(doc.width) * f, std::uint64_t(doc.height) * f));
    // A layer bitmap larger than the canvas is held to the same limit: its enlargement alone
    // could exhaust memory.
    for (const Layer& layer : doc.layers)
        if (std::uint64_t(layer.width()) * layer.height() * f2 > kUpscaleMaxPixels)
            return make_error(layer_too_large_message(std::uint64_t(doc.width) * f, std::uint64_t(doc.height) * f,
                                                      std::uint64_t(layer.width()) * f,
                                                      std::uint64_t(layer.height()) * f));
    // Each bitmap's share of the progress is its share of the pixels.
    double total = 0.0, before = 0.0;
    for (const Layer& layer : doc.layers)
        if (layer.bitmap) total += double(layer.bitmap->pixel_count());
    for (Layer& layer : doc.layers) {
        if (stop.stop_requested()) return make_error(kUpscaleStopped);
        if (layer.bitmap) {
            const double pixels = double(layer.bitmap->pixel_count());
            const float from = total > 0.0 ? float(before / total) : 0.0f;
            const float span = total > 0.0 ? float(pixels / total) : 0.0f;
            before += pixels;
            std::optional<RgbaBitmap> big = upscale_image(*layer.bitmap, params, stop, progress, from, span);
            if (!big) return make_error(kUpscaleStopped);
            // A fresh handle: undo snapshots and the interface's document keep the old pixels.
            layer.bitmap = share_bitmap(std::move(*big));
        }
        layer.x *= std::int32_t(f);
        layer.y *= std::int32_t(f);
        if (layer.text) layer.text->size *= float(f);
    }
    doc.width *= f;
    doc.height *= f;
    if (progress) progress->store(1.0f, std::memory_order_relaxed);
    return ok_status();
}

}  // namespace vx
