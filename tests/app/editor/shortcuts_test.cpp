// The editor's shortcuts on a headless App: binding order and consumption, what each key does,
// what a focused text field keeps, the discard dialog's Esc, and the zoom limits.
#include "app/editor/shortcuts.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/document_steps.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "tests/app/program/job_frames.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// The first flag is Ctrl and the second is Shift. The third stays off in every press these tests
// make.
constexpr Modifiers kCtrl{true, false, false};
constexpr Modifiers kCtrlShift{true, true, false};
constexpr Modifiers kShift{false, true, false};

// Drives editor_shortcuts directly with hand-built frames, so no drawing or job polling happens
// between a press and its checks. The harness supplies the App, and the two tool actions only
// count their calls and close the tool, so a test sees which action a key chose without running
// real tool work.
class Shortcuts : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        app().screen = Screen::Editor;
        // Closing the tool here matters: the Escape test reads Tool::None afterwards as the sign
        // that the action ran.
        tools_.apply_tool = [this](App& a) {
            ++applied_;
            a.tool = Tool::None;
        };
        tools_.cancel_tool = [this](App& a) {
            ++cancelled_;
            a.tool = Tool::None;
        };
    }
    void TearDown() override {
        // The harness goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        harness_.reset();
        ShellTest::TearDown();
    }
    App& app() { return harness_->app(); }
    // Runs the shortcuts over these presses; returns the presses left for the widgets.
    std::vector<KeyPress> press(std::vector<KeyPress> keys, bool focused = false) {
        // A fresh Frame per call makes each call count as one frame, which the tests of several
        // presses at once rely on. The shortcuts take the presses they use out of f.keys, so what
        // is returned is what they left alone.
        Frame f;
        f.keys = std::move(keys);
        editor_shortcuts(app(), f, focused, tools_);
        return f.keys;
    }
    void add_steps(int n) {
        for (int i = 0; i < n; ++i) {
            // Each step adds one layer and one undo entry, so n steps on the one-layer document
            // give n + 1 layers. With a tool open and its opening snapshot set, the entries land
            // in the tool's own undo list instead.
            commit_step(app(), "Step", [&] {
                app().document.layers.push_back(new_layer_from_image("s", LayerKind::Drawing, RgbaBitmap(2, 2), 0, 0));
            });
        }
    }
    std::unique_ptr<HeadlessHarness> harness_;
    ToolActions tools_;
    int applied_ = 0, cancelled_ = 0;
};

TEST_F(Shortcuts, UndoAndRedoKeys) {
    add_steps(3);
    press({{Key::Z, kCtrl}, {Key::Z, kCtrl}});  // presses of one frame make one step
    EXPECT_EQ(app().history.undo_count(), 2u);
    press({{Key::Z, kCtrl}});
    EXPECT_EQ(app().history.undo_count(), 1u);
    // Three steps less two undos: one left to undo, two to redo.
    EXPECT_EQ(app().history.redo_count(), 2u);
    // Ctrl+Shift+Z is one redo, not an undo and a redo; Ctrl+Y in the same frame adds nothing.
    press({{Key::Z, kCtrlShift}, {Key::Y, kCtrl}});
    // Two redos were waiting. Had both presses acted, none would be left.
    EXPECT_EQ(app().history.redo_count(), 1u);
    press({{Key::Y, kCtrl}});
    EXPECT_EQ(app().history.redo_count(), 0u);
    EXPECT_EQ(app().document.layers.size(), 4u);
    // Plain Z is no shortcut.
    EXPECT_EQ(press({{Key::Z, {}}}).size(), 1u);
    EXPECT_EQ(app().history.undo_count(), 3u);
}

TEST_F(Shortcuts, UndoAndRedoByKeyLetGoOfAHeldWidget) {
    for (const KeyPress& key : {KeyPress{Key::Z, kCtrl}, KeyPress{Key::Y, kCtrl}, KeyPress{Key::Z, kCtrlShift}}) {
        ImGui::NewFrame();
        ImGui::Begin("w");
        // Marks an item as held without any mouse input. It needs a current window, hence the
        // Begin above. No steps exist in this test, so the release must happen even when there is
        // nothing to undo or redo.
        ImGui::SetActiveID(ImGui::GetID("held-slider"), ImGui::GetCurrentWindow());
        press({key});
        EXPECT_EQ(ImGui::GetActiveID(), 0u);
        ImGui::End();
        ImGui::EndFrame();
    }
}

