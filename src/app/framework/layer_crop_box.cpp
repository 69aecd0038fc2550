// Edit Layer's crop box: its grabs and its drag.
#include "app/framework/layer_crop_box.hpp"

#include <algorithm>
#include <cmath>

namespace vx {
namespace {

// Turns a press on the canvas into a grab of the crop box, and the drag frames that follow into a
// new rectangle in the layer's bitmap pixels. Corners are tested in screen space, so their reach
// does not change with zoom or layer scale, while the inside test and the drag run in bitmap
// space, where the box is upright even on a rotated layer. The press stores the rectangle and
// pointer in the shared edit state, and later frames recompute from that start, so clamping in one
// frame leaves nothing behind in the next.
ScreenPoint to_screen(const ViewTransform& view, const Layer& layer, ScreenPoint uv) {
    const PointF c = layer.to_canvas(uv[0], uv[1]);
    return view.image_to_screen({c.x, c.y});
}

ScreenPoint to_bitmap(const ViewTransform& view, const Layer& layer, ScreenPoint screen) {
    const ScreenPoint q = view.screen_to_image(screen);
    const PointF b = layer.to_bitmap(q[0], q[1]);
    return {b.x, b.y};
}

}  // namespace

std::array<ScreenPoint, 4> layer_crop_corners(const LayerCropRect& r) {
    return {{{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}}};
}

std::optional<LayerCropGrab> layer_crop_grab(const ViewTransform& view, const Layer& layer, const LayerCropRect& rect,
                                             ScreenPoint press) {
    if (!layer_geometry_usable(layer)) return std::nullopt;
    const std::array<ScreenPoint, 4> corners = layer_crop_corners(rect);
    // Bottom-left first, top-left last.
    for (int i = 3; i >= 0; --i) {
        const ScreenPoint s = to_screen(view, layer, corners[std::size_t(i)]);
        if (std::hypot(s[0] - press[0], s[1] - press[1]) < kLayerCropGrabReach) return LayerCropGrab(i);
    }
    const ScreenPoint b = to_bitmap(view, layer, press);
    // Width and height may be negative, so the sides are sorted before the inside test.
    const float x0 = std::min(rect.x, rect.x + rect.w), x1 = std::max(rect.x, rect.x + rect.w);
    const float y0 = std::min(rect.y, rect.y + rect.h), y1 = std::max(rect.y, rect.y + rect.h);
    if (b[0] >= x0 && b[0] <= x1 && b[1] >= y0 && b[1] <= y1) return LayerCropGrab::Move;
    return std::nullopt;
}

LayerCropRect layer_crop_drag_rect(const LayerCropDrag& drag, std::uint32_t bw, std::uint32_t bh, ScreenPoint point) {
    const LayerCropRect& s = drag.start;
    const float x0 = s.x, y0 = s.y, x1 = s.x + s.w, y1 = s.y + s.h;
    float dx = point[0] - drag.start_point[0], dy = point[1] - drag.start_point[1];
    // A point that cannot be mapped counts as no movement, which keeps NaN out of the clamps
    // below.
    if (!std::isfinite(dx)) dx = 0.0f;
    if (!std::isfinite(dy)) dy = 0.0f;
    const float W = float(bw), H = float(bh);
    // a and b are opposite corners; TopRight and BottomLeft therefore each change one coordinate
    // of both.
    ScreenPoint a{x0, y0}, b{x1, y1};
    switch (drag.grab) {
        case LayerCropGrab::TopLeft: a = {x0 + dx, y0 + dy}; break;
        case LayerCropGrab::TopRight: a = {x0, y0 + dy}, b = {x1 + dx, y1}; break;
        case LayerCropGrab::BottomRight: b = {x1 + dx, y1 + dy}; break;
        case LayerCropGrab::BottomLeft: a = {x0 + dx, y0}, b = {x1, y1 + dy}; break;
        case LayerCropGrab::Move: {
            // The bounds cross only on a bitmap smaller than the least box: it then stays.
            const float lo_x = -std::min(x0, x1), hi_x = W - std::max(x0, x1);
            const float lo_y = -std::min(y0, y1), hi_y = H - std::max(y0, y1);
            dx = lo_x <= hi_x ? std::clamp(dx, lo_x, hi_x) : 0.0f;
            dy = lo_y <= hi_y ? std::clamp(dy, lo_y, hi_y) : 0.0f;
            a = {x0 + dx, y0 + dy};
            b = {x1 + dx, y1 + dy};
            break;
        }
    }
    for (ScreenPoint* c : {&a, &b}) {
        (*c)[0] = std::clamp((*c)[0], 0.0f, W);
        (*c)[1] = std::clamp((*c)[1], 0.0f, H);
    }
    // A corner may be dragged past its opposite: with x from 20 to 60 on a 100 wide bitmap,
    // TopLeft moved by 70 lands at 90, and the sorted box runs from 60 to 90.
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(std::fabs(b[0] - a[0]), kLayerCropLeast),
            std::max(std::fabs(b[1] - a[1]), kLayerCropLeast)};
}

bool layer_crop_pointer(LayerEditState& state, const ViewTransform& view, const Layer& layer,
                        const PointerSample& sample) {
    LayerCropDrag& drag = state.crop_drag;
    if (sample.press) {
        const ScreenPoint origin = sample.press_origin.value_or(sample.p);
        // Cleared before the grab test, so a press that misses the box leaves no earlier drag
        // running.
        drag = {};
        if (const auto grab = layer_crop_grab(view, layer, state.crop, origin))
            drag = {true, state.crop, *grab, to_bitmap(view, layer, origin)};
    }
    if (!drag.active) return false;
    if (sample.drag && layer_geometry_usable(layer))
        state.crop = layer_crop_drag_rect(drag, layer.width(), layer.height(), to_bitmap(view, layer, sample.p));
    // Ended only after the rectangle is updated, so a last frame that still carries a drag counts,
    // and the caller is still told the pointer was held.
    if (sample.release || !sample.drag) drag.active = false;
    return true;
}

}  // namespace vx
