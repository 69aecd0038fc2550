// Retouch: the retouched copies of a layer, the edge-preserving Smooth with its vector steps and
// the one-pass colour modes.
#include "engine/smart/retouch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/smart/guided_filter.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {

namespace {

// trunc(clamp(c, 0, 1) x 255): Retouch writes back without rounding.
std::uint8_t to_byte_trunc(float c) { return std::uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

#if defined(__x86_64__)
// The three per-pixel steps of smooth below, four pixels a step on AVX-512: each lane does the
// single-precision operations of the one-pixel loop, in its order, so the bits are the same.
// Four pixels' records (eight floats each) sit in two registers; the steps regroup them into
// four-lane quarters of one kind (a pixel per quarter) and back.
#define VX_RETOUCH_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// Four pixels' bytes as floats, R, G, B, A in each quarter, and their grey guide in every
// lane of the pixel's quarter.
VX_RETOUCH_AVX512 inline __m512 bytes4_ps(const std::uint8_t* s) {
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))));
}
// The divisions by 255 (of a byte, and of the guide's weighted sum) are the exact form of
// exact_division.hpp, which its test proves equal to the division over both.
VX_RETOUCH_AVX512 inline __m512 div255_ps(__m512 x) {
    return divide_exact(x, _mm512_set1_ps(255.0f), _mm512_set1_ps(1.0f / 255.0f));
}
VX_RETOUCH_AVX512 inline __m512 grey4_ps(__m512 f) {
    const __m512 r = _mm512_permute_ps(f, 0x00), g = _mm512_permute_ps(f, 0x55), b = _mm512_permute_ps(f, 0xAA);
    const __m512 sum =
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(0.299f), r), _mm512_mul_ps(_mm512_set1_ps(0.587f), g)),
                      _mm512_mul_ps(_mm512_set1_ps(0.114f), b));
    return div255_ps(sum);
}
// Quarters (x0, y0, x1, y1) from x = (x0 x1 x2 x3) and y = (y0 y1 y2 y3), and the rest.
VX_RETOUCH_AVX512 inline __m512 interleave_lo(__m512 x, __m512 y) {
    const __m512 t = _mm512_shuffle_f32x4(x, y, _MM_SHUFFLE(1, 0, 1, 0));  // x0 x1 y0 y1
    return _mm512_shuffle_f32x4(t, t, _MM_SHUFFLE(3, 1, 2, 0));
}
VX_RETOUCH_AVX512 inline __m512 interleave_hi(__m512 x, __m512 y) {
    const __m512 t = _mm512_shuffle_f32x4(x, y, _MM_SHUFFLE(3, 2, 3, 2));  // x2 x3 y2 y3
    return _mm512_shuffle_f32x4(t, t, _MM_SHUFFLE(3, 1, 2, 0));
}

// The first blur's input records of n pixels; returns how many it did.
VX_RETOUCH_AVX512 std::size_t smooth_input_avx512(const std::uint8_t* s, float* d, std::size_t n) {
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4, s += 16, d += 32) {
        const __m512 f = bytes4_ps(s);
        const __m512 I = grey4_ps(f);
        const __m512 c = div255_ps(f);
        const __m512 v = _mm512_mask_mov_ps(_mm512_permute_ps(c, _MM_SHUFFLE(2, 1, 0, 0)), 0x1111, I);
        const __m512 w = _mm512_mul_ps(I, v);
        _mm512_storeu_ps(d, interleave_lo(v, w));
        _mm512_storeu_ps(d + 16, interleave_hi(v, w));
    }
    return x;
}

