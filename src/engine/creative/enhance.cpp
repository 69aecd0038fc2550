#include "engine/creative/enhance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/byte_float.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/blur.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_ENHANCE_X86 1
#else
#define VX_ENHANCE_X86 0
#endif

VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {

namespace {

// Asks for the cache line 2 KB on from p: the passes here stream through whole pictures, and the
// processor's own prefetch alone leaves them waiting on memory (a prefetch past the end of a
// buffer is harmless).
inline void prefetch_ahead(const std::uint8_t* p) { __builtin_prefetch(p + 2048); }

struct Levels {
    int low = 0, high = 255;
};

// Robust black and white points of one channel's histogram: the first value from each end at
// which more than `clip` pixels have been counted.
Levels channel_levels(const std::array<std::uint32_t, 256>& hist, std::uint64_t clip) {
    Levels l;
    std::uint64_t sum = 0;
    bool found = false;
    for (int i = 0; i < 256 && !found; ++i) {
        sum += hist[i];
        if (sum > clip) {
            l.low = i;
            found = true;
        }
    }
    if (!found) l.low = 0;
    sum = 0;
    found = false;
    for (int j = 255; j >= 0 && !found; --j) {
        sum += hist[j];
        if (sum > clip) {
            l.high = j;
            found = true;
        }
    }
    if (!found) l.high = 255;
    if (l.high - l.low < 30) l = Levels{};
    return l;
}

// The stretch of each channel: (v - low) / span, clamped to 0..1.
struct EnhanceLevels {
    std::array<int, 3> low{};
    std::array<float, 3> span{};
    bool opaque = false;  // every pixel's alpha is 255
};

// Levels and vibrance of pixels [i, n): the rule written out once per pixel.
void levels_vibrance_scalar(const std::uint8_t* s, std::uint8_t* o, std::size_t i, std::size_t n,
                            const EnhanceLevels& lv) {
    for (; i < n; ++i) {
        const std::uint8_t* p = s + i * 4;
        std::uint8_t* d = o + i * 4;
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = std::clamp(float(int(p[k]) - lv.low[k]) / lv.span[k], 0.0f, 1.0f);
        const float r = c[0], g = c[1], b = c[2];
        const float m = (r + g + b) / 3.0f;
        const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const float kf = 1.0f + 0.35f * (1.0f - (mx - mn));
        d[0] = float_to_byte((r - m) * kf + m);
        d[1] = float_to_byte((g - m) * kf + m);
        d[2] = float_to_byte((b - m) * kf + m);
        d[3] = p[3];
    }
}

// The sharpening and the mix of pixels [i, n): for each colour channel the unsharp step of the
// enhanced value e against the blurred one, then the mix of the source value towards it by t.
void sharpen_mix_scalar(const std::uint8_t* src, const std::uint8_t* e, const std::uint8_t* bl, std::uint8_t* o,
                        std::size_t i, std::size_t n, float t) {
    for (; i < n; ++i) {
        const std::size_t q = i * 4;
        for (int c = 0; c < 3; ++c) {
            const float v = float(e[q + c]);
            const float d = v - float(bl[q + c]);
            const std::uint8_t sharp = std::fabs(d) / 255.0f >= kEnhanceSharpenThreshold
                                           ? std::uint8_t(std::clamp(v + d * kEnhanceSharpenAmount, 0.0f, 255.0f))
                                           : e[q + c];
            const float va = float(src[q + c]);
            o[q + c] = round_to_byte(va + (float(sharp) - va) * t);
        }
        o[q + 3] = src[q + 3];
    }
}

#if VX_ENHANCE_X86
// The byte shuffle that moves byte c (0..3) of each pixel into the low byte of its lane and
// clears the other three.
__attribute__((target("avx2"))) inline __m256i channel_pick8(int c) {
    const __m128i q =
        _mm_setr_epi32(int(0x80808000u) + c, int(0x80808004u) + c, int(0x80808008u) + c, int(0x8080800Cu) + c);
    return _mm256_broadcastsi128_si256(q);
}

// The channel that `pick` selects of eight pixels as floats.
__attribute__((target("avx2"))) inline __m256 picked_ps(__m256i px, __m256i pick) {
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick));
}

