// The Crop tool's box rules without a window: the boxes the presets give, which grab a press
// takes, the box a drag makes with its minimum size and ratio, and the planned crop box and
// layer outline overlays; with the values the Resize presets and the Upscale hint compute.
#include "app/framework/crop_box.hpp"

#include <gtest/gtest.h>

#include "app/framework/crop_overlay.hpp"
#include "app/widgets/geometry_rows.hpp"

namespace vx {
namespace {

void expect_rect(const CropRect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 0.01f);
    EXPECT_NEAR(r.y, y, 0.01f);
    EXPECT_NEAR(r.width, w, 0.01f);
    EXPECT_NEAR(r.height, h, 0.01f);
}

TEST(CropBox, PresetsGiveTheLargestCentredBoxOfTheirRatio) {
    struct Case {
        std::size_t preset;
        float W, H, x, y, w, h;
    };
    for (const Case& c :
         {Case{0, 4000, 3000, 0, 0, 4000, 3000}, Case{1, 4000, 3000, 500, 0, 3000, 3000},
          Case{8, 4000, 3000, 1156.25f, 0, 1687.5f, 3000}, Case{9, 4000, 3000, 1156.25f, 0, 1687.5f, 3000},
          Case{10, 4000, 3000, 0, 739.02f, 4000, 1521.95f}, Case{2, 1080, 1080, 108, 0, 864, 1080},
          Case{7, 1080, 1080, 0, 236.25f, 1080, 607.5f}}) {
        SCOPED_TRACE(c.preset);
        expect_rect(crop_preset_rect(c.preset, c.W, c.H), c.x, c.y, c.w, c.h);
    }
    EXPECT_EQ(kCropPresets.size(), 11u);
    EXPECT_EQ(crop_hint(CropRect{108, 0, 864, 1080}),
              "864 \xC3\x97 1080 px \xC2\xB7 drag the corners, edges or the whole box");
}

// A 200 x 100 canvas at zoom 2 in a view centred on (200, 206): image (x, y) is screen
// (2x, 2y + 106).
ViewTransform view() {
    ViewTransform v;
    v.zoom = 2.0f;
    v.canvas_w = 200;
    v.canvas_h = 100;
    v.area_centre = {200, 206};
    return v;
}

TEST(CropBox, APressTakesTheFirstGrabWithinReachElseMoveOrANewBox) {
    const CropRect r{20, 10, 100, 60};  // screen corners (40, 126) (240, 126) (240, 246) (40, 246)
    auto at = [&](ScreenPoint p) { return crop_grab_at(view(), r, p, view().screen_to_image(p)); };
    EXPECT_EQ(at({240, 126 - 13.9f}), CropGrab::TopRight);
    EXPECT_EQ(at({240, 126 - 14.0f}), CropGrab::NewBox);  // outside the box
    EXPECT_EQ(at({240 - 14.0f, 126}), CropGrab::Move);    // inside the box
    EXPECT_EQ(at({140, 246}), CropGrab::Bottom);
    EXPECT_EQ(at({40, 186}), CropGrab::Left);
    // A tiny box: every grab is within reach; the earliest in order wins.
    const CropRect tiny{50, 50, 4, 4};
    EXPECT_EQ(crop_grab_at(view(), tiny, {104, 206}, {52, 50}), CropGrab::TopLeft);
}

TEST(CropBox, DragsKeepTheirMinimumSizeTheCanvasAndTheRatio) {
    const float W = 200, H = 100;
    auto drag = [](CropGrab g, CropRect start, ScreenPoint from) { return CropDrag{true, start, g, from}; };
    const CropRect box{20, 10, 100, 60};
    // A new box between the press and the pointer, in any direction, at least 8 x 8.
    expect_rect(crop_drag_rect(drag(CropGrab::NewBox, box, {150, 90}), {140, 20}, W, H, 0), 140, 20, 10, 70);
    expect_rect(crop_drag_rect(drag(CropGrab::NewBox, box, {150, 90}), {148, 88}, W, H, 0), 148, 88, 8, 8);
    // The Left grab past the right edge re-orders the corners: no inverted box.
    expect_rect(crop_drag_rect(drag(CropGrab::Left, box, {20, 40}), {200, 40}, W, H, 0), 120, 10, 80, 60);
    expect_rect(crop_drag_rect(drag(CropGrab::Left, box, {20, 40}), {118, 40}, W, H, 0), 118, 10, 8, 60);
    // Move keeps the size and stops at the canvas edges.
    expect_rect(crop_drag_rect(drag(CropGrab::Move, box, {50, 40}), {500, -300}, W, H, 0), 100, 0, 100, 60);
    // 1:1: Bottom changes nothing, Right changes both sides, TopLeft keeps the bottom-right.
    const CropRect sq{20, 10, 60, 60};
    expect_rect(crop_drag_rect(drag(CropGrab::Bottom, sq, {50, 70}), {50, 90}, W, H, 1), 20, 10, 60, 60);
    expect_rect(crop_drag_rect(drag(CropGrab::Right, sq, {80, 40}), {70, 40}, W, H, 1), 20, 10, 50, 50);
    expect_rect(crop_drag_rect(drag(CropGrab::TopLeft, sq, {20, 10}), {30, 20}, W, H, 1), 30, 20, 50, 50);
    // A ratio whose height would pass the canvas bottom: the height is cut, the width follows.
    expect_rect(crop_drag_rect(drag(CropGrab::Right, sq, {80, 40}), {180, 40}, W, H, 1), 20, 10, 90, 90);
    // A canvas smaller than the minimum box: Move does not fail.
    const CropRect r = crop_drag_rect(drag(CropGrab::Move, CropRect{0, 0, 8, 8}, {2, 2}), {5, 5}, 4, 4, 0);
    EXPECT_GE(r.width, 8.0f);
}

TEST(CropOverlay, DimsOutsideTheBoxAndLabelsItsSize) {
    const CropOverlayPlan whole = crop_overlay_plan(view(), CropRect{0, 0, 200, 100});
    for (const ScreenRect& d : whole.dim) EXPECT_TRUE(d.x1 <= d.x0 || d.y1 <= d.y0);
    EXPECT_EQ(whole.label, "200 \xC3\x97 100");
    const CropOverlayPlan p = crop_overlay_plan(view(), CropRect{20, 10, 1059.6f, 60});
    EXPECT_EQ(p.label, "1060 \xC3\x97 60");
    EXPECT_FLOAT_EQ(p.label_at[0], 46.0f);
    EXPECT_FLOAT_EQ(p.label_at[1], 132.0f);
    EXPECT_FLOAT_EQ(p.dim[0].y1, 126.0f);  // above the box, down to its top
    EXPECT_FLOAT_EQ(p.thirds[0].a[0], 40.0f + (p.box.x1 - 40.0f) / 3.0f);
    EXPECT_FLOAT_EQ(p.squares[4].x0 + 5.0f, (p.box.x0 + p.box.x1) / 2.0f);  // the top midpoint
    EXPECT_FLOAT_EQ(p.squares[0].x1 - p.squares[0].x0, 10.0f);
}

TEST(CropOverlay, TheLayerOutlineShowsOnceTheLayerLeavesTheCanvasFrame) {
    Layer l = new_layer_from_image("l", LayerKind::Photo, RgbaBitmap(200, 100), 0, 0);
    EXPECT_FALSE(layer_outline_plan(view(), l));
    l.x = 1;
    const std::optional<LayerOutlinePlan> plan = layer_outline_plan(view(), l);
    ASSERT_TRUE(plan);
    EXPECT_FLOAT_EQ(plan->rect.x0, 2.0f);
    EXPECT_FLOAT_EQ(plan->dots[2][0], 402.0f);
}

TEST(GeometryRows, ResizePresetsAndTheUpscaleHint) {
    using Size = std::array<std::uint32_t, 2>;
    EXPECT_EQ(resize_preset_target(1, 1000, 667), (Size{500, 334}));  // 333.5 goes up
    EXPECT_EQ(resize_preset_target(5, 1000, 667), (Size{1080, 720}));
    EXPECT_EQ(resize_preset_target(4, 3000, 2000), (Size{6000, 4000}));
    const UpscaleHint fits = upscale_hint(3000, 2500, 4);
    EXPECT_FALSE(fits.too_large);
    EXPECT_EQ(fits.text,
              "3000\xC3\x97"
              "2500 \xE2\x86\x92 12000\xC3\x97"
              "10000 px \xC2\xB7 tap \xE2\x9C\x93 to run");
    const UpscaleHint big = upscale_hint(3000, 2501, 4);
    EXPECT_TRUE(big.too_large);
    EXPECT_EQ(big.text,
              "3000\xC3\x97"
              "2501 \xE2\x86\x92 12000\xC3\x97"
              "10004 px (too large) \xC2\xB7 tap \xE2\x9C\x93 to run");
    std::vector<SharedBitmap> photos{share_bitmap(RgbaBitmap(1, 1)), share_bitmap(RgbaBitmap(2, 2)),
                                     share_bitmap(RgbaBitmap(3, 3))};
    rotate_photos_left(photos);
    EXPECT_EQ(photos[0]->width, 2u);
    EXPECT_EQ(photos[2]->width, 1u);
}

}  // namespace
}  // namespace vx
