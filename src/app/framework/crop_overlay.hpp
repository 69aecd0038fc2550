// What the rectangular tools show over the canvas: the Crop tool's dimmed outside, box,
// thirds, grab squares and size label, and the Flip/Rotate tool's outline of the selected layer.
// Each overlay is first planned as plain screen geometry (tested without a window), then
// painted; the colours are fixed and do not follow the theme.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/framework/canvas_gesture.hpp"
#include "engine/document/document.hpp"

struct ImDrawList;

namespace vx {

struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct ScreenLine {
    ScreenPoint a{0, 0}, b{0, 0};
};

struct CropOverlayPlan {
    std::array<ScreenRect, 4> dim;  // above, below, left, right of the box
    ScreenRect box;
    std::array<ScreenLine, 4> thirds;   // two vertical, two horizontal
    std::array<ScreenRect, 8> squares;  // grab squares, corners then edge midpoints
    std::string label;                  // "{w} × {h}"
    ScreenPoint label_at{0, 0};
};
CropOverlayPlan crop_overlay_plan(const ViewTransform& view, const CropRect& crop);
void paint_crop_overlay(ImDrawList* painter, const CropOverlayPlan& plan);

// The outline of the selected layer for Flip/Rotate; none when the layer sits at (0, 0) with
// the canvas's size.
struct LayerOutlinePlan {
    ScreenRect rect;                  // the layer's rectangle on screen
    std::array<ScreenPoint, 4> dots;  // its corners
};
std::optional<LayerOutlinePlan> layer_outline_plan(const ViewTransform& view, const Layer& layer);
void paint_layer_outline(ImDrawList* painter, const LayerOutlinePlan& plan);

}  // namespace vx
