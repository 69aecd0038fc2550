// The open tool's target layer and the canvas-to-layer point conversion.
#include "app/framework/tool_target.hpp"

#include "app/framework/editor_context.hpp"

namespace vx {

// Looks the stored target id up in the document on every call, so no layer pointer is kept between
// uses, and moves points by the layer's offset: canvas x 120 on a layer at x 100 becomes 20.
Layer* tool_target(EditorContext& app) {
    const std::optional<std::uint64_t>& id = app.tool_settings.tool_target_layer;
    return id ? app.document.layer_by_id(*id) : nullptr;
}

const Layer* tool_target(const EditorContext& app) {
    const std::optional<std::uint64_t>& id = app.tool_settings.tool_target_layer;
    return id ? app.document.layer_by_id(*id) : nullptr;
}

ScreenPoint layer_point(const Layer& layer, ScreenPoint canvas_point) {
    return {canvas_point[0] - float(layer.x), canvas_point[1] - float(layer.y)};
}

}  // namespace vx
