// The transform handles of the selected layer: what they are, where they sit on screen, which
// one a pointer hits, and how a drag of each changes the layer. The gizmo paints the same spots
// and the layer gestures hit and drag them, so what is drawn, hit and dragged always agree.
//
// Everything takes plain records (the view, the layer, image points), so it runs in tests
// without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/framework/overlays.hpp"
#include "engine/document/document.hpp"
#include "engine/document/layer_ops.hpp"

namespace vx {

enum class HandleKind : std::uint8_t {
    Move = 0,
    Corner = 1,  // index 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
    Edge = 2,    // index 0 top, 1 right, 2 bottom, 3 left
    Rotate = 3,
    Delete = 4,
    Duplicate = 5,
    Flip = 6,
    None = 255,
};

// A handle: its kind and, for corners and edges, its index in the layer's unrotated frame.
struct CanvasHandle {
    HandleKind kind = HandleKind::None;
    std::uint8_t index = 0;

    bool is_none() const { return kind == HandleKind::None; }
    // The same kind and, for corners and edges, the same index.
    bool matches(CanvasHandle other) const;
    bool operator==(const CanvasHandle&) const = default;
};
inline constexpr CanvasHandle kNoHandle{};

// "Move", "Corner(2)", "Edge(0)", ..., "None".
std::string handle_debug_text(CanvasHandle handle);

// One handle on screen.
struct HandleSpot {
    float x = 0.0f, y = 0.0f;  // screen points
    CanvasHandle handle;
    float radius = 0.0f;  // screen points
};

// The handle spots of a layer: Delete, Duplicate, Flip, Rotate, the four corners and, when both
// on-screen sides are at least kEdgeHandleMinSide long, the four edges. count is 8 or 12; 0 for a
// layer that cannot be shown (no pixels, or a zero or non-finite scale or rotation).
struct HandleSpots {
    std::array<HandleSpot, 12> spots{};
    std::size_t count = 0;
    const HandleSpot* begin() const { return spots.data(); }
    const HandleSpot* end() const { return spots.data() + count; }
};
inline constexpr float kEdgeHandleMinSide = 56.0f;
HandleSpots layer_handle_spots(const ViewTransform& view, const Layer& layer);

// The four bitmap corners on screen (top-left, top-right, bottom-right, bottom-left).
std::array<ScreenPoint, 4> layer_screen_corners(const ViewTransform& view, const Layer& layer);

// The handle under a screen point: the nearest spot within its radius (an earlier spot wins a
// tie), else Move inside the layer, else none.
std::optional<CanvasHandle> canvas_handle_hit(const ViewTransform& view, const Layer& layer, ScreenPoint p);

// One handle drag, from the press to the release.
struct HandleDrag {
    std::uint64_t layer_id = 0;
    ScreenPoint start_pointer{0.0f, 0.0f};  // canvas point of the press
    ScreenPoint start_centre{0.0f, 0.0f};   // the bitmap centre at the press
    float start_sx = 1.0f, start_sy = 1.0f;
    float start_rotation = 0.0f;  // degrees
    float start_angle = 0.0f;     // degrees, from the centre to the press
    float start_distance = 0.001f;
    CanvasHandle dragged_handle;  // none: no drag under way
};
HandleDrag start_handle_drag(const Layer& layer, ScreenPoint q, CanvasHandle handle);

// The centre snap guides a Move drag shows.
struct SnapGuides {
    bool v = false;  // the centre's x sits on the canvas's vertical centre line
    bool h = false;  // its y on the horizontal one
};

// Screen points within which a moved centre snaps to the canvas centre lines.
inline constexpr float kCentreSnapPoints = 7.0f;

// A drag frame: the layer named by the drag is recomputed from the drag's start values and the
// canvas point q. Returns false when that layer is gone (nothing changed); true otherwise, the
// canvas then needing a render. Corner and edge drags stop where the layer's baked size would
// pass the bake limits (the layer keeps its last size that fits).
bool drag_layer_handle(Document& document, const HandleDrag& drag, ScreenPoint q, bool shift, float zoom,
                       SnapGuides& guides);

// The view's zoom as the handle maths divide by it: a zero, negative or non-finite zoom counts
// as 1.
float handle_zoom(float zoom);

// A rotation in degrees brought into -180..180.
float wrap_rotation(float degrees);

// The text of the readout bubble while a handle is dragged: the scale for a corner, the size on
// the canvas for an edge, the rotation for the knob; empty for the others.
std::string drag_readout_text(CanvasHandle dragged, const Layer& layer);

// The cursor the hovered handle asks for.
enum class HandleCursor : std::uint8_t {
    Unchanged,
    Grab,
    ResizeNwSe,
    ResizeNeSw,
    ResizeHorizontal,
    ResizeVertical,
    Rotate,
    Button
};

// A plain move of a layer by whole pixels.
struct MoveDrag {
    bool active = false;
    std::uint64_t layer = 0;
    std::int32_t start_x = 0, start_y = 0;
    ScreenPoint start_point{0.0f, 0.0f};
};

// The state of the canvas gestures of whole layers between frames (tools/layer_gestures.hpp).
struct LayerGestureState {
    HandleDrag handle_drag;  // dragged_handle none: no drag under way
    CanvasHandle hovered_handle;
    SnapGuides guides;
    MoveDrag move_drag;
    HandleCursor cursor = HandleCursor::Unchanged;  // this frame's wish
};

}  // namespace vx
