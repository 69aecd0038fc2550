// The point markers of the creative tools over the canvas: Tilt Shift's focus (its band's two
// edges, or its disc, and a centre dot), Lens Flare's placement ring and Clone's source (a ring
// with four ticks, following the pointer while a stroke paints). Their sizes are plain rules.
#pragma once

#include <array>
#include <optional>

#include "app/framework/canvas_gesture.hpp"

struct ImDrawList;

namespace vx {

class EditorContext;

// Tilt Shift's focus radius on screen: min(canvas w, h) x band x 0.5 x zoom.
float focus_radius(float canvas_w, float canvas_h, float band, float zoom);
// Clone's marker radius: max(zoom x brush size x 0.5, 8), so its ticks (from r - 4) never cross
// the centre.
float clone_marker_radius(float zoom, float brush_size);
// Where Clone's marker sits (canvas pixels): beside the pointer while a stroke paints with an
// offset known, else at the source, else nowhere.
std::optional<std::array<float, 2>> clone_marker_point(std::optional<std::array<float, 2>> pointer_canvas,
                                                       std::optional<std::array<float, 2>> offset, bool stroke_painting,
                                                       std::optional<std::array<float, 2>> source);

void paint_tilt_shift_marker(ImDrawList* painter, const ViewTransform& view, float cx, float cy, float band,
                             bool radial);
void paint_lens_flare_marker(ImDrawList* painter, const ViewTransform& view, float fx, float fy);
void paint_clone_marker(ImDrawList* painter, const ViewTransform& view, std::array<float, 2> at, float brush_size);

// The overlay hooks of the three tools (their rows name these).
void tilt_shift_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);
void lens_flare_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);
void clone_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);

}  // namespace vx
