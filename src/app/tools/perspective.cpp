// Perspective: tilted buildings straightened on the target layer (look_hooks.hpp).
#include "engine/creative/perspective.hpp"
#include "app/framework/editor_context.hpp"
#include "app/tools/creative_run.hpp"
#include "app/tools/finite_values.hpp"
#include "app/tools/look_hooks.hpp"
#include "app/widgets/param_slider.hpp"

namespace vx {
namespace {

// Corrects a layer's perspective from two tilt amounts kept in the tool settings. The sheet's
// sliders and the scripted run write those amounts, then ask for a new picture, which is computed
// here through the hooks at the end.
RgbaBitmap straightened(const RgbaBitmap& b, const LookSettings& s) {
    return perspective_correct(b, finite_in(s.perspective_h, -1, 1, 0), finite_in(s.perspective_v, -1, 1, 0));
}

void perspective_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = param_slider("Vertical", s.perspective_v, -1, 1, SliderDisplay::Hundredths);
    // Joined with |= rather than ||, so this slider is still drawn in a frame where Vertical has
    // changed.
    changed |= param_slider("Horizontal", s.perspective_h, -1, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

void perspective_run(EditorContext& app) {
    // Both amounts are set, so a tilt left from earlier use cannot alter the scripted result.
    app.tool_settings.perspective_v = 0.0f;
    app.tool_settings.perspective_h = 0.35f;
    creative_run(app);
}

}  // namespace

constinit const ToolHooks kPerspectiveHooks = look_tool_hooks<straightened>(
    ToolFlags{.bakes_layers = true}, perspective_sheet, 120, {}, {.run = perspective_run});

}  // namespace vx
