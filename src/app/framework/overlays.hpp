// Overlay geometry of the canvas: the point mappers every overlay uses (canvas, offset, layer
// and transformed layer points to screen points), the sampled outline of a crop or mask shape,
// the gizmo's appear scaling, and the transparency checkerboard. The mappers take the view as
// a plain record so they are tested without a window; the checkerboard plans its cells first
// and only then paints them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/framework/canvas_gesture.hpp"
#include "engine/document/document.hpp"

struct ImDrawList;

namespace vx {

std::vector<ScreenPoint> image_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points);
std::vector<ScreenPoint> offset_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points,
                                                 float dx, float dy);
std::vector<ScreenPoint> layer_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points,
                                                const Layer& layer);
// Points in the layer's bitmap pixels through its scale and rotation (clockwise on screen).
std::vector<ScreenPoint> transformed_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points,
                                                      const Layer& layer);

// Signed distance of a shape in its unit square [-1, 1]^2, negative inside.
using ShapeDistance = std::function<float(float x, float y)>;
// The shape's outline in the frame (canvas pixels), one sample per index of [first, last).
std::vector<ScreenPoint> overlay_ring_samples(const ViewTransform& view, const ShapeDistance& sdf, float x, float y,
                                              float w, float h, int first = 0, int last = 96);

std::array<ScreenPoint, 4> appear_scale_quad(const std::array<ScreenPoint, 4>& quad, ScreenPoint centre, float e);

// The dark cells of a checkerboard over a rectangle, clipped to it; empty when the light base
// alone is painted (an empty rectangle, or more than 40,000 cells).
struct CheckerCell {
    float x0, y0, x1, y1;
};
struct CheckerPlan {
    bool paint_base = false;
    std::vector<CheckerCell> dark;
};
CheckerPlan plan_checkerboard(float left, float top, float right, float bottom, float cell);
void paint_checkerboard(ImDrawList* painter, float left, float top, float right, float bottom, float cell);

inline constexpr int kCheckerMaxCells = 40'000;

}  // namespace vx
