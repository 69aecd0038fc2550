// The colour adjustment Adjust and Curves share: its start, preview, full-resolution job and
// edit record.
#include "app/tools/colour_hooks.hpp"

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "engine/document/preview_region.hpp"

namespace vx {

void start_colour_adjustment(EditorContext& app) {
    app.tools.working<ColourWorking>().params = AdjustParams{};
    ensure_selected_layer(app);
}

void refresh_adjust_preview(EditorContext& app) {
    const AdjustParams params = app.tools.working<ColourWorking>().params;
    // Without clarity and sharpening a rectangle of the result is made from the same rectangle.
    std::function<RgbaBitmap(const RgbaBitmap&, PixelRect)> part;
    if (adjustments_work_on_parts(params))
        part = [params](const RgbaBitmap& b, PixelRect r) { return *adjustments_part(b, params, r); };
    refresh_layer_preview(
        app, [params](const RgbaBitmap& b) { return apply_adjustments(b, params); }, part);
}

void start_adjust_full_resolution_job(EditorContext& app, const Layer& source) {
    ToolState& ts = app.tools;
    AdjustJobInput input;
    input.source = source.bitmap;
    input.layer_id = source.id;
    input.params = ts.working<ColourWorking>().params;
    ts.working<ColourWorking>().job_params = ts.working<ColourWorking>().params;
    start_adjust_job(app, std::move(input));
}

std::string colour_edit_record(const EditorContext& app, EditTool tool) {
    const ColourWorking& w = app.tools.working<ColourWorking>();
    return adjust_edit_record(tool, w.job_params ? *w.job_params : w.params);
}

}  // namespace vx
