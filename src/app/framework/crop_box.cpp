// The Crop tool's box rules.
#include "app/framework/crop_box.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx {

// Works out what a press on the crop box takes and which rectangle the drag then gives, with no
// state kept between calls. crop_grab_at tests the press against the points built here, and its
// answer is the grab of the drag record. crop_drag_rect rebuilds the box from that record and the
// current image point, so the record must keep the rectangle as it was at the press.
std::array<ScreenPoint, 8> crop_grab_points(const CropRect& r) {
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    return {{{x, y},
             {x + w, y},
             {x + w, y + h},
             {x, y + h},
             {x + w / 2, y},
             {x + w, y + h / 2},
             {x + w / 2, y + h},
             {x, y + h / 2}}};
}

CropGrab crop_grab_at(const ViewTransform& view, const CropRect& rect, ScreenPoint p, ScreenPoint q) {
    const std::array<ScreenPoint, 8> points = crop_grab_points(rect);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Distances are taken on screen, so the reach is the same at every zoom. The first hit
        // wins, and the cast needs the points and the enum in the same order.
        const ScreenPoint s = view.image_to_screen(points[i]);
        if (std::hypot(s[0] - p[0], s[1] - p[1]) < kCropGrabReach) return CropGrab(i);
    }
    const bool inside = rect.x <= q[0] && q[0] <= rect.x + rect.width && rect.y <= q[1] && q[1] <= rect.y + rect.height;
    return inside ? CropGrab::Move : CropGrab::NewBox;
}

namespace {

// lo..hi, with the lower bound winning when the two cross (a canvas smaller than the box).
float hold_between(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

CropRect crop_drag_rect(const CropDrag& drag, ScreenPoint q, float W, float H, float ratio) {
    const float dx = q[0] - drag.start_point[0], dy = q[1] - drag.start_point[1];
    const float x0 = drag.start.x, y0 = drag.start.y, w0 = drag.start.width, h0 = drag.start.height;
    const float x1 = x0 + w0, y1 = y0 + h0;
    ScreenPoint a{x0, y0}, b{x1, y1};
    switch (drag.grab) {
        case CropGrab::TopLeft: a = {x0 + dx, y0 + dy}; break;
        case CropGrab::TopRight:
            a = {x0, y0 + dy};
            b = {x1 + dx, y1};
            break;
        case CropGrab::BottomRight: b = {x1 + dx, y1 + dy}; break;
        case CropGrab::BottomLeft:
            a = {x0 + dx, y0};
            b = {x1, y1 + dy};
            break;
        case CropGrab::Top: a = {x0, y0 + dy}; break;
        case CropGrab::Right: b = {x1 + dx, y1}; break;
        case CropGrab::Bottom: b = {x1, y1 + dy}; break;
        case CropGrab::Left: a = {x0 + dx, y0}; break;
        case CropGrab::Move:
            // The size is kept: on a canvas 100 wide, a box 40 wide moved to 80 stops at 60.
            a = {hold_between(x0 + dx, 0.0f, W - w0), hold_between(y0 + dy, 0.0f, H - h0)};
            b = {a[0] + w0, a[1] + h0};
            break;
        case CropGrab::NewBox:
            a = {std::min(drag.start_point[0], q[0]), std::min(drag.start_point[1], q[1])};
            b = {std::max(drag.start_point[0], q[0]), std::max(drag.start_point[1], q[1])};
            break;
    }
    // An edge dragged past its opposite swaps with it, then the canvas clips: 10 to 30 with the
    // right edge pulled 50 left becomes 0 to 10.
    const float lo_x = std::max(std::min(a[0], b[0]), 0.0f), lo_y = std::max(std::min(a[1], b[1]), 0.0f);
    const float hi_x = std::min(std::max(a[0], b[0]), W), hi_y = std::min(std::max(a[1], b[1]), H);
    CropRect r{lo_x, lo_y, std::max(hi_x - lo_x, kCropMinSide), std::max(hi_y - lo_y, kCropMinSide)};
    if (drag.grab != CropGrab::Move && ratio > 0.0f) {
        // Width leads and height follows. With ratio 2, width 100 asks for height 50; from top 70
        // on a canvas 100 high only 30 fits, so width drops to 60.
        float width = r.width, height = width / ratio;
        if (lo_y + height > H) {
            height = H - lo_y;
            width = ratio * height;
        }
        const CropGrab g = drag.grab;
        // The new height would shift the bottom edge, so it is held where the drag began: bottom
        // 90 and height 50 give top 40.
        if (g == CropGrab::TopLeft || g == CropGrab::TopRight || g == CropGrab::Top) r.y = std::max(y1 - height, 0.0f);
        if (g == CropGrab::TopLeft || g == CropGrab::BottomLeft || g == CropGrab::Left)
            r.x = std::max(x1 - width, 0.0f);
        r.width = width;
        r.height = height;
    }
    return r;
}

}  // namespace vx