// float_to_byte of eight values, as 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i to_byte_epi32(__m256 v) {
    const __m256 c = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(v, _mm256_setzero_ps()));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// levels_vibrance_scalar eight pixels at a time, the same operations in the same order; returns
// how many pixels it did.
// The divisions are the exact forms of exact_division.hpp, which its test proves equal to them
// for every difference and span, and for every sum of three stretched channels by 3.
__attribute__((target("avx2,fma"))) std::size_t levels_vibrance_avx2(const std::uint8_t* s, std::uint8_t* o,
                                                                     std::size_t n, const EnhanceLevels& lv) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    __m256 low[3], span[3], inv_span[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = _mm256_set1_ps(float(lv.low[c]));
        span[c] = _mm256_set1_ps(lv.span[c]);
        inv_span[c] = _mm256_set1_ps(1.0f / lv.span[c]);
    }
    const __m256 three = _mm256_set1_ps(3.0f), third = _mm256_set1_ps(1.0f / 3.0f);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i pick[3] = {channel_pick8(0), channel_pick8(1), channel_pick8(2)};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (i % 16 == 0) prefetch_ahead(s + i * 4);
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4));
        __m256 ch[3];
        for (int c = 0; c < 3; ++c)  // v - low is exact in floats, as in ints
            ch[c] = _mm256_min_ps(
                _mm256_max_ps(divide_exact(_mm256_sub_ps(picked_ps(px, pick[c]), low[c]), span[c], inv_span[c]), zero),
                one);
        const __m256 m = divide_exact(_mm256_add_ps(_mm256_add_ps(ch[0], ch[1]), ch[2]), three, third);
        const __m256 mx = _mm256_max_ps(_mm256_max_ps(ch[0], ch[1]), ch[2]);
        const __m256 mn = _mm256_min_ps(_mm256_min_ps(ch[0], ch[1]), ch[2]);
        const __m256 kf =
            _mm256_add_ps(one, _mm256_mul_ps(_mm256_set1_ps(0.35f), _mm256_sub_ps(one, _mm256_sub_ps(mx, mn))));
        __m256i res = _mm256_and_si256(px, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(ch[c], m), kf), m);
            res = _mm256_or_si256(res, _mm256_slli_epi32(to_byte_epi32(v), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i * 4), res);
    }
    return i;
}

// The smallest difference d (a whole number of levels) with |d| / 255 at or above the sharpening
// threshold: the division grows with |d|, so comparing |d| against it gives the same answers.
float least_sharpened_difference() {
    static const float least = [] {
        int k = 0;
        while (k < 256 && !(float(k) / 255.0f >= kEnhanceSharpenThreshold)) ++k;
        return float(k);
    }();
    return least;
}

// sharpen_mix_scalar of one channel of eight pixels, as 32-bit lanes: the sharpened value from
// the enhanced (v) and blurred (b) values, then the mix of the source value va towards it. The
// mix's value lies between va and the sharpened byte (t is in (0, 1], and rounding keeps a
// product within its exact bounds), so round_to_byte's limits to 0..255 never act and are left
// out; it needs the whole part and the fraction's test against one half.
__attribute__((target("avx2"))) inline __m256i sharpen_mix_channel8(__m256 v, __m256 b, __m256 va, __m256 thr,
                                                                    __m256 vt) {
    constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256 d = _mm256_sub_ps(v, b);
    const __m256 big =
        _mm256_cmp_ps(_mm256_and_ps(d, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))), thr, _CMP_GE_OQ);
    // clamp then truncate: the sharpened byte, as a float
    const __m256 r = _mm256_min_ps(
        _mm256_max_ps(_mm256_add_ps(v, _mm256_mul_ps(d, _mm256_set1_ps(kEnhanceSharpenAmount))), _mm256_setzero_ps()),
        _mm256_set1_ps(255.0f));
    const __m256 sharp = _mm256_blendv_ps(v, _mm256_round_ps(r, kTrunc), big);
    const __m256 m = _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(sharp, va), vt));
    const __m256 whole = _mm256_round_ps(m, kTrunc);
    const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(m, whole), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    // whole + 1 where the fraction is a half or more: less the all-ones lanes of `up`
    return _mm256_sub_epi32(_mm256_cvttps_epi32(whole), _mm256_castps_si256(up));
}

