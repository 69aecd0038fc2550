// Border: a plain band around the picture (styles 0 and 1 of the frame band).
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/frame_band.hpp"
#include "app/tools/layout_preview.hpp"

namespace vx {
namespace {

// Border keeps its own style and thickness; coming from a Frame style it starts plain.
void start_border(EditorContext& app) {
    FrameChoices& f = app.tools.kept<FrameChoices>();
    if (f.style >= 2) {
        f.style = 0;
        f.thickness = 0.03f;
    }
    refresh_frame_preview(app);
}

}  // namespace

constinit const ToolHooks kBorderHooks{.flags = kLayoutFlags,
                                       .start = start_border,
                                       .commit = commit_layout,
                                       .sheet = {.draw = frame_band_sheet, .height = 160},
                                       .scripted = {.run = frame_band_run}};

}  // namespace vx
