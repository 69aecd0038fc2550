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
#include <vector>

#include <optional>

#include "engine/document/document.hpp"
#include "engine/draw/brush.hpp"

namespace vx {

class EditorContext;
// The document of the App (for the template below).
Document& current_document(EditorContext& app);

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

// ---- brush steps kept as tiles
// The pixels of one layer that a brush step changed, as 64 x 64 tiles of its bitmap (the brush
// stroke's own tiles) holding the other side of the step: swapping them into the bitmap moves
// it across the step and leaves the patch holding the side it came from. A step with a patch
// does not hold that layer's bitmap, so thirty strokes on a large layer keep thirty sets of
// touched tiles, not thirty copies of the layer.
struct TilePatch {
    std::uint64_t layer_id = 0;
    std::uint32_t width = 0, height = 0;  // the layer bitmap's size
    std::vector<std::uint32_t> tiles;     // tile indices, row-major, ceil(width / 64) a row
    std::vector<std::uint8_t> pixels;     // 64 x 64 x 4 bytes a tile, in the order of `tiles`
    bool complete = false;                // false while its stroke is still painting
};
// A step on an open tool's own undo or redo stack.
struct ToolStep : Document {
    ToolStep() = default;
    ToolStep(Document document) : Document(std::move(document)) {}
    std::optional<TilePatch> patch;
};
// A step just taken off the document that changed one layer's pixels in part (a removal, a
// fill) keeps that layer as the tiles it changed, against `after`, the document it left.
void keep_changed_tiles(ToolStep& step, const Document& after);
// Swaps the patch's tiles with the bitmap's pixels under them (the parts inside the bitmap).
void swap_tiles(RgbaBitmap& bitmap, TilePatch& patch);
// The step just recorded for a brush stroke on the layer lets go of the layer's pixels (when it
// shares them with the document) and waits for the stroke's tiles.
void begin_tiled_step(EditorContext& app, std::uint64_t layer_id);
// The stroke ended: the tiles it saved (the pixels before it) complete the waiting step.
void finish_tiled_step(EditorContext& app, const BrushStroke& stroke);
// Moves the document across a step taken off one stack: with a patch, the document's layer
// pixels go through it into the step (the pixels `from` had), and `from` keeps the patch.
// Returns the document to push on the other stack.
ToolStep cross_step(Document current, ToolStep& step);

// Records a step whose before-state was taken earlier (a tool's opening snapshot).
void record_step(EditorContext& app, std::string_view label, Document before, StepRule rule = StepRule::Plain);

// Ends the merge window: the next merged step is a step of its own (undo, redo and a tool's
// opening, apply and cancel call it).
void end_step_merge(EditorContext& app);

// The selection stays on its layer while that layer exists, else moves to the top layer (none
// without layers).
void validate_selected_layer(EditorContext& app);
// The selected layer when it exists; else the topmost Photo layer, else the top layer (stored as
// the selection); none without layers.
std::optional<std::uint64_t> ensure_selected_layer(EditorContext& app);

// What every recorded step ends with: the canvas renders again, the selection is checked and
// the document's revision moves on (a job begun before it lands nothing).
void document_changed(EditorContext& app);

// Takes the before-state, runs the edit, records the step.
template <class Edit>
void commit_step(EditorContext& app, std::string_view label, Edit&& edit, StepRule rule = StepRule::Plain) {
    Document before = current_document(app);
    std::forward<Edit>(edit)();
    record_step(app, label, std::move(before), rule);
}

}  // namespace vx
