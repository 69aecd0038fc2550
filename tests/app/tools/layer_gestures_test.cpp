// The layer gestures: hover and cursors, handle drags as one step each, the gizmo's buttons on
// a click, the press that belongs to a layer above, and click selection with plain moves.
#include "app/tools/layer_gestures.hpp"

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/layeredit.hpp"
#include "app/tools/text.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// Feeds hand-made pointer samples to the layer gestures, one call per frame, then checks the
// layers, the selection, the open tool and the History. Tests that use the canvas start from
// setup() and send samples through layer_canvas_pointer, or through layer_gestures where click
// selection and plain moves must stay out of the answer. A drag lives in app.gestures between
// calls, so its press has to come first and its release last. Other tests call handle_cursor or
// the Edit Layer functions directly.
class LayerGestures : public test::ShellTest {
protected:
    // A 1000 x 1000 white canvas shown at zoom 1 with its centre at (500, 500), a 100 x 100
    // sticker at (450, 450) and nothing selected.
    static ViewTransform setup(App& app) {
        app.screen = Screen::Editor;
        app.document = Document::new_filled(1000, 1000, Rgba{255, 255, 255, 255});
        // At 450 with a side of 100 the sticker spans 450 to 550 both ways, so its centre is the
        // canvas centre (500, 500) and its bottom-right corner handle is at (550, 550).
        Layer s = new_layer_from_image("Sticker", LayerKind::Sticker,
                                       RgbaBitmap::filled(100, 100, Rgba{200, 0, 0, 255}), 450, 450);
        app.document.layers.push_back(std::move(s));
        app.selected_layer.reset();
        app.zoom = 1.0f;
        app.pan = {0.0f, 0.0f};
        // Starting from an empty History lets the tests compare undo_count() with exact numbers.
        app.history.clear();
        // This view is built by hand and has to agree with the zoom and pan set above. A canvas
        // point c lands on screen at 500 + (c - 500) * 1 = c, which is what lets hover() give both
        // points the same value.
        ViewTransform v;
        v.zoom = 1.0f;
        v.canvas_w = v.canvas_h = 1000.0f;
        v.area_centre = {500.0f, 500.0f};
        return v;
    }
    // The id is read from index 1 at the time of the call. Layers pushed on top leave it right;
    // removing or inserting one below the sticker would make it name another layer.
    static std::uint64_t sticker(const App& app) { return app.document.layers[1].id; }
    static PointerSample hover(ScreenPoint p) {
        PointerSample ptr;
        ptr.p = ptr.q = p;  // the view maps screen points onto the same canvas points
        return ptr;
    }
    static PointerSample click(ScreenPoint p) {
        PointerSample ptr = hover(p);
        // A click comes without press or drag, so a button can tell it from the start of a drag.
        ptr.click = true;
        return ptr;
    }
    static PointerSample press(ScreenPoint p) {
        PointerSample ptr = hover(p);
        ptr.press_origin = p;
        // The first frame of a press is a drag frame as well, with the pointer still at its
        // origin, so the movement so far is zero.
        ptr.press = ptr.drag = true;
        return ptr;
    }
    static PointerSample drag(ScreenPoint from, ScreenPoint p) {
        PointerSample ptr = hover(p);
        // The origin has to repeat the point given to press(), since the movement is measured from
        // there and not from the previous frame.
        ptr.press_origin = from;
        ptr.drag = true;
        return ptr;
    }
    static PointerSample release(ScreenPoint p) {
        PointerSample ptr = hover(p);
        ptr.release = true;
        return ptr;
    }
    // Whether the layer gestures and click selection took the frame's pointer.
    static bool taken(App& app, const ViewTransform& v, const PointerSample& ptr) {
        // This runs the frame with all its effects, so a call inside EXPECT_TRUE also moves the
        // gesture on.
        return layer_canvas_pointer(app, v, ptr) != PointerAnswer::PassThrough;
    }
};

