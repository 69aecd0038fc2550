// Upscale: the document enlarged 2x or 4x sharply on a job; the result records the step.
#include "app/tools/upscale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/framework/crop_overlay.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/coloured_hint.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/document/geometry.hpp"

namespace vx {
namespace {

bool upscale_job_running(const EditorContext& app) { return app.job && app.job->tool == Tool::Upscale; }

void upscale_sheet(EditorContext& app) {
    UpscaleParams& p = app.tools.kept<UpscaleChoices>().params;
    upscale_factor_row(p.factor);
    param_slider("Sharpen", p.sharpen, 0.0f, 1.5f, SliderDisplay::Hundredths);
    param_slider("Edge detail", p.edge_detail, 0.0f, 1.5f, SliderDisplay::Hundredths);
    const UpscaleHint hint = upscale_hint(app.document.width, app.document.height, p.factor);
    hint_line(hint.text, hint.too_large ? rgb(224, 80, 58) : muted_text_color());
}

// Apply starts the upscale with the sheet's factor and sliders and leaves the tool open.
bool start_upscale(EditorContext& app) {
    UpscaleJobInput input{Document{app.document.layers, app.document.width, app.document.height},
                          app.tools.kept<UpscaleChoices>().params};
    start_upscale_job(app, std::move(input));
    return true;
}

// Applying again while the upscale runs does nothing: the result records the step.
CommitAnswer commit_upscale(EditorContext& app) {
    if (upscale_job_running(app)) return CommitAnswer::Refused;
    return CommitAnswer::Done;
}

void take_upscaled(EditorContext& app, JobResult& result, float seconds) {
    auto* r = std::get_if<Upscaled>(&result);
    if (!r) return;
    if (!r->outcome.ok()) {
        app.set_status(r->outcome.error());
        return;
    }
    // The opening snapshot is the before-state only while Upscale itself is still open.
    const bool upscale_open = app.tool == Tool::Upscale;
    Document before =
        upscale_open && app.tools.tool_opening_snapshot ? std::move(*app.tools.tool_opening_snapshot) : app.document;
    if (upscale_open) close_tool_state(app);
    app.document = std::move(*r->outcome);
    record_step(app, "Upscale", std::move(before), StepRule::OnHistory);
    app.fit_view = true;
    char buf[128];
    std::snprintf(buf, sizeof buf, "Upscaled to %u\u00d7%u (%.1fs)", app.document.width, app.document.height,
                  double(seconds));
    app.set_status(buf);
}

// --run: Apply, which starts the upscale.
void upscale_run(EditorContext& app) { apply_tool(app); }

}  // namespace

constinit const ToolHooks kUpscaleHooks{.flags = {.bakes_layers = true},
                                        .commit = commit_upscale,
                                        .sheet = {.draw = upscale_sheet, .height = 170},
                                        .job = {.start_on_apply = start_upscale, .take_result = take_upscaled},
                                        .scripted = {.run = upscale_run}};

}  // namespace vx
