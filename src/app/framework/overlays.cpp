// Overlay geometry and the checkerboard.
#include "app/framework/overlays.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/shell/theme.hpp"

namespace vx {

// Maps overlay points to the screen, samples shape outlines and lays out the transparency
// checkerboard. The point mappers first bring their input into canvas pixels, by an offset or by a
// layer's scale and rotation, and leave the last step to view.image_to_screen. The checkerboard is
// planned as plain rectangles by plan_checkerboard, and paint_checkerboard then draws the base and
// the dark cells over it.
std::vector<ScreenPoint> image_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points) {
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    for (const ScreenPoint& p : points) out.push_back(view.image_to_screen(p));
    return out;
}

std::vector<ScreenPoint> offset_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points,
                                                 float dx, float dy) {
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    for (const ScreenPoint& p : points) out.push_back(view.image_to_screen({p[0] + dx, p[1] + dy}));
    return out;
}

std::vector<ScreenPoint> layer_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points,
                                                const Layer& layer) {
    return offset_points_to_screen(view, points, float(layer.x), float(layer.y));
}

std::vector<ScreenPoint> transformed_points_to_screen(const ViewTransform& view, const std::vector<ScreenPoint>& points,
                                                      const Layer& layer) {
    const float w = float(layer.width()), h = float(layer.height());
    const float cx = float(layer.x) + w / 2.0f, cy = float(layer.y) + h / 2.0f;
    const float t = layer.rotation * 3.14159265358979f / 180.0f;
    const float c = std::cos(t), s = std::sin(t);
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    for (const ScreenPoint& p : points) {
        // Points are taken relative to the bitmap's centre and scaled before they are rotated, so
        // the layer turns about its middle. At 90 degrees and scale 1 the middle of the right edge
        // has dx = w / 2 and dy = 0, and lands at (cx, cy + w / 2).
        const float dx = (p[0] - w / 2.0f) * layer.sx, dy = (p[1] - h / 2.0f) * layer.sy;
        out.push_back(view.image_to_screen({cx + dx * c - dy * s, cy + dx * s + dy * c}));
    }
    return out;
}

std::vector<ScreenPoint> overlay_ring_samples(const ViewTransform& view, const ShapeDistance& sdf, float x, float y,
                                              float w, float h, int first, int last) {
    std::vector<ScreenPoint> out;
    for (int j = first; j < last; ++j) {
        // The step is fixed at 1/96 of a turn whatever the range, so a part range gives an arc.
        // The range 0 to 96 does not repeat the first point at the end.
        const float theta = float(j) / 96.0f * 2.0f * 3.14159265358979f;
        const float c = std::cos(theta), s = std::sin(theta);
        // Bisects along the ray for the edge, taking the centre as inside and the edge as crossed
        // once. The upper bound 1.6 lies beyond the unit square's corner at about 1.414, and 18
        // halvings narrow the bracket to about 0.000006.
        float lo = 0.0f, hi = 1.6f;
        for (int step = 0; step < 18; ++step) {
            const float mid = (lo + hi) / 2.0f;
            if (sdf(mid * c, mid * s) < 0.0f) lo = mid;
            else hi = mid;
        }
        out.push_back(view.image_to_screen({x + w / 2.0f + w / 2.0f * lo * c, y + h / 2.0f + h / 2.0f * lo * s}));
    }
    return out;
}

std::array<ScreenPoint, 4> appear_scale_quad(const std::array<ScreenPoint, 4>& quad, ScreenPoint centre, float e) {
    // The quad grows from 96% to full size as e goes from 0 to 1: a corner 100 from the centre
    // starts 96 away.
    const float f = 0.96f + 0.04f * e;
    std::array<ScreenPoint, 4> out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = {centre[0] + (quad[i][0] - centre[0]) * f, centre[1] + (quad[i][1] - centre[1]) * f};
    return out;
}

CheckerPlan plan_checkerboard(float left, float top, float right, float bottom, float cell) {
    CheckerPlan plan;
    const float width = right - left, height = bottom - top;
    // Written as negated comparisons so that a NaN size also returns the empty plan.
    if (!(width > 0.0f) || !(height > 0.0f)) return plan;
    plan.paint_base = true;
    const float s = std::max(cell, 4.0f);
    const double cols = std::ceil(double(width) / s), rows = std::ceil(double(height) / s);
    // Counted in double and checked before the casts to int and the reserve, so a huge area cannot
    // overflow them. A 1000 by 1000 area with cell 4 has 250 * 250 = 62,500 cells, over the limit,
    // and gets the base alone.
    if (!(cols > 0.0) || !(rows > 0.0) || cols * rows > double(kCheckerMaxCells)) return plan;
    const int nc = int(cols), nr = int(rows);
    plan.dark.reserve(std::size_t(nc) * std::size_t(nr) / 2 + 1);
    // Dark cells are those where i + j is odd, so the top-left one stays light. The min calls cut
    // the last column and row at the area's edge.
    for (int i = 0; i < nr; ++i)
        for (int j = (i + 1) % 2; j < nc; j += 2)
            plan.dark.push_back({left + float(j) * s, top + float(i) * s, std::min(left + float(j + 1) * s, right),
                                 std::min(top + float(i + 1) * s, bottom)});
    return plan;
}

void paint_checkerboard(ImDrawList* painter, float left, float top, float right, float bottom, float cell) {
    const CheckerPlan plan = plan_checkerboard(left, top, right, bottom, cell);
    if (!plan.paint_base) return;
    painter->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), im_color(rgb(200, 200, 200)));
    const ImU32 dark = im_color(rgb(160, 160, 160));
    for (const CheckerCell& c : plan.dark) painter->AddRectFilled(ImVec2(c.x0, c.y0), ImVec2(c.x1, c.y1), dark);
}

}  // namespace vx
