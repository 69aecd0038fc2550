// Frame: decorative frames around the picture (film, instant and more: styles 2 and up of the
// frame band).
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/frame_band.hpp"
#include "app/tools/layout_preview.hpp"

namespace vx {
namespace {

void start_frame(EditorContext& app) {
    if (app.tools.kept<FrameChoices>().style < 2) app.tools.kept<FrameChoices>().style = 2;
    refresh_frame_preview(app);
}

}  // namespace

constinit const ToolHooks kFrameHooks{.flags = kLayoutFlags,
                                      .start = start_frame,
                                      .commit = commit_layout,
                                      .sheet = {.draw = frame_band_sheet, .height = 160},
                                      .scripted = {.run = frame_band_run}};

}  // namespace vx