// a and b of n pixels from the first blur's result; returns how many it did.
VX_RETOUCH_AVX512 std::size_t smooth_ab_avx512(const float* seg, float* d, std::size_t n, float epsilon) {
    std::size_t x = 0;
    const __m512 eps = _mm512_set1_ps(epsilon);
    for (; x + 4 <= n; x += 4, seg += 32, d += 24) {
        const __m512 z0 = _mm512_loadu_ps(seg), z1 = _mm512_loadu_ps(seg + 16);
        const __m512 mp = _mm512_shuffle_f32x4(z0, z1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m512 cp = _mm512_shuffle_f32x4(z0, z1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m512 mi = _mm512_permute_ps(mp, 0x00);
        const __m512 t = _mm512_sub_ps(cp, _mm512_mul_ps(mi, mp));  // lane 0: var_I
        const __m512 den = _mm512_add_ps(_mm512_permute_ps(t, 0x00), eps);
        const __m512 a = _mm512_maskz_div_ps(0xEEEE, t, den);
        const __m512 b = _mm512_maskz_sub_ps(0xEEEE, mp, _mm512_mul_ps(a, mi));
        // (a_r, a_g, a_b, b_r, b_g, b_b) a pixel, four pixels in 24 floats
        const __m512i first = _mm512_setr_epi32(1, 2, 3, 17, 18, 19, 5, 6, 7, 21, 22, 23, 9, 10, 11, 25);
        const __m512i rest = _mm512_setr_epi32(26, 27, 13, 14, 15, 29, 30, 31, 0, 0, 0, 0, 0, 0, 0, 0);
        _mm512_storeu_ps(d, _mm512_permutex2var_ps(a, first, b));
        _mm512_mask_storeu_ps(d + 16, 0x00FF, _mm512_permutex2var_ps(a, rest, b));
    }
    return x;
}

// The bytes of n pixels from the second blur's result and the source; returns how many it did.
VX_RETOUCH_AVX512 std::size_t smooth_output_avx512(const float* seg, const std::uint8_t* s, std::uint8_t* d,
                                                   std::size_t n) {
    std::size_t x = 0;
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), k255 = _mm512_set1_ps(255.0f);
    // Each pixel's six floats spread to (0, a_r, a_g, a_b) and (0, b_r, b_g, b_b) quarters.
    const __m512i a_lanes = _mm512_setr_epi32(0, 0, 1, 2, 0, 6, 7, 8, 0, 12, 13, 14, 0, 18, 19, 20);
    const __m512i b_lanes = _mm512_setr_epi32(0, 3, 4, 5, 0, 9, 10, 11, 0, 15, 16, 17, 0, 21, 22, 23);
    for (; x + 4 <= n; x += 4, seg += 24, s += 16, d += 16) {
        const __m512 z0 = _mm512_loadu_ps(seg), z1 = _mm512_maskz_loadu_ps(0x00FF, seg + 16);
        const __m512 ma = _mm512_maskz_permutex2var_ps(0xEEEE, z0, a_lanes, z1);
        const __m512 mb = _mm512_maskz_permutex2var_ps(0xEEEE, z0, b_lanes, z1);
        const __m512 I = grey4_ps(bytes4_ps(s));
        const __m512 q = _mm512_add_ps(_mm512_mul_ps(ma, I), mb);
        // max with q first turns a not-a-number into 0, as the byte conversion of one does
        const __m512 c = _mm512_mul_ps(k255, _mm512_min_ps(one, _mm512_max_ps(q, zero)));
        const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(c));  // (0, R, G, B) a pixel
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i px = _mm_or_si128(_mm_srli_epi32(bytes, 8), _mm_and_si128(src, _mm_set1_epi32(int(0xFF000000u))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px);
    }
    return x;
}
#undef VX_RETOUCH_AVX512

// The same steps on AVX2, two pixels a step, a pixel in each 128-bit half: every lane does the
// operations of the AVX-512 build (and of the one-pixel loop) in the same order.
#define VX_RETOUCH_AVX2 __attribute__((target("avx2,fma")))

VX_RETOUCH_AVX2 inline __m256 bytes2_ps(const std::uint8_t* s) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))));
}
VX_RETOUCH_AVX2 inline __m256 div255_ps(__m256 x) {
    return divide_exact(x, _mm256_set1_ps(255.0f), _mm256_set1_ps(1.0f / 255.0f));
}
VX_RETOUCH_AVX2 inline __m256 grey2_ps(__m256 f) {
    const __m256 r = _mm256_permute_ps(f, 0x00), g = _mm256_permute_ps(f, 0x55), b = _mm256_permute_ps(f, 0xAA);
    const __m256 sum = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), r), _mm256_mul_ps(_mm256_set1_ps(0.587f), g)),
        _mm256_mul_ps(_mm256_set1_ps(0.114f), b));
    return div255_ps(sum);
}

