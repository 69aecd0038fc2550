// The layout tools, which change the canvas around the picture: Fit, Border and Frame. Their
// previews re-lay the document; apply and cancel fit the view again.
#include "app/editor/tools/tool_records.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"

namespace vx {
namespace {

// The laid-out previews of Fit, Border and Frame arrive with their sheets.
void refresh_layout_preview_stub(App&) {}

CommitAnswer commit_layout(App& app) {
    app.fit_view = true;
    return CommitAnswer::Done;
}

// Border keeps its own style and thickness; coming from a Frame style it starts plain.
void start_border(App& app) {
    ToolState& ts = app.tools;
    if (ts.kept().frame.style >= 2) {
        ts.kept().frame.style = 0;
        ts.kept().frame.thickness = 0.03f;
    }
    refresh_layout_preview_stub(app);
}

void start_frame(App& app) {
    if (app.tools.kept().frame.style < 2) app.tools.kept().frame.style = 2;
    refresh_layout_preview_stub(app);
}

}  // namespace

constexpr ToolFlags kLayoutFlags{.bakes_layers = true, .fit_on_cancel = true};
constinit const ToolHooks kFitHooks{
    .flags = kLayoutFlags, .start = refresh_layout_preview_stub, .commit = commit_layout, .sheet = {.height = 130}};
constinit const ToolHooks kBorderHooks{
    .flags = kLayoutFlags, .start = start_border, .commit = commit_layout, .sheet = {.height = 160}};
constinit const ToolHooks kFrameHooks{
    .flags = kLayoutFlags, .start = start_frame, .commit = commit_layout, .sheet = {.height = 160}};


}  // namespace vx
