// The editor screen driven through App::update (headless): Enter applies and Esc cancels the
// open tool, Ctrl+Z and Ctrl+Y step through the steps, the busy state hides nothing it should
// not, and the top bar's and discard dialog's rules.
#include "app/editor/editor.hpp"

#include "app/tools/adjust.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/tools/crop.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/editor_topbar.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/layer_handles.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class Editor : public test::ShellTest {
protected:
    static void open_photo(App& app) {
        start_document(app, Document::from_image(RgbaBitmap::filled(64, 48, Rgba{90, 120, 150, 255}), "Photo"),
                       "Photo");
    }
};

TEST_F(Editor, EnterAppliesEscCancelsAndUndoRedoStep) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    h.run_frames(2);
    EXPECT_GT(app.zoom, 1.0f);  // fitted: a small photo is enlarged into the area
    EXPECT_TRUE(app.canvas.canvas_texture);

    open_tool(app, Tool::Adjust);
    app.tools.working<ColourWorking>().params.exposure = 0.5f;
    schedule_preview_refresh(app);
    h.press_key(Key::Enter);
    h.run_frames(1);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Adjust");
    EXPECT_EQ(window_title(app), "Photo \u2022 \u2014 Velunatrix");

    open_tool(app, Tool::Curves);
    h.press_key(Key::Escape);
    h.run_frames(1);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.history.undo_count(), 1u);

    h.press_key(Key::Z, Modifiers{.ctrl = true});
    h.run_frames(1);
    EXPECT_EQ(app.history.undo_count(), 0u);
    EXPECT_TRUE(app.document.layers[0].edits.empty());
    h.press_key(Key::Y, Modifiers{.ctrl = true});
    h.run_frames(1);
    EXPECT_EQ(app.document.layers[0].edits.size(), 1u);
}

