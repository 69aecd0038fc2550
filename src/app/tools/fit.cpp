// Fit: its sheet (the ratio and the background), its preview and its hooks row.
#include "app/tools/fit.hpp"

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/layout_preview.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"

namespace vx {
namespace {

// Runs once per drawn frame of the sheet: the rows edit the kept record, and the preview is laid
// out again only when one of them reports a change.
void fit_sheet(EditorContext& app) {
    FitChoices& fit = app.tools.kept<FitChoices>();
    bool changed = false;
    fit_ratio_row(fit.ratio, changed);
    ImGui::Dummy(ImVec2(1, 6));
    // The row edits a flag and a colour, so the background is taken apart here and rebuilt from
    // both below.
    bool blur = fit.background.kind == FitBackground::Kind::Blur;
    Rgba colour = fit.background.color;
    fit_background_row(blur, colour, changed);
    fit.background = blur ? FitBackground::blurred() : FitBackground::solid(colour);
    if (changed) refresh_fit_preview(app);
}

}  // namespace

void refresh_fit_preview(EditorContext& app) {
    const FitChoices& fit = app.tools.kept<FitChoices>();
    const FitRatio& r = fit_ratio(fit.ratio);
    // The callback holds copies of the ratio's two sides and the background, so it never reads the
    // kept record while it works.
    layout_preview(app, kFitJobLabel, [a = r.a, b = r.b, background = fit.background](Document& doc) {
        (void)fit_to_ratio(doc, a, b, background);
    });
}

// Opening runs the same preview as a change in the sheet, so the kept choices show at once.
constinit const ToolHooks kFitHooks{.flags = kLayoutFlags,
                                    .start = refresh_fit_preview,
                                    .commit = commit_layout,
                                    .sheet = {.draw = fit_sheet, .height = 130}};

}  // namespace vx
