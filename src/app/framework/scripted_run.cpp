// The pieces the scripted tool runs share. See scripted_run.hpp.
#include "app/framework/scripted_run.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/framework/editor_context.hpp"
#include "app/shell/utf8_text.hpp"
#include "engine/core/parallel.hpp"

namespace vx {

// Gives scripted tool runs their measures, rectangles and masks. script_tool_mask takes its
// rectangle from script_rect, which prefers the one given at launch over shares of the canvas, and
// has fill_ellipse paint it into the tool's mask.
ScriptCanvas script_canvas(const EditorContext& app) {
    const float W = float(app.document.width), H = float(app.document.height);
    return {W, H, std::min(W, H), std::max(W, H)};
}

ScriptRect script_rect(const EditorContext& app, const std::optional<std::array<float, 4>>& given, ScriptRect shares) {
    if (given) return *given;
    const ScriptCanvas c = script_canvas(app);
    // On a 1000 by 800 canvas the shares 0.25, 0.25, 0.5, 0.5 give x 250, y 200, width 500, height
    // 400.
    return {shares[0] * c.W, shares[1] * c.H, shares[2] * c.W, shares[3] * c.H};
}

void fill_ellipse(FloatMask& grid, const ScriptRect& rect) {
    const float rx = rect[2] / 2.0f, ry = rect[3] / 2.0f;
    const float cx = rect[0] + rx, cy = rect[1] + ry;
    // Rows spread over the pool: the grid of a 24-megapixel layer is 24 million tests.
    parallel_rows(
        grid.height,
        [&](std::size_t r0, std::size_t r1) {
            for (std::uint32_t r = std::uint32_t(r0); r < r1; ++r) {
                const float dy = (float(r) - cy) / ry;
                for (std::uint32_t c = 0; c < grid.width; ++c) {
                    const float dx = (float(c) - cx) / rx;
                    // Values are only ever raised to 1, so ellipses painted in turn add up. A
                    // rectangle of zero width or height paints nothing, as the division gives
                    // infinity or NaN and the test fails.
                    if (dx * dx + dy * dy <= 1.0f) grid.at(c, r) = 1.0f;
                }
            }
        },
        16);
}

void script_tool_mask(EditorContext& app, ScriptRect shares) {
    ToolSettings& s = app.tool_settings;
    if (!s.selection_mask) return;
    fill_ellipse(*s.selection_mask, script_rect(app, app.launch.mask_rect, shares));
    s.mask_changed = true;
}

bool scripted_removal_allowed(const EditorContext& app) {
    const char* value = std::getenv("VX_REMOVE_RUN");
    const bool named = app.launch.tool && tool_from_word(*app.launch.tool) == Tool::Remove;
    // getenv gives null for an unset variable, so value is tested before valid_utf8 reads it.
    return named && value && valid_utf8(value);
}

}  // namespace vx
