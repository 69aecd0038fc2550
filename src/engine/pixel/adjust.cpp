// The adjustment pipeline. The per-pixel pass is specialised at compile time on which stages
// are active, and every stage that depends on one byte alone is folded into 256-entry tables
// built once per call; the tables reproduce the stage-by-stage float arithmetic bit for bit,
// because each entry is computed by exactly the operations the pixel would have gone through.
// On processors that have them, AVX2 and AVX-512 run the same arithmetic on 8 or 16 pixels at a
// time; the scalar loops remain for other processors and for the last pixels of a row.
#include "engine/pixel/adjust.hpp"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/blur.hpp"

#if !defined(__clang__)
// GCC 12's AVX-512 headers start many intrinsics from a deliberately undefined register and
// then warn about it (GCC bug 105593); nothing of ours is read uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
// Built at -O3 (the IEEE semantics stay those of the build: no contraction, no fast-math): it
// keeps the small per-group arrays of the vector loops in registers, which -O2 does not.
#pragma GCC optimize("O3")
#endif

namespace vx {

namespace {

bool is_default_curve(const Curve& c) {
    return c.size() == 2 && c[0][0] == 0.0f && c[0][1] == 0.0f && c[1][0] == 1.0f &&
           c[1][1] == 1.0f;
}

CurveLut identity_lut() {
    CurveLut t{};
    for (int k = 0; k < 256; ++k) t[k] = float(k) / 255.0f;
    return t;
}

// Which stages of the per-pixel pass run; each combination gets its own loop.
enum StageBits : unsigned {
    kHighShadow = 1,  // highlights or shadows: a luma-dependent offset between the tables
    kHue = 2,
    kCurves = 4,  // curves, fade and rounding folded into one byte table per channel
    kFade = 8,    // fade on continuous values (only without curves)
};

// Slider values that are not finite numbers can only come from a damaged record; they act as 0
// so that nothing undefined reaches a byte conversion. Magnitudes are capped far beyond any
// slider range, where every stage already saturates, so that no intermediate overflows to an
// infinity (inf - inf in the saturation step would turn a white pixel black).
AdjustParams sanitized(const AdjustParams& p) {
    AdjustParams s = p;
    for (float* f : {&s.brightness, &s.contrast, &s.saturation, &s.exposure, &s.warmth, &s.tint,
                     &s.highlights, &s.shadows, &s.fade, &s.clarity, &s.sharpen, &s.vignette,
                     &s.grain})
        *f = std::isfinite(*f) ? std::clamp(*f, -100.0f, 100.0f) : 0.0f;
    if (!std::isfinite(s.hue)) s.hue = 0.0f;
    return s;
}

// The per-call tables of the pass.
struct PassTables {
    // Stage 1 (and the warmth/tint offset when no luma offset separates them) per byte.
    float first[3][256];
    // Warmth/tint offsets added after the luma offset.
    float wt[3];
    // Curves, fade and the byte conversion, by the rounded channel value.
    std::uint8_t out[3][256];
    std::int32_t out32[3][256];  // the same, widened for vector gathers
    float fade_mul, fade_add;
};

void build_pass_tables(const AdjustPixelPass& pass, bool fold_wt, PassTables& t) {
    t.wt[0] = 0.12f * pass.warmth + 0.05f * pass.tint;
    t.wt[1] = 0.02f * pass.warmth - 0.1f * pass.tint;
    t.wt[2] = -0.12f * pass.warmth + 0.05f * pass.tint;
    for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < 256; ++b) {
            float v = ((float(b) / 255.0f) * pass.exposure_factor + pass.offset - 0.5f) * pass.slope +
                      0.5f;
            if (fold_wt) v += t.wt[c];
            t.first[c][b] = v;
        }
    }
    t.fade_mul = 1.0f - 0.35f * pass.fade;
    t.fade_add = 0.12f * pass.fade;
    const CurveLut* chan[3] = {&pass.red, &pass.green, &pass.blue};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            float v = float(i) / 255.0f;
            if (pass.curves_on) {
                float m = pass.master[i];
                int j = float_to_byte(m);
                v = (*chan[c])[j];
            }
            if (pass.fade > 0.0f) v = v * t.fade_mul + t.fade_add;
            t.out[c][i] = float_to_byte(v);
            t.out32[c][i] = t.out[c][i];
        }
    }
}

template <unsigned S>
void pass_row(const AdjustPixelPass& pass, const PassTables& t, const std::uint8_t* s, std::uint8_t* p, std::uint32_t w) {
    const float sat = 1.0f + pass.saturation;
    const float hd = pass.hue_d, hp = pass.hue_p, hq = pass.hue_q;
    for (std::uint32_t x = 0; x < w; ++x, s += 4, p += 4) {
        float r = t.first[0][s[0]];
        float g = t.first[1][s[1]];
        float b = t.first[2][s[2]];
        if constexpr ((S & kHighShadow) != 0) {
            float l = clamp01(kLumaR * r + kLumaG * g + kLumaB * b);
            float il = 1.0f - l;
            // Kept in the order L x L x highlights x 0.45 of the formula.
            float h = l * l * pass.highlights * 0.45f + il * il * pass.shadows * 0.45f;
            r = r + h + t.wt[0];
            g = g + h + t.wt[1];
            b = b + h + t.wt[2];
        }
        if constexpr ((S & kHue) != 0) {
            float r2 = hd * r + hp * g + hq * b;
            float g2 = hq * r + hd * g + hp * b;
            float b2 = hp * r + hq * g + hd * b;
            r = r2;
            g = g2;
            b = b2;
        }
        float y = kLumaR * r + kLumaG * g + kLumaB * b;
        r = (r - y) * sat + y;
        g = (g - y) * sat + y;
        b = (b - y) * sat + y;
        if constexpr ((S & kCurves) != 0) {
            p[0] = t.out[0][float_to_byte(r)];
            p[1] = t.out[1][float_to_byte(g)];
            p[2] = t.out[2][float_to_byte(b)];
        } else {
            if constexpr ((S & kFade) != 0) {
                r = r * t.fade_mul + t.fade_add;
                g = g * t.fade_mul + t.fade_add;
                b = b * t.fade_mul + t.fade_add;
            }
            p[0] = float_to_byte(r);
            p[1] = float_to_byte(g);
            p[2] = float_to_byte(b);
        }
        p[3] = s[3];
    }
}

unsigned stage_bits(const AdjustPixelPass& pass) {
    unsigned s = 0;
    if (pass.highlights != 0.0f || pass.shadows != 0.0f) s |= kHighShadow;
    if (pass.hue_on) s |= kHue;
    // With curves the fade is part of the output table; without, it runs on the float value.
    if (pass.curves_on) s |= kCurves;
    else if (pass.fade > 0.0f) s |= kFade;
    return s;
}

// The parameters of the vignette and grain pass: centre, corner distance and the two sliders.
struct VignetteGrain {
    float cx, cy, r, vignette, grain;
};

