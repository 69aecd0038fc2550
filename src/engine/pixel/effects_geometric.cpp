// Geometric and lens effects (Chromatic, Pixel Stretch, Fisheye, Defocus, Zoom Blur, Prism,
// Mirror, Water, Twirl) and the disc kernel of Defocus.
#include "engine/pixel/effects_geometric.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {
using Point = std::array<float, 2>;
}  // namespace

std::vector<std::array<std::int32_t, 2>> bokeh_kernel(float r) {
    std::vector<std::array<std::int32_t, 2>> k;
    if (!(r >= 0.0f)) return k;
    const std::int32_t R = std::int32_t(std::ceil(std::min(r, 100000.0f)));
    const float r2 = r * r;
    for (std::int32_t dy = -R; dy <= R; ++dy)
        for (std::int32_t dx = -R; dx <= R; ++dx)
            if (r2 >= float(std::int64_t(dx) * dx + std::int64_t(dy) * dy)) k.push_back({dx, dy});
    return k;
}

RgbaBitmap fx_chromatic(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const float w = float(src.width), h = float(src.height);
    const float k = std::max(w, h) * (0.004f + 0.02f * p);
    return map_rows(src, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* px) {
        const float dx = (float(x) - 0.5f * w) / w;
        const float dy = (float(y) - 0.5f * h) / h;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float ox = 2.0f * dx * r * k, oy = 2.0f * dy * r * k;
        px[0] = trunc_byte(sample_bilinear(src, float(x) + ox, float(y) + oy)[0]);
        px[2] = trunc_byte(sample_bilinear(src, float(x) - ox, float(y) - oy)[2]);
    });
}

RgbaBitmap fx_pixel_stretch(const RgbaBitmap& src, float p) {
    const float cf = (0.3f + 0.5f * p) * float(src.width);
    const float c = float(cf >= 4294967295.0f ? 4294967295u : std::uint32_t(std::max(cf, 0.0f)));
    return remap_rows(src, [c](float u, float v) { return Point{std::min(c, u), v}; });
}

RgbaBitmap fx_fisheye(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const float cx = 0.5f * float(src.width), cy = 0.5f * float(src.height);
    const float R = std::sqrt(cx * cx + cy * cy);
    const float k = 0.35f + 1.1f * p;
    const float e = 1.0f + 0.5f * k;
    RgbaBitmap warped = remap_rows(src, [=](float u, float v) {
        const float dx = (u - cx) / R, dy = (v - cy) / R;
        const float rho = std::sqrt(dx * dx + dy * dy);
        if (rho < 0.00001f) return Point{u, v};
        const float f = std::pow(rho, e) / rho;
        return Point{cx + R * dx * f, cy + R * dy * f};
    });
    AdjustParams vignette;
    vignette.vignette = 0.35f;
    return apply_adjustments(warped, vignette);
}

namespace {

// Sum over the disc of cubed channels by row spans: per row of the work image a prefix sum of
// the cubes over the row padded by R edge samples on each side, so that each kernel row costs
// two lookups instead of its width. Sums are in double, which keeps them at least as close to
// the exact disc sum as summing the n single-precision terms one by one.
RgbaBitmap defocus_work(const RgbaBitmap& work, float r) {
    const std::uint32_t ww = work.width, wh = work.height;
    const std::int32_t R = std::int32_t(std::ceil(r));
    const std::vector<std::array<std::int32_t, 2>> kernel = bokeh_kernel(r);
    const float n = float(kernel.size());
    // Half-width of the disc row at each dy, read off the kernel list itself.
    std::vector<std::int32_t> half(std::size_t(2 * R + 1), -1);
    for (const auto& o : kernel) half[std::size_t(o[1] + R)] = std::max(half[std::size_t(o[1] + R)], o[0]);

    // A cube depends on the byte alone: 256 powers instead of one per channel and pixel.
    std::array<float, 256> cube_of;
    for (int b = 0; b < 256; ++b) cube_of[std::size_t(b)] = std::pow(float(b) / 255.0f, 3.0f);
    // prefix[y][i][ch] = sum of the cubes of padded samples 0..i-1, padded index i = x + R.
    const std::size_t pw = std::size_t(ww) + 2 * std::size_t(R) + 1;
    HugeVec<double> prefix(pw * wh * 3);
    parallel_rows(wh, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* row = work.row(std::uint32_t(y));
            double* pr = prefix.data() + y * pw * 3;
            double acc[3] = {0, 0, 0};
            for (int ch = 0; ch < 3; ++ch) pr[ch] = 0.0;
            for (std::size_t i = 1; i < pw; ++i) {
                const std::int64_t x = std::clamp<std::int64_t>(std::int64_t(i) - 1 - R, 0, ww - 1);
                for (int ch = 0; ch < 3; ++ch) {
                    acc[ch] += double(cube_of[row[std::size_t(x) * 4 + ch]]);
                    pr[i * 3 + ch] = acc[ch];
                }
            }
        }
    });
    RgbaBitmap out = RgbaBitmap::uninitialized(ww, wh);
    parallel_rows(wh, [&](std::size_t y0, std::size_t y1) {
        // One output row at a time, kernel row by kernel row: the span sums of all pixels of the
        // row form one contiguous loop (the order of additions per pixel stays dy ascending).
        std::vector<double> sum(std::size_t(ww) * 3);
        for (std::size_t y = y0; y < y1; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0);
            for (std::int32_t dy = -R; dy <= R; ++dy) {
                const std::int32_t a = half[std::size_t(dy + R)];
                if (a < 0) continue;
                const std::int64_t sy = std::clamp<std::int64_t>(std::int64_t(y) + dy, 0, wh - 1);
                const double* pr = prefix.data() + std::size_t(sy) * pw * 3;
                // Pixel x covers padded columns x - a + R .. x + a + R inclusive.
                const double* hi = pr + std::size_t(a + R + 1) * 3;
                const double* lo = pr + std::size_t(R - a) * 3;
                for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += hi[i] - lo[i];
            }
            const std::uint8_t* in = work.row(std::uint32_t(y));
            std::uint8_t* o = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < ww; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    const float mean = float(sum[std::size_t(x) * 3 + ch]) / n;
                    o[x * 4 + ch] = float_to_byte(std::pow(std::max(mean, 0.0f), 0.33333334f));
                }
                o[x * 4 + 3] = in[x * 4 + 3];
            }
        }
    });
    return out;
}

}  // namespace

