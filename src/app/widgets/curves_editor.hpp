// The Curves sheet: the channel picker, a 210-point square graph of the channel's tone curve in
// which points are added, dragged and deleted, and the presets row. Point editing works on
// plain rectangles and positions (tested without a window); `curves_editor` reads the toolkit's
// pointer state and paints the curve that the adjustment pipeline applies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/document/document.hpp"

namespace vx {

inline constexpr float kCurveGraphSize = 210.0f;
inline constexpr float kCurvePickRadius = 12.0f;

ImVec2 curve_to_screen(const CurvePoint& p, const ImRect& graph);
CurvePoint screen_to_curve(ImVec2 s, const ImRect& graph);

// Orders a channel's points by ascending x; points of equal x keep their order.
void sort_curve_points(Curve& curve);

// What the graph's pointer handling saw in one frame.
struct CurveGraphResponse {
    bool clicked = false;           // a press and release on the graph completed this frame
    bool primary_released = false;  // the primary button was released this frame
    int click_count = 0;            // the click count that release completed
};
// The graph was double-clicked: clicked, with a primary release completing a second click.
bool curve_graph_double_clicked(const CurveGraphResponse& response);

// A press on the graph: the nearest point within the pick radius (the earlier one at equal
// distance), else a new point at the pointer, inserted in x order after equal x. Returns the
// index to drag.
std::size_t curve_pick_or_add(Curve& curve, const ImRect& graph, ImVec2 pointer);
// Moves point i to the pointer, kept 0.01 inside its neighbours in x and inside 0..1.
void curve_drag_point(Curve& curve, std::size_t i, const ImRect& graph, ImVec2 pointer);
// A double click: removes the first point within the pick radius unless it is an end point.
// True when a point was removed.
bool curve_delete_near(Curve& curve, const ImRect& graph, ImVec2 pointer);
// The 256 values of the table as screen points over the graph.
std::array<ImVec2, 256> curve_polyline_points(const std::array<float, 256>& values, const ImRect& graph);

// The whole sheet; sets `changed` when a curve was edited this frame.
void curves_editor(ToneCurves& curves, std::uint32_t& channel, std::optional<std::size_t>& drag, bool& changed);

}  // namespace vx
