// The light effects (kinds 34..43). Per-pixel stages run as row loops on the pool; the drawing
// of hearts and glints, the light search and the grain list run in order on the calling thread,
// so their random sequences never depend on scheduling.
#include "engine/pixel/effects_light.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

constexpr float kDegToRad = 0.017453292f;

inline float screen(float a, float b) { return 1.0f - (1.0f - a) * (1.0f - b); }
inline float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float longer_side(const RgbaBitmap& b) { return float(std::max(b.width, b.height)); }

// Truncated toward zero and saturated into 0..2^32 - 1.
std::uint32_t to_u32_sat(float v) {
    // Written as a negation so that NaN also ends up as 0; converting it to an integer would be
    // undefined.
    if (!(v > 0.0f)) return 0;
    // The literal rounds to 2^32 as a float, so whatever gets past this test fits the conversion
    // below.
    if (v >= 4294967295.0f) return 4294967295u;
    return std::uint32_t(v);
}

// The inner loops of the streak and ray effects run along a row with one sample offset at a
// time. On processors with AVX2 eight pixels go through each step at once; every lane does
// exactly the scalar arithmetic (the same operations in the same order, no fused multiply-add),
// so both paths give the same bytes, which the tests check against the literal loops.

// One ray sample for a whole row: every pixel steps along its own ray; the row of the sample
// is the same for the whole row because the vertical step depends on the row alone. m is that
// row of the highlight mask, packed R | G << 8 | B << 16.
inline void ray_sample_scalar(std::uint32_t x, std::uint32_t w, float* px, const float* sx, const std::uint32_t* m,
                              float wgt, float fw, float* acc) {
    // Starts at the x it is given, so it serves both as the whole loop and as the tail of the AVX2
    // version. px is advanced in place and carries the ray position from one sample to the next.
    for (; x < w; ++x) {
        float p = px[x] + sx[x];
        px[x] = p;
        // Clamping to 0..fw, with fw = w - 1, keeps the index inside the row; rays that leave the
        // picture go on reading its edge pixel.
        float t = std::min(std::max(std::trunc(p), 0.0f), fw);
        const std::uint32_t v = m[int(t)];
        for (int c = 0; c < 3; ++c) acc[std::size_t(c) * w + x] += float((v >> (8 * c)) & 0xFF) / 255.0f * wgt;
    }
}

