// The Crop tool's box: which grab a press takes and the box a drag makes from the rectangle and the point it started from. Plain functions of
// plain records, so every rule is tested without a window. The cut-out box of Remove BG and
// Cutout shares the drag record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/framework/canvas_gesture.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "engine/document/document.hpp"

namespace vx {

// The grabs, in the order a press tries them.
enum class CropGrab : std::uint8_t {
    TopLeft,
    TopRight,
    BottomRight,
    BottomLeft,
    Top,
    Right,
    Bottom,
    Left,
    Move,
    NewBox
};

// A box drag: the rectangle and the image point at the press, and the grab taken.
struct CropDrag {
    bool active = false;
    CropRect start;
    CropGrab grab = CropGrab::TopLeft;
    ScreenPoint start_point{0.0f, 0.0f};
};

inline constexpr float kCropGrabReach = 14.0f;  // screen points
inline constexpr float kCropMinSide = 8.0f;     // canvas pixels

// The eight grab points of a rectangle, in grab order (corners, then edge midpoints).
std::array<ScreenPoint, 8> crop_grab_points(const CropRect& r);
// The grab a press at screen point p (image point q) takes.
CropGrab crop_grab_at(const ViewTransform& view, const CropRect& rect, ScreenPoint p, ScreenPoint q);
// The box of a drag frame at image point q on a W x H canvas, with the preset's ratio (w / h,
// 0 for none).
CropRect crop_drag_rect(const CropDrag& drag, ScreenPoint q, float W, float H, float ratio);

}  // namespace vx
