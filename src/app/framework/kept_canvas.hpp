// The canvas frames kept while the canvas waits: a press, drag or release that comes while a job
// is awaited (or while a stroke that waited for one is still catching up) is not lost but kept,
// with the view it was made over, and handed to the open tool in order once nothing waits any
// more, so every stroke the user paints is painted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/framework/canvas_gesture.hpp"

namespace vx {

class EditorContext;

// One frame of the canvas as the editor read it, with the view (zoom and pan) that mapped its
// screen points and the opening of the tool it came to.
struct KeptCanvasFrame {
    CanvasArea area;
    CanvasInput input;
    float zoom = 1.0f;
    std::array<float, 2> pan{0.0f, 0.0f};
    std::uint64_t session = 0;
};

// A frame worth keeping: one in which the primary button is held, goes down or comes up.
bool frame_uses_primary(const CanvasInput& input);
// Keeps the frame after those kept before it.
void keep_canvas_frame(EditorContext& app, const CanvasArea& area, const CanvasInput& input);
// The oldest kept frame of the open tool (frames kept for a tool since closed are dropped
// first); none when nothing is kept.
const KeptCanvasFrame* oldest_kept_frame(EditorContext& app);
// Drops the oldest kept frame.
void drop_oldest_kept_frame(EditorContext& app);
// Drops every kept frame.
void drop_kept_frames(EditorContext& app);

// Runs fn with the view the kept frame was made over (the view as it is now comes back after,
// unless fn moved it itself).
void with_kept_view(EditorContext& app, const KeptCanvasFrame& frame, const std::function<void()>& fn);

// Hands the oldest kept frame to the open tool, as canvas_interact, and drops it.
void replay_oldest_kept_frame(EditorContext& app);

}  // namespace vx
