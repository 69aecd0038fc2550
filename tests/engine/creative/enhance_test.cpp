// One-tap enhance: strength 0, 1 and out of range, the robust black and white points, a narrow
// channel kept, transparent pixels, vibrance on grey and saturated colours, and a sharpening that
// really sharpens; and the one-pass vector drawing against the steps as their rules read, at
// every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/core/byte_float.hpp"
#include "engine/core/cpu.hpp"
#include "engine/creative/enhance.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

// 1000 opaque pixels (40 x 25): value i for the i-th pixel of a ramp over [lo, hi], grey.
RgbaBitmap grey_ramp(int lo, int hi) {
    RgbaBitmap b(40, 25);
    for (std::size_t k = 0; k < 1000; ++k) {
        const auto v = std::uint8_t(lo + int(k) * (hi - lo) / 999);
        b.pixels[k * 4] = b.pixels[k * 4 + 1] = b.pixels[k * 4 + 2] = v;
        b.pixels[k * 4 + 3] = 255;
    }
    return b;
}

TEST(Enhance, StrengthEndsAndClamping) {
    const RgbaBitmap src = fixture::noise_bitmap(64, 48, 11);
    EXPECT_EQ(auto_enhance(src, 0.0f), src);
    EXPECT_EQ(auto_enhance(src, -2.0f), src);
    const RgbaBitmap full = auto_enhance(src, 1.0f);
    EXPECT_EQ(auto_enhance(src, 7.0f), full);
    EXPECT_EQ(full, mix_images(src,
                               unsharp_mask(enhance_levels_vibrance(src), kEnhanceSharpenRadius, kEnhanceSharpenAmount,
                                            kEnhanceSharpenThreshold),
                               1.0f));
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return auto_enhance(src, 0.7f); }));
}

// Levels and vibrance as the rule reads, given the picture's black and white points per channel.
RgbaBitmap literal_vibrance(const RgbaBitmap& src, std::array<int, 3> low, std::array<int, 3> high) {
    RgbaBitmap out = src;
    for (std::size_t i = 0; i < src.pixel_count(); ++i) {
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(float(src.pixels[i * 4 + k] - low[k]) / float(high[k] - low[k]), 0.0f, 1.0f);
        const float m = (c[0] + c[1] + c[2]) / 3.0f;
        const float kf = 1.0f + 0.35f * (1.0f - (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]})));
        for (int k = 0; k < 3; ++k) out.pixels[i * 4 + k] = float_to_byte((c[k] - m) * kf + m);
    }
    return out;
}

TEST(Enhance, SameAsItsStepsAtEveryStrengthAndVectorLevel) {
    // 67 columns: rows end between whole groups of eight pixels. Values 20..219 in every channel,
    // so the points are found inside the range and every channel is stretched. The larger
    // picture is blurred in several tiles of columns and bands of rows, on one thread and many.
    // Opaque pictures, whose blur leaves alpha out, and translucent ones.
    for (const auto size : {std::array<std::uint32_t, 2>{67, 45}, std::array<std::uint32_t, 2>{700, 530}})
        for (const bool opaque : {false, true}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << (opaque ? " opaque" : ""));
            RgbaBitmap src = fixture::noise_bitmap(size[0], size[1], 5);
            for (std::size_t i = 0; i < src.pixel_count(); ++i) {
                for (int k = 0; k < 3; ++k) src.pixels[i * 4 + k] = std::uint8_t(20 + src.pixels[i * 4 + k] % 200);
                if (opaque) src.pixels[i * 4 + 3] = 255;
            }
            std::array<int, 3> low{}, high{};
            for (int k = 0; k < 3; ++k) {
                std::array<std::uint32_t, 256> hist{};
                std::uint64_t counted = 0;  // transparent pixels are left out
                for (std::size_t i = 0; i < src.pixel_count(); ++i)
                    if (src.pixels[i * 4 + 3] != 0) ++hist[src.pixels[i * 4 + k]], ++counted;
                const auto clip = std::uint64_t(double(counted) * 0.004);
                std::uint64_t sum = 0;
                for (low[k] = 0; (sum += hist[std::size_t(low[k])]) <= clip;) ++low[k];
                sum = 0;
                for (high[k] = 255; (sum += hist[std::size_t(high[k])]) <= clip;) --high[k];
            }
            const RgbaBitmap vibrant = literal_vibrance(src, low, high);
            for (CpuLevel level : kCpuLevels) {
                if (level > cpu_detected_level()) continue;
                const CpuLevel before = limit_cpu_level(level);
                EXPECT_EQ(enhance_levels_vibrance(src), vibrant) << int(level);
                const RgbaBitmap sharp =
                    unsharp_mask(vibrant, kEnhanceSharpenRadius, kEnhanceSharpenAmount, kEnhanceSharpenThreshold);
                for (float t : {0.3f, 0.7f, 1.0f}) EXPECT_EQ(auto_enhance(src, t), mix_images(src, sharp, t)) << t;
                EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return auto_enhance(src, 0.6f); }));
                limit_cpu_level(before);
            }
        }
}

