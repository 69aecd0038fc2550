// Markup's colour strip on the canvas: a vertical rainbow along the canvas's right edge. A press
// on it (or within 8 points of it) picks the colour under the pointer while held, with a knob
// that swells beside the pointer; at rest a small swatch of the current colour sits above it.
// Its layout and its pick are plain functions; the overlay paints it and acts on the pointer.
#pragma once

#include <array>
#include <optional>

#include "app/framework/canvas_gesture.hpp"
#include "engine/core/bitmap.hpp"

struct ImDrawList;

namespace vx {

class EditorContext;

struct StripLayout {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the strip, 14 points wide
    float length = 0;                      // its height: 0.42 x the area's height in 150..300
};
StripLayout colour_strip_layout(float left, float top, float right, float bottom);
// Whether a screen point lies on the strip grown by 8 points on every side.
bool on_colour_strip(const std::array<float, 4>& strip, std::array<float, 2> p);
// Whether the frame's canvas pointer belongs to the strip, never to the tool under it: a press
// that began on it, while held and as it is let go, or a tap on it (whose press origin is no
// longer known in the frame the button went up).
bool colour_strip_holds(const std::array<float, 4>& strip, const PointerSample& sample, const CanvasInput& input);
// Where along the strip a pointer height picks, 0..1.
float colour_strip_pick(const StripLayout& strip, float pointer_y);

// Paints the strip over the canvas area (the painter's clip rectangle), stores its rectangle for
// the gestures and, while the primary button went down on it, picks the colour under the pointer
// (set_tool_color when it differs from the current one).
void colour_strip_overlay(EditorContext& app, ImDrawList* painter);

}  // namespace vx
