// The box-pass blur: running-sum box passes on float buffers and the bitmap blur built on them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/parallel.hpp"
#include "engine/util.hpp"

namespace vx {

std::uint32_t box_blur_radius(float sigma) {
    if (!(sigma >= 0.3f)) return 0;
    const float r = std::round(std::sqrt(12.0f * sigma * sigma / 3.0f + 1.0f) * 0.5f - 0.5f);
    if (!(r < 1.0e9f)) return 1000000000u;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(r));
}

void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t channels, std::uint32_t radius,
                   bool horizontal) {
    const std::size_t n = std::size_t(width) * height * channels;
    if (n == 0 || src.size() < n || dst.size() < n) return;
    if (radius == 0) {
        std::memcpy(dst.data(), src.data(), n * sizeof(float));
        return;
    }
    const float w = 1.0f / float(2 * std::uint64_t(radius) + 1);
    const std::int64_t r = radius;
    const std::size_t ch = channels;
    if (horizontal) {
        const std::int64_t last = std::int64_t(width) - 1;
        parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const float* s = src.data() + y * width * ch;
                float* d = dst.data() + y * width * ch;
                for (std::size_t c = 0; c < ch; ++c) {
                    float sum = 0.0f;
                    for (std::int64_t k = -r; k <= r; ++k) sum += s[std::clamp<std::int64_t>(k, 0, last) * ch + c];
                    for (std::int64_t x = 0; x <= last; ++x) {
                        d[x * ch + c] = w * sum;
                        sum += s[std::min(x + r + 1, last) * ch + c] - s[std::max<std::int64_t>(x - r, 0) * ch + c];
                    }
                }
            }
        });
        return;
    }
    const std::int64_t last = std::int64_t(height) - 1;
    const std::size_t stride = std::size_t(width) * ch;
    const std::size_t strips = (width + 63) / 64;
    parallel_rows(strips, [&](std::size_t s0, std::size_t s1) {
        HugeVec<float> sums;
        for (std::size_t strip = s0; strip < s1; ++strip) {
            const std::size_t x0 = strip * 64 * ch;
            const std::size_t x1 = std::min<std::size_t>((strip + 1) * 64, width) * ch;
            sums.assign(x1 - x0, 0.0f);
            for (std::int64_t k = -r; k <= r; ++k) {
                const float* row = src.data() + std::clamp<std::int64_t>(k, 0, last) * stride;
                for (std::size_t i = x0; i < x1; ++i) sums[i - x0] += row[i];
            }
            for (std::int64_t y = 0; y <= last; ++y) {
                float* d = dst.data() + y * stride;
                const float* add = src.data() + std::min(y + r + 1, last) * stride;
                const float* sub = src.data() + std::max<std::int64_t>(y - r, 0) * stride;
                for (std::size_t i = x0; i < x1; ++i) {
                    d[i] = w * sums[i - x0];
                    sums[i - x0] += add[i] - sub[i];
                }
            }
        }
    });
}

void box_blur_passes_in_place(std::span<float> buffer, std::uint32_t width, std::uint32_t height,
                              std::uint32_t channels, float sigma) {
    const std::size_t n = std::size_t(width) * height * channels;
    const std::uint32_t r = box_blur_radius(sigma);
    if (n == 0 || r == 0 || buffer.size() < n) return;
    HugeVec<float> other(n);
    for (int i = 0; i < 3; ++i) {
        box_blur_pass(buffer, other, width, height, channels, r, true);
        box_blur_pass(other, buffer, width, height, channels, r, false);
    }
}

HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width,
                               std::uint32_t height, std::uint32_t channels, float sigma) {
    HugeVec<float> out(buffer.begin(), buffer.end());
    box_blur_passes_in_place(out, width, height, channels, sigma);
    return out;
}

RgbaBitmap blur(const RgbaBitmap& src, float sigma) {
    const std::size_t n = src.byte_size();
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    if (n == 0) return out;
    HugeVec<float> buf(n);
    const std::uint8_t* s = src.pixels.data();
    parallel_rows(src.pixel_count(), [&](std::size_t p0, std::size_t p1) {
        for (std::size_t p = p0; p < p1; ++p) {
            const float a = byte_to_float(s[p * 4 + 3]);
            for (int c = 0; c < 3; ++c) buf[p * 4 + c] = byte_to_float(s[p * 4 + c]) * a;
            buf[p * 4 + 3] = a;
        }
    }, 4096);
    box_blur_passes_in_place(buf, src.width, src.height, 4, sigma);
    std::uint8_t* o = out.pixels.data();
    parallel_rows(src.pixel_count(), [&](std::size_t p0, std::size_t p1) {
        for (std::size_t p = p0; p < p1; ++p) {
            float* v = buf.data() + p * 4;
            const float a = v[3];
            for (int c = 0; c < 3; ++c) o[p * 4 + c] = float_to_byte(a > 0.00001f ? v[c] / a : v[c]);
            o[p * 4 + 3] = float_to_byte(a);
        }
    }, 4096);
    return out;
}

}  // namespace vx