TEST_F(LayerGestures, CursorFollowsTheHandleAndTheRotation) {
    EXPECT_EQ(handle_cursor({HandleKind::Move, 0}, 0.0f), HandleCursor::Grab);
    EXPECT_EQ(handle_cursor({HandleKind::Corner, 0}, 0.0f), HandleCursor::ResizeNwSe);
    EXPECT_EQ(handle_cursor({HandleKind::Corner, 1}, 0.0f), HandleCursor::ResizeNeSw);
    // Corner 0 lies on the 45 degree diagonal. Turned by 100 it points along 145, which is nearer
    // the other diagonal at 135, so the cursor changes.
    EXPECT_EQ(handle_cursor({HandleKind::Corner, 0}, 100.0f), HandleCursor::ResizeNeSw);
    EXPECT_EQ(handle_cursor({HandleKind::Corner, 3}, -80.0f), HandleCursor::ResizeNwSe);  // -80 is 100 mod 180
    EXPECT_EQ(handle_cursor({HandleKind::Edge, 0}, 0.0f), HandleCursor::ResizeVertical);
    EXPECT_EQ(handle_cursor({HandleKind::Edge, 1}, 0.0f), HandleCursor::ResizeHorizontal);
    // An upright axis at 90 degrees turned by 60 gives 150, nearer to level at 180 than to
    // upright.
    EXPECT_EQ(handle_cursor({HandleKind::Edge, 0}, 60.0f), HandleCursor::ResizeHorizontal);
    EXPECT_EQ(handle_cursor({HandleKind::Rotate, 0}, 0.0f), HandleCursor::Rotate);
    EXPECT_EQ(handle_cursor({HandleKind::Flip, 0}, 0.0f), HandleCursor::Button);
    EXPECT_EQ(handle_cursor(kNoHandle, 0.0f), HandleCursor::Unchanged);
}

TEST_F(LayerGestures, ACornerDragIsOneTransformStepAndEndsOnRelease) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    app.selected_layer = sticker(app);
    layer_canvas_pointer(app, v, hover({550.0f, 550.0f}));
    // Corners count clockwise from the top left, so index 2 is the bottom right.
    EXPECT_EQ(app.gestures.hovered_handle, (CanvasHandle{HandleKind::Corner, 2}));
    EXPECT_TRUE(taken(app, v, press({550.0f, 550.0f})));
    // Three drag frames follow one press, yet the History gains a single step below.
    for (float t : {560.0f, 580.0f, 600.0f}) EXPECT_TRUE(taken(app, v, drag({550.0f, 550.0f}, {t, t})));
    EXPECT_TRUE(taken(app, v, release({600.0f, 600.0f})));
    // The pointer went from 50 to 100 pixels off the centre on both axes, so the scale is 100 / 50
    // = 2.
    EXPECT_FLOAT_EQ(app.document.layers[1].sx, 2.0f);
    EXPECT_EQ(app.document.layers[1].x, 450);  // the centre stays
    EXPECT_TRUE(app.gestures.handle_drag.dragged_handle.is_none());
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Transform layer");
}

TEST_F(LayerGestures, AMoveDragSnapsShowsTheGuidesAndClearsThemAtTheEnd) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    app.document.layers[1].x = 200;
    app.selected_layer = sticker(app);
    ASSERT_TRUE(taken(app, v, press({250.0f, 500.0f})));
    // The pointer moves 246 to the right, which would put x at 446 and the layer's centre at 496.
    // That is 4 short of the canvas centre, close enough to snap to x = 450 and show the vertical
    // guide.
    layer_canvas_pointer(app, v, drag({250.0f, 500.0f}, {496.0f, 500.0f}));
    EXPECT_TRUE(app.gestures.guides.v);
    EXPECT_EQ(app.document.layers[1].x, 450);
    layer_canvas_pointer(app, v, release({496.0f, 500.0f}));
    EXPECT_FALSE(app.gestures.guides.v);
}

