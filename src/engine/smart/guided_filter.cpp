/*
 * Fits, around each pixel, a line a * I + b from the guide to the input, then averages the lines
 * of the neighbourhood and applies them to the guide. prepare_guide does the half that depends on
 * the guide alone and refine_in_place the rest; refine_with_guide and refine_mask copy their input
 * and hand it on. refine_streamed does the same sums in two chained blurs without whole planes, so
 * a change to the formula has to be made in both places.
 */
#include "engine/smart/guided_filter.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"

namespace vx {

namespace {

// Values per task of the element-wise steps.
constexpr std::size_t kGrain = 1 << 16;

// fn runs on several threads at once, so a call may write only to element k.
template <class F>
void each_value(std::size_t n, F&& fn) {
    parallel_rows(
        n,
        [&](std::size_t k0, std::size_t k1) {
            for (std::size_t k = k0; k < k1; ++k) fn(k);
        },
        kGrain);
}

}  // namespace

GuidedGuide prepare_guide(HugeVec<float> guide, std::uint32_t width, std::uint32_t height, float radius,
                          float epsilon) {
    GuidedGuide g;
    g.width = width;
    g.height = height;
    g.radius = radius;
    const std::size_t n = std::size_t(width) * height;
    if (n == 0) return g;
    guide.resize(n, 0.0f);  // values beyond the guide count as 0
    g.I = std::move(guide);
    g.mean_I = HugeVec<float>(n);
    g.denominator = HugeVec<float>(n);
    each_value(n, [&](std::size_t k) {
        const float v = g.I[k];
        g.mean_I[k] = v;
        g.denominator[k] = v * v;  // II, then its mean
    });
    box_blur_passes_in_place(g.mean_I, width, height, 1, radius);
    box_blur_passes_in_place(g.denominator, width, height, 1, radius);
    each_value(n, [&](std::size_t k) {
        const float mi = g.mean_I[k];
        // The local variance is the mean square less the squared mean; where the guide is flat,
        // epsilon is what is left to divide by. A neighbourhood half 0.2 and half 0.8 has 0.34 -
        // 0.25 = 0.09.
        g.denominator[k] = g.denominator[k] - mi * mi + epsilon;
    });
    return g;
}

void refine_in_place(const GuidedGuide& g, HugeVec<float>& plane, HugeVec<float>& scratch) {
    const std::size_t n = std::size_t(g.width) * g.height;
    if (n == 0) return;
    plane.resize(n, 0.0f);
    scratch.resize(n);
    HugeVec<float>& p = plane;
    HugeVec<float>& Ip = scratch;
    // The product needs the unblurred p, so it is made before mean(p) overwrites the plane.
    each_value(n, [&](std::size_t k) { Ip[k] = g.I[k] * p[k]; });
    auto mean = [&](HugeVec<float>& v) { box_blur_passes_in_place(v, g.width, g.height, 1, g.radius); };
    mean(p);   // p becomes mean_p
    mean(Ip);  // corr_Ip
    HugeVec<float>& a = Ip;
    HugeVec<float>& b = p;
    each_value(n, [&](std::size_t k) {
        const float mi = g.mean_I[k];
        // In a flat part of the guide ak is about 0 and b the local mean, a plain blur. Where the
        // variance is far above epsilon the result follows the guide: an input equal to it, with
        // variance 0.09 and epsilon 0.001, gives 0.09 / 0.091, about 0.99.
        const float ak = (Ip[k] - mi * p[k]) / g.denominator[k];
        // a and b lie over Ip and p, so ak has to be worked out before either is overwritten.
        a[k] = ak;
        b[k] = p[k] - ak * mi;
    });
    mean(a);
    mean(b);
    each_value(n, [&](std::size_t k) { plane[k] = std::clamp(a[k] * g.I[k] + b[k], 0.0f, 1.0f); });
}

HugeVec<float> refine_with_guide(const GuidedGuide& g, std::span<const float> input) {
    const std::size_t n = std::size_t(g.width) * g.height;
    if (n == 0) return {};
    HugeVec<float> q(n), scratch;
    each_value(n, [&](std::size_t k) { q[k] = k < input.size() ? input[k] : 0.0f; });
    refine_in_place(g, q, scratch);
    return q;
}

HugeVec<float> refine_mask(std::span<const float> guide, std::span<const float> input, std::uint32_t width,
                           std::uint32_t height, float radius, float epsilon) {
    const std::size_t n = std::size_t(width) * height;
    // prepare_guide takes over the plane it gets, so it is handed a copy, cut to n values if the
    // guide is longer.
    HugeVec<float> g(std::min(guide.size(), n));
    std::copy_n(guide.begin(), g.size(), g.begin());
    return refine_with_guide(prepare_guide(std::move(g), width, height, radius, epsilon), input);
}

void refine_streamed(std::uint32_t width, std::uint32_t height, float radius, float epsilon, const GuidedRowLoad& guide,
                     const GuidedRowLoad& input, const GuidedRowStore& store) {
    if (width == 0 || height == 0) return;
    // The first blur takes (I, I I, p, I p) of every pixel and gives their means; the second
    // takes (a, b) made from those and gives theirs. Each channel is summed alone, as a plane of
    // its own would be, so the values are those of the plane-by-plane filter.
    thread_local std::vector<float> guide_row, input_row;
    auto load = [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
        const std::size_t n = x1 - x0;
        guide_row.resize(n);
        input_row.resize(n);
        guide(y, x0, x1, guide_row.data());
        input(y, x0, x1, input_row.data());
        for (std::size_t i = 0; i < n; ++i) {
            const float v = guide_row[i], p = input_row[i];
            dst[4 * i] = v;
            dst[4 * i + 1] = v * v;
            dst[4 * i + 2] = p;
            dst[4 * i + 3] = v * p;
        }
    };
    auto mid = [&](std::size_t, std::size_t e0, std::size_t e1, const float* seg, float* dst) {
        for (std::size_t i = 0, n = (e1 - e0) / 4; i < n; ++i) {
            const float mi = seg[4 * i], denominator = seg[4 * i + 1] - mi * mi + epsilon;
            const float mp = seg[4 * i + 2], corr = seg[4 * i + 3];
            const float a = (corr - mi * mp) / denominator;
            dst[2 * i] = a;
            dst[2 * i + 1] = mp - a * mi;
        }
    };
    thread_local std::vector<float> out_row;
    auto finish = [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
        // Positions count values, two for each pixel here: e0 = 200 and e1 = 232 stand for columns
        // 100 to 115.
        const std::size_t x0 = e0 / 2, x1 = e1 / 2, n = x1 - x0;
        guide_row.resize(n);
        out_row.resize(n);
        // The guide isn't kept from the first blur, so it is asked for again and has to give the
        // same values both times.
        guide(y, x0, x1, guide_row.data());
        for (std::size_t i = 0; i < n; ++i)
            out_row[i] = std::clamp(seg[2 * i] * guide_row[i] + seg[2 * i + 1], 0.0f, 1.0f);
        store(y, x0, x1, out_row.data());
    };
    box_blur_passes_chained(width, height, 4, 2, radius, load, mid, finish);
}

HugeVec<float> grey_guide(const RgbaBitmap& src) {
    HugeVec<float> g(src.pixel_count());
    const std::uint8_t* px = src.pixels.data();
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * src.width, e = y1 * src.width; i < e; ++i) {
            g[i] = grey_of(px + i * 4);
        }
    });
    return g;
}

}  // namespace vx