template <bool Vig, bool Grain, bool Darken>
void vignette_grain_row_impl(std::uint8_t* p, std::uint32_t w, std::uint32_t y, const VignetteGrain& v) {
    std::uint64_t s = (std::uint64_t(y) * 0x360E611891144D9Bull + 0x08D12E6B76C84D11ull) | 1ull;
    const float av = std::fabs(v.vignette);
    const float dy = float(y) - v.cy;
    const float dy2 = dy * dy;
    for (std::uint32_t x = 0; x < w; ++x, p += 4) {
        float m = 0.0f;
        if constexpr (Vig) {
            float dx = float(x) - v.cx;
            float d = std::sqrt(dx * dx + dy2) / v.r;
            float t = std::clamp((d - 0.35f) / 0.69999993f, 0.0f, 1.0f);
            m = av * (3.0f - 2.0f * t) * t * t;
        }
        float n = 0.0f;
        if constexpr (Grain) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            float u = float(s >> 40) * (1.0f / 16777216.0f);
            n = v.grain * (2.0f * u - 1.0f) * 0.18f;
        }
        const float keep = 1.0f - 0.85f * m;
        for (int c = 0; c < 3; ++c) {
            float f = float(p[c]) / 255.0f;
            if constexpr (Vig) {
                if constexpr (Darken) f = f * keep;
                else f = f + (1.0f - f) * m * 0.85f;
            }
            p[c] = float_to_byte(f + n);
        }
    }
}

void run_vignette_grain_row(std::uint8_t* row, std::uint32_t w, std::uint32_t y, const VignetteGrain& v) {
    const bool vig = v.vignette != 0.0f;
    const bool grain = v.grain > 0.0f;
    const bool darken = v.vignette > 0.0f;
    if (vig && grain) {
        if (darken) vignette_grain_row_impl<true, true, true>(row, w, y, v);
        else vignette_grain_row_impl<true, true, false>(row, w, y, v);
    } else if (vig) {
        if (darken) vignette_grain_row_impl<true, false, true>(row, w, y, v);
        else vignette_grain_row_impl<true, false, false>(row, w, y, v);
    } else if (grain) {
        vignette_grain_row_impl<false, true, false>(row, w, y, v);
    }
}

// ---- eight pixels at a time (AVX2), or sixteen (AVX-512)
//
// The same stages in the same order on eight lanes: separate multiplies and adds (fused only
// where the result is the exact quotient by 255), min/max clamps that equal the scalar ones for
// the finite values a sanitised record produces, and table gathers or byte permutes. The tests
// compare the result with the literal per-pixel pass, on every level the processor has.

int detected_simd_level() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return 2;
    return __builtin_cpu_supports("avx2") ? 1 : 0;
}
const int kDetectedSimd = detected_simd_level();
// 0: plain loops, 1: AVX2, 2: AVX-512 with byte permutes. Lowered only by tests.
std::atomic<int> g_simd_level{kDetectedSimd};
inline bool use_avx2() { return g_simd_level.load(std::memory_order_relaxed) >= 1; }
inline bool use_avx512() { return g_simd_level.load(std::memory_order_relaxed) >= 2; }

#define VX_AVX2 __attribute__((target("avx2")))

VX_AVX2 inline __m256 v_luma(__m256 r, __m256 g, __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kLumaR), r),
                                       _mm256_mul_ps(_mm256_set1_ps(kLumaG), g)),
                         _mm256_mul_ps(_mm256_set1_ps(kLumaB), b));
}
VX_AVX2 inline __m256 v_clamp01(__m256 v) {
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}
// trunc(clamp(v, 0, 1) x 255 + 0.5) as eight 32-bit integers.
VX_AVX2 inline __m256i v_to_byte(__m256 v) {
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(v_clamp01(v), _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}
template <unsigned S>
VX_AVX2 void pass_row_avx2(const AdjustPixelPass& pass, const PassTables& t, const std::uint8_t* s, std::uint8_t* p,
                           std::uint32_t w) {
    const __m256 sat = _mm256_set1_ps(1.0f + pass.saturation);
    const __m256 hd = _mm256_set1_ps(pass.hue_d), hp = _mm256_set1_ps(pass.hue_p),
                 hq = _mm256_set1_ps(pass.hue_q);
    const __m256 hl = _mm256_set1_ps(pass.highlights), sh = _mm256_set1_ps(pass.shadows);
    const __m256 k045 = _mm256_set1_ps(0.45f), one = _mm256_set1_ps(1.0f);
    const __m256 wt0 = _mm256_set1_ps(t.wt[0]), wt1 = _mm256_set1_ps(t.wt[1]), wt2 = _mm256_set1_ps(t.wt[2]);
    const __m256 fm = _mm256_set1_ps(t.fade_mul), fa = _mm256_set1_ps(t.fade_add);
    const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::uint32_t x = 0;
    for (; x + 8 <= w; x += 8, s += 32, p += 32) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i ir = _mm256_and_si256(px, byte);
        const __m256i ig = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte);
        const __m256i ib = _mm256_and_si256(_mm256_srli_epi32(px, 16), byte);
        __m256 r = _mm256_i32gather_ps(t.first[0], ir, 4);
        __m256 g = _mm256_i32gather_ps(t.first[1], ig, 4);
        __m256 b = _mm256_i32gather_ps(t.first[2], ib, 4);
        if constexpr ((S & kHighShadow) != 0) {
            __m256 l = v_clamp01(v_luma(r, g, b));
            __m256 il = _mm256_sub_ps(one, l);
            __m256 h = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(l, l), hl), k045),
                                     _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(il, il), sh), k045));
            r = _mm256_add_ps(_mm256_add_ps(r, h), wt0);
            g = _mm256_add_ps(_mm256_add_ps(g, h), wt1);
            b = _mm256_add_ps(_mm256_add_ps(b, h), wt2);
        }
        if constexpr ((S & kHue) != 0) {
            __m256 r2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hd, r), _mm256_mul_ps(hp, g)), _mm256_mul_ps(hq, b));
            __m256 g2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hq, r), _mm256_mul_ps(hd, g)), _mm256_mul_ps(hp, b));
            __m256 b2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hp, r), _mm256_mul_ps(hq, g)), _mm256_mul_ps(hd, b));
            r = r2;
            g = g2;
            b = b2;
        }
        const __m256 y = v_luma(r, g, b);
        r = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(r, y), sat), y);
        g = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(g, y), sat), y);
        b = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(b, y), sat), y);
        __m256i orr, og, ob;
        if constexpr ((S & kCurves) != 0) {
            orr = _mm256_i32gather_epi32(t.out32[0], v_to_byte(r), 4);
            og = _mm256_i32gather_epi32(t.out32[1], v_to_byte(g), 4);
            ob = _mm256_i32gather_epi32(t.out32[2], v_to_byte(b), 4);
        } else {
            if constexpr ((S & kFade) != 0) {
                r = _mm256_add_ps(_mm256_mul_ps(r, fm), fa);
                g = _mm256_add_ps(_mm256_mul_ps(g, fm), fa);
                b = _mm256_add_ps(_mm256_mul_ps(b, fm), fa);
            }
            orr = v_to_byte(r);
            og = v_to_byte(g);
            ob = v_to_byte(b);
        }
        __m256i o = _mm256_or_si256(_mm256_and_si256(px, alpha), orr);
        o = _mm256_or_si256(o, _mm256_slli_epi32(og, 8));
        o = _mm256_or_si256(o, _mm256_slli_epi32(ob, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), o);
    }
    if (x < w) pass_row<S>(pass, t, s, p, w - x);
}