TEST_F(LayerGestures, ButtonsActOnAClickNotADrag) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    app.selected_layer = sticker(app);
    // Spots 0, 1 and 2 are Delete, Duplicate and Flip. They are worked out from the layer as it
    // stands now, so a change to the layer can make them stale.
    const HandleSpots spots = layer_handle_spots(v, app.document.layers[1]);
    const ScreenPoint del{spots.spots[0].x, spots.spots[0].y}, dup{spots.spots[1].x, spots.spots[1].y},
        flip{spots.spots[2].x, spots.spots[2].y};
    EXPECT_TRUE(taken(app, v, press(del)));  // a drag starting on Delete does nothing
    EXPECT_EQ(app.document.layers.size(), 2u);
    EXPECT_EQ(app.history.undo_count(), 0u);
    layer_canvas_pointer(app, v, click(flip));
    EXPECT_FLOAT_EQ(app.document.layers[1].sx, -1.0f);
    // The mirrored layer's bottom-left bitmap corner, with its button, is now on the right.
    const HandleSpot again = layer_handle_spots(v, app.document.layers[1]).spots[2];
    EXPECT_GT(again.x, flip[0]);
    layer_canvas_pointer(app, v, click({again.x, again.y}));
    EXPECT_FLOAT_EQ(app.document.layers[1].sx, 1.0f);  // twice restores
    EXPECT_EQ(app.history.undo_count(), 2u);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Flip layer");
    // The Duplicate spot found at the start still holds, because the second flip brought the layer
    // back to its first shape.
    layer_canvas_pointer(app, v, click(dup));
    EXPECT_EQ(app.document.layers.size(), 3u);
    EXPECT_EQ(app.selected_layer, app.document.layers[2].id);  // the copy
    EXPECT_EQ(app.history.undo_label().value_or(""), "Duplicate layer");
    // The copy is the selected layer now, so its own buttons are the ones to click.
    const HandleSpots copy_spots = layer_handle_spots(v, app.document.layers[2]);
    layer_canvas_pointer(app, v, click({copy_spots.spots[0].x, copy_spots.spots[0].y}));
    EXPECT_EQ(app.document.layers.size(), 2u);
    EXPECT_FALSE(app.selected_layer);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Delete layer");
}

TEST_F(LayerGestures, DeleteFromTheGizmoClosesEditLayer) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    app.selected_layer = sticker(app);
    open_tool(app, Tool::LayerEdit);
    ASSERT_EQ(app.tool, Tool::LayerEdit);
    const HandleSpots spots = layer_handle_spots(v, app.document.layers[1]);
    layer_canvas_pointer(app, v, click({spots.spots[0].x, spots.spots[0].y}));
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.history.undo_count(), 1u);  // Edit Layer's step holds the deletion
}

TEST_F(LayerGestures, APressOnAnUnlockedLayerAboveBelongsToIt) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    Layer above =
        new_layer_from_image("above", LayerKind::Sticker, RgbaBitmap::filled(20, 20, Rgba{0, 0, 200, 255}), 490, 490);
    // The id is kept before the move into the document, and later lookups go by it.
    const std::uint64_t above_id = above.id;
    app.document.layers.push_back(std::move(above));
    app.selected_layer = sticker(app);
    // The small layer spans 490 to 510 and lies over the sticker's centre, so the selected sticker
    // gives up both the press and the click.
    EXPECT_FALSE(layer_gestures(app, v, press({500.0f, 500.0f})));
    EXPECT_FALSE(layer_gestures(app, v, click({500.0f, 500.0f})));
    app.document.layer_by_id(above_id)->locked = true;
    EXPECT_TRUE(layer_gestures(app, v, press({500.0f, 500.0f})));  // a Move of the selected layer
    EXPECT_EQ(app.gestures.handle_drag.dragged_handle.kind, HandleKind::Move);
}

TEST_F(LayerGestures, NothingReactsOnAHiddenLockedOrCoveringLayerAndADragEnds) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    app.selected_layer = sticker(app);
    ASSERT_TRUE(layer_gestures(app, v, press({550.0f, 550.0f})));
    app.document.layers[1].locked = true;
    // The lock arrives in the middle of a drag. The next frame refuses the pointer and drops the
    // drag, so the layer keeps its scale of 1.
    EXPECT_FALSE(layer_gestures(app, v, drag({550.0f, 550.0f}, {600.0f, 600.0f})));
    EXPECT_TRUE(app.gestures.handle_drag.dragged_handle.is_none());
    EXPECT_FLOAT_EQ(app.document.layers[1].sx, 1.0f);
    app.selected_layer = app.document.layers[0].id;  // the background covering the canvas
    EXPECT_FALSE(layer_gestures(app, v, press({100.0f, 100.0f})));
}

