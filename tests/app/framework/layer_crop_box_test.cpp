// Edit Layer's crop box: corner grabs where the corners appear on screen (their reach and
// priority, a turned layer), Move inside, nothing outside, and the drag's clamps and least size;
// and through the canvas, a crop drag in Edit Layer that the layer gestures never see.
#include "app/framework/layer_crop_box.hpp"

#include <gtest/gtest.h>

#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/layeredit.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// A 1000 x 1000 canvas at zoom 1 whose screen points are its canvas points.
ViewTransform plain_view() {
    ViewTransform v;
    v.canvas_w = v.canvas_h = 1000.0f;
    v.area_centre = {500.0f, 500.0f};
    return v;
}

// A 200 x 100 layer at (100, 100).
Layer test_layer() {
    return new_layer_from_image("l", LayerKind::Sticker, RgbaBitmap::filled(200, 100, Rgba{9, 9, 9, 255}), 100, 100);
}

TEST(LayerCropBox, CornersWithinReachInTheirPriorityElseMoveInsideElseNothing) {
    const ViewTransform v = plain_view();
    const Layer l = test_layer();
    const LayerCropRect r{0, 0, 200, 100};  // corners on screen at (100,100) (300,100) (300,200) (100,200)
    const struct {
        ScreenPoint press;
        std::optional<LayerCropGrab> grab;
    } cases[] = {
        {{100, 100}, LayerCropGrab::TopLeft},
        {{300 + 15.9f, 100}, LayerCropGrab::TopRight},
        {{300, 200 + 15.9f}, LayerCropGrab::BottomRight},
        {{100, 200}, LayerCropGrab::BottomLeft},
        {{300 + 16.0f, 100}, std::nullopt},  // out of reach and outside the box
        {{200, 150}, LayerCropGrab::Move},
        {{300, 150}, LayerCropGrab::Move},  // the edge counts as inside
        {{350, 150}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(layer_crop_grab(v, l, r, c.press), c.grab) << c.press[0] << "," << c.press[1];
    // A tiny box whose corners all lie within reach: bottom-left wins, then bottom-right.
    const LayerCropRect tiny{100, 50, 4, 4};
    EXPECT_EQ(layer_crop_grab(v, l, tiny, {201, 151}), LayerCropGrab::BottomLeft);
    // A layer without a usable scale offers nothing.
    Layer flat = l;
    flat.sx = 0.0f;
    EXPECT_FALSE(layer_crop_grab(v, flat, r, {200, 150}));
}

TEST(LayerCropBox, ATurnedLayersCornersAreGrabbedWhereTheyAppear) {
    const ViewTransform v = plain_view();
    Layer l = test_layer();
    l.rotation = 90.0f;  // centre (200, 150); the bitmap's top-left lands at (250, 50)
    const LayerCropRect r{0, 0, 200, 100};
    EXPECT_EQ(layer_crop_grab(v, l, r, {250, 50}), LayerCropGrab::TopLeft);
    EXPECT_EQ(layer_crop_grab(v, l, r, {150, 250}), LayerCropGrab::BottomRight);
    EXPECT_NE(layer_crop_grab(v, l, r, {100, 100}), LayerCropGrab::TopLeft);
}

TEST(LayerCropBox, DragsClampIntoTheBitmapAndKeepFourPixels) {
    const LayerCropRect start{20, 10, 100, 50};
    auto drag = [&](LayerCropGrab g, ScreenPoint to) {
        return layer_crop_drag_rect(LayerCropDrag{true, start, g, {50, 30}}, 200, 100, to);
    };
    EXPECT_EQ(drag(LayerCropGrab::BottomRight, {80, 50}), (LayerCropRect{20, 10, 130, 70}));
    EXPECT_EQ(drag(LayerCropGrab::TopLeft, {-500, -500}), (LayerCropRect{0, 0, 120, 60}));
    // Past the opposite corner: the corners re-order, never under 4 pixels.
    EXPECT_EQ(drag(LayerCropGrab::TopRight, {-50, 30}), (LayerCropRect{20, 10, 4, 50}));
    EXPECT_EQ(drag(LayerCropGrab::BottomLeft, {200, 40}), (LayerCropRect{120, 10, 50, 60}));
    // Move keeps the size and stops at the bitmap's edges.
    EXPECT_EQ(drag(LayerCropGrab::Move, {1000, 1000}), (LayerCropRect{100, 50, 100, 50}));
    EXPECT_EQ(drag(LayerCropGrab::Move, {0, 0}), (LayerCropRect{0, 0, 100, 50}));
    // A bitmap smaller than the box: Move stays put, nothing fails.
    const LayerCropRect big =
        layer_crop_drag_rect(LayerCropDrag{true, {0, 0, 4, 4}, LayerCropGrab::Move, {0, 0}}, 2, 2, {9, 9});
    EXPECT_EQ(big, (LayerCropRect{0, 0, 4, 4}));
}

class LayerCropCanvas : public test::ShellTest {};

TEST_F(LayerCropCanvas, ACropDragInEditLayerMovesTheBoxAndNeverTheLayer) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    app.document = Document::new_filled(1000, 1000, Rgba{255, 255, 255, 255});
    app.document.layers.push_back(test_layer());
    const std::uint64_t id = app.document.layers.back().id;
    app.selected_layer = id;
    open_tool(app, Tool::LayerEdit);
    app.zoom = 1.0f;
    app.pan = {0.0f, 0.0f};
    app.fit_view = false;
    app.tools.working<LayerEditWorking>().mode = LayerEditMode::Crop;
    app.tools.working<LayerEditWorking>().crop = {0, 0, 200, 100};
    const CanvasArea area{0, 0, 1000, 1000};
    auto frame = [&](ScreenPoint p, bool press, bool drag, bool release) {
        CanvasInput in;
        in.hovered = true;
        in.pointer = in.interact_pos = in.hover_pos = p;
        in.press_pos = ScreenPoint{300, 200};
        in.drag_started = press;
        in.dragged = drag;
        in.drag_stopped = release;
        in.primary_down = !release;
        in.primary_released = release;
        canvas_interact(app, area, in);
    };
    frame({305, 205}, true, true, false);  // the bottom-right corner
    frame({250, 180}, false, true, false);
    frame({250, 180}, false, false, true);
    const Layer& l = *app.document.layer_by_id(id);
    EXPECT_EQ(l.x, 100);
    EXPECT_EQ(l.sx, 1.0f);
    EXPECT_EQ(app.tools.working<LayerEditWorking>().crop, (LayerCropRect{0, 0, 150, 80}));
    EXPECT_FALSE(app.tools.working<LayerEditWorking>().crop_drag.active);
    EXPECT_TRUE(app.gestures.handle_drag.dragged_handle.is_none());
}

// An undo while the box's corner is held takes the drag back (the box records no step), and the
// rest of the held drag moves nothing.
TEST_F(LayerCropCanvas, AnUndoWhileTheCornerIsHeldTakesTheBoxBack) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    app.document = Document::new_filled(1000, 1000, Rgba{255, 255, 255, 255});
    app.document.layers.push_back(test_layer());
    app.selected_layer = app.document.layers.back().id;
    open_tool(app, Tool::LayerEdit);
    app.zoom = 1.0f;
    app.pan = {0.0f, 0.0f};
    app.fit_view = false;
    LayerEditState& st = app.tools.working<LayerEditWorking>();
    st.mode = LayerEditMode::Crop;
    st.crop = {0, 0, 200, 100};
    const CanvasArea area{0, 0, 1000, 1000};
    auto frame = [&](ScreenPoint p, bool press, bool release) {
        CanvasInput in;
        in.hovered = true;
        in.pointer = in.interact_pos = in.hover_pos = p;
        if (!release) in.press_pos = ScreenPoint{300, 200};
        in.drag_started = press;
        in.dragged = !release;
        in.drag_stopped = release;
        in.primary_down = !release;
        in.primary_released = release;
        canvas_interact(app, area, in);
    };
    frame({305, 205}, true, false);  // the bottom-right corner
    frame({250, 180}, false, false);
    ASSERT_EQ(st.crop, (LayerCropRect{0, 0, 150, 80}));
    undo(app);
    EXPECT_EQ(st.crop, (LayerCropRect{0, 0, 200, 100}));
    frame({220, 160}, false, false);
    frame({220, 160}, false, true);
    EXPECT_EQ(st.crop, (LayerCropRect{0, 0, 200, 100}));
    EXPECT_FALSE(st.crop_drag.active);
}

}  // namespace
}  // namespace vx
