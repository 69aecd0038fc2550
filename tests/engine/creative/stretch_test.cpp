// Stretch: strength 0 for every mode, the warp and squeeze sample points, the disc's bounds,
// Restore's pull back to the reference, swirl there and back, and broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/parallel.hpp"
#include "engine/creative/stretch.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

// Opaque picture with R = x: a warp's source column can be read off the red channel.
RgbaBitmap columns(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) b.set_pixel(x, y, {std::uint8_t(x), 100, 50, 255});
    return b;
}

TEST(Stretch, StrengthZeroChangesNothingInAnyMode) {
    const RgbaBitmap ref = fixture::noise_bitmap(60, 60, 1);
    for (const StretchModeInfo& info : kStretchModes) {
        RgbaBitmap target = creative_fixture::coordinate_bitmap(60, 60);
        const RgbaBitmap before = target;
        liquify_step(target, ref, info.mode, 30.0f, 30.0f, 20.0f, 0.0f, 6.0f, 3.0f);
        EXPECT_EQ(target, before) << info.label;
    }
}

// Rows go to the pool: one thread writes the same bytes in every mode.
TEST(Stretch, TheThreadCountChangesNoPixel) {
    const RgbaBitmap ref = fixture::noise_bitmap(300, 200, 2);
    for (const StretchModeInfo& info : kStretchModes) {
        auto steps = [&] {
            RgbaBitmap target = fixture::noise_bitmap(300, 200, 3);
            for (int i = 0; i < 4; ++i)
                liquify_step(target, ref, info.mode, 120.0f + 15.0f * float(i), 90.0f, 70.0f, 0.8f, 15.0f, 4.0f);
            return target;
        };
        RgbaBitmap one;
        with_thread_limit(1, [&] { one = steps(); });
        EXPECT_EQ(one, steps()) << info.label;
    }
}

TEST(Stretch, WarpAndSqueezeSamplePoints) {
    RgbaBitmap t = columns(200, 40);
    // Warp by (10, 0) at strength 1 with the centre on pixel 100's centre: the centre pixel takes
    // column 90; the pixel at d = 0.5 (10 px right) takes the colour 5.625 px to its left.
    liquify_step(t, t, StretchMode::Warp, 100.5f, 20.5f, 20.0f, 1.0f, 10.0f, 0.0f);
    EXPECT_EQ(t.pixel(100, 20)[0], 90);
    EXPECT_EQ(t.pixel(110, 20)[0], 104);  // 110 - 5.625 = 104.375, bilinear and truncated
    EXPECT_EQ(t.pixel(79, 20)[0], 79);    // outside the disc
    EXPECT_EQ(t.pixel(121, 20)[0], 121);

    RgbaBitmap s = columns(200, 40);
    // Squeeze at strength 1: d = 0.5 samples from 0.5 R (1 + 0.25 x 0.5625) from the centre.
    liquify_step(s, s, StretchMode::Squeeze, 100.5f, 20.5f, 16.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(s.pixel(108, 20)[0], std::uint8_t(100.0f + 8.0f * (1.0f + 0.25f * 0.5625f)));
    // Inflate pushes content outward: the same pixel samples nearer the centre.
    RgbaBitmap g = columns(200, 40);
    liquify_step(g, g, StretchMode::Inflate, 100.5f, 20.5f, 16.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_LT(g.pixel(108, 20)[0], 108);
}

TEST(Stretch, RadiusFloorAndDiscOffTheLayer) {
    RgbaBitmap t = columns(50, 50);
    const RgbaBitmap before = t;
    liquify_step(t, t, StretchMode::Warp, -100.0f, -100.0f, 20.0f, 1.0f, 5.0f, 5.0f);
    EXPECT_EQ(t, before);
    // A radius of 0.3 acts as 2: the pixel whose centre is at the brush centre still moves.
    liquify_step(t, t, StretchMode::Warp, 20.5f, 20.5f, 0.3f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(t.pixel(20, 20)[0], 19);
    EXPECT_EQ(t.pixel(23, 20)[0], 23);
    // Broken numbers change nothing.
    const RgbaBitmap kept = t;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    liquify_step(t, t, StretchMode::Swirl, nan, 20.0f, 10.0f, 1.0f, 0.0f, 0.0f);
    liquify_step(t, t, StretchMode::Warp, 20.0f, 20.0f, 10.0f, 1.0f, std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_EQ(t, kept);
}

TEST(Stretch, RestorePullsBackToTheReference) {
    const RgbaBitmap ref = RgbaBitmap::filled(40, 40, {200, 100, 0, 255});
    RgbaBitmap t = RgbaBitmap::filled(40, 40, {0, 0, 200, 255});
    liquify_step(t, ref, StretchMode::Restore, 20.5f, 20.5f, 10.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.pixel(20, 20), Rgba({120, 60, 80, 255}));  // 60 % of the way
    for (int i = 0; i < 30; ++i) liquify_step(t, ref, StretchMode::Restore, 20.5f, 20.5f, 10.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.pixel(20, 20), ref.pixel(20, 20));
    EXPECT_EQ(t.pixel(0, 0), Rgba({0, 0, 200, 255}));
    // A reference of another size is not read.
    RgbaBitmap u = RgbaBitmap::filled(40, 40, {0, 0, 200, 255});
    liquify_step(u, RgbaBitmap(3, 3), StretchMode::Restore, 20.5f, 20.5f, 10.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(u, RgbaBitmap::filled(40, 40, {0, 0, 200, 255}));
}

TEST(Stretch, SwirlThereAndBackNearlyRestores) {
    // A smooth picture, so resampling loses little.
    RgbaBitmap t(80, 80);
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 80; ++x) t.set_pixel(x, y, {std::uint8_t(x * 3), std::uint8_t(y * 3), 128, 255});
    const RgbaBitmap start = t;
    liquify_step(t, t, StretchMode::Swirl, 40.0f, 40.0f, 30.0f, 0.8f, 0.0f, 0.0f);
    EXPECT_NE(t, start);
    liquify_step(t, t, StretchMode::SwirlCcw, 40.0f, 40.0f, 30.0f, 0.8f, 0.0f, 0.0f);
    int worst = 0;
    for (std::size_t k = 0; k < t.pixels.size(); ++k)
        worst = std::max(worst, std::abs(int(t.pixels[k]) - int(start.pixels[k])));
    EXPECT_LE(worst, 4);
}

}  // namespace
}  // namespace vx
