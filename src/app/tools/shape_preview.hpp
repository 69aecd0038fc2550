// The live outline of a shape being dragged out on the canvas, painted with the geometry the
// shape will be rasterised with: Draw's (a dark halo under the brush colour, never thicker than
// 40 points) and Markup's (the pen's width in the Markup colour). The widths are plain rules.
#pragma once

#include <cstdint>

#include "app/framework/canvas_gesture.hpp"
#include "app/tools/pen.hpp"

struct ImDrawList;

namespace vx {

// The four Markup pen widths as shares of the canvas's longer side (the Blur pen, 4, counts as 3).
inline constexpr float kMarkupPenShares[4] = {0.004f, 0.009f, 0.018f, 0.034f};
// A Markup pen's width in canvas pixels: max(longer side x share, 2).
float markup_pen_width(std::uint32_t canvas_w, std::uint32_t canvas_h, unsigned pen);
// Draw's preview stroke on screen: clamp(zoom x size, 1.5, 40) points.
float draw_preview_width(float zoom, float brush_size);
// Markup's preview stroke on screen: max(zoom x width, 1.5) points.
float markup_preview_width(float zoom, float pen_width);

void paint_draw_shape_preview(ImDrawList* painter, const ViewTransform& view, ShapeKind kind, const ShapeDrag& drag,
                              float brush_size, Rgba colour);
void paint_markup_shape_preview(ImDrawList* painter, const ViewTransform& view, ShapeKind kind, const ShapeDrag& drag,
                                float pen_width, Rgba colour);

}  // namespace vx
