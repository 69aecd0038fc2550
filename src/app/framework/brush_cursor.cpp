// The brush cursor rings.
#include "app/framework/brush_cursor.hpp"

#include <imgui.h>

#include "app/framework/editor_context.hpp"

namespace vx {

BrushRings brush_rings(float zoom, float diameter) {
    const float inner = zoom * diameter * 0.5f;
    // At zoom 2 a brush of 10 pixels gives 10 and 11.5; with their strokes centred on those radii,
    // the white ends at 10.75 and the black starts at 11.
    return {inner, inner + 1.5f};
}

void paint_brush_cursor(ImDrawList* painter, ScreenPoint pointer, float zoom, float diameter) {
    // A negative or NaN diameter fails this test too and draws nothing.
    if (diameter > 0.0f) {
        const BrushRings r = brush_rings(zoom, diameter);
        const ImVec2 c(pointer[0], pointer[1]);
        painter->AddCircle(c, r.inner, IM_COL32(255, 255, 255, 255), 0, 1.5f);
        painter->AddCircle(c, r.outer, IM_COL32(0, 0, 0, 255), 0, 1.0f);
    }
}

std::optional<float> brush_size_cursor(const EditorContext& app) { return app.tool_settings.brush_size; }

std::optional<float> clone_cursor(const EditorContext& app) {
    // While the source is being picked there is no size at all, rather than a size of 0.
    if (app.tool_settings.clone_mode == CloneMode::PickSource) return std::nullopt;
    return app.tool_settings.brush_size;
}

}  // namespace vx
