// Adjust: one slider of the fourteen adjustments at a time, chosen from a row of chips.
#include "app/editor/tools/adjust.hpp"

#include <imgui.h>

#include "app/editor/document_actions.hpp"
#include "app/editor/tool_hooks.hpp"
#include "app/shell/app.hpp"
#include "app/shell/jobs.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {

void start_colour_adjustment(App& app) {
    app.adjust = AdjustParams::default_params();
    app.adjust.curves = default_curves();
    ensure_selected_layer(app);
}

void refresh_adjust_preview(App& app) {
    const AdjustParams params = app.adjust;
    refresh_layer_preview(app, [&](const RgbaBitmap& b) { return apply_adjustments(b, params); });
}

void start_adjust_full_resolution_job(App& app, const Layer& source) {
    ToolState& ts = app.tools;
    AdjustJobInput input;
    input.source = source.bitmap;
    input.layer_id = source.id;
    input.params = app.adjust;
    ts.working.colour.job_params = app.adjust;
    ts.working.effects.job.reset();
    start_adjust_job(app, std::move(input));
}

void adjust_follow_up(App& app, const AdjustChoice& choice, bool slider_changed) {
    if (choice.picked) app.tools.kept.adjust.row = *choice.picked;
    if (choice.reset) {
        app.adjust = AdjustParams{};
        app.adjust.curves = default_curves();
        schedule_preview_refresh(app);
    } else if (slider_changed) {
        schedule_preview_refresh(app);
    }
}

namespace {

void adjust_sheet(App& app) {
    const AdjustSlider& row = adjust_slider_row(app.tools.kept.adjust.row);
    float& v = app.adjust.*row.member;
    const bool moved = param_slider(row.label, v, row.min, row.max, SliderDisplay::AdjustRule);
    ImGui::Dummy(ImVec2(1, 6));
    const AdjustChoice choice = adjust_chooser(app.adjust, app.tools.kept.adjust.row);
    adjust_follow_up(app, choice, moved);
}

std::string adjust_record(const App& app) {
    return adjust_edit_record(EditTool::Adjust, app.tools.working.colour.job_params ? *app.tools.working.colour.job_params : app.adjust);
}

}  // namespace

const ToolHooks kAdjustHooks{
    .start = start_colour_adjustment,
    .sheet = adjust_sheet,
    .sheet_height = 128,
    .refresh_preview = refresh_adjust_preview,
    .start_full_resolution_job = start_adjust_full_resolution_job,
    .edit_record = adjust_record,
    .take_job_result = take_full_resolution_result,
};

}  // namespace vx