// The attribute enables AVX2 for this function alone, so it may run only after the processor check
// in ray_sample_row.
__attribute__((target("avx2"))) void ray_sample_avx2(std::uint32_t w, float* px, const float* sx,
                                                     const std::uint32_t* m, float wgt, float fw, float* acc) {
    const __m256 vw = _mm256_set1_ps(wgt), vfw = _mm256_set1_ps(fw), zero = _mm256_setzero_ps();
    const __m256 v255 = _mm256_set1_ps(255.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const int* mi = reinterpret_cast<const int*>(m);
    std::uint32_t x = 0;
    // Stops while eight whole pixels still fit; the up to seven left over go to the scalar loop
    // after it, which continues from the same x.
    for (; x + 8 <= w; x += 8) {
        __m256 p = _mm256_add_ps(_mm256_loadu_ps(px + x), _mm256_loadu_ps(sx + x));
        _mm256_storeu_ps(px + x, p);
        __m256 t = _mm256_round_ps(p, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        t = _mm256_min_ps(_mm256_max_ps(t, zero), vfw);
        __m256i v = _mm256_i32gather_epi32(mi, _mm256_cvttps_epi32(t), 4);
        for (int c = 0; c < 3; ++c) {
            // Moves channel c to the low byte of each lane. The mask is needed because the higher
            // channels would otherwise stay above it.
            __m256i b = _mm256_and_si256(_mm256_srl_epi32(v, _mm_cvtsi32_si128(8 * c)), byte);
            __m256 f = _mm256_div_ps(_mm256_cvtepi32_ps(b), v255);
            // acc holds three planes of w floats one after another, red first, so channel c starts
            // at c * w.
            float* a = acc + std::size_t(c) * w + x;
            _mm256_storeu_ps(a, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_mul_ps(f, vw)));
        }
    }
    ray_sample_scalar(x, w, px, sx, m, wgt, fw, acc);
}

void ray_sample_row(std::uint32_t w, float* px, const float* sx, const std::uint32_t* m, float wgt, float fw,
                    float* acc) {
    if (cpu_has(CpuLevel::Avx2)) ray_sample_avx2(w, px, sx, m, wgt, fw, acc);
    else ray_sample_scalar(0, w, px, sx, m, wgt, fw, acc);
}

// The streak sampler reads bitmap rows as 32-bit words, and its shifts by 8 * c pick red, green
// and blue only in this byte order.
static_assert(std::endian::native == std::endian::little, "pixels are read as R | G << 8 | B << 16");

// One streak sample for a whole row: the bilinear sample at (x + ox, y + oy) of every pixel,
// added to the three sums and folded into the three maxima (planes of w floats). ra and rb are
// the two source rows and fy the vertical weight, shared by the whole row.
inline void streak_sample_scalar(std::uint32_t x, std::uint32_t w, float ox, float fy, const std::uint32_t* ra,
                                 const std::uint32_t* rb, float* sum, float* mx) {
    const float gy = 1.0f - fy;
    const int last = int(w) - 1;
    for (; x < w; ++x) {
        float sxp = float(x) + ox;
        // Floor instead of truncation keeps fx in 0..1 left of the picture too: -0.25 gives x0 =
        // -1 and fx = 0.75. For x = 10 and ox = -2.25 the position is 7.75, a quarter of column 7
        // and three quarters of column 8.
        float x0 = std::floor(sxp);
        float fx = sxp - x0;
        float gx = 1.0f - fx;
        int ix = int(x0);
        // The two columns are clamped separately, so beyond an edge both land on the border pixel
        // and the weights, which sum to 1, return its value unchanged.
        int xa = std::min(std::max(ix, 0), last);
        int xb = std::min(std::max(ix + 1, 0), last);
        const std::uint32_t p00 = ra[xa], p10 = ra[xb], p01 = rb[xa], p11 = rb[xb];
        for (int c = 0; c < 3; ++c) {
            const int sh = 8 * c;
            // Values stay on the 0..255 scale here; fx_long_exposure writes them back as bytes
            // without going through 0..1.
            float v = (gx * float((p00 >> sh) & 0xFF) + fx * float((p10 >> sh) & 0xFF)) * gy +
                      (gx * float((p01 >> sh) & 0xFF) + fx * float((p11 >> sh) & 0xFF)) * fy;
            float& s = sum[std::size_t(c) * w + x];
            float& m = mx[std::size_t(c) * w + x];
            s += v;
            m = m > v ? m : v;
        }
    }
}

// Same contract as the ray version: call it through streak_sample_row, which checks the processor
// first.
__attribute__((target("avx2"))) void streak_sample_avx2(std::uint32_t w, float ox, float fy, const std::uint32_t* ra,
                                                        const std::uint32_t* rb, float* sum, float* mx) {
    const __m256 vfy = _mm256_set1_ps(fy), vgy = _mm256_set1_ps(1.0f - fy);
    const __m256 vox = _mm256_set1_ps(ox), one = _mm256_set1_ps(1.0f);
    const __m256i zero = _mm256_setzero_si256(), vlast = _mm256_set1_epi32(int(w) - 1);
    const __m256i ione = _mm256_set1_epi32(1), lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const int* ia = reinterpret_cast<const int*>(ra);
    const int* ib = reinterpret_cast<const int*>(rb);
    std::uint32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256 sxp = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(int(x)), lane)), vox);
        __m256 x0 = _mm256_floor_ps(sxp);
        __m256 fx = _mm256_sub_ps(sxp, x0);
        __m256 gx = _mm256_sub_ps(one, fx);
        // x0 is already a whole number, so the truncating conversion changes nothing and matches
        // the int cast of the scalar loop.
        __m256i ix = _mm256_cvttps_epi32(x0);
        __m256i xa = _mm256_min_epi32(_mm256_max_epi32(ix, zero), vlast);
        __m256i xb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(ix, ione), zero), vlast);
        __m256i p00, p10, p01, p11;
        // Along a row the sample columns are almost always eight neighbours with their right
        // neighbours; then plain loads fetch the same pixels as the gathers would.
        const int first = _mm256_cvtsi256_si32(xa);
        const __m256i run = _mm256_add_epi32(_mm256_set1_epi32(first), lane);
        const __m256i run1 = _mm256_add_epi32(run, ione);
        // Both column sets must be consecutive. Since xa and xb are already clamped, a match also
        // proves that columns first to first + 8 exist, so the unaligned loads stay inside the
        // row. Lanes clamped at an edge repeat a column, fail the test and take the gathers.
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(xa, run), _mm256_cmpeq_epi32(xb, run1));
        // The mask has one bit for each of the 32 bytes, so -1 means that all eight lanes matched.
        if (_mm256_movemask_epi8(same) == -1) {
            p00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ia + first));
            p10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ia + first + 1));
            p01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ib + first));
            p11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ib + first + 1));
        } else {
            p00 = _mm256_i32gather_epi32(ia, xa, 4);
            p10 = _mm256_i32gather_epi32(ia, xb, 4);
            p01 = _mm256_i32gather_epi32(ib, xa, 4);
            p11 = _mm256_i32gather_epi32(ib, xb, 4);
        }
        for (int c = 0; c < 3; ++c) {
            const __m128i sh = _mm_cvtsi32_si128(8 * c);
#define VX_CHAN(p) _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p, sh), byte))
            __m256 top = _mm256_add_ps(_mm256_mul_ps(gx, VX_CHAN(p00)), _mm256_mul_ps(fx, VX_CHAN(p10)));
            __m256 bot = _mm256_add_ps(_mm256_mul_ps(gx, VX_CHAN(p01)), _mm256_mul_ps(fx, VX_CHAN(p11)));
#undef VX_CHAN
            __m256 v = _mm256_add_ps(_mm256_mul_ps(top, vgy), _mm256_mul_ps(bot, vfy));
            float* s = sum + std::size_t(c) * w + x;
            float* m = mx + std::size_t(c) * w + x;
            _mm256_storeu_ps(s, _mm256_add_ps(_mm256_loadu_ps(s), v));
            // max_ps(a, b) is a > b ? a : b, the scalar rule exactly.
            _mm256_storeu_ps(m, _mm256_max_ps(_mm256_loadu_ps(m), v));
        }
    }
    // Finishes the last w mod 8 pixels, or the whole row when it is narrower than eight.
    streak_sample_scalar(x, w, ox, fy, ra, rb, sum, mx);
}

