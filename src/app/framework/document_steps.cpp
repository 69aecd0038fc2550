// Recording undo steps on the History or an open tool's own stack.
#include "app/framework/document_steps.hpp"

#include "app/room/app.hpp"

namespace vx {

void validate_selected_layer(App& app) {
    if (app.selected_layer && app.document.layer_by_id(*app.selected_layer)) return;
    if (app.document.layers.empty()) app.selected_layer.reset();
    else app.selected_layer = app.document.layers.back().id;
}

std::optional<std::uint64_t> ensure_selected_layer(App& app) {
    if (app.selected_layer && app.document.layer_by_id(*app.selected_layer)) return app.selected_layer;
    const std::vector<Layer>& layers = app.document.layers;
    if (layers.empty()) {
        app.selected_layer.reset();
        return std::nullopt;
    }
    std::uint64_t id = layers.back().id;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (it->kind == LayerKind::Photo) {
            id = it->id;
            break;
        }
    app.selected_layer = id;
    return id;
}

Document& current_document(App& app) { return app.document; }

void document_changed(App& app) {
    app.needs_render = true;
    if (app.selected_layer && !app.document.layer_by_id(*app.selected_layer)) validate_selected_layer(app);
}

void end_step_merge(App& app) { app.coalesce_label.clear(); }

void record_step(App& app, std::string_view label, Document before, StepRule rule) {
    const MonoTime now = app.now();
    const bool merge = rule == StepRule::MergeSameLabel;
    const bool in_tool = rule == StepRule::OnOpenTool || (rule != StepRule::OnHistory && app.tools.tool_opening_snapshot);
    // A merged step only ever takes in the step on top of its stack, and only while nothing
    // waits to be redone; every other step, undo, redo and the tool's life end the window.
    const bool top_is_ours = in_tool ? !app.tools.tool_undo.empty() && app.tools.tool_redo.empty()
                                     : app.history.undo_count() > 0 && app.history.redo_count() == 0;
    if (merge && top_is_ours && label == app.coalesce_label && seconds_between(app.coalesce_time, now) < kMergeSeconds) {
        app.coalesce_time = now;  // the step already recorded takes this edit in
    } else if (in_tool) {
        app.tools.tool_undo.push_back(std::move(before));
        if (app.tools.tool_undo.size() > kToolUndoLimit) app.tools.tool_undo.erase(app.tools.tool_undo.begin());
        app.tools.tool_redo.clear();
    } else {
        app.history.push(label, before);
    }
    if (merge) app.coalesce_label = std::string(label);
    else end_step_merge(app);
    app.coalesce_time = now;
    // Steps inside a tool become the document's with the tool's own step.
    if (!in_tool) app.unsaved = true;
    document_changed(app);
}

}  // namespace vx
