// The pen Draw and Eraser share: its records (the brushes and shapes they paint with, kept
// between uses, and the shape being dragged out) and the hooks both rows use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/framework/tool_hooks.hpp"
#include "engine/document/document.hpp"
#include "engine/draw/brush.hpp"

namespace vx {

class EditorContext;

// A shape being dragged out on the canvas: its two defining points in canvas pixels.
struct ShapeDrag {
    bool active = false;
    std::array<float, 2> start{0.0f, 0.0f};
    std::array<float, 2> end{0.0f, 0.0f};
};

// Draw's and Eraser's options. `shape` none: Draw paints with the brush (or erases with
// `eraser` set); the Opacity slider is the pen's flow.
struct DrawChoices {
    std::optional<ShapeKind> shape;
    ShapeKind last_shape = ShapeKind::Star;
    bool fill = false;
    bool eraser = false;
    BrushParams pen{.size = 24.0f, .hardness = 0.85f, .flow = 1.0f, .color = {229, 57, 53, 255}};
    float eraser_size = 40.0f;
    float eraser_hardness = 0.8f;
};

struct DrawWorking {
    ShapeDrag shape_drag;
};

// The brush of a Draw or Eraser stroke: the eraser's (size, hardness, full strength, erasing)
// for the Eraser tool and for Draw with its eraser flag, else the pen.
BrushParams stroke_brush(const DrawChoices& draw, bool eraser_tool);

// Continues the stroke in progress to q (canvas pixels) on the selected layer and shows the
// painted rectangle.
void paint_stroke_to(EditorContext& app, std::array<float, 2> q);

// The hooks Draw's and Eraser's rows share: the stroke or shape under the pointer, the drag's
// end, the sheet (Draw's with its shapes) and the brush cursor.
PointerAnswer pen_pointer(EditorContext& app, const CanvasFrame& f);
void pen_stop(EditorContext& app);
void pen_sheet(EditorContext& app);
std::optional<float> pen_cursor_size(const EditorContext& app);

}  // namespace vx