void streak_sample_row(std::uint32_t w, float ox, float fy, const std::uint32_t* ra, const std::uint32_t* rb,
                       float* sum, float* mx) {
    if (cpu_has(CpuLevel::Avx2)) streak_sample_avx2(w, ox, fy, ra, rb, sum, mx);
    else streak_sample_scalar(0, w, ox, fy, ra, rb, sum, mx);
}

}  // namespace

// Returns channels as floats in 0..255, not 0..1. Coordinates outside the picture take the nearest
// edge pixel, but the picture must not be empty, or the upper bounds would be -1.
std::array<float, 4> pixel_clamped(const RgbaBitmap& src, std::int64_t x, std::int64_t y) {
    x = std::clamp<std::int64_t>(x, 0, std::int64_t(src.width) - 1);
    y = std::clamp<std::int64_t>(y, 0, std::int64_t(src.height) - 1);
    const std::uint8_t* p = src.at(std::uint32_t(x), std::uint32_t(y));
    return {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
}

RgbaBitmap fx_fill_light(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    // p slides the light from 15% to 85% of the width; its height stays at 35%.
    const float cx = (0.15f + 0.7f * p) * float(src.width);
    const float cy = 0.35f * float(src.height);
    const float radius = 0.75f * longer_side(src);
    // (1 - c)^0.6 (1 - c) depends on the byte alone.
    float lift[256];
    // The table spares a power for each channel of each pixel. It falls from 1 at byte 0 to 0 at
    // byte 255, so shadows are lifted most and white gets nothing from it.
    for (int i = 0; i < 256; ++i) {
        float ic = 1.0f - kUnit.v[i];
        lift[i] = std::pow(ic, 0.6f) * ic;
    }
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    const std::uint32_t w = src.width;
    parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* s = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                const float dy = float(y) - cy;
                for (std::uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
                    float dx = float(x) - cx;
                    float dist = std::sqrt(dx * dx + dy * dy) / radius;
                    float m = std::min(dist, 1.0f);
                    // Strength is 0.55 at the centre, 0.4125 at half the radius and 0 from the
                    // radius outwards, where the pixel keeps its value.
                    float k = 0.55f * (1.0f - m * m);
                    static constexpr float kExtra[3] = {0.04f, 0.02f, 0.0f};
                    for (int c = 0; c < 3; ++c) {
                        float v = kUnit.v[s[c]];
                        float l = lift[s[c]] * k;
                        // Red and green get a small extra that does not depend on the pixel, which
                        // warms the light. A black pixel at the centre gets red 0.55 + 0.04 * 0.55
                        // = 0.572.
                        d[c] = float_to_byte(c < 2 ? v + l + kExtra[c] * k : v + l);
                    }
                    d[3] = s[3];
                }
            }
        },
        2);
    return out;
}

