// Curves: a tone curve per channel over the target layer, previewed and applied as Adjust does.
#include "app/tools/curves.hpp"
#include "app/framework/editor_context.hpp"
#include "app/tools/adjust.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/widgets/curves_editor.hpp"

namespace vx {
namespace {

void curves_sheet(EditorContext& app) {
    bool changed = false;
    curves_editor(app.tools.working<ColourWorking>().params.curves, app.tools.kept<CurvesChoices>().channel,
                  app.tools.kept<CurvesChoices>().drag, changed);
    if (changed) schedule_preview_refresh(app);
}

// --run: a gentle S curve on the master channel.
void curves_run(EditorContext& app) {
    app.tools.working<ColourWorking>().params.curves.master = {
        {0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    refresh_adjust_preview(app);
}

}  // namespace

constinit const ToolHooks kCurvesHooks = colour_tool_hooks<EditTool::Curves>(curves_sheet, 250, curves_run);

}  // namespace vx