// sharpen_mix_scalar eight pixels at a time; returns how many pixels it did.
__attribute__((target("avx2"))) std::size_t sharpen_mix_avx2(const std::uint8_t* src, const std::uint8_t* e,
                                                             const std::uint8_t* bl, std::uint8_t* o, std::size_t n,
                                                             float t, float least) {
    const __m256 thr = _mm256_set1_ps(least), vt = _mm256_set1_ps(t);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i pick0 = channel_pick8(0), pick1 = channel_pick8(1), pick2 = channel_pick8(2);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (i % 16 == 0) {
            prefetch_ahead(src + i * 4);
            prefetch_ahead(e + i * 4);
        }
        const __m256i ps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        const __m256i pe = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i * 4));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bl + i * 4));
        const __m256i c0 =
            sharpen_mix_channel8(picked_ps(pe, pick0), picked_ps(pb, pick0), picked_ps(ps, pick0), thr, vt);
        const __m256i c1 =
            sharpen_mix_channel8(picked_ps(pe, pick1), picked_ps(pb, pick1), picked_ps(ps, pick1), thr, vt);
        const __m256i c2 =
            sharpen_mix_channel8(picked_ps(pe, pick2), picked_ps(pb, pick2), picked_ps(ps, pick2), thr, vt);
        const __m256i rgb = _mm256_or_si256(_mm256_or_si256(c0, _mm256_slli_epi32(c1, 8)), _mm256_slli_epi32(c2, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i * 4), _mm256_or_si256(rgb, _mm256_and_si256(ps, alpha)));
    }
    return i;
}

#define VX_ENHANCE_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// The byte shuffle that moves byte c (0..3) of each pixel into the low byte of its lane and
// clears the other three.
VX_ENHANCE_AVX512 inline __m512i channel_pick(int c) {
    return _mm512_set4_epi32(int(0x8080800Cu) + c, int(0x80808008u) + c, int(0x80808004u) + c, int(0x80808000u) + c);
}

// The channel of sixteen pixels that `pick` selects (one byte a pixel, zero-extended), as floats.
VX_ENHANCE_AVX512 inline __m512 picked16_ps(__m512i px, __m512i pick) {
    return _mm512_cvtepi32_ps(_mm512_shuffle_epi8(px, pick));
}

// float_to_byte((c - m) kf + m) of sixteen channel values, as 32-bit lanes.
VX_ENHANCE_AVX512 inline __m512i vibrance_byte16(__m512 c, __m512 m, __m512 kf) {
    const __m512 v = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(c, m), kf), m);
    const __m512 cl = _mm512_min_ps(_mm512_set1_ps(1.0f), _mm512_max_ps(v, _mm512_setzero_ps()));
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(cl, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
}