RgbaBitmap fx_heart_lights(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    // The heart size scales with the picture: 4000 pixels at p = 0.5 give 180. The floor of 4
    // keeps hearts visible in small pictures and size above zero, which the divisions below need.
    const float unit = std::max((0.02f + 0.05f * p) * longer_side(src), 4.0f);
    HugeVec<float> light(std::size_t(w) * h * 3, 0.0f);
    // A fixed seed and a local state place the hearts at the same relative positions on each call.
    std::uint64_t s = kHeartLightsSeed;
    for (int n = 0; n < 26; ++n) {
        // Each heart takes four draws in this order: x, y, size, intensity. They are all made
        // before the box test can skip the heart, so a skipped one does not shift those after it.
        const float cx = xorshift_next_unit(s) * float(w);
        const float cy = xorshift_next_unit(s) * float(h);
        const auto sample = pixel_clamped(src, std::int64_t(cx), std::int64_t(cy));
        const float size = (0.6f + 0.8f * xorshift_next_unit(s)) * unit;
        const float intensity = 0.35f + 0.45f * xorshift_next_unit(s);
        // The box must hold the whole shape. It reaches about 1.14 sizes to each side and, because
        // of the shift by 0.25, up to 1.25 sizes below the centre.
        const float r = 1.3f * size;
        const std::uint32_t x0 = to_u32_sat(std::max(cx - r, 0.0f));
        const std::uint32_t y0 = to_u32_sat(std::max(cy - r, 0.0f));
        const std::uint32_t x1 = std::min(to_u32_sat(cx + r), w - 1);
        const std::uint32_t y1 = std::min(to_u32_sat(cy + r), h - 1);
        // Without this, y1 - y0 would wrap around as an unsigned number and the row count would be
        // huge.
        if (y0 > y1 || x0 > x1) continue;
        // The tint follows the picture under the heart: black gives (0.55, 0.45, 0.5), white gives
        // (1, 0.85, 1) after the cap, so green is weakest on neutral colours.
        const float tint[3] = {std::min(0.55f + 0.5f * sample[0] / 255.0f, 1.0f),
                               std::min(0.45f + 0.4f * sample[1] / 255.0f, 1.0f),
                               std::min(0.5f + 0.5f * sample[2] / 255.0f, 1.0f)};
        // Hearts are drawn one after another; inside one heart every pixel is independent.
        parallel_rows(
            std::size_t(y1 - y0) + 1,
            [&](std::size_t r0, std::size_t r1) {
                for (std::size_t ry = r0; ry < r1; ++ry) {
                    const std::uint32_t y = y0 + std::uint32_t(ry);
                    // Rows count downwards, so the sign is turned to put the lobes on top.
                    const float py = 0.25f - (float(y) - cy) / size;
                    const float py2 = py * py, py3 = py2 * py;
                    float* row = light.data() + (std::size_t(y) * w) * 3;
                    for (std::uint32_t x = x0; x <= x1; ++x) {
                        float px = (float(x) - cx) / size;
                        float q = px * px;
                        float a = q + py2 - 1.0f;
                        // The heart curve (q + py^2 - 1)^3 - q * py^3 is negative inside. At the
                        // centre a is -0.9375, and -6 a^3 is about 4.9, clamped to 1; just the rim
                        // falls inside the ramp, which gives a soft edge.
                        float f = clampf(-6.0f * (a * a * a - q * py3), 0.0f, 1.0f) * intensity;
                        float* b = row + std::size_t(x) * 3;
                        // Screening into the light plane lets overlapping hearts add up without
                        // passing 1. It also reads the earlier result, so one heart has to finish
                        // before the next begins.
                        for (int c = 0; c < 3; ++c) b[c] = screen(tint[c] * f, b[c]);
                    }
                }
            },
            8);
    }
    // Softens the finished light plane, so it must come after the last heart and before the blend.
    // At unit = 180 the radius is 14.4 pixels.
    box_blur_passes_in_place(light, w, h, 3, 0.08f * unit);
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            // The pointers are set once per task and run on across row ends: three floats per
            // pixel in the light plane, four bytes in the bitmaps.
            const float* l = light.data() + y0 * w * 3;
            const std::uint8_t* sp = src.row(std::uint32_t(y0));
            std::uint8_t* d = out.row(std::uint32_t(y0));
            for (std::size_t i = y0 * w; i < y1 * w; ++i, l += 3, sp += 4, d += 4) {
                for (int c = 0; c < 3; ++c) d[c] = float_to_byte(screen(l[c], kUnit.v[sp[c]]));
                d[3] = sp[3];
            }
        },
        2);
    return out;
}

RgbaBitmap fx_window_light(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    // The setting turns the bars from -60 to 60 degrees, with p = 0.5 at 0, where they stand
    // upright.
    const float a = (120.0f * p - 60.0f) * kDegToRad;
    const float cs = std::cos(a), sn = std::sin(a);
    const RgbaBitmap base = apply_adjustments(src, with_sliders({{&AdjustParams::warmth, 0.25f}}));
    const float m = longer_side(src);
    const float period = 0.09f * m;
    // Above the floor of 1.5 pixels, soft is 0.22 of the period, so the look of an edge does not
    // depend on the picture size.
    const float soft = std::max(0.09f * m * 0.22f, 1.5f);
    return map_pixels(base, [&](std::uint32_t x, std::uint32_t y, float* c) {
        float q = (sn * float(y) + float(x) * cs) / period;
        float f = q - std::trunc(q);
        float mm = std::min(f, 1.0f - f);
        // mm = 0.12 is the half-lit point. With soft at 0.22 of the period, full light is reached
        // at mm = 0.34.
        float t = clampf(period * (mm - 0.12f) / soft, -1.0f, 1.0f);
        float lit = 0.5f + 0.5f * t;
        // The gain runs from 0.62 in shade to 1.12 in full light. The lit part also adds to red
        // and, less, to green but not to blue, which makes the light warm.
        float gain = 0.62f + 0.5f * lit;
        c[0] = c[0] * gain + 0.06f * lit;
        c[1] = c[1] * gain + 0.035f * lit;
        c[2] = c[2] * gain;
    });
}