VX_RETOUCH_AVX2 std::size_t smooth_input_avx2(const std::uint8_t* s, float* d, std::size_t n) {
    std::size_t x = 0;
    for (; x + 2 <= n; x += 2, s += 8, d += 16) {
        const __m256 f = bytes2_ps(s);
        const __m256 I = grey2_ps(f);
        const __m256 c = div255_ps(f);
        const __m256 v = _mm256_blend_ps(_mm256_permute_ps(c, _MM_SHUFFLE(2, 1, 0, 0)), I, 0x11);
        const __m256 w = _mm256_mul_ps(I, v);
        _mm256_storeu_ps(d, _mm256_permute2f128_ps(v, w, 0x20));
        _mm256_storeu_ps(d + 8, _mm256_permute2f128_ps(v, w, 0x31));
    }
    return x;
}

VX_RETOUCH_AVX2 std::size_t smooth_ab_avx2(const float* seg, float* d, std::size_t n, float epsilon) {
    std::size_t x = 0;
    const __m256 eps = _mm256_set1_ps(epsilon);
    // pixel 0's (a_r, a_g, a_b, b_r, b_g, b_b) and pixel 1's first two, then pixel 1's last four
    const __m256i first = _mm256_setr_epi32(1, 2, 3, 5, 6, 7, 0, 0);
    const __m256i rest = _mm256_setr_epi32(3, 5, 6, 7, 0, 0, 1, 2);
    for (; x + 2 <= n; x += 2, seg += 16, d += 12) {
        const __m256 z0 = _mm256_loadu_ps(seg), z1 = _mm256_loadu_ps(seg + 8);
        const __m256 mp = _mm256_permute2f128_ps(z0, z1, 0x20);
        const __m256 cp = _mm256_permute2f128_ps(z0, z1, 0x31);
        const __m256 mi = _mm256_permute_ps(mp, 0x00);
        const __m256 t = _mm256_sub_ps(cp, _mm256_mul_ps(mi, mp));  // lane 0: var_I
        const __m256 den = _mm256_add_ps(_mm256_permute_ps(t, 0x00), eps);
        const __m256 a = _mm256_div_ps(t, den);
        const __m256 b = _mm256_sub_ps(mp, _mm256_mul_ps(a, mi));
        const __m256 p0 = _mm256_permutevar8x32_ps(_mm256_permute2f128_ps(a, b, 0x20), first);
        const __m256 p1 = _mm256_permutevar8x32_ps(_mm256_permute2f128_ps(a, b, 0x31), rest);
        _mm256_storeu_ps(d, _mm256_blend_ps(p0, p1, 0xC0));
        _mm_storeu_ps(d + 8, _mm256_castps256_ps128(p1));
    }
    return x;
}

VX_RETOUCH_AVX2 std::size_t smooth_output_avx2(const float* seg, const std::uint8_t* s, std::uint8_t* d,
                                               std::size_t n) {
    std::size_t x = 0;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), k255 = _mm256_set1_ps(255.0f);
    for (; x + 2 <= n; x += 2, seg += 12, s += 8, d += 8) {
        // (a_r, a_g, a_b, b_r) and (a_b, b_r, b_g, b_b) of each pixel, then (0, a_r, a_g, a_b)
        // and (0, b_r, b_g, b_b)
        const __m256 lo = _mm256_loadu2_m128(seg + 6, seg), hi = _mm256_loadu2_m128(seg + 8, seg + 2);
        const __m256 ma = _mm256_blend_ps(_mm256_permute_ps(lo, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x11);
        const __m256 mb = _mm256_blend_ps(hi, zero, 0x11);
        const __m256 I = grey2_ps(bytes2_ps(s));
        const __m256 q = _mm256_add_ps(_mm256_mul_ps(ma, I), mb);
        // max with q first turns a not-a-number into 0, as the AVX-512 build does
        const __m256 c = _mm256_mul_ps(k255, _mm256_min_ps(one, _mm256_max_ps(q, zero)));
        const __m256i i32 = _mm256_cvttps_epi32(c);
        const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(i32), _mm256_extracti128_si256(i32, 1));
        const __m128i bytes = _mm_packus_epi16(w16, w16);  // (0, R, G, B) a pixel
        const __m128i src = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        const __m128i px = _mm_or_si128(_mm_srli_epi32(bytes, 8), _mm_and_si128(src, _mm_set1_epi32(int(0xFF000000u))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), px);
    }
    return x;
}
#undef VX_RETOUCH_AVX2
#endif

