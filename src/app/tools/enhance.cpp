// Enhance: one-tap levels, colour and detail over the target layer (look_hooks.hpp).
#include "engine/creative/enhance.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/tools/creative_run.hpp"
#include "app/tools/finite_values.hpp"
#include "app/tools/look_hooks.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"

namespace vx {
namespace {

// The strength is cleaned at the point of use, so a value that isn't finite gives 0.8 and the
// stored one stays as it is.
RgbaBitmap enhanced(const RgbaBitmap& b, const LookSettings& s) {
    return auto_enhance(b, finite_in(s.enhance_strength, 0, 1, 0.8f));
}

void enhance_sheet(EditorContext& app) {
    // The preview is asked for only in a frame where the slider moved.
    if (param_slider("Strength", app.tool_settings.enhance_strength, 0, 1, SliderDisplay::Hundredths))
        apply_creative_tool_or_defer(app);
    hint_line("Auto levels + vibrance + gentle sharpening (classic, no AI).");
}

}  // namespace

// The effect is a template argument, so the row is bound to enhanced at compile time, as constinit
// requires.
constinit const ToolHooks kEnhanceHooks = look_tool_hooks<enhanced>({}, enhance_sheet, 96, {}, {.run = creative_run});

}  // namespace vx
