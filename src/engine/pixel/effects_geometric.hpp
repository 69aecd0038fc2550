// The geometric and lens effects of the Effects catalogue (Chromatic, Pixel Stretch, Fisheye,
// Defocus, Zoom Blur, Prism, Mirror, Water, Twirl) and the machinery every effect from kind 44
// on shares: the clamped bilinear sampler, the per-pixel colour row loop and the displacement
// row loop. Each effect takes the source and its setting p (already 0..1) and returns a new
// bitmap of the same size; the source is never changed.
#pragma once

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"

namespace vx {

namespace detail {
// float -> i64 toward zero, saturating at the ends of the range; not-a-number gives 0.
inline std::int64_t saturating_i64(float v) {
    if (!(v == v)) return 0;
    if (v >= 9.2233720368547758e18f) return INT64_MAX;
    if (v <= -9.2233720368547758e18f) return INT64_MIN;
    return std::int64_t(v);
}
inline std::int64_t clamp_i64(std::int64_t v, std::int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }
// Byte-scale value rounded half away from zero, then clamped; not-a-number gives 0.
// (Written out: std::round is a library call on the baseline instruction set.)
inline std::uint8_t round_byte(float v) {
    if (!(v >= 0.5f)) return 0;
    if (v >= 254.5f) return 255;
    const int i = int(v);
    return std::uint8_t(v - float(i) >= 0.5f ? i + 1 : i);
}

// The four neighbours of the sample point, clamped into the bitmap, and the weights.
struct BilinearTaps {
    const std::uint8_t* p00;
    const std::uint8_t* p10;
    const std::uint8_t* p01;
    const std::uint8_t* p11;
    float tx, ty;
};
[[gnu::always_inline]] inline BilinearTaps bilinear_taps(const RgbaBitmap& src, float x, float y) {
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const std::int64_t wm = std::int64_t(src.width) - 1, hm = std::int64_t(src.height) - 1;
    // Most points have all four neighbours inside: no saturation or clamping needed.
    if (fx0 >= 0.0f && fx0 < float(wm) && fy0 >= 0.0f && fy0 < float(hm)) {
        const std::size_t xa = std::size_t(fx0), ya = std::size_t(fy0);
        const std::uint8_t* r0 = src.row(std::uint32_t(ya));
        const std::uint8_t* r1 = r0 + src.stride();
        return {r0 + xa * 4, r0 + xa * 4 + 4, r1 + xa * 4, r1 + xa * 4 + 4, x - fx0, y - fy0};
    }
    const std::int64_t x0 = saturating_i64(fx0), y0 = saturating_i64(fy0);
    // x0 + 1 must not overflow at the saturated end.
    const std::int64_t xa = clamp_i64(x0, wm);
    const std::int64_t xb = clamp_i64(x0 == INT64_MAX ? x0 : x0 + 1, wm);
    const std::int64_t ya = clamp_i64(y0, hm);
    const std::int64_t yb = clamp_i64(y0 == INT64_MAX ? y0 : y0 + 1, hm);
    const std::uint8_t* r0 = src.row(std::uint32_t(ya));
    const std::uint8_t* r1 = src.row(std::uint32_t(yb));
    return {r0 + xa * 4, r0 + xb * 4, r1 + xa * 4, r1 + xb * 4, x - fx0, y - fy0};
}

#if defined(__SSE2__)
inline __m128 load_rgba_ps(const std::uint8_t* p) {
    std::int32_t bits;
    std::memcpy(&bits, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
    return _mm_cvtepi32_ps(v);
}
// The four channels at once; lane by lane the same operations in the same order as the scalar
// form, so the results are identical to the last bit.
[[gnu::always_inline]] inline __m128 sample_bilinear_ps(const RgbaBitmap& src, float x, float y) {
    const BilinearTaps t = bilinear_taps(src, x, y);
    const __m128 tx = _mm_set1_ps(t.tx), ux = _mm_set1_ps(1.0f - t.tx);
    const __m128 ty = _mm_set1_ps(t.ty), uy = _mm_set1_ps(1.0f - t.ty);
    const __m128 top = _mm_add_ps(_mm_mul_ps(load_rgba_ps(t.p00), ux), _mm_mul_ps(load_rgba_ps(t.p10), tx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(load_rgba_ps(t.p01), ux), _mm_mul_ps(load_rgba_ps(t.p11), tx));
    return _mm_add_ps(_mm_mul_ps(top, uy), _mm_mul_ps(bottom, ty));
}
#endif
}  // namespace detail

// R, G, B, A on the 0..255 scale, interpolated between the four neighbours of (x, y); the
// integer point (x, y) is pixel (x, y) itself and points outside repeat the edge pixels. Colour
// and alpha are interpolated independently (straight alpha). The bitmap must not be empty.
[[gnu::always_inline]] inline std::array<float, 4> sample_bilinear(const RgbaBitmap& src, float x, float y) {
    std::array<float, 4> out;
#if defined(__SSE2__)
    _mm_storeu_ps(out.data(), detail::sample_bilinear_ps(src, x, y));
#else
    const detail::BilinearTaps t = detail::bilinear_taps(src, x, y);
    for (int c = 0; c < 4; ++c) {
        const float top = float(t.p00[c]) * (1.0f - t.tx) + float(t.p10[c]) * t.tx;
        const float bottom = float(t.p01[c]) * (1.0f - t.tx) + float(t.p11[c]) * t.tx;
        out[c] = top * (1.0f - t.ty) + bottom * t.ty;
    }
#endif
    return out;
}

// A copy of src whose pixels f(x, y, rgba) rewrites in place, one row per task. f must depend
// only on its arguments and on data it reads but never writes.
template <class F>
RgbaBitmap map_rows(const RgbaBitmap& src, F&& f) {
    if (src.empty()) return src;
    // Each task copies its own rows first, so the copy runs in parallel and touches the fresh
    // pages on the thread that then works on them.
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    const std::uint32_t w = out.width;
    parallel_rows(out.height, [&](std::size_t y0, std::size_t y1) {
        std::memcpy(out.row(std::uint32_t(y0)), src.row(std::uint32_t(y0)), (y1 - y0) * src.stride());
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < w; ++x) f(x, std::uint32_t(y), row + std::size_t(x) * 4);
        }
    });
    return out;
}

// Every pixel resampled from the source point that map(u, v) gives for its centre
// (x + 0.5, y + 0.5), in the same centre convention; all four channels rounded. A map that
// returns its input leaves the pixel exactly unchanged.
template <class F>
RgbaBitmap remap_rows(const RgbaBitmap& src, F&& map) {
    if (src.empty()) return src;
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    const std::uint32_t w = src.width;
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            const float v = float(y) + 0.5f;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::array<float, 2> q = map(float(x) + 0.5f, v);
                const std::array<float, 4> s = sample_bilinear(src, q[0] - 0.5f, q[1] - 0.5f);
                std::uint8_t* d = row + std::size_t(x) * 4;
                for (int c = 0; c < 4; ++c) d[c] = detail::round_byte(s[c]);
            }
        }
    });
    return out;
}

// The disc of integer offsets (dx, dy) with dx^2 + dy^2 <= r^2, dy outer and dx inner, both
// ascending, for |dx|, |dy| <= ceil(r).
std::vector<std::array<std::int32_t, 2>> bokeh_kernel(float r);

RgbaBitmap fx_chromatic(const RgbaBitmap& src, float p);      // "Amount"
RgbaBitmap fx_pixel_stretch(const RgbaBitmap& src, float p);  // "Position"
RgbaBitmap fx_fisheye(const RgbaBitmap& src, float p);        // "Amount"
RgbaBitmap fx_defocus(const RgbaBitmap& src, float p);        // "Radius"
RgbaBitmap fx_zoom_blur(const RgbaBitmap& src, float p);      // "Amount"
RgbaBitmap fx_prism(const RgbaBitmap& src, float p);          // "Facets"
RgbaBitmap fx_mirror(const RgbaBitmap& src, float p);         // "Side"
RgbaBitmap fx_water(const RgbaBitmap& src, float p);          // "Wavelength" (variant Ripple)
RgbaBitmap fx_twirl(const RgbaBitmap& src, float p);          // "Angle"

}  // namespace vx
