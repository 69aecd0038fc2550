#include "engine/smart/upscale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/byte_float.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/filters.hpp"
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
    std::snprintf(buf, sizeof buf, "Result would be %llu\u00d7%llu with a layer of %llu\u00d7%llu \u2014 too large (max %llu MP).",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(lw), static_cast<unsigned long long>(lh),
                  static_cast<unsigned long long>(kUpscaleMaxPixels / 1'000'000));
    return buf;
}

// The sharpening runs as two blurs whose input and result never exist as whole bitmaps of their
// own: each blur is streamed, reading its input bytes a stretch of a row at a time and handing
// its result over while that stretch is still in the core's cache. The first blur's result
// becomes the unsharp-masked picture u and its luma at once; the second's becomes the edge
// step's output, the Sobel map read from the luma rows around it. Every step does what the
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

// The unsharp mask's step for n pixels: a channel that differs from its blur by at least the
// threshold (on the 0..1 scale) is pushed away from it, clamped and truncated; alpha stays.
void unsharp_scalar(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o, std::size_t p, std::size_t n,
                    float amount, float threshold) {
    for (; p < n; ++p) {
        const std::size_t i = p * 4;
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = float(s[i + c]);
            const float d = v - float(b[i + c]);
            o[i + c] = std::fabs(d) / 255.0f >= threshold ? std::uint8_t(std::clamp(v + d * amount, 0.0f, 255.0f)) : s[i + c];
        }
        o[i + 3] = s[i + 3];
    }
}

void luma_scalar(const std::uint8_t* s, float* l, std::size_t p, std::size_t n) {
    for (; p < n; ++p) l[p] = luma(float(s[p * 4]), float(s[p * 4 + 1]), float(s[p * 4 + 2])) / 255.0f;
}

// sobel_at of column x, the three luma rows given (already clamped at the top and bottom).
float sobel_rows(const float* up, const float* mid, const float* dn, std::uint32_t x, std::uint32_t w) {
    const std::uint32_t xl = x > 0 ? x - 1 : 0, xr = std::min(x + 1, w - 1);
    const float tl = up[xl], tc = up[x], tr = up[xr];
    const float ml = mid[xl], mr = mid[xr];
    const float bl = dn[xl], bc = dn[x], br = dn[xr];
    const float gx = (tr + 2.0f * mr + br) - (tl + 2.0f * ml + bl);
    const float gy = (bl + 2.0f * bc + br) - (tl + 2.0f * tc + tr);
    return std::sqrt(gx * gx + gy * gy);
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
__attribute__((target("avx2"))) std::size_t load_premultiplied_avx2(const std::uint8_t* s, float* d, std::size_t n) {
    const __m256 k255 = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f);
    std::size_t p = 0;
    for (; p + 2 <= n; p += 2) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + p * 4));
        const __m256 v = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)), k255);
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
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m256i q0 = unpremultiply2_avx2(v + p * 4), q1 = unpremultiply2_avx2(v + p * 4 + 8);
        const __m256i w16 = _mm256_packs_epi32(q0, q1);  // lanes: pixels 0, 2 | 1, 3
        const __m256i b8 = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w16, w16), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + p * 4), _mm256_castsi256_si128(b8));
    }
    return p;
}

__attribute__((target("avx2"))) std::size_t unsharp_avx2(const std::uint8_t* s, const std::uint8_t* b,
                                                          std::uint8_t* o, std::size_t n, float amount,
                                                          float threshold) {
    const __m256 zero = _mm256_setzero_ps(), v255 = _mm256_set1_ps(255.0f);
    const __m256 thr = _mm256_set1_ps(threshold), k = _mm256_set1_ps(amount);
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m256i ps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p * 4));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + p * 4));
        __m256i res = _mm256_and_si256(ps, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(ps, 8 * c), byte));
            const __m256 d = _mm256_sub_ps(v, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pb, 8 * c), byte)));
            const __m256 big = _mm256_cmp_ps(_mm256_div_ps(_mm256_and_ps(d, abs_mask), v255), thr, _CMP_GE_OQ);
            const __m256 r = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_mul_ps(d, k)), zero), v255);
            res = _mm256_or_si256(res, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_blendv_ps(v, r, big)), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + p * 4), res);
    }
    return p;
}

