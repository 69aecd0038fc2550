// The layout tools, which change the canvas around the picture: Fit, Border, Frame and Grid
// (the collage). Their previews re-lay the document; apply and cancel fit the view again.
#include "app/editor/document_actions.hpp"
#include "app/editor/tool_hooks.hpp"
#include "app/shell/app.hpp"
#include "engine/document/composite.hpp"

namespace vx {
namespace {

// The laid-out previews of Fit, Border and Frame arrive with their sheets.
void refresh_layout_preview_stub(App&) {}

bool commit_layout(App& app) {
    app.fit_view = true;
    return true;
}

// Border keeps its own style and thickness; coming from a Frame style it starts plain.
void start_border(App& app) {
    ToolState& ts = app.tools;
    if (ts.kept.frame.style >= 2) {
        ts.kept.frame.style = 0;
        ts.kept.frame.thickness = 0.03f;
    }
    refresh_layout_preview_stub(app);
}

void start_frame(App& app) {
    if (app.tools.kept.frame.style < 2) app.tools.kept.frame.style = 2;
    refresh_layout_preview_stub(app);
}

// Grid lays the flattened document out as the first photo of a collage; the tool's opening
// snapshot is the document as it was before.
void start_collage_tool(App& app) {
    if (!app.tools.working.collage) {
        CollageState c;
        c.photos.push_back(flatten_document(app.document));
        app.tools.working.collage = std::move(c);
    }
    app.tool_opening_snapshot = app.document;
    refresh_collage_preview(app);
}

}  // namespace

const ToolHooks kFitHooks{.bakes_layers = true, .fit_on_cancel = true, .start = refresh_layout_preview_stub,
                          .commit = commit_layout, .sheet_height = 130};
const ToolHooks kBorderHooks{
    .bakes_layers = true, .fit_on_cancel = true, .start = start_border, .commit = commit_layout, .sheet_height = 160};
const ToolHooks kFrameHooks{
    .bakes_layers = true, .fit_on_cancel = true, .start = start_frame, .commit = commit_layout, .sheet_height = 160};
const ToolHooks kCollageHooks{.bakes_layers = true, .fit_on_cancel = true, .start = start_collage_tool,
                              .commit = commit_layout, .sheet_height = 200};

}  // namespace vx
