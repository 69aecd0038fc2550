// Remove BG: the subject searched at once inside a box round most of the canvas as the tool
// opens (cutout_subject.hpp).
#include "app/framework/editor_context.hpp"
#include "app/tools/crop.hpp"
#include "app/tools/cutout_subject.hpp"

namespace vx {
namespace {

// Remove BG searches at once inside a box round most of the canvas.
void start_remove_bg(EditorContext& app) {
    start_cutout_subject(app);
    ToolState& ts = app.tools;
    if (!ts.working<CutoutWorking>()) return;
    const float w = float(app.document.width), h = float(app.document.height);
    ts.working<CutoutWorking>()->has_box = true;
    ts.working<CutoutWorking>()->box = CropRect{0.04f * w, 0.04f * h, 0.92f * w, 0.92f * h};
    ts.working<CutoutWorking>()->as_sticker = false;
    cutout_job(app);
}

}  // namespace

constinit const ToolHooks kRemoveBgHooks = cutout_tool_hooks(start_remove_bg);

}  // namespace vx
