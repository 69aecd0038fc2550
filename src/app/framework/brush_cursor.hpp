// The brush cursor of every brush tool: two rings the brush's size across around the pointer (a
// white one and a black one just outside it). A tool's hooks row says
// what size to show (canvas.cursor_size); the editor paints it last, over every other overlay.
#pragma once

#include <optional>

#include "app/framework/canvas_gesture.hpp"

struct ImDrawList;

namespace vx {

// The rings' radii in points for a brush of `diameter` canvas pixels at `zoom`.
struct BrushRings {
    float inner = 0.0f;  // zoom x diameter / 2, stroked 1.5 px white
    float outer = 0.0f;  // inner + 1.5, stroked 1 px black
};
BrushRings brush_rings(float zoom, float diameter);

// Paints the rings around the pointer (nothing for a diameter of 0). The window keeps its arrow
// pointer: the toolkit's cursor set has no crosshair.
void paint_brush_cursor(ImDrawList* painter, ScreenPoint pointer, float zoom, float diameter);

class EditorContext;
// The cursor sizes of the brush tools whose brush is the option record's `brush_size`: always
// (Retouch, Brushes, Stretch), and Clone's outside its Source mode.
std::optional<float> brush_size_cursor(const EditorContext& app);
std::optional<float> clone_cursor(const EditorContext& app);

}  // namespace vx