#define VX_AVX512 __attribute__((target("avx512f")))
#define VX_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define VX_AVX512_FN __attribute__((target("avx512f")))

VX_AVX512 inline __m512 w_luma(__m512 r, __m512 g, __m512 b) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(kLumaR), r),
                                       _mm512_mul_ps(_mm512_set1_ps(kLumaG), g)),
                         _mm512_mul_ps(_mm512_set1_ps(kLumaB), b));
}
VX_AVX512 inline __m512 w_clamp01(__m512 v) {
    return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}
// trunc(clamp(v, 0, 1) x 255 + 0.5) as sixteen 32-bit integers.
VX_AVX512 inline __m512i w_to_byte(__m512 v) {
    return _mm512_cvttps_epi32(
        _mm512_add_ps(_mm512_mul_ps(w_clamp01(v), _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
}
// x / 255 for whole numbers 0..255 held as floats: the product with the rounded reciprocal,
// corrected by its exact remainder. This equals the IEEE quotient for all 256 values (the tests
// compare every one) without the slow divide unit.
VX_AVX512 inline __m512 w_div255(__m512 b) {
    const __m512 c = _mm512_set1_ps(1.0f / 255.0f);
    const __m512 q = _mm512_mul_ps(b, c);
    return _mm512_fmadd_ps(_mm512_fnmadd_ps(q, _mm512_set1_ps(255.0f), b), c, q);
}
__attribute__((target("avx2,fma"))) inline __m256 v_div255(__m256 b) {
    const __m256 c = _mm256_set1_ps(1.0f / 255.0f);
    const __m256 q = _mm256_mul_ps(b, c);
    return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, _mm256_set1_ps(255.0f), b), c, q);
}
// U groups of sixteen pixels go through each stage side by side: every stage is a chain of
// dependent operations, and independent groups let the core overlap them.
template <unsigned S, int U>
VX_AVX512VBMI void pass_rows_avx512(const AdjustPixelPass& pass, const PassTables& t, const std::uint8_t* s, std::uint8_t* p,
                           std::uint32_t w) {
    const __m512 sat = _mm512_set1_ps(1.0f + pass.saturation);
    const __m512 hd = _mm512_set1_ps(pass.hue_d), hp = _mm512_set1_ps(pass.hue_p),
                 hq = _mm512_set1_ps(pass.hue_q);
    const __m512 hl = _mm512_set1_ps(pass.highlights), sh = _mm512_set1_ps(pass.shadows);
    const __m512 k045 = _mm512_set1_ps(0.45f), one = _mm512_set1_ps(1.0f);
    const __m512 wt0 = _mm512_set1_ps(t.wt[0]), wt1 = _mm512_set1_ps(t.wt[1]), wt2 = _mm512_set1_ps(t.wt[2]);
    const __m512 fm = _mm512_set1_ps(t.fade_mul), fa = _mm512_set1_ps(t.fade_add);
    const __m512i byte = _mm512_set1_epi32(0xFF), alpha = _mm512_set1_epi32(int(0xFF000000u));
    const __m512 ve = _mm512_set1_ps(pass.exposure_factor);
    const __m512 vo = _mm512_set1_ps(pass.offset), vhalf = _mm512_set1_ps(0.5f), vk = _mm512_set1_ps(pass.slope);
    // Stage one is computed rather than looked up: cheaper than a gather, and the very
    // operations the table was built with. The output tables are held as four 64-byte
    // registers each, for byte permutes instead of gathers.
    __m512i lut[3][4];
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q) lut[c][q] = _mm512_loadu_si512(t.out[c] + 64 * q);
    auto first = [&](__m512i ic) VX_AVX512_FN {
        return _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(_mm512_mul_ps(w_div255(_mm512_cvtepi32_ps(ic)), ve), vo), vhalf), vk), vhalf);
    };
    std::uint32_t x = 0;
    for (; x + 16 * U <= w; x += 16 * U, s += 64 * U, p += 64 * U) {
        __m512i px[U];
        __m512 r[U], g[U], b[U];
#pragma GCC unroll 4
        for (int k = 0; k < U; ++k) {
            px[k] = _mm512_loadu_si512(reinterpret_cast<const __m512i*>(s + 64 * k));
            r[k] = first(_mm512_and_si512(px[k], byte));
            g[k] = first(_mm512_and_si512(_mm512_srli_epi32(px[k], 8), byte));
            b[k] = first(_mm512_and_si512(_mm512_srli_epi32(px[k], 16), byte));
        }
        if constexpr ((S & kHighShadow) == 0) {
#pragma GCC unroll 4
            for (int k = 0; k < U; ++k) {
                r[k] = _mm512_add_ps(r[k], wt0);
                g[k] = _mm512_add_ps(g[k], wt1);
                b[k] = _mm512_add_ps(b[k], wt2);
            }
        }
        if constexpr ((S & kHighShadow) != 0) {
#pragma GCC unroll 4
            for (int k = 0; k < U; ++k) {
                __m512 l = w_clamp01(w_luma(r[k], g[k], b[k]));
                __m512 il = _mm512_sub_ps(one, l);
                __m512 h = _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(l, l), hl), k045),
                                         _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(il, il), sh), k045));
                r[k] = _mm512_add_ps(_mm512_add_ps(r[k], h), wt0);
                g[k] = _mm512_add_ps(_mm512_add_ps(g[k], h), wt1);
                b[k] = _mm512_add_ps(_mm512_add_ps(b[k], h), wt2);
            }
        }
        if constexpr ((S & kHue) != 0) {
#pragma GCC unroll 4
            for (int k = 0; k < U; ++k) {
                __m512 r2 = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(hd, r[k]), _mm512_mul_ps(hp, g[k])), _mm512_mul_ps(hq, b[k]));
                __m512 g2 = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(hq, r[k]), _mm512_mul_ps(hd, g[k])), _mm512_mul_ps(hp, b[k]));
                __m512 b2 = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(hp, r[k]), _mm512_mul_ps(hq, g[k])), _mm512_mul_ps(hd, b[k]));
                r[k] = r2;
                g[k] = g2;
                b[k] = b2;
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < U; ++k) {
            const __m512 y = w_luma(r[k], g[k], b[k]);
            r[k] = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(r[k], y), sat), y);
            g[k] = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(g[k], y), sat), y);
            b[k] = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(b[k], y), sat), y);
        }
