// Motion: cubic-Bézier easing curves, values and rectangles animated by the frame time, press
// and hover feedback, the Reduced motion choice, and the process-wide "something moved" flag.
//
// The interface is rebuilt every frame, so each animation keeps its progress in per-identifier
// memory of the current ImGui context and advances by the frame's time step, clamped to 0.05 s
// so that a stalled frame does not make anything jump. Only the interface thread animates.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"

using ImGuiID = unsigned int;

namespace vx {

// The longest time step one frame may advance an animation by.
inline constexpr float kMaxAnimationStep = 0.05f;

// The eased value of t on the curve with control points (x1, y1), (x2, 1): exactly 0 for t <= 0
// and exactly 1 for t >= 1.
float cubic_bezier_ease(float x1, float y1, float x2, float t);

// (0.77, 0, 0.175, 1): the theme blend and animated rectangles.
float ease_in_out_quart(float t);
// (0.32, 0.72, 0, 1): bottom sheets and appearing panels.
float ease_out_emphasized(float t);
// (0.23, 1, 0.32, 1): press and hover feedback, the toast's entrance.
float ease_out_quint(float t);

// A rectangle as min x, min y, max x, max y.
struct AnimRect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool operator==(const AnimRect&) const = default;
};

// Linear progress 0..1 towards 1 (target true) or 0, a full run taking `rise` or `fall` seconds.
// A value seen for the first time starts at its goal. Callers apply a curve to the result.
float animate_value(ImGuiID id, bool target, float rise, float fall);

// Progress towards 1 that starts from 0 the first time the identifier is seen.
float animate_appear(ImGuiID id, float duration);

// The rectangle on its way to `target` (eased with ease_in_out_quart over `duration`); a new
// target restarts from the rectangle shown at that moment.
AnimRect animate_rect(ImGuiID id, AnimRect target, float duration);

// 1 at rest, 0.96 fully pressed; `held` is whether the pointer button is down on the widget.
float press_scale(ImGuiID widget_id, bool held);
// 0 at rest, 1 fully hovered.
float hover_amount(ImGuiID widget_id, bool hovered);
// The same for the last item submitted to ImGui (its id, IsItemActive, IsItemHovered).
float press_scale_last_item();
float hover_amount_last_item();

// The identifiers press and hover feedback keep their state under, derived from the widget's.
ImGuiID press_id(ImGuiID widget_id);
ImGuiID hover_id(ImGuiID widget_id);

// The process-wide animation flag: set by every step that moved something. The screenshot hook
// reads and clears it in one atomic exchange and waits for a frame in which nothing moved.
void mark_animating();
bool take_animation_flag();
bool animation_flag_set();

// Repaint requests from animations still moving: the window runner takes the request after
// each frame and draws another one at once when it was set.
void request_repaint();
bool take_repaint_request();

// The Reduced motion choice: every animation jumps to its goal. Off at start; never saved.
void set_reduced_motion(bool on);
bool reduced_motion_enabled();

// An opaque colour for a progress fraction 0..1: white, through red, yellow, green, cyan and
// blue to magenta, then darkening to black.
Rgba progress_color_ramp(float x);

}  // namespace vx
