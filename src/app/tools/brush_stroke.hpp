// Small operations the canvas gestures and the option sheets call while a tool is open: the
// start of a Draw or Eraser stroke on the right layer with the right brush, the pointer kept for
// a stroke that waits for a job, the pages its first frames touch and its replay, and the refresh of the text layer the Text tool
// edits after each change of its settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

class EditorContext;
struct CanvasArea;
struct CanvasInput;
struct Layer;

// Starts the stroke of the open Draw or Eraser tool with the brush Draw's and Eraser's options
// give: on the selected layer, else the topmost Photo layer, else the top layer (which becomes
// the selection). The layer as it was is one step of the open tool's own; a text layer painted
// on becomes plain pixels. Any stroke in progress is replaced; nothing starts when the target
// layer does not exist.
void begin_brush_stroke(EditorContext& app);

// A stroke's start now waits for a job: the pointer the canvas takes until the stroke has caught
// up is kept, beginning with the frame's own point q (canvas pixels).
void wait_for_stroke_source(EditorContext& app, std::array<float, 2> q);
// The stroke's own frame went on before its job was started: its point is kept after the
// others. False (nothing kept) when no stroke waits for a job.
bool keep_point_for_waiting_stroke(EditorContext& app, std::array<float, 2> q);
// True while a waiting stroke takes the canvas's pointer instead of the open tool: its job runs,
// or the points kept meanwhile are still being painted. A stroke left by a closed tool is dropped.
bool stroke_waits(EditorContext& app);
// True while a waiting stroke still takes the pointer: the button that began it has not gone up.
// Frames that come after its release are kept for the canvas (kept_canvas.hpp) instead.
bool stroke_takes_pointer(EditorContext& app);
// The pointer of a waiting stroke that still takes it is kept (where the button was let go too).
void keep_waiting_stroke_point(EditorContext& app, const CanvasArea& area, const CanvasInput& input);
// Once the waiting stroke's job has landed, the kept points are painted in order, as many as fit
// in a frame's share of time; the stroke ends in the frame after its last point when the button
// went up meanwhile. Called once a frame.
void paint_waiting_stroke(EditorContext& app);
// Both, for one frame.
void keep_waiting_stroke_sample(EditorContext& app, const CanvasArea& area, const CanvasInput& input);
// The job a stroke waited for has landed and its stroke begun: from the next canvas frame on the
// kept points are painted through `paint`, and `end` ends the stroke after the last of them when
// the button went up meanwhile. Nothing when no stroke waits.
void replay_waiting_stroke(EditorContext& app, std::function<void(EditorContext&, std::array<float, 2>)> paint,
                           std::function<void(EditorContext&)> end);

// The fresh memory the first frames of a waiting stroke over a large layer write, faulted in on
// the job the stroke waits for: on these machines the first touch of a fresh page costs more
// than the dabs that write it, and the frame the job lands in would pay for it all at once. The
// canvas's live base (ten megabytes on a 24-megapixel canvas), the edited layer reduced at the
// canvas's factor and the first slabs of the stroke's tiles.
struct StrokePages {
    std::size_t live_floats = 0;  // the live base's size, when the canvas has no spare of it
    std::vector<std::size_t> block_bytes;
    HugeVec<float> live_base;
    std::vector<HugeVec<std::uint8_t>> blocks;
};
// What a stroke on the layer will touch first, sized from the canvas as it is now.
StrokePages plan_stroke_pages(const EditorContext& app, const Layer& layer);
// Faults them in: on the job, off the interface thread.
void fault_in_stroke_pages(StrokePages& pages);
// Where the job landed, before the stroke begins: the live base becomes the canvas's spare (when
// it still has the size the canvas needs) and the other blocks go back to the allocator, whose
// cache hands them to the stroke's first allocations of their sizes.
void hand_over_stroke_pages(EditorContext& app, StrokePages pages);

// Draws the Text tool's layer again from its spec, keeping its centre, and names it after the
// first line of its text. Nothing without a layer being edited.
void update_text_layer(EditorContext& app);

// "Text: " and the first line of the text (without a closing carriage return), cut to its first
// 14 characters.
std::string text_layer_name(std::string_view text);

}  // namespace vx