// levels_vibrance_avx2 sixteen pixels at a time, with the same exact divisions; the three
// channels are written out one by one, so that they stay in registers.
VX_ENHANCE_AVX512 std::size_t levels_vibrance_avx512(const std::uint8_t* s, std::uint8_t* o, std::size_t n,
                                                     const EnhanceLevels& lv) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 low0 = _mm512_set1_ps(float(lv.low[0])), low1 = _mm512_set1_ps(float(lv.low[1])),
                 low2 = _mm512_set1_ps(float(lv.low[2]));
    const __m512 span0 = _mm512_set1_ps(lv.span[0]), span1 = _mm512_set1_ps(lv.span[1]),
                 span2 = _mm512_set1_ps(lv.span[2]);
    const __m512 inv0 = _mm512_set1_ps(1.0f / lv.span[0]), inv1 = _mm512_set1_ps(1.0f / lv.span[1]),
                 inv2 = _mm512_set1_ps(1.0f / lv.span[2]);
    const __m512 three = _mm512_set1_ps(3.0f), third = _mm512_set1_ps(1.0f / 3.0f);
    const __m512 vib = _mm512_set1_ps(0.35f);
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    const __m512i pick0 = channel_pick(0), pick1 = channel_pick(1), pick2 = channel_pick(2);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        prefetch_ahead(s + i * 4);
        const __m512i px = _mm512_loadu_si512(s + i * 4);
        const __m512 v0 = picked16_ps(px, pick0), v1 = picked16_ps(px, pick1), v2 = picked16_ps(px, pick2);
        const __m512 r = _mm512_min_ps(_mm512_max_ps(divide_exact(_mm512_sub_ps(v0, low0), span0, inv0), zero), one);
        const __m512 g = _mm512_min_ps(_mm512_max_ps(divide_exact(_mm512_sub_ps(v1, low1), span1, inv1), zero), one);
        const __m512 b = _mm512_min_ps(_mm512_max_ps(divide_exact(_mm512_sub_ps(v2, low2), span2, inv2), zero), one);
        const __m512 m = divide_exact(_mm512_add_ps(_mm512_add_ps(r, g), b), three, third);
        const __m512 mx = _mm512_max_ps(_mm512_max_ps(r, g), b);
        const __m512 mn = _mm512_min_ps(_mm512_min_ps(r, g), b);
        const __m512 kf = _mm512_add_ps(one, _mm512_mul_ps(vib, _mm512_sub_ps(one, _mm512_sub_ps(mx, mn))));
        const __m512i rgb =
            _mm512_ternarylogic_epi32(vibrance_byte16(r, m, kf), _mm512_slli_epi32(vibrance_byte16(g, m, kf), 8),
                                      _mm512_slli_epi32(vibrance_byte16(b, m, kf), 16), 0xFE);  // a | b | c
        _mm512_storeu_si512(o + i * 4, _mm512_ternarylogic_epi32(rgb, px, alpha, 0xF8));        // a | (b & c)
    }
    return i;
}

// sharpen_mix_scalar of one channel of sixteen pixels, as 32-bit lanes: the sharpened value
// from the enhanced (v) and blurred (b) values, then the mix of the source value va towards it.
// The mix's value lies between va and the sharpened byte (t is in (0, 1], and rounding keeps a
// product within its exact bounds), so round_to_byte's limits to 0..255 never act and are left
// out; it needs the whole part and the fraction's test against one half.
VX_ENHANCE_AVX512 inline __m512i sharpen_mix_channel16(__m512 v, __m512 b, __m512 va, __m512 thr, __m512 vt) {
    constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m512 d = _mm512_sub_ps(v, b);
    const __mmask16 big = _mm512_cmp_ps_mask(_mm512_abs_ps(d), thr, _CMP_GE_OQ);
    const __m512 r = _mm512_min_ps(
        _mm512_max_ps(_mm512_add_ps(v, _mm512_mul_ps(d, _mm512_set1_ps(kEnhanceSharpenAmount))), _mm512_setzero_ps()),
        _mm512_set1_ps(255.0f));
    const __m512 sharp = _mm512_mask_roundscale_ps(v, big, r, kTrunc);
    const __m512 m = _mm512_add_ps(va, _mm512_mul_ps(_mm512_sub_ps(sharp, va), vt));
    const __m512 whole = _mm512_roundscale_ps(m, kTrunc);
    const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(m, whole), _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm512_cvttps_epi32(_mm512_mask_add_ps(whole, up, whole, _mm512_set1_ps(1.0f)));
}