#pragma GCC unroll 4
        for (int k = 0; k < U; ++k) {
            __m512i o;
            if constexpr ((S & kCurves) != 0) {
                // The three channel indices as the bytes of each pixel word; each channel's table
                // is applied to all bytes and that channel's byte kept from the result.
                const __m512i idx = _mm512_ternarylogic_epi32(w_to_byte(r[k]), _mm512_slli_epi32(w_to_byte(g[k]), 8),
                                                              _mm512_slli_epi32(w_to_byte(b[k]), 16), 0xFE);
                const __mmask64 upper = _mm512_movepi8_mask(idx);
                o = px[k];
                const __mmask64 lane_of[3] = {0x1111111111111111ull, 0x2222222222222222ull, 0x4444444444444444ull};
                for (int c = 0; c < 3; ++c) {
                    const __m512i lo = _mm512_permutex2var_epi8(lut[c][0], idx, lut[c][1]);
                    const __m512i hi = _mm512_permutex2var_epi8(lut[c][2], idx, lut[c][3]);
                    o = _mm512_mask_blend_epi8(lane_of[c], o, _mm512_mask_blend_epi8(upper, lo, hi));
                }
            } else {
                __m512 rr = r[k], gg = g[k], bb = b[k];
                if constexpr ((S & kFade) != 0) {
                    rr = _mm512_add_ps(_mm512_mul_ps(rr, fm), fa);
                    gg = _mm512_add_ps(_mm512_mul_ps(gg, fm), fa);
                    bb = _mm512_add_ps(_mm512_mul_ps(bb, fm), fa);
                }
                o = _mm512_ternarylogic_epi32(_mm512_and_si512(px[k], alpha), w_to_byte(rr),
                                              _mm512_ternarylogic_epi32(_mm512_slli_epi32(w_to_byte(gg), 8),
                                                                        _mm512_slli_epi32(w_to_byte(bb), 16), _mm512_setzero_si512(), 0xFE),
                                              0xFE);
            }
            _mm512_storeu_si512(reinterpret_cast<__m512i*>(p + 64 * k), o);
        }
    }
    if constexpr (U > 1) {
        if (x + 16 <= w) {
            const std::uint32_t n = (w - x) / 16 * 16;
            pass_rows_avx512<S, 1>(pass, t, s, p, n);
            x += n, s += 4 * n, p += 4 * n;
        }
    }
    if (x < w) pass_row<S>(pass, t, s, p, w - x);
}
using RowFn = void (*)(const AdjustPixelPass&, const PassTables&, const std::uint8_t*, std::uint8_t*,
                      std::uint32_t);

template <unsigned... S>
constexpr std::array<RowFn, sizeof...(S)> make_row_fns(std::integer_sequence<unsigned, S...>) {
    return {&pass_row<S>...};
}
template <unsigned... S>
constexpr std::array<RowFn, sizeof...(S)> make_row_fns_avx2(std::integer_sequence<unsigned, S...>) {
    return {&pass_row_avx2<S>...};
}
constexpr auto kRowFns = make_row_fns(std::make_integer_sequence<unsigned, 16>{});
template <unsigned... S>
constexpr std::array<RowFn, sizeof...(S)> make_row_fns_avx512(std::integer_sequence<unsigned, S...>) {
    return {&pass_rows_avx512<S, 4>...};
}
constexpr auto kRowFnsAvx2 = make_row_fns_avx2(std::make_integer_sequence<unsigned, 16>{});
constexpr auto kRowFnsAvx512 = make_row_fns_avx512(std::make_integer_sequence<unsigned, 16>{});

// ---- vignette and grain
//
// The vignette weight of a pixel depends only on (x - cx)^2 and (y - cy)^2, and with the centre
// at half the size, columns x and w - x (rows y and h - y) have exactly the same squares: the
// negation is exact. So each weight row is computed for the right half of the columns, mirrored
// onto the left half, and then serves a row and its mirror row; the square roots and divisions
// run for a quarter of the pixels. Grain is a serial generator per row, stepped for eight rows
// side by side.

const bool kHasFma = (__builtin_cpu_init(), __builtin_cpu_supports("fma"));

inline float vignette_weight(float dx2, float dy2, const VignetteGrain& v) {
    float d = std::sqrt(dx2 + dy2) / v.r;
    float t = std::clamp((d - 0.35f) / 0.69999993f, 0.0f, 1.0f);
    return std::fabs(v.vignette) * (3.0f - 2.0f * t) * t * t;
}

// Weights of columns [x0, x1) of a row into m, sixteen at a time.
VX_AVX512 void vignette_weights_avx512(const float* dx2, float dy2, std::uint32_t x0, std::uint32_t x1,
                                       const VignetteGrain& v, float* m) {
    const __m512 vdy2 = _mm512_set1_ps(dy2), vr = _mm512_set1_ps(v.r);
    const __m512 av = _mm512_set1_ps(std::fabs(v.vignette));
    const __m512 c035 = _mm512_set1_ps(0.35f), cdiv = _mm512_set1_ps(0.69999993f);
    const __m512 two = _mm512_set1_ps(2.0f), three = _mm512_set1_ps(3.0f);
    std::uint32_t x = x0;
    for (; x + 16 <= x1; x += 16) {
        __m512 d = _mm512_div_ps(_mm512_sqrt_ps(_mm512_add_ps(_mm512_loadu_ps(dx2 + x), vdy2)), vr);
        __m512 tt = w_clamp01(_mm512_div_ps(_mm512_sub_ps(d, c035), cdiv));
        _mm512_storeu_ps(m + x, _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(av, _mm512_sub_ps(three, _mm512_mul_ps(two, tt))), tt), tt));
    }
    for (; x < x1; ++x) m[x] = vignette_weight(dx2[x], dy2, v);
}
VX_AVX2 void vignette_weights_avx2(const float* dx2, float dy2, std::uint32_t x0, std::uint32_t x1,
                                   const VignetteGrain& v, float* m) {
    const __m256 vdy2 = _mm256_set1_ps(dy2), vr = _mm256_set1_ps(v.r);
    const __m256 av = _mm256_set1_ps(std::fabs(v.vignette));
    const __m256 c035 = _mm256_set1_ps(0.35f), cdiv = _mm256_set1_ps(0.69999993f);
    const __m256 two = _mm256_set1_ps(2.0f), three = _mm256_set1_ps(3.0f);
    std::uint32_t x = x0;
    for (; x + 8 <= x1; x += 8) {
        __m256 d = _mm256_div_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_loadu_ps(dx2 + x), vdy2)), vr);
        __m256 tt = v_clamp01(_mm256_div_ps(_mm256_sub_ps(d, c035), cdiv));
        _mm256_storeu_ps(m + x, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(av, _mm256_sub_ps(three, _mm256_mul_ps(two, tt))), tt), tt));
    }
    for (; x < x1; ++x) m[x] = vignette_weight(dx2[x], dy2, v);
}