TEST_F(Shortcuts, SaveAndExport) {
    const std::string out = (root() / "saved").string();
    test::ScopedEnv env("VELUNATRIX_PROJECT_OUT", out.c_str());
    press({{Key::S, kCtrlShift}});
    // The status, path and file are checked only once finish_save has seen the save through.
    ASSERT_TRUE(harness_->finish_save());
    EXPECT_EQ(app().status_text, "Project saved");
    EXPECT_TRUE(std::filesystem::exists(out + ".vnp"));
    EXPECT_EQ(app().project_path, out + ".vnp");
    // With the first file gone, the later exists check can only pass if Ctrl+S wrote it again.
    std::filesystem::remove(out + ".vnp");
    press({{Key::S, kCtrl}});
    ASSERT_TRUE(harness_->finish_save());
    EXPECT_TRUE(std::filesystem::exists(out + ".vnp"));

    // Export starts with a tool open, a sheet up and an old saved picture, so applying the tool,
    // closing the sheet and forgetting the picture each show as a change.
    app().tool = Tool::Adjust;
    app().sheet = Sheet::Tools;
    app().last_saved_picture = "/x.jpg";
    press({{Key::E, kCtrl}});
    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(app().screen, Screen::Share);
    EXPECT_EQ(app().sheet, Sheet::None);
    EXPECT_FALSE(app().last_saved_picture);
}

TEST_F(Shortcuts, EscapeClosesTheSheetFirstThenTheTool) {
    app().tool = Tool::Crop;
    app().sheet = Sheet::Tools;
    press({{Key::Escape, kShift}});  // Shift+Esc counts as Esc
    EXPECT_EQ(app().sheet, Sheet::None);
    EXPECT_EQ(cancelled_, 0);
    press({{Key::Escape, {}}});
    EXPECT_EQ(cancelled_, 1);
    EXPECT_EQ(app().tool, Tool::None);
}

TEST_F(Shortcuts, EnterAppliesOnlyWithoutAnAwaitedJobAndIsAlwaysTaken) {
    app().tool = Tool::Adjust;
    // Nothing is ever sent for this job, so it stays pending until the reset below.
    app().job = PendingJob{Channel<JobResult>::make().second, "Applying at full resolution", app().now()};
    // The empty result shows that Enter is consumed even though it applies nothing.
    EXPECT_TRUE(press({{Key::Enter, {}}}).empty());
    EXPECT_EQ(applied_, 0);
    app().job.reset();
    press({{Key::Enter, {}}});
    EXPECT_EQ(applied_, 1);
}

TEST_F(Shortcuts, DeleteRemovesTheSelectedLayerWhenItMay) {
    app().document.layers.push_back(new_layer_from_image("top", LayerKind::Photo, RgbaBitmap(2, 2), 0, 0));
    const std::uint64_t base = app().document.layers[0].id, top = app().document.layers[1].id;
    // The refused cases, in order: a tool is open, nothing is selected, the selected id matches no
    // layer, the layer is locked. None may leave an undo step either.
    struct Case {
        Tool tool;
        std::optional<std::uint64_t> selected;
        bool locked;
        std::size_t layers_after;
    } refused[] = {{Tool::Crop, top, false, 2},
                   {Tool::None, std::nullopt, false, 2},
                   {Tool::None, 987654, false, 2},
                   {Tool::None, top, true, 2}};
    for (const Case& c : refused) {
        app().tool = c.tool;
        app().selected_layer = c.selected;
        app().document.layers[1].locked = c.locked;
        press({{Key::Delete, {}}});
        EXPECT_EQ(app().document.layers.size(), c.layers_after);
        EXPECT_EQ(app().history.undo_count(), 0u);
    }
    // The last refused case left the layer locked.
    app().document.layers[1].locked = false;
    app().tool = Tool::None;
    app().selected_layer = top;
    // Cleared first, so that finding it set proves the deletion asked for a new render.
    app().needs_render = false;
    press({{Key::Delete, {}}});
    ASSERT_EQ(app().document.layers.size(), 1u);
    EXPECT_EQ(app().selected_layer, base);
    EXPECT_TRUE(app().needs_render);
    EXPECT_EQ(app().history.undo_label(), "Delete layer");
    press({{Key::Delete, {}}});  // the last layer stays
    EXPECT_EQ(app().document.layers.size(), 1u);
}

TEST_F(Shortcuts, ViewKeysAndTheirLimits) {
    app().fit_view = false;
    app().zoom = 3.0f;
    app().pan = {10.0f, -4.0f};
    press({{Key::F, {}}});
    EXPECT_TRUE(app().fit_view);
    press({{Key::Num0, {}}});
    EXPECT_EQ(app().zoom, 1.0f);
    EXPECT_EQ(app().pan, (std::array<float, 2>{0.0f, 0.0f}));
    press({{Key::Plus, {}}, {Key::Equals, {}}});  // one step: Equals only when Plus was not pressed
    EXPECT_EQ(app().zoom, 1.25f);
    press({{Key::Equals, {}}});
    // 1.25 x 1.25 = 1.5625, which a float holds exactly, so the comparison can be exact.
    EXPECT_EQ(app().zoom, 1.5625f);
    // Far more presses than the range needs, so the zoom must end on the limit itself. Going up,
    // sixty steps of 1.25 would multiply it by more than 600,000.
    for (int i = 0; i < 60; ++i) press({{Key::Minus, {}}});
    EXPECT_EQ(app().zoom, kMinZoom);
    for (int i = 0; i < 60; ++i) press({{Key::Plus, {}}});
    EXPECT_EQ(app().zoom, kMaxZoom);
}