RgbaBitmap fx_light_leak(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    // p in 0..1 gives a hue from 0.02 to 0.92, short of a full turn, so the two ends of the
    // setting differ in colour.
    float hue = std::fmod(0.02f + 0.9f * p, 1.0f);
    if (hue < 0.0f) hue += 1.0f;
    const float h6 = 6.0f * hue;
    float leak[3];
    const float ns[3] = {5.0f, 3.0f, 1.0f};
    for (int c = 0; c < 3; ++c) {
        // Hue to RGB at full saturation and value, one formula for the three channels with offsets
        // 5, 3 and 1. At p = 0, h6 is 0.12 and k is 5.12, 3.12 and 1.12, giving (1, 0.12, 0), a
        // red with a little orange.
        float k = std::fmod(ns[c] + h6, 6.0f);
        leak[c] = 1.0f - clampf(std::min(k, 4.0f - k), 0.0f, 1.0f);
    }
    const float lr = leak[0], lg = 0.8f * leak[1], lb = 0.7f * leak[2];
    const float w = float(src.width), h = float(src.height);
    return map_pixels(src, [&](std::uint32_t x, std::uint32_t y, float* c) {
        float u = float(x) / w, v = float(y) / h;
        // The two spots have their centres just outside the picture, one past the right edge at
        // 15% of the height and one past the left edge at 90%. The factor 1.6 below makes them
        // narrower across than down.
        float a1 = u - 1.05f, b1 = v - 0.15f;
        float a2 = u + 0.05f, b2 = v - 0.9f;
        float d1 = std::sqrt(1.6f * (a1 * a1) + b1 * b1);
        float d2 = std::sqrt(1.6f * (a2 * a2) + b2 * b2);
        // Most of the picture lies outside both spots, where the power of 0 is 0.
        float s1 = clampf(1.0f - d1 / 0.75f, 0.0f, 1.0f);
        float s2 = clampf(1.0f - d2 / 0.55f, 0.0f, 1.0f);
        // The second spot is smaller and adds at most 0.6 of its strength. The tests against 0
        // spare the power without changing the result.
        float i = (s1 > 0.0f ? std::pow(s1, 1.6f) : 0.0f) + 0.6f * (s2 > 0.0f ? std::pow(s2, 1.8f) : 0.0f);
        c[0] = screen(lr * i, c[0]);
        c[1] = screen(lg * i, c[1]);
        c[2] = screen(lb * i, c[2]);
    });
}

