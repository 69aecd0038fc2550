// Document actions: undo and redo on both stacks, selection rules, leaving the editor, collage
// start settings and the project save dialog.
#include "app/room/document_actions.hpp"

#include <algorithm>
#include <utility>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/canvas_viewport.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/room/app.hpp"
#include "app/tools/collage.hpp"

namespace vx {
namespace {

// A render still under way reads the document's layers: it ends first, so a step's tiles are
// swapped into the layer where it is instead of into a whole copy of it (96 MB on a
// 24-megapixel photo, made and dropped at every undo and redo).
void finish_renders(App& app) {
    wait_for_canvas(app.canvas);
    wait_for_viewport(app.canvas.viewport);
}

// One in-tool step from `from` to `to`; false when there is none.
bool step_tool_stack(App& app, std::vector<ToolStep>& from, std::vector<ToolStep>& to) {
    if (from.empty()) return false;
    ToolStep s = std::move(from.back());
    from.pop_back();
    finish_renders(app);
    to.push_back(cross_step(std::move(app.document), s));
    app.document = std::move(static_cast<Document&>(s));
    ++app.document_revision;
    // A step that takes the selected layer away (a Markup shape, a sticker) leaves nothing
    // selected: the top layer left is often the photo under everything, which the user never
    // picked.
    if (app.selected_layer && !app.document.layer_by_id(*app.selected_layer)) app.selected_layer.reset();
    app.needs_render = true;
    return true;
}

// `stepped`: the history turned the document back (or forth) in place.
void step_history(App& app, bool stepped, const char* status) {
    if (!stepped) return;
    ++app.document_revision;
    validate_selected_layer(app);
    app.needs_render = true;
    app.unsaved = true;
    app.set_status(status);
}

// A drag still held ends first: on the canvas it is a whole step the undo then takes back; a
// rail tile goes back to its row, its reorder (no step yet) dropped.
void end_held_gestures(App& app) {
    release_canvas_pointer(app);
    if (app.rail_drag) app.rail_drag->ended = true;
}

}  // namespace

void undo(App& app) {
    // A job still working goes first, as its ✕ lets it go: the step then does what it says, and
    // nothing the job made from the document as it was lands afterwards.
    let_go_job_for_step(app);
    end_step_merge(app);
    end_held_gestures(app);
    if (app.tool != Tool::None) {
        if (app.tools.active_stroke) end_brush_stroke(app);  // its step is whole first
        step_tool_stack(app, app.tools.tool_undo, app.tools.tool_redo);
        return;
    }
    finish_renders(app);
    step_history(app, app.history.undo_into(app.document), "Undo");
}

void redo(App& app) {
    let_go_job_for_step(app);
    end_step_merge(app);
    end_held_gestures(app);
    if (app.tool != Tool::None) {
        if (app.tools.active_stroke) end_brush_stroke(app);
        step_tool_stack(app, app.tools.tool_redo, app.tools.tool_undo);
        return;
    }
    finish_renders(app);
    step_history(app, app.history.redo_into(app.document), "Redo");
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

void start_collage(App& app, std::vector<SharedBitmap> pictures) {
    CollageState state;
    state.layout = collage_start_layout(pictures.size()).layout_index;
    state.photos = std::move(pictures);
    state.canvas_preset = 0;
    state.spacing = kCollageStartSpacing;
    state.corners = 0.0f;
    state.background = kCollageStartBackground;
    start_document(app, render_shared_collage(state.photos, collage_layout(state.layout), collage_params(state)),
                   "Collage");
    app.tools.working<CollageWorking>() = std::move(state);
    open_tool(app, Tool::Collage);
}

std::vector<FileFilter> project_save_filters() {
    return {{"Velunatrix project (.vnp)", {"vnp"}}, {"Legacy project (.vxproj)", {"vxproj"}}};
}

std::string project_path_with_extension(std::string path) {
    if (!has_extension(path)) path += ".vnp";
    return path;
}

}  // namespace vx
