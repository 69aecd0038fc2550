// Tilt-shift: the band's sharp, mixed and blurred distances, radial mode and the blur floor.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/creative/tilt_shift.hpp"
#include "engine/pixel/blur.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

TEST(TiltShift, SharpMixedAndBlurredDistancesFromTheBand) {
    // 1000 x 600, band 0.9: hb = 270, tr = 270. The band's line runs along row 0.
    const RgbaBitmap src = fixture::noise_bitmap(1000, 600, 8);
    TiltShiftParams p;
    p.centre_x = 0.5f;
    p.centre_y = 0.0f;
    p.band = 0.9f;
    p.blur = 0.5f;
    p.angle = 0.0f;
    const RgbaBitmap out = tilt_shift(src, p);
    const RgbaBitmap blurred = blur(src, 0.5f * 1000.0f * 0.012f);
    for (std::uint32_t x = 0; x < 1000; x += 37) {
        EXPECT_EQ(out.pixel(x, 0), src.pixel(x, 0));
        EXPECT_EQ(out.pixel(x, 270), src.pixel(x, 270));
        EXPECT_EQ(out.pixel(x, 540), blurred.pixel(x, 540));
        EXPECT_EQ(out.pixel(x, 599), blurred.pixel(x, 599));
        for (int c = 0; c < 4; ++c) {  // 405 rows away: half and half
            const float o = src.pixel(x, 405)[c], b = blurred.pixel(x, 405)[c];
            EXPECT_EQ(out.pixel(x, 405)[c], std::uint8_t(o + (b - o) * 0.5f));
        }
    }
    // Turned by 90 degrees the band runs down column 500 instead.
    p.centre_y = 0.5f;
    p.angle = 90.0f;
    const RgbaBitmap turned = tilt_shift(src, p);
    for (std::uint32_t y = 0; y < 600; y += 41) EXPECT_EQ(turned.pixel(500, y), src.pixel(500, y));
    EXPECT_NE(turned.pixel(0, 300), src.pixel(0, 300));
    // A tiny band on 1000 x 1000: hb = 10, tr = 50.
    const RgbaBitmap sq = fixture::noise_bitmap(1000, 1000, 2);
    p = TiltShiftParams{0.5f, 0.0f, 0.02f, 1.0f, 0.0f, false};
    const RgbaBitmap tiny = tilt_shift(sq, p);
    const RgbaBitmap sq_blurred = blur(sq, 12.0f);
    EXPECT_EQ(tiny.pixel(300, 10), sq.pixel(300, 10));
    EXPECT_EQ(tiny.pixel(300, 60), sq_blurred.pixel(300, 60));
    EXPECT_NE(tiny.pixel(300, 35), sq.pixel(300, 35));
}

TEST(TiltShift, RadialDiscAndTheBlurFloor) {
    const RgbaBitmap src = fixture::noise_bitmap(200, 200, 4);
    TiltShiftParams p;
    p.radial = true;
    p.band = 0.2f;  // hb = 20, tr = 20
    p.blur = 0.0f;  // still sigma 0.5
    const RgbaBitmap out = tilt_shift(src, p);
    const RgbaBitmap soft = blur(src, 0.5f);
    EXPECT_EQ(out.pixel(100 + 14, 100 + 14), src.pixel(114, 114));   // 19.8 from the centre
    EXPECT_EQ(out.pixel(100 + 29, 100 + 29), soft.pixel(129, 129));  // 41 away
    EXPECT_EQ(out.pixel(5, 5), soft.pixel(5, 5));
    EXPECT_NE(soft, src);
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return tilt_shift(src, p); }));
}

}  // namespace
}  // namespace vx
