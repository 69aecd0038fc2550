// Curved text: the radius rule and output sizes, the orientation of arch and smile, short tall
// sources, the sampling bounds and empty sources.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/text/curve_text.hpp"

namespace vx {
namespace {

// Top half red, bottom half blue; the left quarter of the red half green.
RgbaBitmap marked(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y,
                        y < h / 2 ? (x < w / 4 ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255}) : Rgba{0, 0, 255, 255});
    return b;
}

TEST(CurveText, OutputSizes) {
    struct Case {
        std::uint32_t w, h;
        float curve;
        std::uint32_t out_w, out_h;
    };
    const Case cases[] = {
        {600, 100, 1.0f, 484, 243},  // half a circle: 2 x Ro wide, Ro high, plus the border
        {600, 100, 5.0f, 484, 243},  // the magnitude is capped at 1
        {600, 100, -1.0f, 484, 243},
        {600, 100, 0.05f, 610, 114},
    };
    for (const Case& c : cases) {
        const RgbaBitmap out = curve_text_image(marked(c.w, c.h), c.curve);
        EXPECT_EQ(out.width, c.out_w) << c.curve;
        EXPECT_EQ(out.height, c.out_h) << c.curve;
    }
    EXPECT_EQ(curve_text_image(marked(600, 100), 1.0f), curve_text_image(marked(600, 100), 5.0f));
}

TEST(CurveText, ArchAndSmileBothStayReadable) {
    const RgbaBitmap src = marked(400, 60);
    for (float curve : {0.5f, -0.5f}) {
        SCOPED_TRACE(curve);
        const RgbaBitmap out = curve_text_image(src, curve);
        // In the middle column the top half of the text stays above the bottom half.
        const std::uint32_t cx = out.width / 2;
        std::int64_t first_red = -1, first_blue = -1;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            const Rgba p = out.pixel(cx, y);
            if (p[3] == 255 && p[0] == 255 && first_red < 0) first_red = y;
            if (p[3] == 255 && p[2] == 255 && first_blue < 0) first_blue = y;
        }
        ASSERT_GE(first_red, 0);
        ASSERT_GE(first_blue, 0);
        EXPECT_LT(first_red, first_blue);
        // The left end of the text stays on the left.
        std::int64_t green_x = -1;
        for (std::uint32_t y = 0; y < out.height && green_x < 0; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x)
                if (out.pixel(x, y) == Rgba{0, 255, 0, 255}) {
                    green_x = x;
                    break;
                }
        EXPECT_GE(green_x, 0);
        EXPECT_LT(green_x, std::int64_t(cx));
        // An arch has its middle highest: the middle column is inked nearer the top than the
        // ends; a smile the other way round.
        std::int64_t mid_top = -1, end_top = -1;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            if (mid_top < 0 && out.pixel(cx, y)[3] > 0) mid_top = y;
            if (end_top < 0 && out.pixel(out.width / 8, y)[3] > 0) end_top = y;
        }
        if (curve > 0) EXPECT_LT(mid_top, end_top);
        else EXPECT_GT(mid_top, end_top);
    }
}

TEST(CurveText, ShortTallSourcesUseTheRadiusFloor) {
    // w < 0.75 c pi h: R = 0.75 h = 150, so 100 px of text cover 100 / 150 rad, not c x pi.
    const RgbaBitmap out = curve_text_image(marked(100, 200), 1.0f);
    const float R = 150.0f, Ro = R + 100.0f, half = 100.0f / 2.0f / R;
    EXPECT_EQ(out.width, std::uint32_t(std::ceil(2.0f * Ro * std::sin(half))) + 2);
    EXPECT_GT(out.pixel(out.width / 2, 3)[3], 0);
}

TEST(CurveText, SlightBendKeepsTheWholeSource) {
    // Just above the threshold the bend is slight: the box is one pixel larger than the bend
    // on every side, and the picture holds about the source's area, left end still green.
    const RgbaBitmap src = marked(64, 8);
    const RgbaBitmap out = curve_text_image(src, 0.011f);
    EXPECT_EQ(out.width, 67u);
    EXPECT_EQ(out.height, 11u);
    std::size_t inked = 0;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            inked += out.pixel(x, y)[3] > 0;
            if (x == 0 || y == 0 || x + 1 == out.width || y + 1 == out.height) EXPECT_EQ(out.pixel(x, y)[3], 0);
        }
    EXPECT_NEAR(double(inked), 64.0 * 8.0, 64.0);
    EXPECT_EQ(out.pixel(2, 3), (Rgba{0, 255, 0, 255}));
}

TEST(CurveText, ColourIsWeightedByAlpha) {
    // Transparent pixels of any colour do not tint their opaque neighbours.
    RgbaBitmap src(32, 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 32; ++x)
            src.set_pixel(x, y, x % 2 ? Rgba{255, 255, 255, 0} : Rgba{10, 20, 30, 255});
    const RgbaBitmap out = curve_text_image(src, 0.2f);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const Rgba p = out.pixel(x, y);
            if (p[3] > 0) EXPECT_LE(p[0], 11) << x << "," << y;
        }
}

TEST(CurveText, EmptySourceGivesATransparentPicture) {
    const RgbaBitmap out = curve_text_image(RgbaBitmap(0, 10), 0.5f);
    EXPECT_GE(out.width, 1u);
    for (std::uint8_t v : out.pixels) EXPECT_EQ(v, 0);
    EXPECT_GE(curve_text_image(RgbaBitmap(), -1.0f).width, 1u);
}

}  // namespace
}  // namespace vx