TEST(Enhance, RobustLevelsFromFourPixelsIn) {
    // 1000 pixels, A = 4: with values 50..150 spread evenly, low is the value of the fifth pixel
    // (50) and high that of the fifth from the top (150 - ...); the ramp is stretched to 0..255.
    const RgbaBitmap ramp = grey_ramp(50, 150);
    const RgbaBitmap out = enhance_levels_vibrance(ramp);
    EXPECT_EQ(out.pixel(0, 0)[0], 0);
    EXPECT_EQ(out.pixel(39, 24)[0], 255);
    EXPECT_EQ(out.pixel(0, 0)[3], 255);
    // Grey stays grey (k = 1.35 on a zero difference).
    const Rgba mid = out.pixel(20, 12);
    EXPECT_EQ(mid[0], mid[1]);
    EXPECT_EQ(mid[1], mid[2]);
    // Fewer than 30 levels after clipping: not stretched.
    const RgbaBitmap narrow = grey_ramp(100, 125);
    EXPECT_EQ(enhance_levels_vibrance(narrow), narrow);
}

TEST(Enhance, TransparentPixelsAndVibrance) {
    // Fully transparent: no channel is stretched, alpha stays 0, colours still pass vibrance.
    RgbaBitmap clear(4, 1);
    clear.set_pixel(0, 0, {200, 100, 50, 0});
    const RgbaBitmap c = enhance_levels_vibrance(clear);
    EXPECT_EQ(c.pixel(0, 0)[3], 0);
    EXPECT_NE(c.pixel(0, 0), clear.pixel(0, 0));  // the colour spread grows (k > 1)
    // A fully saturated colour keeps k = 1.
    RgbaBitmap vivid(2, 1);
    vivid.set_pixel(0, 0, {255, 0, 0, 255});
    vivid.set_pixel(1, 0, {0, 0, 255, 255});
    EXPECT_EQ(enhance_levels_vibrance(vivid), vivid);
}

TEST(Enhance, SharpeningSharpensAnEdge) {
    // A soft step from 80 to 160, with black and white rows so the levels stay 0..255: the
    // sharpened picture overshoots on both sides and steepens the edge.
    RgbaBitmap step(64, 12);
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t v = x < 30 ? 80 : x > 33 ? 160 : std::uint8_t(80 + (x - 29) * 16);
            if (y == 0) v = 0;
            if (y == 11) v = 255;
            step.set_pixel(x, y, {v, v, v, 255});
        }
    ASSERT_EQ(enhance_levels_vibrance(step), step);
    const RgbaBitmap out = auto_enhance(step, 1.0f);
    int steepest_in = 0, steepest_out = 0, lowest = 255, highest = 0;
    for (std::uint32_t x = 1; x < 64; ++x) {
        steepest_in = std::max(steepest_in, int(step.pixel(x, 6)[0]) - int(step.pixel(x - 1, 6)[0]));
        steepest_out = std::max(steepest_out, int(out.pixel(x, 6)[0]) - int(out.pixel(x - 1, 6)[0]));
        lowest = std::min(lowest, int(out.pixel(x, 6)[0]));
        highest = std::max(highest, int(out.pixel(x, 6)[0]));
    }
    EXPECT_GT(steepest_out, steepest_in);
    EXPECT_LT(lowest, 80);
    EXPECT_GT(highest, 160);
}

}  // namespace
}  // namespace vx