__attribute__((target("avx2"))) std::size_t luma_avx2(const std::uint8_t* s, float* l, std::size_t n) {
    const __m256 kr = _mm256_set1_ps(kLumaR), kg = _mm256_set1_ps(kLumaG), kb = _mm256_set1_ps(kLumaB);
    const __m256 v255 = _mm256_set1_ps(255.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    std::size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m256i ps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p * 4));
        const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(ps, byte));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(ps, 8), byte));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(ps, 16), byte));
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(kr, r), _mm256_mul_ps(kg, g)), _mm256_mul_ps(kb, b));
        _mm256_storeu_ps(l + p, _mm256_div_ps(y, v255));
    }
    return p;
}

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
    for (; x + 8 <= x_end; x += 8) {
        const __m256 tl = _mm256_loadu_ps(up + x - 1), tc = _mm256_loadu_ps(up + x), tr = _mm256_loadu_ps(up + x + 1);
        const __m256 ml = _mm256_loadu_ps(mid + x - 1), mr = _mm256_loadu_ps(mid + x + 1);
        const __m256 bl = _mm256_loadu_ps(dn + x - 1), bc = _mm256_loadu_ps(dn + x), br = _mm256_loadu_ps(dn + x + 1);
        const __m256 gx = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(tr, _mm256_mul_ps(two, mr)), br),
                                        _mm256_add_ps(_mm256_add_ps(tl, _mm256_mul_ps(two, ml)), bl));
        const __m256 gy = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(bl, _mm256_mul_ps(two, bc)), br),
                                        _mm256_add_ps(_mm256_add_ps(tl, _mm256_mul_ps(two, tc)), tr));
        const __m256 edge = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy)));
        const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(edge, lo), span), zero), one);
        const __m256 weight = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(three, _mm256_mul_ps(two, t))), vd);
        const __m256 push = _mm256_cmp_ps(weight, zero, _CMP_GT_OQ);
        const __m256i pp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + std::size_t(x) * 4));
        __m256i* o = reinterpret_cast<__m256i*>(out + std::size_t(x) * 4);
        if (_mm256_movemask_ps(push) == 0) {
            _mm256_storeu_si256(o, pp);
            continue;
        }
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blur_row + std::size_t(x) * 4));
        __m256i res = _mm256_and_si256(pp, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pp, 8 * c), byte));
            const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pb, 8 * c), byte));
            const __m256 r = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(v, b), weight)), zero), v255);
            res = _mm256_or_si256(res, _mm256_slli_epi32(_mm256_cvttps_epi32(r), 8 * c));
        }
        _mm256_storeu_si256(o, _mm256_blendv_epi8(pp, res, _mm256_castps_si256(push)));
    }
    return x;
}
#endif

void load_premultiplied(const std::uint8_t* s, float* d, std::size_t n) {
    std::size_t p = 0;
#if VX_UPSCALE_X86
    if (cpu_has(CpuLevel::Avx2)) p = load_premultiplied_avx2(s, d, n);
#endif
    load_premultiplied_scalar(s, d, p, n);
}

void unpremultiply(const float* v, std::uint8_t* o, std::size_t n) {
    std::size_t p = 0;
#if VX_UPSCALE_X86
    if (cpu_has(CpuLevel::Avx2)) p = unpremultiply_avx2(v, o, n);
#endif
    unpremultiply_scalar(v, o, p, n);
}

// A streamed blur reads a short stretch of each row, a row apart, a tile at a time: the
// hardware's own prefetch does not see the next row coming, so each stage asks for the stretch
// it will read (or write) this many rows ahead.
constexpr std::size_t kAheadRows = 8;

inline void prefetch_span(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t i = 0; i < bytes; i += 64) __builtin_prefetch(c + i);
}

// u = the unsharp mask of `big`, whose blur by `sigma` is computed here, and (when `luma` is not
// null) u's luma, as collect_luma gives it.
void unsharp_stage(const RgbaBitmap& big, RgbaBitmap& u, float* luma_out, float sigma, float amount,
                   float threshold) {
    const std::uint32_t w = big.width;
    const bool wide = cpu_has(CpuLevel::Avx2);
    box_blur_passes_streamed(
        w, big.height, 4, sigma,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            load_premultiplied(big.row(std::uint32_t(y)) + x0 * 4, dst, x1 - x0);
            if (y + kAheadRows < big.height) prefetch_span(big.row(std::uint32_t(y + kAheadRows)) + x0 * 4, (x1 - x0) * 4);
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            alignas(32) std::uint8_t blurred[kChunk * 4];
            if (y + kAheadRows < big.height) {
                prefetch_span(u.row(std::uint32_t(y + kAheadRows)) + e0, e1 - e0);
                if (luma_out) prefetch_span(luma_out + (y + kAheadRows) * w + e0 / 4, e1 - e0);
            }
            for (std::size_t x = e0 / 4, end = e1 / 4; x < end; x += kChunk) {
                const std::size_t n = std::min(kChunk, end - x);
                unpremultiply(seg + (x - e0 / 4) * 4, blurred, n);
                const std::uint8_t* s = big.row(std::uint32_t(y)) + x * 4;
                std::uint8_t* o = u.row(std::uint32_t(y)) + x * 4;
                std::size_t done = 0;
#if VX_UPSCALE_X86
                if (wide) done = unsharp_avx2(s, blurred, o, n, amount, threshold);
#endif
                unsharp_scalar(s, blurred, o, done, n, amount, threshold);
                if (!luma_out) continue;
                float* l = luma_out + y * w + x;
                done = 0;
#if VX_UPSCALE_X86
                if (wide) done = luma_avx2(o, l, n);
#endif
                luma_scalar(o, l, done, n);
            }
        });
}

