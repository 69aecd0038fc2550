// The editor screen: its frame (shortcuts, the top bar, the option sheet or the tool strip,
// deferred previews, the canvas render) and the editor body, the canvas area with its view
// transform (fit, wheel and pinch zoom about the pointer, panning, the wheel over the selected
// layer), the checkerboard, the canvas picture, the toast and the busy overlay.
//
// The view logic takes a per-frame canvas input record and the canvas area, so it runs in
// tests without a window; editor_body gathers that record from the toolkit and paints.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/editor/overlays.hpp"
#include "app/shell/frame.hpp"

namespace vx {

class App;

// The canvas area in screen points.
struct CanvasArea {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

// What the pointer and keys did over the canvas area this frame.
struct CanvasInput {
    bool hovered = false;
    std::optional<ScreenPoint> pointer;
    float wheel_x = 0.0f, wheel_y = 0.0f;  // scroll in points
    float zoom_factor = 1.0f;              // Ctrl+wheel or a pinch
    float pinch_rotation = 0.0f;           // radians
    bool alt_or_shift = false;
    bool dragging = false;                 // the area is being dragged
    bool primary_down = false, middle_down = false, secondary_down = false;
    bool space_held = false;
    bool text_focus = false;               // a text field has keyboard focus
    std::array<float, 2> pointer_delta{0.0f, 0.0f};
};

// The view transform of the App over the area.
ViewTransform editor_view(const App& app, const CanvasArea& area);
// Whether a screen point lies on the layer's bitmap (through its scale and rotation).
bool point_in_layer(const ViewTransform& view, const Layer& layer, ScreenPoint p);

// One frame of the view logic (fit, wheel over the selected layer, zoom, panning); returns true
// when the frame panned (the tool then sees no input).
bool editor_view_step(App& app, const CanvasArea& area, const CanvasInput& input);
// The fit of the canvas into the area.
float fit_zoom(float area_w, float area_h, float canvas_w, float canvas_h);

// Points on the busy spinner's circle of radius 20.
std::vector<ScreenPoint> ring_points(int i0, int i1, float a0, float arc, ScreenPoint centre);
// "{label}… {seconds:.1}s"
std::string busy_text(std::string_view label, float seconds);

// The canvas area of the editor, drawn in the current window over the given rectangle.
void editor_body(App& app, const CanvasArea& area);
// The whole editor screen for one frame.
void editor_screen(App& app, Frame& frame);

// The view's zoom limits (the wheel, a pinch and the keys keep them) and the largest zoom a fit
// chooses.
inline constexpr float kMinZoom = 0.02f;
inline constexpr float kMaxZoom = 32.0f;
inline constexpr float kFitMaxZoom = 8.0f;
inline constexpr float kTopBarHeight = 56.0f;
inline constexpr float kStripHeight = 84.0f;
inline constexpr float kToastSeconds = 3.2f;

}  // namespace vx
