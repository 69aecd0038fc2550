// How close a filled hole comes to the true pixels, scored alike by the removal tests and the
// removal benchmark (whose peer script computes the same in Python):
// - error: mean absolute RGB error inside the painted hole (0..255);
// - texture: mean gradient magnitude of the luma inside the hole (central differences);
// - seam: mean absolute RGB jump across the hole's border (the painted outline and the outline
//   grown by one pixel, 4-neighbour pairs).
// Texture and seam are read as ratios over the same measure on the truth.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/filters.hpp"

namespace vx::fixture {

inline double hole_error(const RgbaBitmap& a, const RgbaBitmap& truth, const GrayMask& m) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (m.data[i] >= 128)
            for (int k = 0; k < 3; ++k, ++n) sum += std::fabs(double(a.pixels[i * 4 + k]) - truth.pixels[i * 4 + k]);
    return n ? sum / double(n) : 0.0;
}

inline double hole_texture(const RgbaBitmap& b, const GrayMask& m) {
    auto luma = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = b.at(x, y);
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 1; y + 1 < b.height; ++y)
        for (std::uint32_t x = 1; x + 1 < b.width; ++x) {
            if (m.data[std::size_t(y) * m.width + x] < 128) continue;
            const double gx = (luma(x + 1, y) - luma(x - 1, y)) / 2, gy = (luma(x, y + 1) - luma(x, y - 1)) / 2;
            sum += std::sqrt(gx * gx + gy * gy);
            ++n;
        }
    return n ? sum / double(n) : 0.0;
}

inline double hole_seam(const RgbaBitmap& b, const GrayMask& m) {
    const std::uint32_t w = b.width, h = b.height;
    std::vector<std::uint8_t> in(m.data.size()), grown(m.data.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = m.data[i] >= 128;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            bool any = false;
            for (int dy = -1; dy <= 1 && !any; ++dy)
                for (int dx = -1; dx <= 1 && !any; ++dx) {
                    const std::int64_t xx = std::int64_t(x) + dx, yy = std::int64_t(y) + dy;
                    any = xx >= 0 && yy >= 0 && xx < w && yy < h && in[std::size_t(yy) * w + std::size_t(xx)];
                }
            grown[std::size_t(y) * w + x] = any;
        }
    double sum = 0;
    std::size_t n = 0;
    auto pair = [&](std::size_t i, std::size_t j) {
        for (int k = 0; k < 3; ++k) sum += std::fabs(double(b.pixels[i * 4 + k]) - b.pixels[j * 4 + k]);
        n += 3;
    };
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (x + 1 < w && (in[i] != in[i + 1] || grown[i] != grown[i + 1])) pair(i, i + 1);
            if (y + 1 < h && (in[i] != in[i + w] || grown[i] != grown[i + w])) pair(i, i + w);
        }
    return n ? sum / double(n) : 0.0;
}

}  // namespace vx::fixture
