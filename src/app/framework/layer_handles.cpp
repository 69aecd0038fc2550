// Transform handles: their spots, the hit test and the drag maths.
#include "app/framework/layer_handles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/saturating_round.hpp"
#include "engine/document/layer_ops.hpp"

namespace vx {
namespace {

// Places the transform handles around a layer on screen, finds the one under the pointer and turns
// a drag into a new position, scale or rotation. Spots and hit distances are in screen points,
// while the drag works in canvas pixels and divides its screen tolerances by the zoom. A drag
// starts with a snapshot of the layer and pointer; each frame is then computed from that snapshot,
// with the centre held fixed for scaling and rotating. The current layer is consulted mainly to
// decide whether a larger scale may be accepted.
constexpr float kDegrees = 57.29577951308232f;

ScreenPoint add(ScreenPoint a, ScreenPoint b) { return {a[0] + b[0], a[1] + b[1]}; }
ScreenPoint sub(ScreenPoint a, ScreenPoint b) { return {a[0] - b[0], a[1] - b[1]}; }
ScreenPoint mul(ScreenPoint a, float f) { return {a[0] * f, a[1] * f}; }
ScreenPoint mid(ScreenPoint a, ScreenPoint b) { return {(a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f}; }
float length(ScreenPoint v) { return std::hypot(v[0], v[1]); }
// A zero vector is returned as it is, which avoids dividing by zero when a layer collapses to a
// point on screen.
ScreenPoint unit(ScreenPoint v) {
    const float l = length(v);
    return l > 0.0f ? ScreenPoint{v[0] / l, v[1] / l} : v;
}

// Never yields 0, so multiplying by it keeps a mirrored layer mirrored without wiping out the
// scale.
float sign_of(float v) { return std::copysign(1.0f, v); }

}  // namespace

// The index tells apart only corners and edges; for the other kinds it is ignored.
bool CanvasHandle::matches(CanvasHandle other) const {
    if (kind != other.kind) return false;
    return (kind != HandleKind::Corner && kind != HandleKind::Edge) || index == other.index;
}

std::string handle_debug_text(CanvasHandle handle) {
    switch (handle.kind) {
        case HandleKind::Move: return "Move";
        case HandleKind::Corner: return "Corner(" + std::to_string(handle.index) + ")";
        case HandleKind::Edge: return "Edge(" + std::to_string(handle.index) + ")";
        case HandleKind::Rotate: return "Rotate";
        case HandleKind::Delete: return "Delete";
        case HandleKind::Duplicate: return "Duplicate";
        case HandleKind::Flip: return "Flip";
        case HandleKind::None: break;
    }
    return "None";
}

// The drag divides by the zoom, so zero, negative and non-finite values are replaced by 1.
float handle_zoom(float zoom) { return std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f; }

// The result lies from -180 up to but not including 180: 190 becomes -170. fmod can return a
// negative remainder, which is shifted up by a full turn first.
float wrap_rotation(float degrees) {
    float m = std::fmod(degrees + 180.0f, 360.0f);
    if (m < 0.0f) m += 360.0f;
    return m - 180.0f;
}

std::array<ScreenPoint, 4> layer_screen_corners(const ViewTransform& view, const Layer& layer) {
    const std::array<PointF, 4> c = layer.corners();
    std::array<ScreenPoint, 4> out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = view.image_to_screen({c[i].x, c[i].y});
    return out;
}

HandleSpots layer_handle_spots(const ViewTransform& view, const Layer& layer) {
    HandleSpots out;
    if (!layer_geometry_usable(layer)) return out;
    const auto [tl, tr, br, bl] = layer_screen_corners(view, layer);
    const ScreenPoint m = mid(tl, br);
    // Appends without a bounds check; up to twelve spots are pushed below, and the array has to
    // hold them.
    auto push = [&](ScreenPoint at, HandleKind kind, std::uint8_t index, float radius) {
        out.spots[out.count++] = HandleSpot{at[0], at[1], CanvasHandle{kind, index}, radius};
    };
    // The buttons sit 26 points beyond their corner on the line from the centre: a corner 30
    // across and 40 along from the middle is at distance 50, so its button is 15.6 and 20.8
    // further out.
    push(add(tl, mul(unit(sub(tl, m)), 26.0f)), HandleKind::Delete, 0, 14.0f);
    push(add(tr, mul(unit(sub(tr, m)), 26.0f)), HandleKind::Duplicate, 0, 14.0f);
    push(add(bl, mul(unit(sub(bl, m)), 26.0f)), HandleKind::Flip, 0, 14.0f);
    const ScreenPoint top = mid(tl, tr);
    const ScreenPoint dir = unit(sub(top, m));
    push(std::isnan(dir[0]) ? add(top, ScreenPoint{0.0f, -34.0f}) : add(top, mul(dir, 34.0f)), HandleKind::Rotate, 0,
         14.0f);
    push(tl, HandleKind::Corner, 0, 12.0f);
    push(tr, HandleKind::Corner, 1, 12.0f);
    push(br, HandleKind::Corner, 2, 12.0f);
    push(bl, HandleKind::Corner, 3, 12.0f);
    const float top_len = length(sub(tl, tr)), side_len = length(sub(tr, br));
    // Both sides must be long enough, otherwise no edge handle is placed, not even on the longer
    // pair.
    const bool edges = top_len >= kEdgeHandleMinSide && (std::isnan(side_len) || side_len >= kEdgeHandleMinSide);
    if (edges) {
        push(mid(tl, tr), HandleKind::Edge, 0, 11.0f);
        push(mid(tr, br), HandleKind::Edge, 1, 11.0f);
        push(mid(br, bl), HandleKind::Edge, 2, 11.0f);
        push(mid(bl, tl), HandleKind::Edge, 3, 11.0f);
    }
    return out;
}

std::optional<CanvasHandle> canvas_handle_hit(const ViewTransform& view, const Layer& layer, ScreenPoint p) {
    if (!layer_geometry_usable(layer)) return std::nullopt;
    const HandleSpots spots = layer_handle_spots(view, layer);
    const HandleSpot* best = nullptr;
    float best_d = 0.0f;
    for (const HandleSpot& s : spots) {
        const float d = std::hypot(p[0] - s.x, p[1] - s.y);
        // Written as a negation so that a NaN distance is rejected as well.
        if (!(d <= s.radius)) continue;
        // The strict comparison lets the spot pushed first win a tie, so the order in
        // layer_handle_spots matters.
        if (!best || d < best_d) {
            best = &s;
            best_d = d;
        }
    }
    // Handles take precedence over the body, so a press near a corner inside the layer scales it
    // instead of moving it.
    if (best) return best->handle;
    const ScreenPoint q = view.screen_to_image(p);
    if (layer.contains(q[0], q[1])) return CanvasHandle{HandleKind::Move, 0};
    return std::nullopt;
}

HandleDrag start_handle_drag(const Layer& layer, ScreenPoint q, CanvasHandle handle) {
    HandleDrag d;
    d.layer_id = layer.id;
    d.start_pointer = q;
    d.start_centre = {float(layer.x) + float(layer.width()) / 2.0f, float(layer.y) + float(layer.height()) / 2.0f};
    d.start_sx = layer.sx;
    d.start_sy = layer.sy;
    d.start_rotation = layer.rotation;
    d.start_angle = std::atan2(q[1] - d.start_centre[1], q[0] - d.start_centre[0]) * kDegrees;
    // Corner drags divide by this distance, so a press exactly on the centre must not store zero.
    d.start_distance = std::max(length(sub(q, d.start_centre)), 0.001f);
    d.dragged_handle = handle;
    return d;
}

// Returns false only when the layer no longer exists. Button handles change nothing and return
// true, and the guides are written only by a Move.
bool drag_layer_handle(Document& document, const HandleDrag& drag, ScreenPoint q, bool shift, float zoom,
                       SnapGuides& guides) {
    Layer* layer = document.layer_by_id(drag.layer_id);
    if (!layer) return false;
    const HandleKind kind = drag.dragged_handle.kind;
    if (kind != HandleKind::Move && kind != HandleKind::Corner && kind != HandleKind::Edge &&
        kind != HandleKind::Rotate)
        return true;
    const float z = handle_zoom(zoom);
    const float w = float(layer->width()), h = float(layer->height());
    const ScreenPoint g = drag.start_centre;
    const ScreenPoint d = sub(q, g);
    if (kind == HandleKind::Move) {
        // The new centre is the old one plus the pointer's travel, so the layer does not jump to
        // the pointer at the start.
        ScreenPoint n = add(q, sub(g, drag.start_pointer));
        // Dividing by the zoom keeps the snapping distance constant on screen. The axes snap
        // independently, each setting its own guide.
        const float t = kCentreSnapPoints / z;
        const float cw = float(document.width) / 2.0f, ch = float(document.height) / 2.0f;
        guides.v = std::fabs(n[0] - cw) < t;
        if (guides.v) n[0] = cw;
        guides.h = std::fabs(n[1] - ch) < t;
        if (guides.h) n[1] = ch;
        layer->x = round_i32(n[0] - w / 2.0f);
        layer->y = round_i32(n[1] - h / 2.0f);
        return true;
    }
    if (kind == HandleKind::Corner || kind == HandleKind::Edge) {
        float nsx = layer->sx, nsy = layer->sy;
        if (kind == HandleKind::Corner) {
            // The ratio of distances from the centre scales both axes alike: starting at 50 and
            // now at 100 doubles them, keeping proportions and mirroring.
            float r = length(d) / drag.start_distance;
            // Keeps the longer bitmap side, at the horizontal scale, at least 6 screen points:
            // with zoom 2, a side of 300 and a start scale of 1, the floor is 3 / 300 = 0.01.
            const float floor =
                (6.0f / z) / std::max(std::max(w, h), 1.0f) / std::max(std::fabs(drag.start_sx), 0.0001f);
            if (!std::isnan(floor)) r = std::max(r, floor);
            nsx = r * drag.start_sx;
            nsy = r * drag.start_sy;
        } else {
            const float t0 = drag.start_rotation / kDegrees;
            const float c = std::cos(t0), s = std::sin(t0);
            if (drag.dragged_handle.index == 0 || drag.dragged_handle.index == 2) {
                // Projects the pointer's offset onto the layer's own vertical axis, so rotated
                // layers stretch along their sides. With no rotation and height 100, a pointer 80
                // below the centre gives 80 / 50 = 1.6. Because the centre stays put, the opposite
                // edge moves too, and crossing the centre does not flip the layer.
                const float l = std::fabs(d[1] * c - d[0] * s);
                nsy = sign_of(drag.start_sy) * std::max(l, 3.0f / z) / std::max(h / 2.0f, 0.5f);
            } else {
                const float l = std::fabs(d[0] * c + d[1] * s);
                nsx = sign_of(drag.start_sx) * std::max(l, 3.0f / z) / std::max(w / 2.0f, 0.5f);
            }
        }
        // A layer never grows past what its baked picture could hold; it stops at its last size
        // that fits (a layer already too large may still shrink).
        Layer candidate = *layer;
        candidate.sx = nsx;
        candidate.sy = nsy;
        candidate.x = round_i32(g[0] - w / 2.0f);
        candidate.y = round_i32(g[1] - h / 2.0f);
        // Growth is judged by area against the current scale: going from 1 x 1 to 2 x 0.4 gives
        // 0.8 and counts as shrinking.
        const bool grows = std::fabs(nsx * nsy) > std::fabs(layer->sx * layer->sy);
        if (std::isfinite(nsx) && std::isfinite(nsy) && (bake_fits(candidate) || !grows)) {
            layer->sx = nsx;
            layer->sy = nsy;
        }
    } else {
        // Adds the pointer's turn around the centre to the starting rotation: from angle 10 to 55
        // on a layer at 30 gives 75.
        float a = std::atan2(d[1], d[0]) * kDegrees - drag.start_angle + drag.start_rotation;
        if (shift) {
            // Shift forces steps of 15, so 82 becomes 75. Without it only angles less than 4
            // degrees from a quarter turn snap: 87 becomes 90, but 82 stays.
            a = float(round_i64(a / 15.0f)) * 15.0f;
        } else {
            const float v = float(round_i64(a / 90.0f)) * 90.0f;
            if (std::fabs(a - v) < 4.0f) a = v;
        }
        layer->rotation = wrap_rotation(a);
    }
    // Derived from the starting centre every frame, so rounding to whole pixels does not build up
    // over a long drag.
    layer->x = round_i32(g[0] - w / 2.0f);
    layer->y = round_i32(g[1] - h / 2.0f);
    return true;
}

// Magnitudes are shown, so a mirrored layer at -0.5 reads 50%. Handles without a readout give an
// empty string, and snprintf cuts overlong text to the buffer.
std::string drag_readout_text(CanvasHandle dragged, const Layer& layer) {
    char buf[64];
    switch (dragged.kind) {
        case HandleKind::Corner: std::snprintf(buf, sizeof buf, "%.0f%%", double(std::fabs(layer.sx) * 100.0f)); break;
        case HandleKind::Edge:
            std::snprintf(buf, sizeof buf, "%.0f \u00d7 %.0f", double(std::fabs(layer.sx) * float(layer.width())),
                          double(std::fabs(layer.sy) * float(layer.height())));
            break;
        case HandleKind::Rotate: std::snprintf(buf, sizeof buf, "%.0f\u00b0", double(layer.rotation)); break;
        default: return {};
    }
    return buf;
}

}  // namespace vx