RgbaBitmap fx_light_rays(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    // Find the light on a picture reduced eightfold.
    const RgbaBitmap small = blur(resize_area(src, std::max(w / 8, 1u), std::max(h / 8, 1u)), 2.0f);
    // The first pixel has no row penalty and scores at least 0, so it beats -1 and a light is
    // found even in a black picture. The strict comparison below keeps the earliest of equal
    // scores in reading order.
    float best = -1.0f;
    std::uint32_t bx = 0, by = 0;
    for (std::uint32_t y = 0; y < small.height; ++y) {
        const std::uint8_t* r = small.row(y);
        // Up to 80 points of a possible 765 are taken off towards the bottom, so of two equally
        // bright places the higher one wins.
        const float row_pen = 80.0f * (float(y) / float(small.height));
        for (std::uint32_t x = 0; x < small.width; ++x) {
            const std::uint8_t* q = r + std::size_t(x) * 4;
            float score = float(unsigned(q[0]) + q[1] + q[2]) - row_pen;
            if (score > best) {
                best = score;
                bx = x;
                by = y;
            }
        }
    }
    // Back to full size, at the middle of the eight-pixel block: bx = 10 covers columns 80 to 87
    // and gives 84.
    const float lx = float(8 * bx + 4), ly = float(8 * by + 4);

    // The highlight mask, packed R | G << 8 | B << 16 so that one load fetches a sample.
    HugeVec<std::uint32_t> mask(std::size_t(w) * h);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            const std::uint8_t* s = src.row(std::uint32_t(y0));
            for (std::size_t i = y0 * w; i < y1 * w; ++i, s += 4) {
                float r = kUnit.v[s[0]], g = kUnit.v[s[1]], b = kUnit.v[s[2]];
                float k = clampf((luma(r, g, b) - 0.62f) / 0.38f, 0.0f, 1.0f);
                // The minimum per channel pulls highlights towards a warm white before k scales
                // them: with k = 0.5, a blue of 0.4 is raised to 0.7 and stored as 0.35.
                mask[i] = std::uint32_t(float_to_byte(std::max(r, 0.9f) * k)) |
                          std::uint32_t(float_to_byte(std::max(g, 0.85f) * k)) << 8 |
                          std::uint32_t(float_to_byte(std::max(b, 0.7f) * k)) << 16;
            }
        },
        2);

    // Sets how far rays carry. The last of the 40 weights is about 0.016 at p = 0 and about 0.45
    // at p = 1.
    const float decay = 0.9f + 0.08f * p;
    float wgts[40];
    wgts[0] = 1.0f;
    for (int k = 1; k < 40; ++k) wgts[k] = wgts[k - 1] * decay;
    const float fw = float(w - 1), fh = float(h - 1);
    std::vector<float> sx_row(w);
    // Forty steps cover 90% of the way to the light, so columns further away take longer steps:
    // with lx = 844, column 0 moves 18.99 pixels a step.
    for (std::uint32_t x = 0; x < w; ++x) sx_row[x] = 0.9f * (lx - float(x)) / 40.0f;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            // Per task: the ray positions and the three sums of one row.
            std::vector<float> scratch(std::size_t(w) * 4);
            float* px = scratch.data();
            // The three sums must lie next to each other in this order, since ray_sample_row gets
            // acc[0] alone and finds the others at multiples of w.
            float* acc[3] = {px + w, px + 2 * std::size_t(w), px + 3 * std::size_t(w)};
            for (std::size_t y = y0; y < y1; ++y) {
                const float fy = float(y);
                const float sy = 0.9f * (ly - fy) / 40.0f;
                // ray_sample_row moves px on, so the positions have to be reset for each output
                // row, as do the sums.
                for (std::uint32_t x = 0; x < w; ++x) px[x] = float(x);
                std::fill(acc[0], acc[0] + 3 * std::size_t(w), 0.0f);
                float py = fy;
                for (int k = 0; k < 40; ++k) {
                    // Stepping before sampling matches ray_sample_row, which also adds the column
                    // step first. The first and heaviest sample is thus one step towards the
                    // light.
                    py += sy;
                    float cyp = std::trunc(py);
                    // The clamp is done on the float because a negative value cannot be converted
                    // to an unsigned index.
                    std::size_t iy = std::size_t(cyp > 0.0f ? (cyp < fh ? cyp : fh) : 0.0f);
                    const std::size_t off = iy * w;
                    ray_sample_row(w, px, sx_row.data(), mask.data() + off, wgts[k], fw, acc[0]);
                }
                const std::uint8_t* s = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
                    // The sum is divided by the sample count, not by the total weight, so a higher
                    // decay makes rays brighter as well as longer.
                    const float r0 = 2.2f * acc[0][x] / 40.0f;
                    const float r1 = 2.2f * acc[1][x] / 40.0f;
                    const float r2 = 2.2f * acc[2][x] / 40.0f;
                    d[0] = float_to_byte(screen(r0, kUnit.v[s[0]]));
                    d[1] = float_to_byte(screen(r1, kUnit.v[s[1]]));
                    d[2] = float_to_byte(screen(0.9f * r2, kUnit.v[s[2]]));
                    d[3] = s[3];
                }
            }
        },
        1);
    return out;
}

