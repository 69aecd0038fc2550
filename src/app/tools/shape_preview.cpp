// Shape previews over the canvas.
#include "app/tools/shape_preview.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "engine/draw/shape.hpp"

namespace vx {
namespace {

// Strokes the outline of a shape while it is being dragged, for the Draw and Markup tools. Both
// painters return at once when the drag is inactive, then pass through stroke_outline, which
// flattens the shape in canvas coordinates and maps its points to the screen. The shape's own
// width goes into the geometry, while a separate width rule sets how thick the line looks on
// screen.
ImU32 straight(Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

// Each polyline of the shape's outline, mapped to screen and stroked as an open path.
void stroke_outline(ImDrawList* painter, const ViewTransform& view, ShapeKind kind, const ShapeDrag& drag,
                    float width_px, ImU32 colour, float thickness) {
    // One buffer serves all the polylines, cleared between them so that separate parts of a shape
    // are not joined.
    std::vector<ImVec2> pts;
    for (const std::vector<ShapePoint>& line : flatten_path(kind, drag.start, drag.end, width_px)) {
        pts.clear();
        for (const ShapePoint& p : line) {
            const ScreenPoint s = view.image_to_screen(p);
            pts.emplace_back(s[0], s[1]);
        }
        // A single point has no segment to stroke.
        if (pts.size() >= 2) painter->AddPolyline(pts.data(), int(pts.size()), colour, ImDrawFlags_None, thickness);
    }
}

}  // namespace

// Pen numbers past 3 use the last share, which keeps the table index in range. On a 4000 x 3000
// canvas pen 2 gives 4000 x 0.018 = 72 pixels; on a 300-pixel canvas pen 0 gives 1.2, raised to 2.
float markup_pen_width(std::uint32_t canvas_w, std::uint32_t canvas_h, unsigned pen) {
    const float longer = float(std::max(canvas_w, canvas_h));
    return std::max(longer * kMarkupPenShares[std::min(pen, 3u)], 2.0f);
}

float draw_preview_width(float zoom, float brush_size) { return std::clamp(zoom * brush_size, 1.5f, 40.0f); }

float markup_preview_width(float zoom, float pen_width) { return std::max(zoom * pen_width, 1.5f); }

void paint_draw_shape_preview(ImDrawList* painter, const ViewTransform& view, ShapeKind kind, const ShapeDrag& drag,
                              float brush_size, Rgba colour) {
    if (!drag.active) return;
    // The halo has a fixed width and goes first, so it shows at the edges of thin strokes: a
    // 1.5-point stroke leaves 0.75 points of it on either side.
    stroke_outline(painter, view, kind, drag, brush_size, IM_COL32(0, 0, 0, 90), 3.0f);
    // The preview is opaque whatever the brush's alpha. The colour was passed by value, so the
    // caller's stays as it was.
    colour[3] = 255;
    stroke_outline(painter, view, kind, drag, brush_size, straight(colour), draw_preview_width(view.zoom, brush_size));
}

void paint_markup_shape_preview(ImDrawList* painter, const ViewTransform& view, ShapeKind kind, const ShapeDrag& drag,
                                float pen_width, Rgba colour) {
    if (!drag.active) return;
    // Alpha is kept here and the width has no upper limit: a 36-pixel pen at zoom 2 shows 72
    // points wide.
    stroke_outline(painter, view, kind, drag, pen_width, straight(colour), markup_preview_width(view.zoom, pen_width));
}

}  // namespace vx