TEST_F(Shortcuts, AFocusedFieldKeepsItsKeys) {
    // The tool, zoom and fit are set so that a view key, Enter or Escape getting through would
    // alter one of them or a counter.
    app().tool = Tool::Text;
    app().zoom = 2.0f;
    app().fit_view = false;
    const std::vector<KeyPress> typed = {{Key::F, {}},      {Key::Num0, {}},  {Key::Plus, {}},  {Key::Minus, {}},
                                         {Key::Delete, {}}, {Key::Enter, {}}, {Key::Escape, {}}};
    EXPECT_EQ(press(typed, true).size(), typed.size());
    EXPECT_EQ(app().zoom, 2.0f);
    EXPECT_FALSE(app().fit_view);
    EXPECT_EQ(app().tool, Tool::Text);
    EXPECT_EQ(applied_ + cancelled_, 0);
    // Undo and redo stay with the field (they undo its typing); with the field unfocused they
    // step the tool's own steps.
    app().tools.tool_opening_snapshot = app().document;
    add_steps(1);
    const std::vector<KeyPress> undo_keys = {{Key::Z, kCtrl}, {Key::Y, kCtrl}, {Key::Z, kCtrlShift}};
    EXPECT_EQ(press(undo_keys, true).size(), undo_keys.size());
    // Still one step, so the field's Ctrl+Z did not reach the tool.
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    press({{Key::Z, kCtrl}});
    EXPECT_EQ(app().tools.tool_redo.size(), 1u);
}

TEST_F(Shortcuts, TheDiscardDialogOnlyTakesEscape) {
    add_steps(1);
    app().sheet = Sheet::Discard;
    app().close_pending = true;
    // Escape acts here despite the focused field, and the one press left over is Ctrl+Z.
    EXPECT_EQ(press({{Key::Z, kCtrl}, {Key::Escape, {}}}, true).size(), 1u);
    EXPECT_EQ(app().history.undo_count(), 1u);
    EXPECT_EQ(app().sheet, Sheet::None);
    // Leaving the dialog also drops the pending close.
    EXPECT_FALSE(app().close_pending);
}

// The whole road through frames: a picture from the command line, another dropped on the
// editor, the unsaved dot in the title, Ctrl+S to the scripted path, undo and redo by keyboard.
class EditorRoad : public test::ShellTest {};

TEST_F(EditorRoad, OpenDropSaveUndoRedo) {
    const std::string out = (root() / "road.vnp").string();
    test::ScopedEnv env("VELUNATRIX_PROJECT_OUT", out.c_str());
    LaunchOptions options;
    options.files = {picture("holiday.png")};
    HeadlessHarness h(options, 1280, 800);
    App& app = h.app();
    h.run_frames(1);
    EXPECT_EQ(h.last(WindowCommand::Kind::Title)->text, "holiday \u2014 Velunatrix");

    h.drop_files({picture("dropped.png")});
    h.run_frames(1);
    // The dropped picture arrives through a job, so the layers are counted only after it has
    // ended.
    ASSERT_TRUE(test::run_until_no_job(h));
    ASSERT_EQ(app.document.layers.size(), 2u);
    EXPECT_EQ(app.document.layers[1].name, "dropped");
    // The title is sent by a frame, so one more must run before the unsaved dot can be seen.
    h.run_frames(1);
    EXPECT_EQ(h.last(WindowCommand::Kind::Title)->text, "holiday \u2022 \u2014 Velunatrix");

    h.press_key(Key::S, {true, false, false});
    h.run_frames(1);
    ASSERT_TRUE(h.finish_save());
    EXPECT_EQ(app.status_text, "Project saved");
    // Reading the file back shows that both layers reached the disk, not just that the status said
    // so.
    auto reopened = open_project(out);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(reopened->document.layers.size(), 2u);
    h.run_frames(1);
    EXPECT_EQ(h.last(WindowCommand::Kind::Title)->text, "holiday \u2014 Velunatrix");

    h.press_key(Key::Z, {true, false, false});
    h.run_frames(1);
    EXPECT_EQ(app.status_text, "Undo");
    // Undoing past the saved state makes the document count as unsaved again.
    EXPECT_TRUE(app.unsaved);
    h.press_key(Key::Y, {true, false, false});
    h.run_frames(1);
    EXPECT_EQ(app.status_text, "Redo");
}

}  // namespace
}  // namespace vx
