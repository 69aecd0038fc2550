#include "engine/smart/guided_filter.hpp"

#include <algorithm>

#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"

namespace vx {

HugeVec<float> refine_mask(std::span<const float> guide, std::span<const float> input, std::uint32_t width,
                           std::uint32_t height, float radius, float epsilon) {
    const std::size_t n = std::size_t(width) * height;
    if (n == 0) return {};
    auto at = [n](std::span<const float> s, std::size_t k) { return k < s.size() && k < n ? s[k] : 0.0f; };
    HugeVec<float> I(n), p(n), Ip(n), II(n);
    for (std::size_t k = 0; k < n; ++k) {
        I[k] = at(guide, k);
        p[k] = at(input, k);
        Ip[k] = I[k] * p[k];
        II[k] = I[k] * I[k];
    }
    auto mean = [&](HugeVec<float>& plane) { box_blur_passes_in_place(plane, width, height, 1, radius); };
    HugeVec<float> mean_I = I;
    mean(mean_I);
    mean(p);   // p becomes mean_p
    mean(Ip);  // corr_Ip
    mean(II);  // corr_II
    HugeVec<float>& a = Ip;
    HugeVec<float>& b = II;
    for (std::size_t k = 0; k < n; ++k) {
        const float mi = mean_I[k];
        const float ak = (Ip[k] - mi * p[k]) / (II[k] - mi * mi + epsilon);
        a[k] = ak;
        b[k] = p[k] - ak * mi;
    }
    mean(a);
    mean(b);
    HugeVec<float> q(n);
    for (std::size_t k = 0; k < n; ++k) q[k] = std::clamp(a[k] * I[k] + b[k], 0.0f, 1.0f);
    return q;
}

HugeVec<float> grey_guide(const RgbaBitmap& src) {
    HugeVec<float> g(src.pixel_count());
    const std::uint8_t* px = src.pixels.data();
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * src.width, e = y1 * src.width; i < e; ++i) {
            const std::uint8_t* p = px + i * 4;
            g[i] = (0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2])) / 255.0f;
        }
    });
    return g;
}

}  // namespace vx
