#include "engine/creative/enhance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/byte_float.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

namespace {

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

}  // namespace

RgbaBitmap enhance_levels_vibrance(const RgbaBitmap& source) {
    // Counted in bands of rows on the pool and summed in band order (integer sums: exact).
    using Histogram = std::array<std::array<std::uint32_t, 256>, 3>;
    const std::uint8_t* s = source.pixels.data();
    const std::size_t W = source.width;
    constexpr std::size_t kBand = 64;
    const std::size_t bands = (std::size_t(source.height) + kBand - 1) / kBand;
    std::vector<Histogram> band_hist(bands);
    std::vector<std::uint64_t> band_count(bands, 0);
    parallel_rows(bands, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            Histogram& h = band_hist[b];
            for (auto& c : h) c.fill(0);
            std::uint64_t count = 0;
            const std::size_t k1 = std::min((b + 1) * kBand, std::size_t(source.height)) * W;
            for (std::size_t k = b * kBand * W; k < k1; ++k) {
                const std::uint8_t* p = s + k * 4;
                if (p[3] == 0) continue;
                ++h[0][p[0]];
                ++h[1][p[1]];
                ++h[2][p[2]];
                ++count;
            }
            band_count[b] = count;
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
    // Per channel, the stretched value of every byte.
    std::array<std::array<float, 256>, 3> stretched;
    for (int c = 0; c < 3; ++c) {
        const Levels l = channel_levels(hist[c], clip);
        const float span = float(l.high - l.low);
        for (int v = 0; v < 256; ++v) stretched[c][v] = std::clamp(float(v - l.low) / span, 0.0f, 1.0f);
    }
    RgbaBitmap out = RgbaBitmap::uninitialized(source.width, source.height);
    parallel_rows(source.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t k = y0 * W; k < y1 * W; ++k) {
            const std::uint8_t* p = s + k * 4;
            std::uint8_t* o = out.pixels.data() + k * 4;
            const float r = stretched[0][p[0]], g = stretched[1][p[1]], b = stretched[2][p[2]];
            const float m = (r + g + b) / 3.0f;
            const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
            const float kf = 1.0f + 0.35f * (1.0f - (mx - mn));
            o[0] = float_to_byte((r - m) * kf + m);
            o[1] = float_to_byte((g - m) * kf + m);
            o[2] = float_to_byte((b - m) * kf + m);
            o[3] = p[3];
        }
    }, 8);
    return out;
}

RgbaBitmap auto_enhance(const RgbaBitmap& source, float strength) {
    float t = std::clamp(strength, 0.0f, 1.0f);
    if (!(t == t)) t = 0.0f;
    // The mix's ends are exact: no change at 0, the sharpened picture (whose alpha is the
    // source's) at 1.
    if (t == 0.0f) return source;
    const RgbaBitmap enhanced = enhance_levels_vibrance(source);
    RgbaBitmap sharpened =
        unsharp_mask(enhanced, kEnhanceSharpenRadius, kEnhanceSharpenAmount, kEnhanceSharpenThreshold);
    if (t == 1.0f) return sharpened;
    return mix_images(source, sharpened, t);
}

}  // namespace vx