// m[x] = m[w - x] for x in [1, w / 2), sixteen at a time with a lane reversal.
VX_AVX512 void mirror_left_avx512(float* m, std::uint32_t w) {
    const std::uint32_t half = w / 2;
    const __m512i rev = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    std::uint32_t x = 1;
    for (; x + 16 <= half; x += 16)
        _mm512_storeu_ps(m + x, _mm512_permutexvar_ps(rev, _mm512_loadu_ps(m + (w - x - 15))));
    for (; x < half; ++x) m[x] = m[w - x];
}

// Vignette (weights m, or none) and grain (noise, or none) on one row of bytes: U groups of
// sixteen pixels side by side, then single groups, then the last few pixels as the scalar pass
// does them.
template <bool Vig, bool Darken, int U = 4>
VX_AVX512 void vignette_grain_avx512(std::uint8_t* p, std::uint32_t w, const float* mw, const float* noise) {
    const __m512 one = _mm512_set1_ps(1.0f), c085 = _mm512_set1_ps(0.85f);
    const __m512i byte = _mm512_set1_epi32(0xFF), alpha = _mm512_set1_epi32(int(0xFF000000u));
    std::uint32_t x = 0;
    for (; x + 16 * U <= w; x += 16 * U, p += 64 * U) {
#pragma GCC unroll 4
        for (int k = 0; k < U; ++k) {
            const std::uint32_t xk = x + 16 * std::uint32_t(k);
            __m512 m = _mm512_setzero_ps(), keep = one;
            if constexpr (Vig) {
                m = _mm512_loadu_ps(mw + xk);
                keep = _mm512_sub_ps(one, _mm512_mul_ps(c085, m));
            }
            const __m512 n = noise ? _mm512_loadu_ps(noise + xk) : _mm512_setzero_ps();
            const __m512i px = _mm512_loadu_si512(reinterpret_cast<const __m512i*>(p + 64 * k));
            __m512 f[3];
            for (int c = 0; c < 3; ++c) {
                f[c] = w_div255(_mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, unsigned(8 * c)), byte)));
                if constexpr (Vig) {
                    if constexpr (Darken) f[c] = _mm512_mul_ps(f[c], keep);
                    else f[c] = _mm512_add_ps(f[c], _mm512_mul_ps(_mm512_mul_ps(_mm512_sub_ps(one, f[c]), m), c085));
                }
                f[c] = _mm512_add_ps(f[c], n);
            }
            const __m512i o = _mm512_ternarylogic_epi32(
                _mm512_and_si512(px, alpha), w_to_byte(f[0]),
                _mm512_ternarylogic_epi32(_mm512_slli_epi32(w_to_byte(f[1]), 8), _mm512_slli_epi32(w_to_byte(f[2]), 16),
                                          _mm512_setzero_si512(), 0xFE),
                0xFE);
            _mm512_storeu_si512(reinterpret_cast<__m512i*>(p + 64 * k), o);
        }
    }
    if constexpr (U > 1) {
        const std::uint32_t n = (w - x) / 16 * 16;
        if (n > 0) vignette_grain_avx512<Vig, Darken, 1>(p, n, Vig ? mw + x : nullptr, noise ? noise + x : nullptr);
        x += n;
        p += 4 * n;
    }
    for (; x < w; ++x, p += 4) {
        const float m = Vig ? mw[x] : 0.0f;
        const float n = noise ? noise[x] : 0.0f;
        const float keep = 1.0f - 0.85f * m;
        for (int c = 0; c < 3; ++c) {
            float f = float(p[c]) / 255.0f;
            if constexpr (Vig) {
                if constexpr (Darken) f = f * keep;
                else f = f + (1.0f - f) * m * 0.85f;
            }
            p[c] = float_to_byte(f + n);
        }
    }
}

// The same eight pixels at a time.
template <bool Vig, bool Darken>
__attribute__((target("avx2,fma"))) void vignette_grain_avx2(std::uint8_t* p, std::uint32_t w, const float* mw,
                                                            const float* noise) {
    const __m256 one = _mm256_set1_ps(1.0f), c085 = _mm256_set1_ps(0.85f), v255 = _mm256_set1_ps(255.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    const bool fma = kHasFma;
    std::uint32_t x = 0;
    for (; x + 8 <= w; x += 8, p += 32) {
        __m256 m = _mm256_setzero_ps(), keep = one;
        if constexpr (Vig) {
            m = _mm256_loadu_ps(mw + x);
            keep = _mm256_sub_ps(one, _mm256_mul_ps(c085, m));
        }
        const __m256 n = noise ? _mm256_loadu_ps(noise + x) : _mm256_setzero_ps();
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i o = _mm256_and_si256(px, alpha);
        for (int c = 0; c < 3; ++c) {
            __m256i ic = _mm256_and_si256(_mm256_srli_epi32(px, 8 * c), byte);
            const __m256 b = _mm256_cvtepi32_ps(ic);
            __m256 f = fma ? v_div255(b) : _mm256_div_ps(b, v255);
            if constexpr (Vig) {
                if constexpr (Darken) f = _mm256_mul_ps(f, keep);
                else f = _mm256_add_ps(f, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(one, f), m), c085));
            }
            o = _mm256_or_si256(o, _mm256_slli_epi32(v_to_byte(_mm256_add_ps(f, n)), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), o);
    }
    for (; x < w; ++x, p += 4) {
        const float m = Vig ? mw[x] : 0.0f;
        const float n = noise ? noise[x] : 0.0f;
        const float keep = 1.0f - 0.85f * m;
        for (int c = 0; c < 3; ++c) {
            float f = float(p[c]) / 255.0f;
            if constexpr (Vig) {
                if constexpr (Darken) f = f * keep;
                else f = f + (1.0f - f) * m * 0.85f;
            }
            p[c] = float_to_byte(f + n);
        }
    }
}

inline std::uint64_t grain_seed(std::uint64_t y) {
    return (y * 0x360E611891144D9Bull + 0x08D12E6B76C84D11ull) | 1ull;
}
inline float grain_value(std::uint64_t& s, float grain) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    float u = float(s >> 40) * (1.0f / 16777216.0f);
    return grain * (2.0f * u - 1.0f) * 0.18f;
}