RgbaBitmap fx_defocus(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t M = std::max(src.width, src.height);
    const bool reduce = M >= 1800;
    const RgbaBitmap work = reduce ? downsample_box(src, M / 900) : RgbaBitmap();
    const RgbaBitmap& w = reduce ? work : src;
    const float m = float(std::max(w.width, w.height));
    const float r = std::max((0.004f + 0.018f * p) * m, 1.5f);
    RgbaBitmap out = defocus_work(w, r);
    if (reduce) return resize_image(out, src.width, src.height, ResizeFilter::Triangle);
    return out;
}

namespace {

// One axis of a bilinear tap: the clamped neighbour indices and the weight of the upper one,
// worked out exactly as sample_bilinear does.
struct AxisTap {
    std::uint32_t lo, hi;
    float t;
};
AxisTap axis_tap(float v, std::uint32_t n) {
    const float fl = std::floor(v);
    const std::int64_t i = detail::saturating_i64(fl);
    const std::int64_t last = std::int64_t(n) - 1;
    return {std::uint32_t(detail::clamp_i64(i, last)),
            std::uint32_t(detail::clamp_i64(i == INT64_MAX ? i : i + 1, last)), v - fl};
}

}  // namespace

namespace {

constexpr int kZoomSamples = 20;

// One output row of Zoom Blur from the column taps of the picture and the row taps of this row.
void zoom_row(const RgbaBitmap& src, const AxisTap* cols, const AxisTap* rows, std::uint8_t* out) {
    constexpr int N = kZoomSamples;
    for (std::uint32_t x = 0; x < src.width; ++x) {
        const AxisTap* cx_taps = cols + std::size_t(x) * N;
        float sum[4] = {0, 0, 0, 0};
#if defined(__SSE2__)
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < N; ++j) {
            const AxisTap& tx = cx_taps[j];
            const AxisTap& ty = rows[j];
            const std::uint8_t* r0 = src.row(ty.lo);
            const std::uint8_t* r1 = src.row(ty.hi);
            const __m128 wx = _mm_set1_ps(tx.t), ux = _mm_set1_ps(1.0f - tx.t);
            const __m128 wy = _mm_set1_ps(ty.t), uy = _mm_set1_ps(1.0f - ty.t);
            const __m128 top = _mm_add_ps(_mm_mul_ps(detail::load_rgba_ps(r0 + tx.lo * 4), ux),
                                          _mm_mul_ps(detail::load_rgba_ps(r0 + tx.hi * 4), wx));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(detail::load_rgba_ps(r1 + tx.lo * 4), ux),
                                             _mm_mul_ps(detail::load_rgba_ps(r1 + tx.hi * 4), wx));
            acc = _mm_add_ps(acc, _mm_add_ps(_mm_mul_ps(top, uy), _mm_mul_ps(bottom, wy)));
        }
        _mm_storeu_ps(sum, acc);
#else
        for (int j = 0; j < N; ++j) {
            const AxisTap& tx = cx_taps[j];
            const AxisTap& ty = rows[j];
            const std::uint8_t* p00 = src.at(tx.lo, ty.lo);
            const std::uint8_t* p10 = src.at(tx.hi, ty.lo);
            const std::uint8_t* p01 = src.at(tx.lo, ty.hi);
            const std::uint8_t* p11 = src.at(tx.hi, ty.hi);
            for (int c = 0; c < 4; ++c) {
                const float top = float(p00[c]) * (1.0f - tx.t) + float(p10[c]) * tx.t;
                const float bottom = float(p01[c]) * (1.0f - tx.t) + float(p11[c]) * tx.t;
                sum[c] += top * (1.0f - ty.t) + bottom * ty.t;
            }
        }
#endif
        for (int c = 0; c < 4; ++c) out[x * 4 + c] = trunc_byte(sum[c] / float(N));
    }
}

}  // namespace

