// What the creative tools' scripted runs end with: the result shown at once.
#pragma once

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"

namespace vx {

inline void creative_run(EditorContext& app) {
    apply_creative_tool(app);
    app.needs_render = true;
}

}  // namespace vx
