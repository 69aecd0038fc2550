// Curves: a tone curve per channel over the target layer, previewed and applied as Adjust does.
#include "app/editor/tool_hooks.hpp"
#include "app/editor/tools/adjust.hpp"
#include "app/shell/app.hpp"
#include "app/widgets/curves_editor.hpp"
#include "engine/io/edit_records.hpp"

namespace vx {
namespace {

void curves_sheet(App& app) {
    bool changed = false;
    curves_editor(app.adjust.curves, app.tools.kept.curves.channel, app.tools.kept.curves.drag, changed);
    if (changed) schedule_preview_refresh(app);
}

std::string curves_record(const App& app) {
    return adjust_edit_record(EditTool::Curves, app.tools.working.colour.job_params ? *app.tools.working.colour.job_params : app.adjust);
}

}  // namespace

const ToolHooks kCurvesHooks{
    .start = start_colour_adjustment,
    .sheet = curves_sheet,
    .sheet_height = 250,
    .refresh_preview = refresh_adjust_preview,
    .start_full_resolution_job = start_adjust_full_resolution_job,
    .edit_record = curves_record,
    .take_job_result = take_full_resolution_result,
};

}  // namespace vx
