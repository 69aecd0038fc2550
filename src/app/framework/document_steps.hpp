// The one way an edit of the document becomes an undo step. The step goes on the History (and
// the document becomes unsaved), or, while a tool is open over its opening snapshot, on that
// tool's own undo stack; either way the canvas renders again and a selection left on a layer
// that is gone moves to the top layer.
//
//   commit_step(app, "Delete layer", [&] { app.document.remove_layer(id); });
//
// The edit runs after the before-state is taken, so pointers into the layer list are looked up
// inside it, never carried over from before the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include <optional>

#include "engine/document/document.hpp"

namespace vx {

class App;
// The document of the App (for the template below).
Document& current_document(App& app);

// Where a step goes and how it joins the one before it.
enum class StepRule : std::uint8_t {
    // The open tool's own stack while a tool is open over its opening snapshot, else the History.
    Plain,
    // As Plain, but calls with the same label less than kMergeSeconds apart make one step (one
    // wheel turn or one colour drag is one undo), as long as that step is still on top of its
    // stack with nothing to redo and no other step, undo, redo, tool opening, apply or cancel
    // came in between.
    MergeSameLabel,
    // The History whatever is open (a result that replaces the whole document).
    OnHistory,
    // The open tool's own stack (a step a tool's background job made).
    OnOpenTool,
};
inline constexpr float kMergeSeconds = 1.2f;
// Steps kept on an open tool's own undo stack.
inline constexpr std::size_t kToolUndoLimit = 30;

// Records a step whose before-state was taken earlier (a tool's opening snapshot).
void record_step(App& app, std::string_view label, Document before, StepRule rule = StepRule::Plain);

// Ends the merge window: the next merged step is a step of its own (undo, redo and a tool's
// opening, apply and cancel call it).
void end_step_merge(App& app);

// The selection stays on its layer while that layer exists, else moves to the top layer (none
// without layers).
void validate_selected_layer(App& app);
// The selected layer when it exists; else the topmost Photo layer, else the top layer (stored as
// the selection); none without layers.
std::optional<std::uint64_t> ensure_selected_layer(App& app);

// What every recorded step ends with: the canvas renders again, the selection is checked.
void document_changed(App& app);

// Takes the before-state, runs the edit, records the step.
template <class Edit>
void commit_step(App& app, std::string_view label, Edit&& edit, StepRule rule = StepRule::Plain) {
    Document before = current_document(app);
    std::forward<Edit>(edit)();
    record_step(app, label, std::move(before), rule);
}

}  // namespace vx
