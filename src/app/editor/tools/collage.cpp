// Grid: the collage tool's start, refresh and row.
#include "app/editor/tools/collage.hpp"

#include "app/editor/tools/tool_records.hpp"

#include <algorithm>

#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "engine/document/composite.hpp"

namespace vx {

// Turns the document into a collage and lays it out again on each refresh. Starting the tool
// flattens the document into the first photo of a `CollageState`; a refresh renders the state's
// photos and replaces the document's layers and size with the outcome. The photos in the state are
// therefore the source, never the layers on show. The starting layout goes by picture count: none
// or one gives "1", and five gives "2x2".
CollageStart collage_start_layout(std::size_t pictures) {
    if (pictures <= 1) return {"1", 0};
    if (pictures == 2) return {"2 side", 1};
    if (pictures == 3) return {"1+2", 5};
    return {"2x2", 7};
}

CollageParams collage_params(const CollageState& state) {
    // An index past the end picks the last preset instead of reading outside the table.
    const CollageCanvasPreset& canvas = kCollageCanvasPresets[std::min<std::size_t>(state.canvas_preset, kCollageCanvasPresets.size() - 1)];
    return {canvas.width, canvas.height, state.spacing, state.corners, state.background};
}

void refresh_collage_preview(App& app) {
    if (!app.tools.working().collage) return;
    const CollageState& c = *app.tools.working().collage;
    Document d = render_collage(c.photos, collage_layout(c.layout), collage_params(c));
    app.document.layers = std::move(d.layers);
    app.document.width = d.width;
    app.document.height = d.height;
    // The layers were just replaced, so the old selection is dropped for the last layer in the
    // list, or for none if the render is empty.
    app.selected_layer.reset();
    if (!app.document.layers.empty()) app.selected_layer = app.document.layers.back().id;
    app.fit_view = true;
    app.needs_render = true;
}

namespace {

// Grid lays the flattened document out as the first photo of a collage; the tool's opening
// snapshot is the document as it was before.
void start_collage_tool(App& app) {
    if (!app.tools.working().collage) {
        CollageState c;
        c.photos.push_back(flatten_document(app.document));
        app.tools.working().collage = std::move(c);
    }
    // Must come before the refresh, which overwrites the document this snapshot preserves.
    app.tools.tool_opening_snapshot = app.document;
    refresh_collage_preview(app);
}

CommitAnswer commit_collage(App& app) {
    app.fit_view = true;
    return CommitAnswer::Done;
}

}  // namespace

constinit const ToolHooks kCollageHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                        .start = start_collage_tool,
                                        .commit = commit_collage,
                                        .sheet = {.height = 200}};

}  // namespace vx