// Grain of G blocks of rows: block j is rows y[j] .. y[j] + count[j] - 1 (count 1..8) into
// out[j], row after row. Lane r of block j's 64-bit vector steps row y[j] + r's generator; the
// blocks' chains run side by side, and every eight pixels each 8 x 8 block of values is
// transposed into its rows. Lanes past a block's count run on unseen and are not stored.
template <int G>
VX_AVX512 void grain_blocks_avx512(const std::uint32_t* y, const int* count, std::uint32_t w, float grain,
                                   float* const* out) {
    __m512i s[G];
    for (int j = 0; j < G; ++j) {
        alignas(64) std::uint64_t seeds[8];
        for (int r = 0; r < 8; ++r) seeds[r] = grain_seed(y[j] + std::uint32_t(r));
        s[j] = _mm512_load_si512(seeds);
    }
    const __m512 vg = _mm512_set1_ps(grain), two = _mm512_set1_ps(2.0f), one = _mm512_set1_ps(1.0f);
    const __m512 k018 = _mm512_set1_ps(0.18f), unit = _mm512_set1_ps(1.0f / 16777216.0f);
    auto next = [](__m512i& st) VX_AVX512_FN {
        st = _mm512_xor_si512(st, _mm512_slli_epi64(st, 13));
        st = _mm512_xor_si512(st, _mm512_srli_epi64(st, 7));
        st = _mm512_xor_si512(st, _mm512_slli_epi64(st, 17));
        return st;
    };
    // Sixteen values from two successive states: the top 24 bits of each 64-bit lane are the
    // high 32-bit half shifted right by 8.
    const __m512i high_halves = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    auto values = [&](__m512i a, __m512i b) VX_AVX512_FN {
        const __m512i top = _mm512_srli_epi32(_mm512_permutex2var_epi32(a, high_halves, b), 8);
        const __m512 u = _mm512_mul_ps(_mm512_cvtepi32_ps(top), unit);
        return _mm512_mul_ps(_mm512_mul_ps(vg, _mm512_sub_ps(_mm512_mul_ps(two, u), one)), k018);
    };
    std::uint32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256 c[G][8];  // c[j][k]: pixel x + k of block j's eight rows
#pragma GCC unroll 4
        for (int k = 0; k < 8; k += 2) {
            // The blocks' generators step in lockstep, so that their chains overlap.
            __m512i a[G], b[G];
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j) a[j] = next(s[j]);
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j) b[j] = next(s[j]);
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j) {
                const __m512 v = values(a[j], b[j]);
                c[j][k] = _mm512_castps512_ps256(v);
                c[j][k + 1] = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
            }
        }
#pragma GCC unroll 4
        for (int j = 0; j < G; ++j) {
            const __m256* cj = c[j];
            // Transpose: row r gets lane r of c[0..7].
            __m256 t0 = _mm256_unpacklo_ps(cj[0], cj[1]), t1 = _mm256_unpackhi_ps(cj[0], cj[1]);
            __m256 t2 = _mm256_unpacklo_ps(cj[2], cj[3]), t3 = _mm256_unpackhi_ps(cj[2], cj[3]);
            __m256 t4 = _mm256_unpacklo_ps(cj[4], cj[5]), t5 = _mm256_unpackhi_ps(cj[4], cj[5]);
            __m256 t6 = _mm256_unpacklo_ps(cj[6], cj[7]), t7 = _mm256_unpackhi_ps(cj[6], cj[7]);
            __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
            __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
            __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
            __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
            const __m256 rows[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                                    _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                                    _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                                    _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
            for (int r = 0; r < count[j]; ++r) _mm256_storeu_ps(out[j] + std::size_t(r) * w + x, rows[r]);
        }
    }
    for (int j = 0; j < G; ++j) {
        alignas(64) std::uint64_t rest[8];
        _mm512_store_si512(rest, s[j]);
        for (int r = 0; r < count[j]; ++r) {
            float* o = out[j] + std::size_t(r) * w;
            for (std::uint32_t xx = x; xx < w; ++xx) o[xx] = grain_value(rest[r], grain);
        }
    }
}

// The grain values of rows y .. y + count - 1 (count 1..8), row after row in out.
void grain_rows(std::uint32_t y, int count, std::uint32_t w, float grain, float* out) {
    if (use_avx512()) {
        grain_blocks_avx512<1>(&y, &count, w, grain, &out);
        return;
    }
    // Four generators side by side keep the core busy; each is a serial chain.
    int r = 0;
    for (; r + 4 <= count; r += 4) {
        const std::uint32_t yr = y + std::uint32_t(r);
        std::uint64_t s0 = grain_seed(yr), s1 = grain_seed(yr + 1), s2 = grain_seed(yr + 2), s3 = grain_seed(yr + 3);
        float* o0 = out + std::size_t(r) * w;
        float* o1 = o0 + w;
        float* o2 = o1 + w;
        float* o3 = o2 + w;
        for (std::uint32_t x = 0; x < w; ++x) {
            o0[x] = grain_value(s0, grain);
            o1[x] = grain_value(s1, grain);
            o2[x] = grain_value(s2, grain);
            o3[x] = grain_value(s3, grain);
        }
    }
    for (; r < count; ++r) {
        std::uint64_t s = grain_seed(y + std::uint32_t(r));
        float* o = out + std::size_t(r) * w;
        for (std::uint32_t x = 0; x < w; ++x) o[x] = grain_value(s, grain);
    }
}

// Grain of several runs of rows (each rows y .. y + count - 1 into out, row after row). The runs
// are cut into blocks of eight rows, stepped four blocks at a time where the processor allows:
// each generator is a serial chain, and four side by side keep the vector units busy.
struct GrainRun {
    std::uint32_t y;
    int count;
    float* out;
};
void grain_runs(const GrainRun* runs, int n, std::uint32_t w, float grain) {
    if (!use_avx512()) {
        for (int i = 0; i < n; ++i)
            if (runs[i].count > 0) grain_rows(runs[i].y, runs[i].count, w, grain, runs[i].out);
        return;
    }
    std::uint32_t ys[4];
    int counts[4];
    float* outs[4];
    int pending = 0;
    auto flush = [&] {
        if (pending == 4) grain_blocks_avx512<4>(ys, counts, w, grain, outs);
        else if (pending == 2) grain_blocks_avx512<2>(ys, counts, w, grain, outs);
        else
            for (int j = 0; j < pending; ++j) grain_blocks_avx512<1>(ys + j, counts + j, w, grain, outs + j);
        pending = 0;
    };
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < runs[i].count; r += 8) {
            ys[pending] = runs[i].y + std::uint32_t(r);
            counts[pending] = std::min(8, runs[i].count - r);
            outs[pending] = runs[i].out + std::size_t(r) * w;
            if (++pending == 4) flush();
        }
    }
    flush();
}

// Vignette and grain over the rows of an image. The rows are walked in blocks: up to sixteen
// rows of the upper half (through the middle row) together with their mirror rows h - y of the
// lower half, so that one weight row serves two image rows. `each_row(y, fn)` lets a caller run
// its own step on a row just before the vignette and grain reach it (the fused colour pass).
class VignetteGrainPass {
public:
    static constexpr std::uint32_t kGroup = 16;

    VignetteGrainPass(RgbaBitmap& image, const VignetteGrain& v)
        : w_(image.width), h_(image.height), v_(v), base_(image.pixels.data()), stride_(image.stride()) {
        const std::uint32_t w = w_;
        if (!vector_path()) return;
        dx2_.resize(w);
        for (std::uint32_t x = 0; x < w; ++x) {
            float dx = float(x) - v.cx;
            dx2_[x] = dx * dx;
        }
    }

    // Number of blocks; block k holds upper rows [16k, 16k + 16) up to the middle row h / 2.
    std::size_t blocks() const { return (std::size_t(h_ / 2) + 1 + kGroup - 1) / kGroup; }