// The guided filter of each colour channel with the grey guide (refine_in_place's steps and
// values), all three channels at once: the planes a step blurs travel together, eight floats a
// pixel for the first blur and six (a and b) for the second, so one blur does the work of
// several one-channel ones (and gives every channel the bits a blur of that channel alone
// gives). The blurs make their input and take
// their result a stretch at a time, so the steps before and after them run on stretches still
// in cache; the second blur follows the first a few bands of rows behind, so a and b are held
// for those rows only, never for the whole picture.
RgbaBitmap smooth(const RgbaBitmap& src, float amount) {
    const float radius = std::max(float(std::min(src.width, src.height)) * 0.006f * (amount + 0.5f), 2.0f);
    const float epsilon = (amount + 0.5f) * 0.004f;
    const std::uint32_t W = src.width, H = src.height;
#if defined(__x86_64__)
    const bool avx512 = cpu_has(CpuLevel::Avx512), avx2 = cpu_has(CpuLevel::Avx2);
#endif
    // The first blur's input: (I, p_r, p_g, p_b, I I, I p_r, I p_g, I p_b); its result gives
    // a = (corr_Ip - mean_I mean_p) / (var_I + epsilon) and b = mean_p - a mean_I, lane by lane,
    // each pixel's (a_r, a_g, a_b, b_r, b_g, b_b) the second blur's input; its result gives
    // q = clamp(mean_a I + mean_b, 0, 1), truncated to bytes, alpha as it was.
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    box_blur_passes_chained(
        W, H, 8, 6, radius,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* d) {
            const std::uint8_t* s = src.row(std::uint32_t(y)) + x0 * 4;
            std::size_t x = x0;
#if defined(__x86_64__)
            if (avx512) {
                const std::size_t done = smooth_input_avx512(s, d, x1 - x0);
                x += done, s += done * 4, d += done * 8;
            } else if (avx2) {
                const std::size_t done = smooth_input_avx2(s, d, x1 - x0);
                x += done, s += done * 4, d += done * 8;
            }
#endif
            for (; x < x1; ++x, s += 4, d += 8) {
                const float I = grey_of(s);
                const v4 c = v4{float(s[0]), float(s[1]), float(s[2]), 0.0f} / 255.0f;
                const v4 v = {I, c[0], c[1], c[2]};
                store4(d, v);
                store4(d + 4, v4{I, I, I, I} * v);
            }
        },
        [&](std::size_t, std::size_t e0, std::size_t e1, const float* seg, float* d) {
            std::size_t e = e0;
#if defined(__x86_64__)
            if (avx512) {
                const std::size_t done = smooth_ab_avx512(seg, d, (e1 - e0) / 8, epsilon);
                e += done * 8, seg += done * 8, d += done * 6;
            } else if (avx2) {
                const std::size_t done = smooth_ab_avx2(seg, d, (e1 - e0) / 8, epsilon);
                e += done * 8, seg += done * 8, d += done * 6;
            }
#endif
            for (; e < e1; e += 8, seg += 8, d += 6) {
                const v4 mp = load4(seg), cp = load4(seg + 4);
                const float mi = mp[0];
                const float den = cp[0] - mi * mi + epsilon;
                const v4 mi4 = {mi, mi, mi, mi};
                const v4 a = (cp - mi4 * mp) / v4{den, den, den, den};
                const v4 b = mp - a * mi4;
                for (int k = 0; k < 3; ++k) d[k] = a[k + 1], d[k + 3] = b[k + 1];
            }
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            const std::uint8_t* s = src.row(std::uint32_t(y)) + e0 / 6 * 4;
            std::uint8_t* d = out.row(std::uint32_t(y)) + e0 / 6 * 4;
            const v4 zero = {}, one = {1.0f, 1.0f, 1.0f, 1.0f};
            std::size_t e = e0;
#if defined(__x86_64__)
            if (avx512) {
                const std::size_t done = smooth_output_avx512(seg, s, d, (e1 - e0) / 6);
                e += done * 6, s += done * 4, d += done * 4, seg += done * 6;
            } else if (avx2) {
                const std::size_t done = smooth_output_avx2(seg, s, d, (e1 - e0) / 6);
                e += done * 6, s += done * 4, d += done * 4, seg += done * 6;
            }
#endif
            for (; e < e1; e += 6, s += 4, d += 4, seg += 6) {
                const float I = grey_of(s);
                const v4 q = v4{0.0f, seg[0], seg[1], seg[2]} * v4{I, I, I, I} + v4{0.0f, seg[3], seg[4], seg[5]};
                v4 c = q < zero ? zero : q;
                c = v4{255.0f, 255.0f, 255.0f, 255.0f} * (one < c ? one : c);
                for (int k = 0; k < 3; ++k) d[k] = std::uint8_t(c[k + 1]);
                d[3] = s[3];
            }
        });
    return out;
}