TEST_F(LayerGestures, ClickSelectsTheLayerUnderThePointerAndOpensEditLayer) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    // A click on the background only selects it.
    layer_canvas_pointer(app, v, click({100.0f, 100.0f}));
    EXPECT_EQ(app.selected_layer, app.document.layers[0].id);
    EXPECT_EQ(app.tool, Tool::None);
    // A click on the sticker opens Edit Layer on it.
    layer_canvas_pointer(app, v, click({500.0f, 500.0f}));
    EXPECT_EQ(app.selected_layer, sticker(app));
    EXPECT_EQ(app.tool, Tool::LayerEdit);
    // With Edit Layer open, a click on empty space applies it and deselects.
    app.document.layers[0].visible = false;
    // The background is hidden first because it fills the canvas and would otherwise be the layer
    // hit at (100, 100).
    layer_canvas_pointer(app, v, click({100.0f, 100.0f}));
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_FALSE(app.selected_layer);
    // A locked layer is not selected.
    app.document.layers[1].locked = true;
    // The background is still hidden, so no other layer under the pointer can be selected in the
    // sticker's place.
    layer_canvas_pointer(app, v, click({500.0f, 500.0f}));
    EXPECT_FALSE(app.selected_layer);
}

TEST_F(LayerGestures, ClickOnATransparentPartSelectsTheLayerBelow) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    // This layer spans 350 to 650 and covers the whole sticker, but its alpha of 10 out of 255
    // counts as transparent to the hit test.
    Layer clear =
        new_layer_from_image("clear", LayerKind::Sticker, RgbaBitmap::filled(300, 300, Rgba{0, 0, 0, 10}), 350, 350);
    app.document.layers.push_back(std::move(clear));
    layer_canvas_pointer(app, v, click({500.0f, 500.0f}));
    EXPECT_EQ(app.selected_layer, sticker(app));
}

TEST_F(LayerGestures, APlainMoveGoesByWholePixelsAsOneStep) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    // Nothing selected: the press belongs to the layer under the pointer.
    EXPECT_TRUE(taken(app, v, press({500.0f, 500.0f})));
    EXPECT_EQ(app.selected_layer, sticker(app));
    EXPECT_TRUE(app.gestures.move_drag.active);
    layer_canvas_pointer(app, v, drag({500.0f, 500.0f}, {510.5f, 489.5f}));
    // The movement of 10.5 and -10.5 is rounded, halves away from zero, to 11 and -11 before it is
    // added: 450 + 11 = 461 and 450 - 11 = 439. Rounding the final position that way would give
    // 440 for y.
    EXPECT_EQ(app.document.layers[1].x, 461);
    EXPECT_EQ(app.document.layers[1].y, 439);
    layer_canvas_pointer(app, v, release({510.5f, 489.5f}));
    EXPECT_FALSE(app.gestures.move_drag.active);
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Move layer");
    // The background covering the canvas never moves.
    app.selected_layer.reset();
    // With the selection cleared, the press is again judged by the layer under the pointer, here
    // the background.
    layer_canvas_pointer(app, v, press({100.0f, 100.0f}));
    layer_canvas_pointer(app, v, drag({100.0f, 100.0f}, {150.0f, 150.0f}));
    EXPECT_EQ(app.document.layers[0].x, 0);
}

TEST_F(LayerGestures, EditLayerRetargetsOnAClickAndNeverStartsAPlainMove) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    Layer other =
        new_layer_from_image("other", LayerKind::Sticker, RgbaBitmap::filled(50, 40, Rgba{0, 200, 0, 255}), 100, 100);
    const std::uint64_t other_id = other.id;
    app.document.layers.push_back(std::move(other));
    app.selected_layer = sticker(app);
    open_tool(app, Tool::LayerEdit);
    app.tools.working<LayerEditWorking>().mode = LayerEditMode::Opacity;
    layer_canvas_pointer(app, v, click({120.0f, 120.0f}));
    EXPECT_EQ(app.tool, Tool::LayerEdit);
    EXPECT_EQ(app.selected_layer, other_id);
    // Moving to another layer keeps the tool open but resets what belonged to the old one: the
    // mode closes and the crop box becomes the new layer's full 50 x 40.
    EXPECT_EQ(app.tools.working<LayerEditWorking>().mode, LayerEditMode::None);
    EXPECT_EQ(app.tools.working<LayerEditWorking>().crop, (LayerCropRect{0, 0, 50, 40}));
    app.selected_layer.reset();
    // The same press starts a plain move when no tool is open; Edit Layer holds it back.
    layer_canvas_pointer(app, v, press({500.0f, 500.0f}));
    EXPECT_FALSE(app.gestures.move_drag.active);
}