RgbaBitmap fx_sparkle(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    // 40 to 440, and six times as many candidates are tried below, 240 to 2640; most pictures
    // yield far fewer glints, as a candidate must be bright and then pass a draw.
    const std::uint32_t n_base = std::uint32_t(std::trunc(400.0f * p + 40.0f));
    const float unit = std::max(0.018f * longer_side(src), 4.0f);
    RgbaBitmap out = src;
    // Arms may run past the border, so coordinates are signed and clipped here. It blends with
    // what out already holds, so crossing glints brighten each other; alpha stays as copied from
    // src.
    auto plot = [&](std::int64_t x, std::int64_t y, float strength) {
        if (x < 0 || y < 0 || x >= std::int64_t(w) || y >= std::int64_t(h)) return;
        std::uint8_t* q = out.at(std::uint32_t(x), std::uint32_t(y));
        for (int c = 0; c < 3; ++c) q[c] = float_to_byte(screen(strength, kUnit.v[q[c]]));
    };
    std::uint64_t s = kSparkleSeed;
    for (std::uint32_t cand = 0; cand < 6 * n_base; ++cand) {
        std::int64_t x = 0, y = 0;
        if (w > 0) x = std::int64_t(xorshift64(s) % w);
        if (h > 0) y = std::int64_t(xorshift64(s) % h);
        // Brightness is read from src, not from out, so glints already drawn cannot make new
        // candidates qualify.
        const auto px = pixel_clamped(src, x, y);
        const float v = (px[0] + px[1] + px[2]) / 765.0f;
        // A dark candidate uses two draws, one that fails the next test three and a glint four.
        // The sequence therefore depends on the picture, and moving a draw or a test changes the
        // glints that follow.
        if (!(v >= 0.72f)) continue;
        if (!(xorshift_next_unit(s) <= 0.18f)) continue;
        const float u2 = xorshift_next_unit(s);
        // Brighter pixels can grow longer arms: from 0.4 unit up to 1.2 unit for white with u2
        // near 1. As unit is at least 4, r is at least 1.6 and the division below is defined.
        const float r = (2.0f * (v - 0.6f) * u2 + 0.4f) * unit;
        const std::int64_t n = std::int64_t(r);
        for (std::int64_t i = -n; i <= n; ++i) {
            // n is r rounded down, so t does not go below 0. The fall is 1 at the centre and 0.25
            // halfway along the arm.
            float t = 1.0f - float(i < 0 ? -i : i) / r;
            float fall = t * t;
            // Half of i, rounded towards zero, makes the diagonal arms half as long. Neighbouring
            // values of i share a j, so diagonal pixels are mostly screened twice, which is part
            // of their brightness.
            std::int64_t j = i / 2;
            plot(x + i, y, fall);
            plot(x, y + i, fall);
            plot(x + j, y + j, 0.35f * fall);
            plot(x + j, y - j, 0.35f * fall);
        }
    }
    return out;
}

RgbaBitmap fx_long_exposure(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    // The streak extends equally to both sides of the pixel, so half a turn covers every
    // direction.
    const float a = 180.0f * p * kDegToRad;
    const float cs = std::cos(a), sn = std::sin(a);
    const float length = 0.06f * longer_side(src);
    float ox[24], oy[24];
    for (int k = 0; k < 24; ++k) {
        // Spreads 24 samples evenly from one end to the other: a length of 240 gives offsets from
        // -120 to 120. None falls on the pixel itself; the middle two lie about 5.2 to either
        // side.
        float t = (float(k) / 23.0f - 0.5f) * length;
        ox[k] = t * cs;
        oy[k] = t * sn;
    }
    const std::int64_t my = std::int64_t(h) - 1;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            // Six planes of w floats per task: three sums, then three maxima. Having its own
            // buffer lets each task work without locks.
            std::vector<float> scratch(std::size_t(w) * 6);
            float* sum = scratch.data();
            float* mxv = sum + 3 * std::size_t(w);
            for (std::size_t y = y0; y < y1; ++y) {
                // Zero is a valid start for the maxima too, because the samples are never
                // negative.
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                for (int k = 0; k < 24; ++k) {
                    // The vertical position, and so the two rows and their weight, are shared by
                    // every pixel of the row for this sample.
                    float syp = float(y) + oy[k];
                    float fy0 = std::floor(syp);
                    float fy = syp - fy0;
                    std::int64_t iy = std::int64_t(fy0);
                    // Rows beyond the top or bottom repeat the edge row, as the columns do in the
                    // sampler. The weight fy is taken before the clamp and stays in 0..1.
                    std::int64_t ya = std::clamp<std::int64_t>(iy, 0, my), yb = std::clamp<std::int64_t>(iy + 1, 0, my);
                    streak_sample_row(w, ox[k], fy, reinterpret_cast<const std::uint32_t*>(src.row(std::uint32_t(ya))),
                                      reinterpret_cast<const std::uint32_t*>(src.row(std::uint32_t(yb))), sum, mxv);
                }
                const std::uint8_t* srow = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        float mean = sum[std::size_t(c) * w + x] / 24.0f;
                        float m = mxv[std::size_t(c) * w + x];
                        // The share of the maximum keeps light trails bright: one sample of 240
                        // among black ones has a mean of 10 but gives 0.4 * 240 + 0.6 * 10 = 102.
                        d[x * 4 + c] = trunc_byte(std::min(255.0f, 0.4f * m + 0.6f * mean));
                    }
                    d[x * 4 + 3] = srow[x * 4 + 3];
                }
            }
        },
        1);
    return out;
}