RgbaBitmap fx_zoom_blur(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const float a = 0.04f + 0.16f * p;
    constexpr int N = kZoomSamples;
    const std::uint32_t w = src.width, h = src.height;
    const float cx = 0.5f * float(w), cy = 0.5f * float(h);
    float scales[N];
    for (int j = 0; j < N; ++j) scales[j] = 1.0f - float(j) * a / float(N);
    // A sample's column depends only on x and j, its row only on y and j: the taps of both
    // axes are worked out once (columns for the whole picture, rows per row) instead of per
    // sample. The arithmetic is the sampler's own, so the result is the same to the bit.
    std::vector<AxisTap> cols(std::size_t(w) * N);
    for (std::uint32_t x = 0; x < w; ++x) {
        const float dx = float(x) - cx;
        for (int j = 0; j < N; ++j) cols[std::size_t(x) * N + std::size_t(j)] = axis_tap(dx * scales[j] + cx, w);
    }
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const float dy = float(y) - cy;
            std::array<AxisTap, N> rows;
            for (int j = 0; j < N; ++j) rows[std::size_t(j)] = axis_tap(dy * scales[j] + cy, h);
            zoom_row(src, cols.data(), rows.data(), out.row(std::uint32_t(y)));
        }
    });
    return out;
}

RgbaBitmap fx_prism(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const float n = std::round(4.0f * p) + 2.0f;
    const float w = float(src.width);
    RgbaBitmap facets = remap_rows(src, [=](float u, float v) {
        const float t = u / w * n;
        float f = t - std::trunc(t);
        if (detail::saturating_i64(std::floor(t)) % 2 != 0) f = 1.0f - f;
        return Point{w * (0.25f + 0.5f * f), v};
    });
    // The seam factor depends on the column only.
    std::vector<float> factor(src.width);
    for (std::uint32_t x = 0; x < src.width; ++x) {
        const float t = float(x) / w * n;
        const float g = t - std::trunc(t);
        const float e = std::min(g, 1.0f - g);
        factor[x] = 0.85f + 0.15f * std::min(1.0f, 30.0f * e);
    }
    return map_pixels(facets, [&](std::uint32_t x, std::uint32_t, float* c) {
        for (int i = 0; i < 3; ++i) c[i] *= factor[x];
    });
}

RgbaBitmap fx_mirror(const RgbaBitmap& src, float p) {
    const float s = 3.999f * p;
    const std::uint32_t side = std::min<std::uint32_t>(s > 0.0f ? std::uint32_t(s) : 0u, 3u);
    const float w = float(src.width), h = float(src.height);
    switch (side) {
        case 0: return remap_rows(src, [=](float u, float v) { return Point{u > w / 2 ? w - u : u, v}; });
        case 1: return remap_rows(src, [=](float u, float v) { return Point{u < w / 2 ? w - u : u, v}; });
        case 2: return remap_rows(src, [=](float u, float v) { return Point{u, v > h / 2 ? h - v : v}; });
        default: return remap_rows(src, [=](float u, float v) { return Point{u, v < h / 2 ? h - v : v}; });
    }
}

RgbaBitmap fx_water(const RgbaBitmap& src, float p) {
    const float M = float(std::max(src.width, src.height));
    const float L = (0.015f + 0.06f * p) * M;
    const float A = 0.006f * M;
    const float cx = 0.5f * float(src.width), cy = 0.5f * float(src.height);
    return remap_rows(src, [=](float u, float v) {
        const float dx = u - cx, dy = v - cy;
        const float rho = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
        const float s = std::sin(6.2831855f * rho / L);
        return Point{u + dx / rho * s * A, v + dy / rho * s * A};
    });
}

RgbaBitmap fx_twirl(const RgbaBitmap& src, float p) {
    const float cx = 0.5f * float(src.width), cy = 0.5f * float(src.height);
    const float R = 0.48f * float(std::min(src.width, src.height));
    const float theta = 8.0f * (p - 0.5f);
    return remap_rows(src, [=](float u, float v) {
        const float dx = u - cx, dy = v - cy;
        const float rho = std::sqrt(dx * dx + dy * dy);
        if (rho >= R) return Point{u, v};
        const float q = 1.0f - rho / R;
        const float a = theta * (q * q);
        const float ca = std::cos(a), sa = std::sin(a);
        return Point{cx + dx * ca - dy * sa, cy + dx * sa + dy * ca};
    });
}

}  // namespace vx
