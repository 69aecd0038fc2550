// Where a committed step goes, what it marks, and how it treats the selection.
#include "app/framework/document_steps.hpp"

#include <gtest/gtest.h>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/pen.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class DocumentSteps : public test::ShellTest {};

TEST_F(DocumentSteps, EachRuleRecordsOnItsStackAndMarksTheDocument) {
    struct Case {
        const char* name;
        bool tool_open;
        StepRule rule;
        bool on_history;
        bool unsaved;
    };
    const Case cases[] = {
        {"plain, no tool", false, StepRule::Plain, true, true},
        {"plain, tool open", true, StepRule::Plain, false, false},
        {"merged, tool open", true, StepRule::MergeSameLabel, false, false},
        {"history, tool open", true, StepRule::OnHistory, true, true},
        {"open tool, no snapshot", false, StepRule::OnOpenTool, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHarness h({});
        App& app = h.app();
        if (c.tool_open) app.tools.tool_opening_snapshot = app.document;
        app.unsaved = false;
        app.needs_render = false;
        const std::size_t layers = app.document.layers.size();
        commit_step(
            app, "Step", [&] { app.document.layers.pop_back(); }, c.rule);
        EXPECT_EQ(app.history.undo_count(), c.on_history ? 1u : 0u);
        ASSERT_EQ(app.tools.tool_undo.size(), c.on_history ? 0u : 1u);
        if (!c.on_history) {
            EXPECT_EQ(app.tools.tool_undo.back().layers.size(), layers);  // the before-state
        }
        EXPECT_EQ(app.unsaved, c.unsaved);
        EXPECT_TRUE(app.needs_render);
    }
}

TEST_F(DocumentSteps, ASelectionLeftOnAGoneLayerMovesToTheTop) {
    HeadlessHarness h({});
    App& app = h.app();
    app.document.layers.push_back(new_layer_from_image("a", LayerKind::Photo, RgbaBitmap(4, 4), 0, 0));
    const std::uint64_t gone = app.document.layers.back().id;
    app.selected_layer = gone;
    commit_step(app, "Delete layer", [&] { app.document.remove_layer(gone); });
    EXPECT_EQ(app.selected_layer, app.document.layers.back().id);
    app.selected_layer.reset();  // no selection stays none
    commit_step(app, "Step", [] {});
    EXPECT_FALSE(app.selected_layer);
}

TEST_F(DocumentSteps, AMergedEditAfterASaveMarksTheDocumentAgain) {
    HeadlessHarness h({});
    App& app = h.app();
    commit_step(
        app, "wheel1", [] {}, StepRule::MergeSameLabel);
    app.unsaved = false;  // saved in the middle of the gesture
    commit_step(
        app, "wheel1", [] {}, StepRule::MergeSameLabel);
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_TRUE(app.unsaved);
}

// Wheel, then something else, then wheel again within the merge time: the second wheel is a step
// of its own, so one undo takes back exactly it and nothing waits to be redone.
TEST_F(DocumentSteps, AMergedStepOnlyJoinsTheStepOnTopWithNothingToRedo) {
    struct Case {
        const char* name;
        void (*between)(App&);
        bool second_in_tool;  // the second wheel turns inside an open tool
    };
    const Case cases[] = {
        {"undo", [](App& a) { undo(a); }, false},
        {"undo, redo",
         [](App& a) {
             undo(a);
             redo(a);
         },
         false},
        {"another step", [](App& a) { commit_step(a, "Earlier", [&] { a.document.layers.back().x += 1; }); }, false},
        {"open a tool", [](App& a) { open_tool(a, Tool::Adjust); }, true},
        {"open and cancel a tool",
         [](App& a) {
             open_tool(a, Tool::Adjust);
             cancel_tool(a);
         },
         false},
        {"open and apply a tool",
         [](App& a) {
             open_tool(a, Tool::Adjust);
             apply_tool(a);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHarness h({});
        App& app = h.app();
        auto wheel = [&](float scale) {
            commit_step(
                app, "wheel1", [&] { app.document.layers.back().sx = scale; }, StepRule::MergeSameLabel);
        };
        commit_step(app, "Earlier", [&] { app.document.layers.back().y = 7; });
        wheel(1.5f);
        c.between(app);
        const float before_second = app.document.layers.back().sx;
        const std::size_t history_before = app.history.undo_count();
        wheel(0.7f);
        if (c.second_in_tool) {
            EXPECT_EQ(app.tools.tool_undo.size(), 1u);
            continue;
        }
        EXPECT_EQ(app.history.undo_count(), history_before + 1);
        EXPECT_EQ(app.history.redo_count(), 0u);
        undo(app);
        EXPECT_EQ(app.document.layers.back().sx, before_second);
        EXPECT_EQ(app.document.layers.back().y, 7);  // the earlier step is still done
    }
}

// Draw strokes on a 1600 x 1000 photo, each opening of Draw applied as a History step, paint a
// few tiles of the Drawing layer each: the History keeps those tiles, not a copy of the layer a
// step, and Ctrl+Z and Ctrl+Y give every version back byte for byte.
TEST_F(DocumentSteps, DrawStepsKeepTheTilesTheyPaintedAndUndoRedoGiveEveryVersionBack) {
    HeadlessHarness h({}, 1280, 800);
    App& app = h.app();
    RgbaBitmap photo = RgbaBitmap::uninitialized(1600, 1000);
    for (std::uint32_t y = 0; y < 1000; ++y)
        for (std::uint32_t x = 0; x < 1600; ++x) photo.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), 90, 255});
    start_document(app, Document::from_image(std::move(photo), "Photo"), "Photo");
    h.run_frames(2);
    const CanvasArea area{0, 56, 1280, 604};
    auto send = [&](bool press, bool drag, bool release, ScreenPoint at, ScreenPoint from) {
        CanvasInput in;
        in.hovered = true;
        in.pointer = in.hover_pos = in.interact_pos = at;
        in.press_pos = from;
        in.drag_started = press;
        in.dragged = drag;
        in.primary_down = press || drag;
        in.drag_stopped = in.primary_released = release;
        canvas_interact(app, area, in);
        h.run_frames(1);
    };
    using Pixels = std::vector<RgbaBitmap>;
    auto pixels = [&] {
        Pixels p;
        for (const Layer& l : app.document.layers) p.push_back(*l.bitmap);
        return p;
    };
    std::vector<Pixels> versions{pixels()};
    std::optional<std::uint64_t> drawing;
    for (int k = 0; k < 6; ++k) {
        if (drawing) app.selected_layer = drawing;
        open_tool(app, Tool::Draw);
        drawing = app.selected_layer;
        app.tools.kept<DrawChoices>().pen.size = 12;
        const ViewTransform v = editor_view(app, area);
        const ScreenPoint a = v.image_to_screen({200.0f + 200.0f * float(k), 150.0f + 120.0f * float(k)});
        const ScreenPoint b = v.image_to_screen({330.0f + 200.0f * float(k), 170.0f + 120.0f * float(k)});
        send(true, true, false, a, a);
        send(false, true, false, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}, a);
        send(false, true, false, b, a);
        send(false, false, true, b, a);
        apply_tool(app);
        h.run_frames(1);
        versions.push_back(pixels());
    }
    ASSERT_EQ(app.history.undo_count(), 6u);
    ASSERT_EQ(app.document.layers.size(), 2u);
    // Each stroke crosses a few of the layer's 400 tiles; a copy of the layer is 6.4 MB.
    const std::size_t layer_bytes = std::size_t(1600) * 1000 * 4;
    EXPECT_LT(app.history.kept_bytes(app.document), layer_bytes / 8) << app.history.kept_bytes(app.document);

    auto expect_version = [&](const Pixels& want) {
        ASSERT_EQ(app.document.layers.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(*app.document.layers[i].bitmap == want[i]) << i;
    };
    for (int round = 0; round < 2; ++round) {
        for (int k = 5; k >= 0; --k) {
            SCOPED_TRACE("undo to version " + std::to_string(k));
            h.press_key(Key::Z, {true, false, false});
            h.run_frames(1);
            expect_version(versions[std::size_t(k)]);
        }
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE("redo to version " + std::to_string(k));
            h.press_key(Key::Y, {true, false, false});
            h.run_frames(1);
            expect_version(versions[std::size_t(k)]);
        }
        EXPECT_LT(app.history.kept_bytes(app.document), layer_bytes / 8);
    }
}