// sharpen_mix_avx2 sixteen pixels at a time, the channels written out one by one.
VX_ENHANCE_AVX512 std::size_t sharpen_mix_avx512(const std::uint8_t* src, const std::uint8_t* e, const std::uint8_t* bl,
                                                 std::uint8_t* o, std::size_t n, float t, float least) {
    const __m512 thr = _mm512_set1_ps(least), vt = _mm512_set1_ps(t);
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    const __m512i pick0 = channel_pick(0), pick1 = channel_pick(1), pick2 = channel_pick(2);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        prefetch_ahead(src + i * 4);
        prefetch_ahead(e + i * 4);
        const __m512i ps = _mm512_loadu_si512(src + i * 4);
        const __m512i pe = _mm512_loadu_si512(e + i * 4);
        const __m512i pb = _mm512_loadu_si512(bl + i * 4);
        const __m512i c0 =
            sharpen_mix_channel16(picked16_ps(pe, pick0), picked16_ps(pb, pick0), picked16_ps(ps, pick0), thr, vt);
        const __m512i c1 =
            sharpen_mix_channel16(picked16_ps(pe, pick1), picked16_ps(pb, pick1), picked16_ps(ps, pick1), thr, vt);
        const __m512i c2 =
            sharpen_mix_channel16(picked16_ps(pe, pick2), picked16_ps(pb, pick2), picked16_ps(ps, pick2), thr, vt);
        const __m512i rgb =
            _mm512_ternarylogic_epi32(c0, _mm512_slli_epi32(c1, 8), _mm512_slli_epi32(c2, 16), 0xFE);  // a | b | c
        _mm512_storeu_si512(o + i * 4, _mm512_ternarylogic_epi32(rgb, ps, alpha, 0xF8));               // a | (b & c)
    }
    return i;
}
#undef VX_ENHANCE_AVX512
#endif

}  // namespace

namespace {

// The black and white points of the picture's counted pixels.
EnhanceLevels picture_levels(const RgbaBitmap& source) {
    // Counted in bands of rows on the pool and summed in band order (integer sums: exact).
    using Histogram = std::array<std::array<std::uint32_t, 256>, 3>;
    const std::uint8_t* s = source.pixels.data();
    const std::size_t W = source.width;
    constexpr std::size_t kBand = 64;
    const std::size_t bands = (std::size_t(source.height) + kBand - 1) / kBand;
    std::vector<Histogram> band_hist(bands);
    std::vector<std::uint64_t> band_count(bands, 0);
    std::vector<std::uint8_t> band_opaque(bands, 0);
    parallel_rows(bands, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            // Neighbouring pixels count into four sets of counters, so that runs of one value
            // do not wait on their own counter; transparent pixels add 0.
            std::array<std::uint32_t, 4 * 3 * 256> sets{};
            std::uint64_t count = 0;
            std::uint32_t all = 0xFFFFFFFFu;  // the AND of every pixel: its top byte 255 when all are opaque
            const std::size_t k0 = b * kBand * W, k1 = std::min((b + 1) * kBand, std::size_t(source.height)) * W;
            auto add = [&](std::uint32_t* h, std::uint32_t v) {
                const std::uint32_t counted = (v >> 24) != 0;
                all &= v;
                h[v & 0xFF] += counted;
                h[256 + ((v >> 8) & 0xFF)] += counted;
                h[512 + ((v >> 16) & 0xFF)] += counted;
                return counted;
            };
            std::size_t k = k0;
            for (; k + 16 <= k1; k += 16) {
                prefetch_ahead(s + k * 4);
                for (std::size_t j = k; j < k + 16; j += 4) {
                    std::uint32_t v[4];
                    std::memcpy(v, s + j * 4, 16);
                    count += add(sets.data(), v[0]) + add(sets.data() + 768, v[1]) + add(sets.data() + 1536, v[2]) +
                             add(sets.data() + 2304, v[3]);
                }
            }
            for (; k + 4 <= k1; k += 4) {
                std::uint32_t v[4];
                std::memcpy(v, s + k * 4, 16);
                count += add(sets.data(), v[0]) + add(sets.data() + 768, v[1]) + add(sets.data() + 1536, v[2]) +
                         add(sets.data() + 2304, v[3]);
            }
            for (; k < k1; ++k) {
                std::uint32_t v;
                std::memcpy(&v, s + k * 4, 4);
                count += add(sets.data(), v);
            }
            Histogram& h = band_hist[b];
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 256; ++i) {
                    const std::size_t at = std::size_t(c * 256 + i);
                    h[c][i] = sets[at] + sets[768 + at] + sets[1536 + at] + sets[2304 + at];
                }
            band_count[b] = count;
            band_opaque[b] = (all >> 24) == 0xFF;
        }
    });
    Histogram hist{};
    std::uint64_t N = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) hist[c][v] += band_hist[b][c][v];
        N += band_count[b];
    }
    const auto clip = std::uint64_t(double(N) * 0.004);
    EnhanceLevels lv;
    lv.opaque = std::all_of(band_opaque.begin(), band_opaque.end(), [](std::uint8_t o) { return o != 0; });
    for (int c = 0; c < 3; ++c) {
        const Levels l = channel_levels(hist[c], clip);
        lv.low[c] = l.low;
        lv.span[c] = float(l.high - l.low);
    }
    return lv;
}