RgbaBitmap fx_flash(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    // The grading runs before the falloff, so its contrast works on the even picture and not on
    // the light pattern. fx_lofi also comes through here, with p fixed at 0.25.
    const RgbaBitmap base = apply_adjustments(src, with_sliders({{&AdjustParams::contrast, 0.35f},
                                                                 {&AdjustParams::saturation, 0.1f},
                                                                 {&AdjustParams::highlights, 0.2f}}));
    const float k = 0.3f + 0.7f * p;
    const float w = float(src.width), h = float(src.height);
    // With the constant 0.55 added below, the gain at the centre runs from 1.25 at p = 0 to 1.6 at
    // p = 1, while pixels beyond the falloff keep 0.55 for any p.
    const float g0 = 0.55f + 0.5f * k;
    return map_pixels(base, [&](std::uint32_t x, std::uint32_t y, float* c) {
        // The light is centred at half the width and 45% of the height. Distances are fractions of
        // each side, so the spot stretches with the picture's shape.
        float u = float(x) / w - 0.5f, v = float(y) / h - 0.45f;
        float su = 1.3f * u;
        float d = std::sqrt(su * su + v * v);
        float f = clampf(1.0f - d / 0.62f, 0.0f, 1.0f);
        float gain = g0 * f + 0.55f;
        float f2 = f * f;
        // The added haze follows the square of f and so stays closer to the centre than the gain.
        // Blue gets slightly more, for a cold flash.
        c[0] = c[0] * gain + 0.12f * k * f2;
        c[1] = c[1] * gain + 0.12f * k * f2;
        c[2] = c[2] * gain + 0.14f * k * f2;
    });
}

RgbaBitmap fx_digicam(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    const RgbaBitmap base = apply_adjustments(src, with_sliders({{&AdjustParams::contrast, 0.2f},
                                                                 {&AdjustParams::saturation, 0.15f},
                                                                 {&AdjustParams::warmth, -0.25f},
                                                                 {&AdjustParams::tint, 0.05f},
                                                                 {&AdjustParams::highlights, 0.15f},
                                                                 {&AdjustParams::sharpen, 0.5f}}));
    // Keeps just the highlights for the halo: luma 0.6 or less goes to black, 0.8 keeps half. The
    // blur then spreads them outwards.
    const RgbaBitmap highlights = map_pixels(base, [](std::uint32_t, std::uint32_t, float* c) {
        float m = clampf((luma(c[0], c[1], c[2]) - 0.6f) / 0.4f, 0.0f, 1.0f);
        c[0] *= m;
        c[1] *= m;
        c[2] *= m;
    });
    const RgbaBitmap halo = blur(highlights, 0.012f * longer_side(src));
    HugeVec<float> noise(std::size_t(w) * h);
    std::uint64_t s = kDigicamSeed;
    // Filled in pixel order before the parallel part, so the pattern is the same for any split
    // into tasks. Values lie within 0.025 of zero, about 6 byte steps.
    for (float& n : noise) n = (2.0f * xorshift_next_unit(s) - 1.0f) * 0.025f;
    const float gain = 0.4f + 0.8f * p;
    const float gain_b = 1.1f * gain;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            const std::uint8_t* b = base.row(std::uint32_t(y0));
            const std::uint8_t* hl = halo.row(std::uint32_t(y0));
            std::uint8_t* d = out.row(std::uint32_t(y0));
            for (std::size_t i = y0 * w; i < y1 * w; ++i, b += 4, hl += 4, d += 4) {
                float n = noise[i];
                // One noise value goes to all three channels, which varies brightness and not
                // colour. It is added after the blend, so the halo does not hide it.
                d[0] = float_to_byte(screen(gain * kUnit.v[hl[0]], kUnit.v[b[0]]) + n);
                d[1] = float_to_byte(screen(gain * kUnit.v[hl[1]], kUnit.v[b[1]]) + n);
                d[2] = float_to_byte(screen(gain_b * kUnit.v[hl[2]], kUnit.v[b[2]]) + n);
                d[3] = b[3];
            }
        },
        2);
    return out;
}

RgbaBitmap fx_afterglow(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const RgbaBitmap base =
        apply_adjustments(src, with_sliders({{&AdjustParams::contrast, -0.05f}, {&AdjustParams::fade, 0.2f}}));
    // Rising p deepens the warm tint from (1, 0.77, 0.72) to (1, 0.62, 0.52); the cool one is
    // fixed.
    const float warm[3] = {1.0f, 0.62f + 0.15f * (1.0f - p), 0.72f - 0.2f * p};
    const float cool[3] = {0.55f, 0.45f, 0.75f};
    return map_pixels(base, [&](std::uint32_t, std::uint32_t, float* c) {
        float l = luma(c[0], c[1], c[2]);
        const float* f = l > 0.5f ? warm : cool;
        // The weight is 0 at l = 0.5, so the switch between the two tints leaves no visible step
        // there. It grows to 0.35 at black and white.
        float wgt = 0.7f * std::fabs(l - 0.5f);
        // Mixes the capped tinted value with the original. For white at p = 1, blue becomes 0.598
        // * 0.35 + 0.65, about 0.86, while red is capped at 1 and stays 1.
        for (int i = 0; i < 3; ++i) c[i] = std::min(1.15f * f[i] * c[i], 1.0f) * wgt + c[i] * (1.0f - wgt);
    });
}

}  // namespace vx
