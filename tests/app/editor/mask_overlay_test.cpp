// The mask overlays without a window: the reduced sizes, the tint, dim and selection pixel
// rules, the rectangle and ellipse outlines, and the marching ants' timing and dashes.
#include "app/editor/mask_overlay.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vx {
namespace {

std::array<std::uint8_t, 4> pixel(const RgbaBitmap& b, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = b.pixels.data() + (std::size_t(y) * b.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(MaskOverlay, PicturesAreReducedToAtMost1200PixelsASide) {
    struct Case {
        std::uint32_t w, h, c, out_w, out_h;
    };
    for (const Case& k : {Case{6000, 4000, 5, 1200, 800}, Case{1201, 10, 2, 600, 5}, Case{1, 1, 1, 1, 1},
                          Case{1200, 3, 1, 1200, 3}, Case{2401, 1, 3, 800, 1}}) {
        SCOPED_TRACE(k.w);
        EXPECT_EQ(mask_overlay_factor(k.w, k.h), k.c);
        const FloatMask m(k.w, k.h);
        const RgbaBitmap tint = remove_mask_overlay(m), sel = selection_overlay_image(m);
        EXPECT_EQ(tint.width, k.out_w);
        EXPECT_EQ(tint.height, k.out_h);
        EXPECT_EQ(sel.width, k.out_w);
        EXPECT_EQ(sel.height, k.out_h);
    }
}

TEST(MaskOverlay, PixelRules) {
    FloatMask m(4, 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) m.data[y * 4 + x] = 1.0f;  // the left half selected
    m.data[3 * 4 + 3] = 0.5f;
    // Tint: red at 150 x m.
    const RgbaBitmap tint = remove_mask_overlay(m);
    EXPECT_EQ(pixel(tint, 0, 0), (std::array<std::uint8_t, 4>{235, 64, 52, 150}));
    EXPECT_EQ(pixel(tint, 3, 3)[3], 75);
    EXPECT_EQ(pixel(tint, 2, 0)[3], 0);
    // Selection: the edge column white at 230, inside blue at 34, outside black at 130.
    const RgbaBitmap sel = selection_overlay_image(m);
    EXPECT_EQ(pixel(sel, 1, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 230}));
    EXPECT_EQ(pixel(sel, 0, 0), (std::array<std::uint8_t, 4>{62, 108, 242, 34}));
    EXPECT_EQ(pixel(sel, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 130}));
    // Dim: 170 x (1 - m), one to one, only for a mask of the given size.
    const RgbaBitmap dim = mask_dim_overlay(4, 4, m);
    EXPECT_EQ(pixel(dim, 0, 0), (std::array<std::uint8_t, 4>{8, 6, 10, 0}));
    EXPECT_EQ(pixel(dim, 3, 0)[3], 170);
    EXPECT_EQ(mask_dim_overlay(5, 4, m).width, 0u);
    // An emptied selection shows nothing at all.
    const RgbaBitmap empty = selection_overlay_image(FloatMask(4, 4));
    for (std::size_t i = 3; i < empty.pixels.size(); i += 4) EXPECT_EQ(empty.pixels[i], 0);
}

TEST(MaskOverlay, RectangleAndEllipseOutlines) {
    const std::vector<ScreenPoint> rect = canvas_polygon_points(false, 30, 40, 10, 5);
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_EQ(rect[0], (ScreenPoint{10, 5}));
    EXPECT_EQ(rect[2], (ScreenPoint{30, 40}));
    const std::vector<ScreenPoint> ellipse = canvas_polygon_points(true, 0, 0, 20, 10);
    ASSERT_EQ(ellipse.size(), 96u);
    EXPECT_FLOAT_EQ(ellipse[0][0], 20.0f);  // the right-hand point first
    EXPECT_FLOAT_EQ(ellipse[0][1], 5.0f);
    EXPECT_GT(ellipse[1][1], 5.0f);         // then clockwise on screen (y grows downwards)
    EXPECT_NEAR(ellipse[24][1], 10.0f, 1e-4f);
}

TEST(MaskOverlay, AntsCrawlAt24PointsASecondInDashesOfSix) {
    EXPECT_FLOAT_EQ(ants_phase(0.0), 0.0f);
    EXPECT_FLOAT_EQ(ants_phase(0.25), 6.0f);
    EXPECT_NEAR(ants_phase(0.5), 0.0f, 1e-4f);  // one period of 12 points each half second
    EXPECT_DOUBLE_EQ(kAntsRepaintSeconds, 0.05);
    const std::vector<ScreenPoint> line{{0, 0}, {30, 0}, {30, 6}};
    const auto dashes = dash_path(line, 6, 6, 0);
    ASSERT_EQ(dashes.size(), 3u);  // 0-6, 12-18, 24-30, then the corner's gap
    EXPECT_FLOAT_EQ(dashes[1].front()[0], 12.0f);
    EXPECT_FLOAT_EQ(dashes[1].back()[0], 18.0f);
    const auto shifted = dash_path(line, 6, 6, 3);
    EXPECT_FLOAT_EQ(shifted[0].front()[0], 3.0f);  // the pattern moved 3 points along: 3..9, 15..21, 27..33
    float total = 0;
    for (const auto& d : shifted)
        for (std::size_t i = 1; i < d.size(); ++i) total += std::hypot(d[i][0] - d[i - 1][0], d[i][1] - d[i - 1][1]);
    EXPECT_NEAR(total, 18.0f, 1e-3f);  // the last dash turns the corner
    EXPECT_TRUE(dash_path(std::vector<ScreenPoint>{{1, 1}}, 6, 6, 0).empty());
}

}  // namespace
}  // namespace vx