// Levels and vibrance of n pixels, on the widest vector level there is.
void levels_vibrance_span(const std::uint8_t* s, std::uint8_t* o, std::size_t n, const EnhanceLevels& lv) {
    std::size_t done = 0;
#if VX_ENHANCE_X86
    if (cpu_has(CpuLevel::Avx512)) done = levels_vibrance_avx512(s, o, n, lv);
    else if (cpu_has(CpuLevel::Avx2)) done = levels_vibrance_avx2(s, o, n, lv);
#endif
    levels_vibrance_scalar(s, o, done, n, lv);
}

// The sharpening and the mix of n pixels, likewise.
void sharpen_mix_span(const std::uint8_t* s, const std::uint8_t* e, const std::uint8_t* b, std::uint8_t* o,
                      std::size_t n, float t) {
    std::size_t done = 0;
#if VX_ENHANCE_X86
    if (cpu_has(CpuLevel::Avx512)) done = sharpen_mix_avx512(s, e, b, o, n, t, least_sharpened_difference());
    else if (cpu_has(CpuLevel::Avx2)) done = sharpen_mix_avx2(s, e, b, o, n, t, least_sharpened_difference());
#endif
    sharpen_mix_scalar(s, e, b, o, done, n, t);
}

}  // namespace

RgbaBitmap enhance_levels_vibrance(const RgbaBitmap& source) {
    const EnhanceLevels lv = picture_levels(source);
    RgbaBitmap out = RgbaBitmap::uninitialized(source.width, source.height);
    const std::size_t W = source.width;
    parallel_rows(
        source.height,
        [&](std::size_t y0, std::size_t y1) {
            levels_vibrance_span(source.pixels.data() + y0 * W * 4, out.pixels.data() + y0 * W * 4, (y1 - y0) * W, lv);
        },
        8);
    return out;
}

RgbaBitmap auto_enhance(const RgbaBitmap& source, float strength) {
    float t = std::clamp(strength, 0.0f, 1.0f);
    if (!(t == t)) t = 0.0f;
    // The mix's ends are exact: no change at 0, the sharpened picture (whose alpha is the
    // source's) at 1.
    if (t == 0.0f) return source;
    const EnhanceLevels lv = picture_levels(source);
    // The enhanced picture is made where the blur loads it, a stretch at a time, so the source
    // is read once for both; each blurred stretch goes straight into the unsharp step and the
    // mix, and the blurred picture is never held whole. A stretch reaching past a tile's own
    // columns is made again by the next tile, the same bytes, and the blur never loads
    // overlapping stretches at once; the stretch stored was loaded before it.
    RgbaBitmap enhanced = RgbaBitmap::uninitialized(source.width, source.height);
    RgbaBitmap out = RgbaBitmap::uninitialized(source.width, source.height);
    const std::size_t W = source.width;
    blur_streamed(
        source.width, source.height, kEnhanceSharpenRadius,
        [&](std::size_t y, std::size_t x0, std::size_t x1, std::uint8_t*) {
            const std::size_t q = (y * W + x0) * 4;
            levels_vibrance_span(source.pixels.data() + q, enhanced.pixels.data() + q, x1 - x0, lv);
            return static_cast<const std::uint8_t*>(enhanced.pixels.data() + q);
        },
        [&](std::size_t y, std::size_t x0, std::size_t x1, const std::uint8_t* blurred) {
            const std::size_t q = (y * W + x0) * 4;
            sharpen_mix_span(source.pixels.data() + q, enhanced.pixels.data() + q, blurred, out.pixels.data() + q,
                             x1 - x0, t);
        },
        lv.opaque);  // the enhanced picture keeps the source's alpha
    return out;
}

}  // namespace vx

VX_SIMD_DIAGNOSTICS_END
