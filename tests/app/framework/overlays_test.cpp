// Overlay geometry: the point mappers and the checkerboard's cell plan.
#include "app/framework/overlays.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vx {
namespace {

// Checks the overlay geometry with plain numbers, without drawing anything. Each mapper test
// builds a view over a 200 x 100 canvas centred at screen (400, 300), so expected positions can be
// worked out by hand. Layer, offset and ring results are compared with what image_to_screen gives
// for the same image point, which makes the first test the base for the others. The quad scaling
// and the checkerboard plan need no view and are checked on their own output.
ViewTransform view(float zoom, float px, float py) {
    ViewTransform v;
    v.zoom = zoom;
    v.pan = {px, py};
    v.canvas_w = 200.0f;
    v.canvas_h = 100.0f;
    v.area_centre = {400.0f, 300.0f};
    return v;
}

TEST(Overlays, MappersFollowTheView) {
    const ViewTransform v = view(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(v.image_to_screen({100.0f, 50.0f}), (ScreenPoint{400.0f, 300.0f}));
    const ViewTransform z = view(2.0f, 5.0f, -5.0f);
    const ScreenPoint s = z.image_to_screen({10.0f, 20.0f});
    // Offsets from the canvas centre are scaled by the zoom, then the pan is added unscaled: x is
    // (10 - 100) * 2 = -180, y is (20 - 50) * 2 = -60.
    EXPECT_EQ(s, (ScreenPoint{400.0f - 180.0f + 5.0f, 300.0f - 60.0f - 5.0f}));
    const ScreenPoint back = z.screen_to_image(s);
    EXPECT_NEAR(back[0], 10.0f, 1e-4);
    EXPECT_NEAR(back[1], 20.0f, 1e-4);
    EXPECT_TRUE(image_points_to_screen(v, {}).empty());

    Layer l = new_layer_from_image("a", LayerKind::Sticker, RgbaBitmap(20, 10), 50, 30);
    EXPECT_EQ(layer_points_to_screen(v, {{1.0f, 2.0f}}, l)[0], v.image_to_screen({51.0f, 32.0f}));
    EXPECT_EQ(offset_points_to_screen(v, {{1.0f, 2.0f}}, 3.0f, 4.0f)[0], v.image_to_screen({4.0f, 6.0f}));
}

TEST(Overlays, TransformedPointsMirrorAndTurnClockwise) {
    const ViewTransform v = view(1.0f, 0.0f, 0.0f);
    Layer l = new_layer_from_image("a", LayerKind::Sticker, RgbaBitmap(20, 10), 50, 30);
    l.sx = -1.0f;
    // The layer spans 50..70 by 30..40, so mirroring and turning happen about its centre (60, 35),
    // not its corner.
    const auto m = transformed_points_to_screen(v, {{0.0f, 0.0f}}, l);
    EXPECT_EQ(m[0], v.image_to_screen({70.0f, 30.0f}));  // the left corner lands on the right
    l.sx = 1.0f;
    l.rotation = 90.0f;
    const auto r = transformed_points_to_screen(v, {{20.0f, 5.0f}}, l);  // right middle -> bottom
    // Right middle lies (10, 0) from the centre; a quarter turn clockwise, with y pointing down,
    // makes that (0, 10), hence (60, 45).
    const ScreenPoint want = v.image_to_screen({60.0f, 45.0f});
    EXPECT_NEAR(r[0][0], want[0], 1e-4);
    EXPECT_NEAR(r[0][1], want[1], 1e-4);
}

TEST(Overlays, RingSamplesFindTheBoundary) {
    const ViewTransform v = view(1.0f, 0.0f, 0.0f);
    auto circle = [](float x, float y) { return std::sqrt(x * x + y * y) - 1.0f; };
    const auto ring = overlay_ring_samples(v, circle, 0.0f, 0.0f, 200.0f, 100.0f);
    ASSERT_EQ(ring.size(), 96u);
    const ScreenPoint right = v.image_to_screen({200.0f, 50.0f});
    EXPECT_NEAR(ring[0][0], right[0], 0.01f);
    auto everywhere = [](float, float) { return -1.0f; };
    const auto far = overlay_ring_samples(v, everywhere, 0.0f, 0.0f, 200.0f, 100.0f, 0, 1);
    // With no boundary to find, the sample must stop just short of 1.6 half-widths; dividing by
    // 100, half the box's width at zoom 1, gives that ratio.
    const float lo = (far[0][0] - v.image_to_screen({100.0f, 50.0f})[0]) / 100.0f;
    EXPECT_LT(lo, 1.6f);
    EXPECT_GT(lo, 1.5999f);
}

TEST(Overlays, AppearScaleShrinksTowardsTheCentre) {
    const std::array<ScreenPoint, 4> q{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    const auto s = appear_scale_quad(q, {5.0f, 5.0f}, 0.0f);
    // Progress 0 starts at 96 % size, not at nothing: 5 - 5 * 0.96 = 0.2.
    EXPECT_NEAR(s[0][0], 0.2f, 1e-5);
    EXPECT_EQ(appear_scale_quad(q, {5.0f, 5.0f}, 1.0f), q);
}

TEST(Overlays, CheckerboardCells) {
    struct Case {
        float w, h, cell;
        bool base;
        std::size_t dark;
    };
    const Case cases[] = {
        {400, 400, 2, true, 5000},  // cell 2 counts as 4: 100 x 100 cells, half of them dark
        {1000, 1000, 4, true, 0},   // 62,500 cells: only the light base
        {0, 10, 10, false, 0},
        {25, 10, 10, true, 1},  // 3 x 1 cells: the middle one is dark
    };
    for (const Case& c : cases) {
        const CheckerPlan p = plan_checkerboard(10.0f, 20.0f, 10.0f + c.w, 20.0f + c.h, c.cell);
        EXPECT_EQ(p.paint_base, c.base) << c.w;
        EXPECT_EQ(p.dark.size(), c.dark) << c.w;
    }
    // Top-left is light; the last column is clipped at the right edge.
    const CheckerPlan p = plan_checkerboard(0.0f, 0.0f, 25.0f, 20.0f, 10.0f);
    // Three columns by two rows: dark cells are the middle of the first row and both ends of the
    // second, listed row by row.
    ASSERT_EQ(p.dark.size(), 3u);
    EXPECT_EQ(p.dark[0].x0, 10.0f);
    EXPECT_EQ(p.dark[2].x0, 20.0f);
    EXPECT_EQ(p.dark[2].x1, 25.0f);
}

}  // namespace
}  // namespace vx
