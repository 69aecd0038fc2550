// Where a committed step goes, what it marks, and how it treats the selection.
#include "app/framework/document_steps.hpp"

#include <gtest/gtest.h>

#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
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

}  // namespace
}  // namespace vx