TEST_F(LayerGestures, TextPressOnAnotherTextLayerReopensTextOnIt) {
    HeadlessHarness h({});
    App& app = h.app();
    const ViewTransform v = setup(app);
    Layer t = new_layer_from_image("t", LayerKind::Text, RgbaBitmap::filled(80, 40, Rgba{0, 0, 0, 255}), 100, 100);
    t.text = default_text_spec();
    const std::uint64_t text_id = t.id;
    app.document.layers.push_back(std::move(t));
    app.selected_layer = sticker(app);
    open_tool(app, Tool::Text);  // a new "Your text" layer
    // The id is copied out now, because the click below changes the tool's working record.
    const auto first = app.tools.working<TextWorking>().layer;
    ASSERT_TRUE(first);
    ASSERT_NE(*first, text_id);
    app.selected_layer.reset();
    layer_canvas_pointer(app, v, click({120.0f, 120.0f}));
    EXPECT_EQ(app.tool, Tool::Text);
    EXPECT_EQ(app.tools.working<TextWorking>().layer, text_id);
    EXPECT_EQ(app.selected_layer, text_id);
}

TEST_F(LayerGestures, EditLayerChipsAreOneStepEach) {
    HeadlessHarness h({});
    App& app = h.app();
    setup(app);
    app.selected_layer = sticker(app);
    open_tool(app, Tool::LayerEdit);
    // While the tool is open its changes are counted in tool_undo, so the checks below are
    // relative to this size.
    const std::size_t before = app.tools.tool_undo.size();
    layer_edit_set_blend(app, BlendMode::Multiply);
    EXPECT_EQ(app.document.layers[1].blend, BlendMode::Multiply);
    layer_edit_flip_rotate(app, "rotate_right");
    EXPECT_EQ(app.document.layers[1].rotation, 90.0f);
    layer_edit_set_opacity(app, 0.5f);
    layer_edit_set_opacity(app, 0.4f);  // one drag of the slider
    EXPECT_FLOAT_EQ(app.document.layers[1].opacity, 0.4f);
    // Blend, rotation and opacity make three steps, the two opacity calls sharing one.
    EXPECT_EQ(app.tools.tool_undo.size(), before + 3);
    layer_edit_strip_tap(app, "border");
    EXPECT_EQ(app.tools.working<LayerEditWorking>().mode, LayerEditMode::Border);
    app.tools.working<LayerEditWorking>().border_size = 5.0f;
    apply_layer_shadow(app, sticker(app));
    EXPECT_GT(app.document.layers[1].width(), 100u);
    // Opening the border, setting its size and adding the shadow come to one more step in all.
    EXPECT_EQ(app.tools.tool_undo.size(), before + 4);
    layer_edit_strip_tap(app, "crop");
    // The first tap opened the crop mode; the box set here is what the second tap cuts to.
    app.tools.working<LayerEditWorking>().crop = {0, 0, 50, 50};
    layer_edit_strip_tap(app, "crop");  // the second tap crops
    EXPECT_EQ(app.document.layers[1].width(), 50u);
    EXPECT_EQ(app.tools.working<LayerEditWorking>().mode, LayerEditMode::None);
    EXPECT_EQ(app.tools.tool_undo.size(), before + 5);
    layer_edit_strip_tap(app, "duplicate");
    EXPECT_EQ(app.document.layers.size(), 3u);
    EXPECT_EQ(app.selected_layer, app.document.layers[2].id);
    apply_tool(app);
    // Applying puts the whole visit into the History under the tool's own name, not the names of
    // the single changes.
    EXPECT_EQ(app.history.undo_label().value_or(""), "Edit Layer");
}

TEST_F(LayerGestures, HandingTheLayerToAdjustReopensEditLayerAfterwards) {
    HeadlessHarness h({});
    App& app = h.app();
    setup(app);
    app.selected_layer = sticker(app);
    open_tool(app, Tool::LayerEdit);
    layer_edit_strip_tap(app, "adjust");
    EXPECT_EQ(app.tool, Tool::Adjust);
    EXPECT_EQ(app.selected_layer, sticker(app));
    // The flag outlives the change of tool and marks that Edit Layer is to come back after Adjust.
    EXPECT_TRUE(app.edit_layer_pending);
}

}  // namespace
}  // namespace vx
