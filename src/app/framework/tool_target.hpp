// The layer the open tool works on, and canvas points in that layer's pixels: the lookup and the
// conversion that the tools' pointer hooks, overlays and commits share.
#pragma once

#include "app/framework/canvas_gesture.hpp"

namespace vx {

class EditorContext;
struct Layer;

// The layer ToolSettings::tool_target_layer names; none when the tool has no target or the
// layer is gone.
Layer* tool_target(EditorContext& app);
const Layer* tool_target(const EditorContext& app);

// A point in canvas pixels as a point in the layer's own pixels.
ScreenPoint layer_point(const Layer& layer, ScreenPoint canvas_point);

}  // namespace vx