// A press and its release that come a frame apart, far from each other (a quick drag over
// slow frames): the layer under the press moves to the release; no tap happens there.
TEST_F(Editor, AQuickDragWithNoFrameBetweenIsADrag) {
    HeadlessHarness h({}, 800.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    app.document.layers.push_back(
        new_layer_from_image("Sticker", LayerKind::Sticker, RgbaBitmap::filled(16, 16, Rgba{200, 0, 0, 255}), 8, 8));
    const std::uint64_t id = app.document.layers.back().id;
    h.move_pointer(400, 400);
    h.run_frames(3);
    const CanvasArea area = app.canvas_pointer.area;
    const ScreenPoint from = image_to_screen(app, area, {16, 16}), to = image_to_screen(app, area, {40, 30});
    h.flick(from[0], from[1], to[0], to[1]);
    h.run_frames(4);
    const Layer* sticker = app.document.layer_by_id(id);
    EXPECT_EQ(sticker->x, 32);
    EXPECT_EQ(sticker->y, 22);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Move layer");
}

// Space held (read from the toolkit's key state of the real Space key, as the window system
// reports it) turns a primary drag on the canvas into a pan: the view follows the pointer and
// the layer under the press stays where it was.
TEST_F(Editor, SpaceAndADragPanTheViewAndLeaveTheLayer) {
    HeadlessHarness h({}, 800.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    app.document.layers.push_back(
        new_layer_from_image("Sticker", LayerKind::Sticker, RgbaBitmap::filled(16, 16, Rgba{200, 0, 0, 255}), 8, 8));
    const std::uint64_t id = app.document.layers.back().id;
    app.selected_layer = id;
    h.move_pointer(400, 400);
    h.run_frames(3);
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kSpace = 32;  // the window system's code of Space
    io.KeyMap[ImGuiKey_Space] = kSpace;
    io.KeysDown[kSpace] = true;
    const CanvasArea area = app.canvas_pointer.area;
    const ScreenPoint from = image_to_screen(app, area, {16, 16});
    const std::array<float, 2> pan0 = app.pan;
    h.press_at(from[0], from[1]);
    h.run_frames(1);
    for (int i = 1; i <= 5; ++i) {
        h.move_pointer(from[0] + 20.0f * float(i), from[1] + 10.0f * float(i));
        h.run_frames(1);
    }
    h.release_at(from[0] + 100.0f, from[1] + 50.0f);
    h.run_frames(2);
    io.KeysDown[kSpace] = false;
    h.run_frames(1);
    const Layer* sticker = app.document.layer_by_id(id);
    EXPECT_EQ(sticker->x, 8);
    EXPECT_EQ(sticker->y, 8);
    // From the press to the release: the move to the press point is no part of the pan.
    EXPECT_FLOAT_EQ(app.pan[0] - pan0[0], 100.0f);
    EXPECT_FLOAT_EQ(app.pan[1] - pan0[1], 50.0f);
    EXPECT_EQ(app.history.undo_count(), 0u);
}

// A pan whose last move comes in the frame of the release (a quick hand over slow frames): the
// view ends where the button went up, with the middle or secondary button or Space held with
// the primary one, each read from the toolkit's own button and key state.
TEST_F(Editor, APanEndsWhereTheButtonWentUp) {
    constexpr int kSpace = 32;  // the window system's code of Space
    for (const int button : {2, 1, 0}) {
        SCOPED_TRACE(button);
        HeadlessHarness h({}, 800.0f, 800.0f);
        App& app = h.app();
        open_photo(app);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Space] = kSpace;
        const ScreenPoint from{300.0f, 400.0f};
        h.move_pointer(from[0], from[1]);
        h.run_frames(3);
        const std::array<float, 2> pan0 = app.pan;
        if (button == 0) {
            io.KeysDown[kSpace] = true;
            h.press_at(from[0], from[1]);
        } else {
            io.MouseDown[button] = true;
        }
        h.run_frames(1);
        for (int i = 1; i <= 4; ++i) {
            h.move_pointer(from[0] + 20.0f * float(i), from[1] + 10.0f * float(i));
            h.run_frames(1);
        }
        // The last move and the release together.
        if (button == 0) {
            h.release_at(from[0] + 130.0f, from[1] + 60.0f);
        } else {
            h.move_pointer(from[0] + 130.0f, from[1] + 60.0f);
            io.MouseDown[button] = false;
        }
        h.run_frames(2);
        io.KeysDown[kSpace] = false;
        h.run_frames(1);
        EXPECT_FLOAT_EQ(app.pan[0] - pan0[0], 130.0f);
        EXPECT_FLOAT_EQ(app.pan[1] - pan0[1], 60.0f);
        EXPECT_EQ(app.history.undo_count(), 0u);
    }
}

// Enter or Esc while a layer is dragged in Edit Layer: the tool closes and the drag ends there,
// as an undo ends it. Enter keeps the layer where the pointer had taken it, Esc puts it back;
// the rest of the held drag moves nothing, and never starts again from the press.
TEST_F(Editor, EnterOrEscDuringAHeldDragEndsItWhereItWas) {
    struct Case {
        Key key;
        std::int32_t x, y;  // where the layer ends
    };
    for (const Case c : {Case{Key::Enter, 8 + 5, 8 + 5}, Case{Key::Escape, 8, 8}}) {
        HeadlessHarness h({}, 800.0f, 800.0f);
        App& app = h.app();
        open_photo(app);
        app.document.layers.push_back(new_layer_from_image("Sticker", LayerKind::Sticker,
                                                           RgbaBitmap::filled(16, 16, Rgba{200, 0, 0, 255}), 8, 8));
        const std::uint64_t id = app.document.layers.back().id;
        app.selected_layer = id;
        h.run_frames(3);
        open_tool(app, Tool::LayerEdit);
        h.move_pointer(400, 400);
        h.run_frames(20);
        ASSERT_EQ(app.tool, Tool::LayerEdit);
        const CanvasArea area = app.canvas_pointer.area;
        auto at = [&](float x, float y) { return image_to_screen(app, area, {x, y}); };
        const ScreenPoint from = at(16, 16);  // the sticker's middle
        h.press_at(from[0], from[1]);
        h.run_frames(1);
        for (int i = 1; i <= 5; ++i) {
            const ScreenPoint p = at(16.0f + float(i), 16.0f + float(i));
            h.move_pointer(p[0], p[1]);
            h.run_frames(1);
        }
        ASSERT_EQ(app.document.layer_by_id(id)->x, 13);  // dragged while held
        h.press_key(c.key);
        h.run_frames(1);
        EXPECT_EQ(app.tool, Tool::None);
        for (int i = 6; i <= 10; ++i) {
            const ScreenPoint p = at(16.0f + float(i), 16.0f + float(i));
            h.move_pointer(p[0], p[1]);
            h.run_frames(1);
        }
        const ScreenPoint to = at(26, 26);
        h.release_at(to[0], to[1]);
        h.run_frames(3);
        const Layer* sticker = app.document.layer_by_id(id);
        EXPECT_EQ(sticker->x, c.x) << int(c.key);
        EXPECT_EQ(sticker->y, c.y) << int(c.key);
        EXPECT_EQ(sticker->sx, 1.0f) << int(c.key);
        EXPECT_EQ(app.tool, Tool::None) << int(c.key);
    }
}

// Ctrl+Z while a crop corner is held takes the box back to where the drag began, and the rest
// of that held drag does nothing.
TEST_F(Editor, UndoDuringAHeldCropDragTakesTheBoxBack) {
    HeadlessHarness h({}, 800.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    h.run_frames(2);
    open_tool(app, Tool::Crop);
    h.move_pointer(400, 400);
    h.run_frames(20);
    const CropWorking& c = app.tools.working<CropWorking>();
    const CropRect start = c.rect;
    ASSERT_FLOAT_EQ(start.width, 64.0f);
    const auto same_box = [&](const CropRect& r) {
        return r.x == start.x && r.y == start.y && r.width == start.width && r.height == start.height;
    };
    const CanvasArea area = app.canvas_pointer.area;
    auto at = [&](float x, float y) { return image_to_screen(app, area, {x, y}); };
    const ScreenPoint corner = at(64, 48);
    h.press_at(corner[0], corner[1]);
    h.run_frames(1);
    for (int i = 1; i <= 4; ++i) {
        const ScreenPoint p = at(64.0f - 3.0f * float(i), 48.0f - 2.0f * float(i));
        h.move_pointer(p[0], p[1]);
        h.run_frames(1);
    }
    ASSERT_LT(c.rect.width, 60.0f);  // held half-way
    h.press_key(Key::Z, Modifiers{true, false, false});
    h.run_frames(1);
    EXPECT_TRUE(same_box(c.rect));
    for (int i = 5; i <= 8; ++i) {
        const ScreenPoint p = at(64.0f - 3.0f * float(i), 48.0f - 2.0f * float(i));
        h.move_pointer(p[0], p[1]);
        h.run_frames(1);
    }
    const ScreenPoint end = at(40, 32);
    h.release_at(end[0], end[1]);
    h.run_frames(3);
    EXPECT_EQ(app.tool, Tool::Crop);
    EXPECT_TRUE(same_box(c.rect));
    EXPECT_FALSE(c.drag.active);
}

// A click on the layer already selected opens Edit Layer on it, as a click on another does.
TEST_F(Editor, AClickOnTheSelectedLayerOpensEditLayer) {
    HeadlessHarness h({}, 800.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    app.document.layers.push_back(
        new_layer_from_image("Sticker", LayerKind::Sticker, RgbaBitmap::filled(16, 16, Rgba{200, 0, 0, 255}), 8, 8));
    const std::uint64_t id = app.document.layers.back().id;
    app.selected_layer = id;
    h.move_pointer(400, 400);
    h.run_frames(3);
    ASSERT_EQ(app.tool, Tool::None);
    const ScreenPoint at = image_to_screen(app, app.canvas_pointer.area, {16, 16});
    h.click_at(at[0], at[1]);
    h.run_frames(3);
    EXPECT_EQ(app.tool, Tool::LayerEdit);
    EXPECT_EQ(app.selected_layer, id);
}

// The gizmo's Delete on the only layer keeps it and says why.
TEST_F(Editor, TheGizmosDeleteOnTheOnlyLayerSaysWhyItStays) {
    HeadlessHarness h({}, 800.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    Layer& only = app.document.layers[0];
    only.sx = only.sy = 0.5f;  // no longer covering the canvas: the gizmo shows
    app.selected_layer = only.id;
    h.move_pointer(400, 400);
    h.run_frames(3);
    const CanvasArea area = app.canvas_pointer.area;
    const HandleSpot del = layer_handle_spots(editor_view(app, area), app.document.layers[0]).spots[0];
    ASSERT_EQ(del.handle.kind, HandleKind::Delete);
    h.click_at(del.x, del.y);
    h.run_frames(3);
    EXPECT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.status_text, "A picture keeps at least one layer");
    EXPECT_EQ(app.history.undo_count(), 0u);
}

// Ctrl+Z while a rail tile is held: the tile goes back to its row and its release reorders
// nothing; the undo takes back the step before.
TEST_F(Editor, UndoWhileARailTileIsHeldDropsTheReorder) {
    HeadlessHarness h({});
    App& app = h.app();
    open_photo(app);
    for (const char* name : {"a", "b"})
        app.document.layers.push_back(
            new_layer_from_image(name, LayerKind::Sticker, RgbaBitmap::filled(8, 8, Rgba{200, 0, 0, 255}), 4, 4));
    commit_step(app, "Rename", [&] { app.document.layers.back().name = "top"; });
    h.run_frames(2);
    h.click_at(14, 92);  // the rail's tab
    h.run_frames(30);
    ASSERT_TRUE(app.layers_rail_open);
    h.press_at(46, 100);  // the top tile
    h.run_frames(1);
    for (const float y : {120.0f, 160.0f, 190.0f}) {
        h.move_pointer(46, y);
        h.run_frames(1);
    }
    ASSERT_TRUE(app.rail_drag);
    h.press_key(Key::Z, Modifiers{true, false, false});
    h.run_frames(1);
    EXPECT_EQ(app.document.layers.back().name, "b");  // the rename taken back
    h.move_pointer(46, 200);
    h.run_frames(1);
    h.release_at(46, 200);
    h.run_frames(3);
    EXPECT_EQ(app.document.layers.back().name, "b");  // still on top: no reorder
    EXPECT_EQ(app.history.undo_count(), 0u);
    EXPECT_EQ(app.history.redo_label().value_or(""), "Rename");
    EXPECT_FALSE(app.rail_drag);
}

TEST_F(Editor, ToolsSheetOpensTheChosenToolAndItsScrimCloses) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    open_photo(app);
    app.sheet = Sheet::Tools;
    h.run_frames(30);
    // The tile of the third row, first column (Adjust in the program's sheet) opens its tool.
    h.click_at(412.0f, 542.0f);
    h.run_frames(3);
    ASSERT_GT(kToolsSheetTools.size(), 10u);
    EXPECT_EQ(app.tool, kToolsSheetTools[10]);
    EXPECT_EQ(app.sheet, Sheet::None);

    cancel_tool(app);
    app.sheet = Sheet::Tools;
    h.run_frames(30);
    h.click_at(100.0f, 100.0f);  // the dimmed canvas
    h.run_frames(3);
    EXPECT_EQ(app.sheet, Sheet::None);
    EXPECT_EQ(app.tool, Tool::None);
}

TEST_F(Editor, ScreensDrawWithEveryToolOpen) {
    HeadlessHarness h({}, 900.0f, 700.0f);
    App& app = h.app();
    open_photo(app);
    for (std::uint8_t t = 0; t < kToolCount; ++t) {
        open_tool(app, Tool(t));
        h.run_frames(1);
        EXPECT_EQ(app.screen, Screen::Editor) << int(t);
        cancel_tool(app);
    }
    h.run_frames(1);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.document.layers.size(), 1u);  // every cancel put the snapshot back
}

TEST_F(Editor, TopBarAndDialogRules) {
    EXPECT_FLOAT_EQ(discard_dialog_width(1600.0f), 340.0f);
    EXPECT_FLOAT_EQ(discard_dialog_width(320.0f), 240.0f);
    EXPECT_FLOAT_EQ(discard_dialog_width(380.0f), 300.0f);
    EXPECT_FLOAT_EQ(layer_badge_bump(0.5f), 1.18f);
    EXPECT_FLOAT_EQ(layer_badge_bump(1.0f), 1.0f);

    HeadlessHarness h({});
    App& app = h.app();
    open_photo(app);
    EXPECT_EQ(undo_tooltip(app), "Undo ");
    open_tool(app, Tool::Crop);
    app.document.layers[0].opacity = 0.5f;
    apply_tool(app);
    EXPECT_EQ(undo_tooltip(app), "Undo Crop");
    EXPECT_EQ(redo_tooltip(app), "Redo ");
}

TEST_F(Editor, ClosingWithAToolOpenAsksAndDiscardLeavesNothingBehind) {
    HeadlessHarness h({});
    App& app = h.app();
    open_photo(app);
    open_tool(app, Tool::Adjust);
    h.request_close();
    h.run_frames(1);
    EXPECT_EQ(app.sheet, Sheet::Discard);
    h.run_frames(30);  // the dialog is shown and answered by the host
    Frame frame;
    app.apply_discard_answer(frame, DiscardAnswer::Discard);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_FALSE(app.tools.tool_opening_snapshot);
    ASSERT_EQ(frame.commands.size(), 1u);
    EXPECT_EQ(frame.commands[0].kind, WindowCommand::Kind::Close);
}

// The discard dialog's backdrop dims every panel of the screen beneath it, including panels
// first drawn after the dialog opened (the editor reached from Home while the dialog is up),
// and the dialog itself stays above its backdrop.
TEST_F(Editor, DiscardBackdropCoversEveryPanelBelowTheDialog) {
    HeadlessHarness h({});
    App& app = h.app();
    app.sheet = Sheet::Discard;
    h.run_frames(5);  // the backdrop appears over Home
    open_photo(app);
    app.sheet = Sheet::Discard;
    open_tool(app, Tool::Adjust);
    h.run_frames(3);
    apply_tool(app);  // the strip's panel comes back
    h.run_frames(3);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    auto order = [&](const char* name) {
        for (int i = 0; i < g.Windows.Size; ++i)
            if (std::string_view(g.Windows[i]->Name) == name) return i;
        return -1;
    };
    const int backdrop = order("discard-backdrop");
    ASSERT_GE(backdrop, 0);
    EXPECT_GT(order("discard-dialog"), backdrop);
    for (const char* panel : {"editor-top", "editor-bottom", "editor-canvas"}) {
        SCOPED_TRACE(panel);
        const int at = order(panel);
        ASSERT_GE(at, 0);
        EXPECT_LT(at, backdrop);
    }
}

}  // namespace
}  // namespace vx
