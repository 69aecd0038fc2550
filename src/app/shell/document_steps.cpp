// Recording undo steps on the History or an open tool's own stack.
#include "app/shell/document_steps.hpp"

#include "app/editor/document_actions.hpp"

namespace vx {

void document_changed(App& app) {
    app.needs_render = true;
    if (app.selected_layer && !app.document.layer_by_id(*app.selected_layer)) validate_selected_layer(app);
}

void record_step(App& app, std::string_view label, Document before, StepRule rule) {
    const MonoTime now = app.now();
    const bool merge = rule == StepRule::MergeSameLabel;
    const bool in_tool = rule == StepRule::OnOpenTool || (rule != StepRule::OnHistory && app.tool_opening_snapshot);
    if (merge && label == app.coalesce_label &&
        seconds_between(app.coalesce_time, now) < kMergeSeconds) {
        app.coalesce_time = now;  // the step already recorded takes this edit in
    } else if (in_tool) {
        app.tool_undo.push_back(std::move(before));
        if (app.tool_undo.size() > kToolUndoLimit) app.tool_undo.erase(app.tool_undo.begin());
        app.tool_redo.clear();
    } else {
        app.history.push(label, before);
        app.coalesce_label.clear();
        app.coalesce_time = now;
    }
    if (merge) {
        app.coalesce_label = std::string(label);
        app.coalesce_time = now;
    }
    // Steps inside a tool become the document's with the tool's own step.
    if (!in_tool) app.unsaved = true;
    document_changed(app);
}

}  // namespace vx