float lum(const std::array<float, 3>& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

template <class F>
RgbaBitmap per_pixel(const RgbaBitmap& src, F&& fn) {
    RgbaBitmap out = src;
    for (std::size_t i = 0, n = src.pixel_count(); i < n; ++i) fn(out.pixels.data() + i * 4);
    return out;
}

}  // namespace

std::string_view retouch_mode_label(RetouchMode mode) {
    static constexpr std::string_view kLabels[kRetouchModeCount] = {"Smooth",     "Blemish fix", "Whiten", "Details",
                                                                    "Hair color", "Eye color",   "Red eye"};
    const auto i = std::size_t(mode);
    return i < std::size(kLabels) ? kLabels[i] : std::string_view();
}

RgbaBitmap retouch(const RgbaBitmap& src, RetouchMode mode, Rgba colour, float amount) {
    if (src.empty()) return src;
    switch (mode) {
        case RetouchMode::Smooth: return smooth(src, amount);
        case RetouchMode::Whiten: {
            const float d = 0.25f + 0.5f * amount, lift = 0.08f + 0.12f * amount;
            return per_pixel(src, [&](std::uint8_t* p) {
                const float c[3] = {float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f};
                const float m = (c[0] + c[1] + c[2]) / 3.0f;
                for (int k = 0; k < 3; ++k) p[k] = to_byte_trunc((c[k] - m) * (1.0f - d) + m + lift);
            });
        }
        case RetouchMode::Details: return unsharp_mask(src, 1.5f, 0.6f + 1.2f * amount, kRetouchDetailsThreshold);
        case RetouchMode::HairColor:
        case RetouchMode::EyeColor: {
            const std::array<float, 3> tint{float(colour[0]) / 255.0f, float(colour[1]) / 255.0f,
                                            float(colour[2]) / 255.0f};
            const float lt = lum(tint), k = 0.4f + 0.6f * amount;
            return per_pixel(src, [&](std::uint8_t* p) {
                const std::array<float, 3> c{float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f};
                const float shift = lum(c) - lt;
                std::array<float, 3> d{tint[0] + shift, tint[1] + shift, tint[2] + shift};
                const float L = lum(d);
                const float lo = std::min({d[0], d[1], d[2]}), hi = std::max({d[0], d[1], d[2]});
                if (lo < 0.0f)
                    for (float& v : d) v = L + (v - L) * L / std::max(L - lo, 1e-6f);
                if (hi > 1.0f)
                    for (float& v : d) v = L + (v - L) * (1.0f - L) / std::max(hi - L, 1e-6f);
                for (int j = 0; j < 3; ++j) p[j] = to_byte_trunc(c[j] + (d[j] - c[j]) * k);
            });
        }
        case RetouchMode::RedEye:
            return per_pixel(src, [](std::uint8_t* p) {
                const float r = p[0], m = (float(p[1]) + float(p[2])) * 0.5f;
                if (r > 1.3f * m) p[0] = std::uint8_t(std::clamp(0.9f * m, 0.0f, 255.0f));
            });
        case RetouchMode::BlemishFix: break;
    }
    return src;
}

}  // namespace vx

VX_SIMD_DIAGNOSTICS_END
