// The selected layer's gizmo over the canvas: the centre snap guides, the outline, the corner,
// edge and knob handles with their hover, the Delete, Duplicate and Flip buttons, and the
// readout bubble while a handle is dragged. Pure painting from the App and the handle spots
// (layer_handles.hpp); the one overlay of every tool that works on whole layers.
#pragma once

#include <optional>

#include "app/framework/layer_handles.hpp"

struct ImDrawList;

namespace vx {

class App;

// Whether the gizmo shows: a tool that lets the canvas edit the selected layer (none, Sticker,
// Text, Callout, Edit Layer outside its crop, Markup outside its pen), no job awaited, and a
// selected layer that exists, is visible, unlocked, not the canvas-filling background and of a
// usable scale.
bool layer_gizmo_shown(const App& app);

// The gizmo and the snap guides; the guides span the canvas area (x0, y0)-(x1, y1).
void paint_layer_gizmo(App& app, ImDrawList* painter, const ViewTransform& view, float x0, float y0, float x1, float y1,
                       std::optional<ScreenPoint> pointer);

}  // namespace vx
