// Resize: the canvas to a new pixel size (Lanczos3).
#include "app/tools/resize.hpp"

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

// Changes the canvas size in two stages: the sheet edits a target size in the working record, and
// only the commit resamples the document to it. The start must come first, because it replaces the
// record's 0 x 0 default with the current canvas size.
void start_resize(EditorContext& app) {
    app.tools.working<ResizeWorking>().target = {app.document.width, app.document.height};
}

CommitAnswer commit_resize(EditorContext& app) {
    const auto& t = app.tools.working<ResizeWorking>().target;
    // A side of 0 is raised to 1, so a target of 0 x 600 resizes to 1 x 600.
    app.document.resize(std::max(t[0], 1u), std::max(t[1], 1u), ResizeFilter::Lanczos3);
    // The canvas may now have other dimensions, so the view is asked to fit it again.
    app.fit_view = true;
    return CommitAnswer::Done;
}

void resize_sheet(EditorContext& app) {
    // Taken by reference: the fields and the presets edit the same pair that the commit reads,
    // while the document's own size is passed alongside and stays as it was.
    auto& target = app.tools.working<ResizeWorking>().target;
    resize_fields(target[0], target[1], app.tools.kept<ResizeChoices>().keep_ratio, app.document.width,
                  app.document.height);
    ImGui::Dummy(ImVec2(1, 6));
    resize_preset_row(target, app.document.width, app.document.height);
    ImGui::Dummy(ImVec2(1, 6));
    hint_line("Lanczos3 resampling. For sharp enlargements use Tools \xE2\x96\xB8 Upscale.", muted_text_color());
}

}  // namespace

constinit const ToolHooks kResizeHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                       .start = start_resize,
                                       .commit = commit_resize,
                                       .sheet = {.draw = resize_sheet, .height = 150}};

}  // namespace vx