    // Runs block k; before the vignette and grain touch a row, prepare(y) is called for it.
    template <class Prepare>
    void run_block(std::size_t k, std::vector<float>& scratch, Prepare&& prepare) const {
        const std::uint32_t mid = h_ / 2;
        const std::uint32_t a = std::uint32_t(k) * kGroup;
        const std::uint32_t b = std::min(a + kGroup, std::min(mid + 1, h_));
        if (!vector_path()) {
            for (std::uint32_t y = a; y < b; ++y) {
                prepare(y);
                run_vignette_grain_row(rows_(y), w_, y, v_);
                if (const std::uint32_t q = h_ - y; y >= 1 && q > mid) {
                    prepare(q);
                    run_vignette_grain_row(rows_(q), w_, q, v_);
                }
            }
            return;
        }
        // Mirror rows of [max(a, 1), b): h - y, ascending from h - (b - 1), all below the middle.
        const std::uint32_t a1 = std::max<std::uint32_t>(a, 1);
        const std::uint32_t q_lo = b > a1 ? std::max(h_ - (b - 1), mid + 1) : h_;
        const std::uint32_t q_hi = b > a1 ? h_ - a1 + 1 : h_;  // half-open
        const bool grain = v_.grain > 0.0f, vig = v_.vignette != 0.0f;
        const std::size_t w = w_;
        scratch.resize((grain ? 2 * kGroup * w : 0) + (vig ? w : 0));
        float* noise_a = scratch.data();
        float* noise_q = noise_a + (grain ? kGroup * w : 0);
        float* weights = scratch.data() + (grain ? 2 * kGroup * w : 0);
        if (grain) {
            const GrainRun runs[2] = {{a, int(b - a), noise_a}, {q_lo, int(q_hi - q_lo), noise_q}};
            grain_runs(runs, 2, w_, v_.grain);
        }
        for (std::uint32_t y = a; y < b; ++y) {
            if (vig) row_weights(y, weights);
            prepare(y);
            row_(rows_(y), vig ? weights : nullptr, grain ? noise_a + std::size_t(y - a) * w : nullptr);
            const std::uint32_t q = h_ - y;
            if (y >= 1 && q >= q_lo && q < q_hi) {
                prepare(q);
                row_(rows_(q), vig ? weights : nullptr, grain ? noise_q + std::size_t(q - q_lo) * w : nullptr);
            }
        }
    }

private:
    bool vector_path() const { return use_avx2(); }

    // Weights of row y: the right half directly, the left half mirrored.
    void row_weights(std::uint32_t y, float* m) const {
        const float dy = float(y) - v_.cy;
        const float dy2 = dy * dy;
        const std::uint32_t half = w_ / 2;
        if (use_avx512()) {
            vignette_weights_avx512(dx2_.data(), dy2, half, w_, v_, m);
            vignette_weights_avx512(dx2_.data(), dy2, 0, 1, v_, m);
            mirror_left_avx512(m, w_);
            return;
        }
        vignette_weights_avx2(dx2_.data(), dy2, half, w_, v_, m);
        m[0] = vignette_weight(dx2_[0], dy2, v_);
        for (std::uint32_t x = 1; x < half; ++x) m[x] = m[w_ - x];
    }

    void row_(std::uint8_t* p, const float* m, const float* n) const {
        if (use_avx512()) {
            if (v_.vignette > 0.0f) vignette_grain_avx512<true, true>(p, w_, m, n);
            else if (v_.vignette < 0.0f) vignette_grain_avx512<true, false>(p, w_, m, n);
            else vignette_grain_avx512<false, false>(p, w_, m, n);
            return;
        }
        if (v_.vignette > 0.0f) vignette_grain_avx2<true, true>(p, w_, m, n);
        else if (v_.vignette < 0.0f) vignette_grain_avx2<true, false>(p, w_, m, n);
        else vignette_grain_avx2<false, false>(p, w_, m, n);
    }

    std::uint8_t* rows_(std::uint32_t y) const { return base_ + std::size_t(y) * stride_; }

    std::uint32_t w_, h_;
    VignetteGrain v_;
    std::uint8_t* base_;
    std::size_t stride_;
    std::vector<float> dx2_;
};
// Noise and weight rows of one worker, kept between blocks and calls: freshly mapped pages
// cost more to touch than the pass itself.
std::vector<float>& vignette_grain_scratch() {
    thread_local std::vector<float> scratch;
    return scratch;
}

}  // namespace

CurveLut build_curve_lut(const Curve& points) {
    // Non-finite points can only come from a damaged file; they have no place on the curve.
    std::vector<CurvePoint> pts;
    pts.reserve(points.size());
    for (const CurvePoint& p : points)
        if (std::isfinite(p[0]) && std::isfinite(p[1])) pts.push_back(p);
    if (pts.size() < 2) return identity_lut();
    std::stable_sort(pts.begin(), pts.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a[0] < b[0]; });
    std::vector<CurvePoint> kept;
    kept.reserve(pts.size());
    for (const CurvePoint& p : pts)
        if (kept.empty() || !(p[0] - kept.back()[0] < 0.0001f)) kept.push_back(p);
    const std::size_t n = kept.size();
    if (n < 2) return identity_lut();

    std::vector<float> delta(n - 1), m(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        delta[i] = (kept[i + 1][1] - kept[i][1]) / std::max(kept[i + 1][0] - kept[i][0], 0.000001f);
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i)
        m[i] = delta[i - 1] * delta[i] <= 0.0f ? 0.0f : (delta[i - 1] + delta[i]) / 2.0f;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (std::fabs(delta[i]) < 1e-9f) {
            m[i] = 0.0f;
            m[i + 1] = 0.0f;
            continue;
        }
        float a = m[i] / delta[i];
        float b = m[i + 1] / delta[i];
        float s = a * a + b * b;
        if (s > 9.0f) {
            float tau = 3.0f / std::sqrt(s);
            m[i] = delta[i] * a * tau;
            m[i + 1] = delta[i] * b * tau;
        }
    }

    CurveLut t{};
    std::size_t l = 0;
    for (int k = 0; k < 256; ++k) {
        float x = float(k) / 255.0f;
        float v;
        if (x <= kept[0][0]) {
            v = kept[0][1];
        } else if (x >= kept[n - 1][0]) {
            v = kept[n - 1][1];
        } else {
            // x only grows, so the first segment with x <= x[l+1] is found by walking on.
            while (!(x <= kept[l + 1][0])) ++l;
            float h = kept[l + 1][0] - kept[l][0];
            float tt = (x - kept[l][0]) / h;
            float t2 = tt * tt;
            float t3 = t2 * tt;
            v = (2.0f * t3 - 3.0f * t2 + 1.0f) * kept[l][1] + (t3 - 2.0f * t2 + tt) * h * m[l] +
                (-2.0f * t3 + 3.0f * t2) * kept[l + 1][1] + (t3 - t2) * h * m[l + 1];
        }
        t[k] = std::clamp(v, 0.0f, 1.0f);
    }
    return t;
}

