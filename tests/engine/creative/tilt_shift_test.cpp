// Tilt-shift and perspective: the band's sharp, mixed and blurred distances, radial mode, the
// blur floor, the keystone's identity and squeezed top row, and the keystone against its rule
// written out per pixel at every vector level.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/cpu.hpp"
#include "engine/creative/tilt_shift.hpp"
#include "engine/document/geometry.hpp"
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
    EXPECT_EQ(out.pixel(100 + 14, 100 + 14), src.pixel(114, 114));  // 19.8 from the centre
    EXPECT_EQ(out.pixel(100 + 29, 100 + 29), soft.pixel(129, 129));  // 41 away
    EXPECT_EQ(out.pixel(5, 5), soft.pixel(5, 5));
    EXPECT_NE(soft, src);
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return tilt_shift(src, p); }));
}

// The keystone as its rule reads: every pixel centre mapped back and sampled alone.
RgbaBitmap literal_perspective(const RgbaBitmap& src, float h, float v) {
    RgbaBitmap out(src.width, src.height);
    const float fw = float(src.width), fh = float(src.height);
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x) {
            const float xc = float(x) + 0.5f, yc = float(y) + 0.5f;
            const float d = v >= 0.0f ? 1.0f - 0.35f * v * (1.0f - yc / fh) : 1.0f + 0.35f * v * (yc / fh);
            const float t = h >= 0.0f ? 1.0f - 0.35f * h * (1.0f - xc / fw) : 1.0f + 0.35f * h * (xc / fw);
            const float sx = fw / 2.0f + (xc - fw / 2.0f) / d, sy = fh / 2.0f + (yc - fh / 2.0f) / t;
            if (sx >= 0.0f && sx < fw && sy >= 0.0f && sy < fh)
                out.set_pixel(x, y, sample_bilinear_alpha(src, sx - 0.5f, sy - 0.5f));
        }
    return out;
}

TEST(Perspective, SameAsThePerPixelRuleAtEveryVectorLevel) {
    // Noise of every alpha (transparent taps included), 77 columns: rows end between groups of
    // eight; both signs of both strengths, and the full ones whose edges fall outside.
    const RgbaBitmap src = fixture::noise_bitmap(77, 53, 3);
    for (CpuLevel level : kCpuLevels) {
        if (level > cpu_detected_level()) continue;
        const CpuLevel before = limit_cpu_level(level);
        for (auto [h, v] : {std::pair{0.4f, -0.6f}, std::pair{-0.7f, 0.3f}, std::pair{1.0f, 1.0f}, std::pair{-1.0f, -1.0f}})
            EXPECT_EQ(perspective_correct(src, h, v), literal_perspective(src, h, v)) << h << " " << v << " " << int(level);
        limit_cpu_level(before);
    }
}

TEST(Perspective, SameAsThePerPixelRuleOnEverySizeAtEveryVectorLevel) {
    // Sizes around the vector widths (rows of one pixel, one column, a part group, a group and a
    // bit, too narrow for any four taps) and two wide enough for the reads ahead to run; the
    // pictures have blocks whose four taps are all transparent.
    struct Size {
        std::uint32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 9}, {2, 2}, {9, 1}, {15, 40}, {16, 5}, {17, 3}, {33, 31}, {160, 1}, {301, 41}};
    const std::pair<float, float> strengths[] = {{0.4f, -0.6f}, {0.0f, 0.0f}, {0.05f, 0.9f}, {-1.0f, -1.0f}, {1.0f, 0.2f}};
    for (const Size& size : sizes) {
        RgbaBitmap src = fixture::noise_bitmap(size.w, size.h, 11);
        for (std::uint32_t y = 0; y < size.h; ++y)
            for (std::uint32_t x = 0; x < size.w; ++x)
                if ((x / 5 + y / 3) % 3 == 0) src.at(x, y)[3] = 0;
        for (CpuLevel level : kCpuLevels) {
            if (level > cpu_detected_level()) continue;
            const CpuLevelLimit limit(level);
            for (const auto& [h, v] : strengths)
                EXPECT_EQ(perspective_correct(src, h, v), literal_perspective(src, h, v))
                    << size.w << " x " << size.h << ", " << h << " " << v << ", " << cpu_level_name(level);
        }
    }
}

TEST(Perspective, NeutralIsExactAndFullVerticalSqueezesTheTopRow) {
    const RgbaBitmap src = creative_fixture::coordinate_bitmap(120, 80);
    EXPECT_EQ(perspective_correct(src, 0.0f, 0.0f), src);
    // v = 1: the top row's source spans about -0.27 W .. 1.27 W, so only its middle 65 % shows.
    const RgbaBitmap out = perspective_correct(creative_fixture::coordinate_bitmap(200, 100), 0.0f, 1.0f);
    std::uint32_t shown = 0;
    for (std::uint32_t x = 0; x < 200; ++x) shown += out.pixel(x, 0)[3] != 0;
    EXPECT_NEAR(double(shown), 0.65 * 200 * 1.0, 3.0);
    EXPECT_EQ(out.pixel(0, 0)[3], 0);
    EXPECT_NE(out.pixel(100, 0)[3], 0);
    for (std::uint32_t x = 0; x < 200; x += 13) EXPECT_NE(out.pixel(x, 99)[3], 0);  // bottom row kept
    // Negative amounts squeeze the other end.
    const RgbaBitmap h = perspective_correct(creative_fixture::coordinate_bitmap(200, 100), -1.0f, 0.0f);
    EXPECT_EQ(h.pixel(199, 0)[3], 0);
    EXPECT_NE(h.pixel(0, 0)[3], 0);
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return perspective_correct(src, 0.4f, -0.7f); }));
}

}  // namespace
}  // namespace vx