// out = the edge step of u: u's blur by `sigma` computed here, the Sobel map from u's luma.
void edge_stage(const RgbaBitmap& u, const float* luma_of_u, RgbaBitmap& out, float sigma, float detail) {
    const std::uint32_t w = u.width, h = u.height;
    const bool wide = cpu_has(CpuLevel::Avx2);
    box_blur_passes_streamed(
        w, h, 4, sigma,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            load_premultiplied(u.row(std::uint32_t(y)) + x0 * 4, dst, x1 - x0);
            if (y + kAheadRows < h) prefetch_span(u.row(std::uint32_t(y + kAheadRows)) + x0 * 4, (x1 - x0) * 4);
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            alignas(32) std::uint8_t blurred[kChunk * 4];
            const float* mid = luma_of_u + y * w;
            const float* up = y > 0 ? mid - w : mid;
            const float* dn = y + 1 < h ? mid + w : mid;
            const std::uint8_t* in = u.row(std::uint32_t(y));
            std::uint8_t* o = out.row(std::uint32_t(y));
            if (y + 1 + kAheadRows < h) {
                prefetch_span(mid + (1 + kAheadRows) * w + e0 / 4, e1 - e0);
                prefetch_span(out.row(std::uint32_t(y + kAheadRows)) + e0, e1 - e0);
            }
            for (std::uint32_t x = std::uint32_t(e0 / 4), end = std::uint32_t(e1 / 4); x < end;) {
                const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(kChunk), end - x);
                unpremultiply(seg + (std::size_t(x) - e0 / 4) * 4, blurred, n);
                // The blurred chunk indexed by column, as the kernel reads it.
                const std::uint8_t* b = blurred - std::size_t(x) * 4;
                std::uint32_t c = x;
                const std::uint32_t stop = x + n;
#if VX_UPSCALE_X86
                if (wide) {
                    if (c == 0 && c < stop) {
                        edge_pixel(in, b, o, sobel_rows(up, mid, dn, 0, w), detail);
                        ++c;
                    }
                    c = edge_row_avx2(in, b, o, up, mid, dn, c, std::min(stop, w - 1), detail);
                }
#endif
                for (; c < stop; ++c) {
                    const std::size_t i = std::size_t(c) * 4;
                    edge_pixel(in + i, b + i, o + i, sobel_rows(up, mid, dn, c, w), detail);
                }
                x = stop;
            }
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

std::optional<RgbaBitmap> upscale_image(const RgbaBitmap& src, const UpscaleParams& params,
                                        const std::stop_token& stop) {
    const std::uint32_t f = params.factor;
    RgbaBitmap big = resize_image(src, src.width * f, src.height * f, ResizeFilter::Lanczos3);
    if (stop.stop_requested()) return std::nullopt;
    const bool sharpen = params.sharpen > 0.0f, edges = params.edge_detail > 0.0f;
    if (big.empty() || (!sharpen && !edges)) return big;
    const std::uint32_t w = big.width, h = big.height;
    // u's luma, for the edge step's Sobel map (collect_luma's values, made as u is).
    HugeVec<float> luma;
    RgbaBitmap u;
    if (sharpen) {
        u = RgbaBitmap::uninitialized(w, h);
        if (edges) luma = HugeVec<float>(std::size_t(w) * h);
        unsharp_stage(big, u, edges ? luma.data() : nullptr, 0.6f * float(f), params.sharpen, 0.008f);
        big = RgbaBitmap();
        if (!edges) return u;
    } else {
        u = std::move(big);
        luma = collect_luma(u);
    }
    if (stop.stop_requested()) return std::nullopt;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    edge_stage(u, luma.data(), out, (float(f) * 0.6f) * 0.75f, params.edge_detail);
    return out;
}

Status upscale_document(Document& doc, const UpscaleParams& params, const std::stop_token& stop) {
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
                                                      std::uint64_t(layer.width()) * f, std::uint64_t(layer.height()) * f));
    for (Layer& layer : doc.layers) {
        if (stop.stop_requested()) return make_error(kUpscaleStopped);
        if (layer.bitmap) {
            std::optional<RgbaBitmap> big = upscale_image(*layer.bitmap, params, stop);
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
    return ok_status();
}

}  // namespace vx
