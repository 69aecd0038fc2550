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

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/overlays.hpp"
#include "app/shell/frame.hpp"

namespace vx {

class App;

// Whether a screen point lies on the layer's bitmap (through its scale and rotation).
bool point_in_layer(const ViewTransform& view, const Layer& layer, ScreenPoint p);

// One frame of the view logic (fit, wheel over the selected layer, zoom, panning); returns true
// when the frame panned (the tool then sees no input, and a drag it held ends).
bool editor_view_step(App& app, const CanvasArea& area, const CanvasInput& input);
// The fit of the canvas into the area.
float fit_zoom(float area_w, float area_h, float canvas_w, float canvas_h);

// Points on the busy spinner's circle of radius 20.
std::vector<ScreenPoint> ring_points(int i0, int i1, float a0, float arc, ScreenPoint centre);
// The busy indicator's ✕ of a job that may be cancelled: x0, y0, x1, y1 in screen points, right
// of the progress bar under the spinner in the middle of the canvas area.
std::array<float, 4> busy_cancel_rect(const CanvasArea& area);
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
