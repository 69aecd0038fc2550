// Adjust: one slider of the fourteen adjustments at a time, chosen from a row of chips.
#include "app/tools/adjust.hpp"

#include "app/framework/tool_lifecycle.hpp"

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {

// Picking a chip alone asks for no refresh, since it changes which slider is shown and no
// parameter. A reset takes precedence over a slider move in the same frame, and either way one
// refresh is scheduled.
void adjust_follow_up(EditorContext& app, const AdjustChoice& choice, bool slider_changed) {
    if (choice.picked) app.tools.kept<AdjustChoices>().row = *choice.picked;
    if (choice.reset) {
        app.tools.working<ColourWorking>().params = AdjustParams{};
        schedule_preview_refresh(app);
    } else if (slider_changed) {
        schedule_preview_refresh(app);
    }
}

namespace {

void adjust_sheet(EditorContext& app) {
    const AdjustSlider& row = adjust_slider_row(app.tools.kept<AdjustChoices>().row);
    AdjustParams& params = app.tools.working<ColourWorking>().params;
    // A reference into the working parameters through the row's member pointer, so the slider
    // edits them in place.
    float& v = params.*row.member;
    const bool moved = param_slider(row.label, v, row.min, row.max, SliderDisplay::AdjustRule);
    ImGui::Dummy(ImVec2(1, 6));
    const AdjustChoice choice = adjust_chooser(params, app.tools.kept<AdjustChoices>().row);
    // Applied after both widgets are drawn: the slider's move belongs to the old row, and a newly
    // picked row shows its slider from the next frame.
    adjust_follow_up(app, choice, moved);
}

// --run: a warmer, brighter look with a vignette.
void adjust_run(EditorContext& app) {
    AdjustParams& p = app.tools.working<ColourWorking>().params;
    p.brightness = 0.08f;
    p.contrast = 0.2f;
    p.saturation = 0.25f;
    p.warmth = 0.2f;
    p.vignette = 0.4f;
    // Calls the refresh directly instead of scheduling it as the sheet does.
    refresh_adjust_preview(app);
}

}  // namespace

constinit const ToolHooks kAdjustHooks = colour_tool_hooks<EditTool::Adjust>(adjust_sheet, 128, adjust_run);

}  // namespace vx
