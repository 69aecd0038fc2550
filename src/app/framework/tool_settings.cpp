// Renewal of the option record when a tool is prepared, and where a subject mask lives.
#include "app/framework/tool_settings.hpp"

#include <algorithm>

#include "app/framework/tool_hooks.hpp"

namespace vx {

ToolSettings renewed_tool_settings(const ToolSettings& previous, Tool tool, std::uint32_t canvas_w,
                                   std::uint32_t canvas_h) {
    ToolSettings s;
    static_cast<CreativeChoices&>(s) = previous;
    ++s.seed;

    const float w = float(canvas_w), h = float(canvas_h);
    const float shorter = std::min(w, h);
    const float side = 0.7f * shorter;
    s.shape_frame = {(w - side) / 2, (h - side) / 2, side, side};
    s.brush_size = tool_hooks(tool).brush_start.size_on(canvas_w, canvas_h);
    return s;
}

const FloatMask* subject_mask(const ToolSettings& s) {
    if (s.frozen_subject) return s.frozen_subject.get();
    return s.selection_mask ? &*s.selection_mask : nullptr;
}

}  // namespace vx
