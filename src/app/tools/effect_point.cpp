// The point Lens Flare and Tilt Shift place with a tap or a drag.
#include "app/tools/effect_point.hpp"

#include <algorithm>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/tools/finite_values.hpp"

namespace vx {

PointerAnswer effect_point(EditorContext& app, const CanvasFrame& f, float& x, float& y) {
    const PointerSample& in = f.sample;
    if (in.press_wide() || in.drag) {
        const float w = float(std::max(app.document.width, 1u)), h = float(std::max(app.document.height, 1u));
        x = finite_in(in.q[0] / w, 0.0f, 1.0f, 0.5f);
        y = finite_in(in.q[1] / h, 0.0f, 1.0f, 0.5f);
        app.tool_settings.creative_preview_pending = true;
    }
    if (in.release_wide()) apply_creative_tool(app);
    return PointerAnswer::Taken;
}

}  // namespace vx
