// Adjust: one slider of the fourteen adjustments at a time, chosen from a row of chips.
#include "app/editor/tools/adjust.hpp"

#include "app/framework/tool_lifecycle.hpp"

#include <imgui.h>

#include "app/editor/document_actions.hpp"
#include "app/editor/tools/colour_hooks.hpp"
#include "app/room/app.hpp"
#include "app/framework/jobs.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {

// Carries a colour adjustment from a neutral start to its edit record, with `ColourWorking` as the
// state its steps share. The sheet edits `params` in place and schedules a refresh, which reads
// them again to build the preview. A full-resolution job takes its own copy, and the record is
// then made from that copy.
void start_colour_adjustment(App& app) {
    app.tools.working<ColourWorking>().params = AdjustParams{};
    ensure_selected_layer(app);
}

void refresh_adjust_preview(App& app) {
    const AdjustParams params = app.tools.working<ColourWorking>().params;
    refresh_layer_preview(app, [&](const RgbaBitmap& b) { return apply_adjustments(b, params); });
}

void start_adjust_full_resolution_job(App& app, const Layer& source) {
    ToolState& ts = app.tools;
    AdjustJobInput input;
    input.source = source.bitmap;
    input.layer_id = source.id;
    input.params = ts.working<ColourWorking>().params;
    // The sheet's values can move on after the job has started, so the job's own are kept here;
    // the record then describes the pixels that were computed.
    ts.working<ColourWorking>().job_params = ts.working<ColourWorking>().params;
    start_adjust_job(app, std::move(input));
}

void adjust_follow_up(App& app, const AdjustChoice& choice, bool slider_changed) {
    if (choice.picked) app.tools.kept<AdjustChoices>().row = *choice.picked;
    // Reset wins over a slider moved in the same frame, whose value it overwrites, and one refresh
    // is scheduled. Picking a row changes no adjustment, so it schedules none.
    if (choice.reset) {
        app.tools.working<ColourWorking>().params = AdjustParams{};
        schedule_preview_refresh(app);
    } else if (slider_changed) {
        schedule_preview_refresh(app);
    }
}

namespace {

void adjust_sheet(App& app) {
    const AdjustSlider& row = adjust_slider_row(app.tools.kept<AdjustChoices>().row);
    AdjustParams& params = app.tools.working<ColourWorking>().params;
    // A reference into the working parameters through the row's member pointer: the slider writes
    // straight to them, and the chooser below sees the new value in the same frame.
    float& v = params.*row.member;
    const bool moved = param_slider(row.label, v, row.min, row.max, SliderDisplay::AdjustRule);
    ImGui::Dummy(ImVec2(1, 6));
    const AdjustChoice choice = adjust_chooser(params, app.tools.kept<AdjustChoices>().row);
    adjust_follow_up(app, choice, moved);
}

// --run: a warmer, brighter look with a vignette.
void adjust_run(App& app) {
    // Sets five values and leaves the others as they are, then refreshes directly instead of
    // scheduling.
    AdjustParams& p = app.tools.working<ColourWorking>().params;
    p.brightness = 0.08f;
    p.contrast = 0.2f;
    p.saturation = 0.25f;
    p.warmth = 0.2f;
    p.vignette = 0.4f;
    refresh_adjust_preview(app);
}

}  // namespace

std::string colour_edit_record(const App& app, EditTool tool) {
    const ColourWorking& w = app.tools.working<ColourWorking>();
    return adjust_edit_record(tool, w.job_params ? *w.job_params : w.params);
}

constinit const ToolHooks kAdjustHooks = colour_tool_hooks<EditTool::Adjust>(adjust_sheet, 128, adjust_run);

}  // namespace vx