// A step on an open tool's own stack that changed part of one layer (a removal, a fill) keeps
// that layer as the tiles it changed; one that changed two layers, or a layer all over, keeps
// them whole. Undo and redo inside the tool give each version back byte for byte.
TEST_F(DocumentSteps, AToolStepKeepsTheTilesItChangedOfOneLayer) {
    struct Case {
        const char* name;
        bool second_layer;  // the edit changes the second layer too
        bool all_over;      // the edit changes every pixel of the photo
        std::size_t tiles;  // the patch's tiles; 0: no patch
    };
    const Case cases[] = {
        {"a corner of the photo", false, false, 4},  // x 120..139, y 60..69: four tiles
        {"two layers", true, false, 0},
        {"the whole photo", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHarness h({});
        App& app = h.app();
        RgbaBitmap photo = RgbaBitmap::uninitialized(1000, 800);
        for (std::uint32_t y = 0; y < 800; ++y)
            for (std::uint32_t x = 0; x < 1000; ++x) photo.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), 7, 255});
        app.document = Document::from_image(std::move(photo), "Photo");
        app.document.layers.push_back(new_layer_from_image("Drawing", LayerKind::Drawing, RgbaBitmap(1000, 800), 0, 0));
        app.tools.tool_opening_snapshot = app.document;
        const RgbaBitmap before = *app.document.layers[0].bitmap;
        commit_step(
            app, "Remove",
            [&] {
                RgbaBitmap& p = bitmap_make_mut(app.document.layers[0].bitmap);
                if (c.all_over) {
                    for (std::size_t i = 0; i < p.pixels.size(); i += 4) p.pixels[i] ^= 0x55;
                } else {
                    for (std::uint32_t y = 60; y < 70; ++y)
                        for (std::uint32_t x = 120; x < 140; ++x) p.set_pixel(x, y, {0, 0, 0, 255});
                }
                if (c.second_layer) bitmap_make_mut(app.document.layers[1].bitmap).set_pixel(5, 5, {1, 1, 1, 1});
            },
            StepRule::OnOpenTool);
        const RgbaBitmap after = *app.document.layers[0].bitmap;
        ASSERT_EQ(app.tools.tool_undo.size(), 1u);
        const ToolStep& step = app.tools.tool_undo.back();
        EXPECT_EQ(step.patch ? step.patch->tiles.size() : 0u, c.tiles);
        EXPECT_EQ(!step.layers[0].bitmap, c.tiles > 0);
        app.tool = Tool::Remove;  // undo and redo go to the open tool's stack
        undo(app);
        EXPECT_TRUE(*app.document.layers[0].bitmap == before);
        redo(app);
        EXPECT_TRUE(*app.document.layers[0].bitmap == after);
        undo(app);
        EXPECT_TRUE(*app.document.layers[0].bitmap == before);
        app.tool = Tool::None;
        app.tools.tool_opening_snapshot.reset();
    }
}

}  // namespace
}  // namespace vx
