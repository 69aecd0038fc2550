// Document actions: undo and redo on both stacks, selection rules, leaving the editor, collage
// start settings and the project save dialog.
#include "app/editor/document_actions.hpp"

#include <algorithm>
#include <utility>

#include "app/shell/document_steps.hpp"

namespace vx {
namespace {

// One in-tool step from `from` to `to`; false when there is none.
bool step_tool_stack(App& app, std::vector<Document>& from, std::vector<Document>& to) {
    if (from.empty()) return false;
    // The last snapshot is moved out before its slot is popped, and the current document goes onto
    // the other stack, so the opposite call can bring it back.
    Document s = std::move(from.back());
    from.pop_back();
    to.push_back(std::move(app.document));
    app.document = std::move(s);
    // The restored layer list may lack the selected id, for instance after undoing the step that
    // added that layer.
    validate_selected_layer(app);
    app.needs_render = true;
    return true;
}

void step_history(App& app, std::optional<Document> restored, const char* status) {
    // An empty result means the history had no step to give: the document, the unsaved mark and
    // the status line all stay as they are.
    if (!restored) return;
    app.document = std::move(*restored);
    validate_selected_layer(app);
    app.needs_render = true;
    app.unsaved = true;
    app.set_status(status);
}

}  // namespace

void undo(App& app) {
    end_step_merge(app);
    if (app.tool != Tool::None) {
        // The result is dropped on purpose: with an empty tool stack nothing happens, and undo
        // does not fall through to the History while a tool is open.
        step_tool_stack(app, app.tool_undo, app.tool_redo);
        return;
    }
    step_history(app, app.history.undo(app.document), "Undo");
}

void redo(App& app) {
    end_step_merge(app);
    if (app.tool != Tool::None) {
        step_tool_stack(app, app.tool_redo, app.tool_undo);
        return;
    }
    step_history(app, app.history.redo(app.document), "Redo");
}

void validate_selected_layer(App& app) {
    if (app.selected_layer && app.document.layer_by_id(*app.selected_layer)) return;
    // Layers are stored bottom to top, so back() is the top one. Unlike ensure_selected_layer,
    // this fallback does not look for a Photo layer.
    if (app.document.layers.empty()) app.selected_layer.reset();
    else app.selected_layer = app.document.layers.back().id;
}

std::optional<std::uint64_t> ensure_selected_layer(App& app) {
    if (app.selected_layer && app.document.layer_by_id(*app.selected_layer)) return app.selected_layer;
    const std::vector<Layer>& layers = app.document.layers;
    if (layers.empty()) {
        app.selected_layer.reset();
        return std::nullopt;
    }
    // The top layer is the answer unless the walk down from it meets a Photo. With Photo 1, Photo
    // 2 and Text 3 from the bottom up, id starts as 3 and ends as 2.
    std::uint64_t id = layers.back().id;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (it->kind == LayerKind::Photo) {
            id = it->id;
            break;
        }
    app.selected_layer = id;
    return id;
}

void leave_editor(App& app) {
    if (!app.unsaved && app.tool == Tool::None) {
        app.screen = Screen::Home;
        app.home_tab = HomeTab::Home;
        return;
    }
    app.close_pending = false;
    app.sheet = Sheet::Discard;
}

CollageStart collage_start_layout(std::size_t pictures) {
    if (pictures <= 1) return {"1", 0};
    if (pictures == 2) return {"2 side", 1};
    if (pictures == 3) return {"1+2", 5};
    return {"2x2", 7};
}

CollageParams collage_params(const CollageState& state) {
    // The index is clamped to the last row: a preset of 9 becomes 3, giving 2560 x 1440.
    const CollageCanvasPreset& canvas = kCollageCanvasPresets[std::min<std::size_t>(state.canvas_preset, kCollageCanvasPresets.size() - 1)];
    return {canvas.width, canvas.height, state.spacing, state.corners, state.background};
}

void start_collage(App& app, const std::vector<RgbaBitmap>& pictures) {
    CollageState state;
    state.photos = pictures;
    state.layout = collage_start_layout(pictures.size()).layout_index;
    state.canvas_preset = 0;
    state.spacing = kCollageStartSpacing;
    state.corners = 0.0f;
    state.background = kCollageStartBackground;
    // The collage is rendered from the state before the next line moves that state into the tool,
    // and the opening snapshot is taken only once the new document is in place.
    start_document(app, render_collage(state.photos, collage_layout(state.layout), collage_params(state)), "Collage");
    app.tools.working.collage = std::move(state);
    app.tool_opening_snapshot = app.document;
    app.tool = Tool::Collage;
}

void refresh_collage_preview(App& app) {
    if (!app.tools.working.collage) return;
    const CollageState& c = *app.tools.working.collage;
    Document d = render_collage(c.photos, collage_layout(c.layout), collage_params(c));
    // Only the layers and the canvas size are replaced; the document's other fields keep their
    // values.
    app.document.layers = std::move(d.layers);
    app.document.width = d.width;
    app.document.height = d.height;
    app.selected_layer.reset();
    if (!app.document.layers.empty()) app.selected_layer = app.document.layers.back().id;
    // The canvas size can change with the preset, so the view is fitted again.
    app.fit_view = true;
    app.needs_render = true;
}

std::vector<FileFilter> project_save_filters() {
    return {{"Velunatrix project (.vnp)", {"vnp"}}, {"Legacy project (.vxproj)", {"vxproj"}}};
}

std::optional<std::string> choose_project_path(const App& app) {
    return save_file_dialog(kSaveProjectTitle, app.document_name + ".vnp", project_save_filters());
}

std::string project_path_with_extension(std::string path) {
    // An extension already there is kept, so a path ending in .vxproj stays a legacy one.
    if (!has_extension(path)) path += ".vnp";
    return path;
}

}  // namespace vx