bool curves_are_default(const AdjustParams& p) {
    return is_default_curve(p.curves.master) && is_default_curve(p.curves.red) &&
           is_default_curve(p.curves.green) && is_default_curve(p.curves.blue);
}

bool adjust_is_identity(const AdjustParams& p) {
    for (const AdjustSliderField& s : kAdjustSliderFields)
        if (p.*s.field != 0.0f) return false;
    return curves_are_default(p);
}

AdjustPixelPass AdjustPixelPass::from_params(const AdjustParams& p) {
    AdjustPixelPass s;
    s.exposure_factor = std::exp2(p.exposure);
    s.offset = 0.35f * p.brightness;
    s.slope = p.contrast >= 0.0f ? 1.0f + 1.5f * p.contrast : 1.0f + 0.9f * p.contrast;
    s.highlights = p.highlights;
    s.shadows = p.shadows;
    s.warmth = p.warmth;
    s.tint = p.tint;
    s.hue_on = p.hue != 0.0f;
    if (s.hue_on) {
        float theta = p.hue * 0.017453292f;
        float c = std::cos(theta);
        float sn = std::sin(theta);
        float t = (1.0f - c) * 0.33333334f;
        s.hue_d = c + t;
        s.hue_p = t - sn * 0.57735026f;
        s.hue_q = t + sn * 0.57735026f;
    }
    s.saturation = p.saturation;
    s.curves_on = !curves_are_default(p);
    if (s.curves_on) {
        s.master = build_curve_lut(p.curves.master);
        s.red = build_curve_lut(p.curves.red);
        s.green = build_curve_lut(p.curves.green);
        s.blue = build_curve_lut(p.curves.blue);
    }
    s.fade = p.fade;
    return s;
}

void adjust_pixel(const AdjustPixelPass& pass, std::uint8_t* rgba) {
    float ch[3];
    for (int c = 0; c < 3; ++c)
        ch[c] = ((float(rgba[c]) / 255.0f) * pass.exposure_factor + pass.offset - 0.5f) * pass.slope + 0.5f;
    float l = clamp01(kLumaR * ch[0] + kLumaG * ch[1] + kLumaB * ch[2]);
    float h = l * l * pass.highlights * 0.45f + (1.0f - l) * (1.0f - l) * pass.shadows * 0.45f;
    for (float& v : ch) v += h;
    ch[0] += 0.12f * pass.warmth + 0.05f * pass.tint;
    ch[1] += 0.02f * pass.warmth - 0.1f * pass.tint;
    ch[2] += -0.12f * pass.warmth + 0.05f * pass.tint;
    if (pass.hue_on) {
        float r = pass.hue_d * ch[0] + pass.hue_p * ch[1] + pass.hue_q * ch[2];
        float g = pass.hue_q * ch[0] + pass.hue_d * ch[1] + pass.hue_p * ch[2];
        float b = pass.hue_p * ch[0] + pass.hue_q * ch[1] + pass.hue_d * ch[2];
        ch[0] = r;
        ch[1] = g;
        ch[2] = b;
    }
    float y = kLumaR * ch[0] + kLumaG * ch[1] + kLumaB * ch[2];
    for (float& v : ch) v = (v - y) * (1.0f + pass.saturation) + y;
    if (pass.curves_on) {
        const CurveLut* chan[3] = {&pass.red, &pass.green, &pass.blue};
        for (int c = 0; c < 3; ++c) {
            int i = float_to_byte(ch[c]);
            float m = pass.master[i];
            int j = float_to_byte(m);
            ch[c] = (*chan[c])[j];
        }
    }
    if (pass.fade > 0.0f)
        for (float& v : ch) v = v * (1.0f - 0.35f * pass.fade) + 0.12f * pass.fade;
    for (int c = 0; c < 3; ++c) rgba[c] = float_to_byte(ch[c]);
}

void vignette_grain_row(std::uint8_t* row, std::uint32_t w, std::uint32_t y, float cx, float cy,
                        float r, float vignette, float grain) {
    run_vignette_grain_row(row, w, y, VignetteGrain{cx, cy, r, vignette, grain});
}

int adjust_simd_limit(int level) {
    return g_simd_level.exchange(std::clamp(level, 0, kDetectedSimd));
}

RgbaBitmap apply_adjustments(const RgbaBitmap& src, const AdjustParams& raw) {
    const AdjustParams params = sanitized(raw);
    if (adjust_is_identity(params) || src.empty()) return src;

    const AdjustPixelPass pass = AdjustPixelPass::from_params(params);
    const unsigned stages = stage_bits(pass);
    auto tables = std::make_unique<PassTables>();
    build_pass_tables(pass, (stages & kHighShadow) == 0, *tables);
    const RowFn row_fn = use_avx512() ? kRowFnsAvx512[stages] : use_avx2() ? kRowFnsAvx2[stages] : kRowFns[stages];

    const std::uint32_t w = src.width, h = src.height;
    const bool clarity = params.clarity != 0.0f;
    const bool sharpen = params.sharpen > 0.0f;
    const bool vig_grain = params.vignette != 0.0f || params.grain > 0.0f;
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
    const VignetteGrain vg{cx, cy, std::sqrt(cx * cx + cy * cy), params.vignette, params.grain};

    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    auto colour_row = [&](std::uint32_t y) { row_fn(pass, *tables, src.row(y), out.row(y), w); };
    // Without the neighbourhood steps in between, vignette and grain run on each row while it
    // is still in cache: the same arithmetic on the same bytes, one memory pass fewer.
    const bool fuse = !clarity && !sharpen && vig_grain;
    if (fuse) {
        const VignetteGrainPass vg_pass(out, vg);
        parallel_rows(vg_pass.blocks(), [&](std::size_t k0, std::size_t k1) {
            std::vector<float>& scratch = vignette_grain_scratch();
            for (std::size_t k = k0; k < k1; ++k) vg_pass.run_block(k, scratch, colour_row);
        });
    } else {
        parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) colour_row(std::uint32_t(y));
        }, 4);
    }

    if (clarity) {
        float r = std::clamp(float(std::max(w, h)) / 120.0f, 3.0f, 30.0f);
        if (params.clarity > 0.0f) {
            out = unsharp_mask(out, r, 0.8f * params.clarity, 0.0f);
        } else {
            RgbaBitmap soft = blur(out, r * 0.5f);
            out = mix_images(out, soft, -0.7f * params.clarity);
        }
    }
    if (sharpen) out = unsharp_mask(out, 1.0f, 1.5f * params.sharpen, 0.01f);
    if (vig_grain && !fuse) {
        const VignetteGrainPass vg_pass(out, vg);
        parallel_rows(vg_pass.blocks(), [&](std::size_t k0, std::size_t k1) {
            std::vector<float>& scratch = vignette_grain_scratch();
            for (std::size_t k = k0; k < k1; ++k) vg_pass.run_block(k, scratch, [](std::uint32_t) {});
        });
    }
    return out;
}

}  // namespace vx
