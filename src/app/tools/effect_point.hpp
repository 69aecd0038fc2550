// The point Lens Flare and Tilt Shift place with a tap or a drag on the canvas.
#pragma once

#include "app/framework/tool_hooks.hpp"

namespace vx {

// A tap or a drag moves the point (fractions of the canvas, clamped to it); the release shows it.
PointerAnswer effect_point(EditorContext& app, const CanvasFrame& f, float& x, float& y);

}  // namespace vx
