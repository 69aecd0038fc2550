// The document actions of start-up, dropped files, the picker and the discard dialog, and the
// App record's own steps. See app.hpp.
#include "app/room/app.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/room/document_actions.hpp"
#include "app/room/picture_export.hpp"
#include "app/room/status_toast.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/version.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"

namespace vx {
namespace fs = std::filesystem;
// ================================================================ document actions

void start_document(App& app, Document document, std::string name) {
    app.selected_layer.reset();
    // The id is read here because the document is moved away on the next line. A document without
    // layers leaves nothing selected.
    if (!document.layers.empty()) app.selected_layer = document.layers.back().id;
    app.document = std::move(document);
    ++app.document_revision;
    app.document_name = std::move(name);
    app.history.clear();
    app.layer_thumbs.clear();
    close_tool_state(app);
    app.needs_render = true;
    app.unsaved = false;
    app.fit_view = true;
    app.tools.tool_undo.clear();
    app.tools.tool_redo.clear();
    // Forgetting the path here keeps a later save from writing the new document over the previous
    // project. A caller that opens a project must therefore set project_path after this call, as
    // open_path does.
    app.project_path.reset();
    app.sheet = Sheet::None;
    app.screen = Screen::Editor;
}

Result<RgbaBitmap> load_picture_noting_damage(App& app, const std::string& path) {
    bool partial = false;
    auto r = load_image_file(path, &partial);
    if (r.ok() && partial) app.set_status(std::string(kPartlyReadPicture));
    return r;
}

// Either kind of file is loaded completely before start_document runs, so a failed load only sets
// the status: the current document stays and the path does not enter the recent files.
void open_path(App& app, const std::string& path) {
    std::optional<std::string> note;
    std::vector<std::string> warnings;
    std::optional<Document> opened;
    bool own_project = false;
    if (opens_as_project(path)) {
        auto r = open_project(path);
        if (!r.ok()) {
            app.set_status("Could not open: " + r.error());
            return;
        }
        opened = std::move(r->document);
        note = std::move(r->status);
        // Decided before the warnings are added to the note. A project that merely has warnings
        // keeps its path for the next save, while one that came with a status is left without a
        // path.
        own_project = !note;
        warnings = std::move(r->warnings);
        if (!warnings.empty()) note = note.value_or("") + warning_count_text(warnings.size());
    } else {
        bool partial = false;
        auto r = load_image_file(path, &partial);
        if (!r.ok()) {
            app.set_status("Could not open: " + r.error());
            return;
        }
        opened = Document::from_image(std::move(r.value()), path_stem_label(path));
        if (partial) note = std::string(kPartlyReadPicture);
    }
    start_document(app, std::move(*opened), path_stem_label(path));
    if (own_project) app.project_path = path;
    if (note) app.set_status(*note, std::move(warnings));
    save_recent(app.recent_files, path);
}

void request_open_path(App& app, const std::string& path) {
    // An open tool counts like unsaved changes, since its edit may not be applied yet.
    if (!app.unsaved && app.tool == Tool::None) {
        open_path(app, path);
        return;
    }
    app.open_pending = path;
    // continue_after_discard tests closing first, so a close request left standing would shut the
    // window instead of opening this file.
    app.close_pending = false;
    app.sheet = Sheet::Discard;
}

void add_photo_layer(App& app, RgbaBitmap picture, std::string name) {
    // Each call ends by opening LayerEdit, so when several pictures arrive in a row the next call
    // first applies the tool left open by the one before.
    if (app.tool != Tool::None) apply_tool(app);
    const float pw = float(picture.width), ph = float(picture.height);
    const float cw = float(app.document.width), ch = float(app.document.height);
    // The picture is scaled to fit within 70% of the canvas and is never enlarged. On a 1080 x
    // 1080 canvas, 4000 x 3000 gives a = 0.189 and b = 0.252, so s = 0.189 and it shows at about
    // 756 x 567; 500 x 500 gives 1.512, capped to 1.
    float a = 0.7f * cw / pw, b = 0.7f * ch / ph;
    // Zero divided by zero gives NaN, and std::min with a NaN depends on the order of its
    // arguments, so the other ratio is taken instead.
    float s = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    s = std::min(s, 1.0f);
    // Casting a float outside the integer range is undefined, so the ends are clamped first. The
    // upper test uses >= because 2147483647 as a float rounds up to 2147483648.
    auto to_i32 = [](float v) -> std::int32_t {
        if (std::isnan(v)) return 0;
        v = std::round(v);
        if (v >= 2147483647.0f) return INT32_MAX;
        if (v <= -2147483648.0f) return INT32_MIN;
        return std::int32_t(v);
    };
    // The offset centres the picture at its full size, and the scale goes separately into sx and
    // sy: 4000 wide on a 1080 canvas gives 540 - 2000 = -1460.
    std::int32_t x = to_i32(cw / 2.0f - pw / 2.0f);
    std::int32_t y = to_i32(ch / 2.0f - ph / 2.0f);
    Layer layer = new_layer_from_image(std::move(name), LayerKind::Photo, std::move(picture), x, y);
    layer.sx = s;
    layer.sy = s;
    commit_step(app, "Add photo", [&] {
        app.selected_layer = layer.id;
        app.document.layers.push_back(std::move(layer));
    });
    open_tool(app, Tool::LayerEdit);
}

void open_picker(App& app, PickerMode mode) {
    app.picked.clear();
    app.picker_then_tool.reset();
    app.sheet = Sheet::None;
    app.picker_mode = mode;
    // Must be read before the screen changes on the next line, or the picker would return to
    // itself.
    app.picker_return = app.screen;
    app.screen = Screen::Picker;
}

bool save_project_dialog(App& app, bool save_as, bool then_continue) {
    if (app.saving) return false;  // the card of the running save covers the screen
    if (!ready_to_export(app)) return false;
    std::optional<std::string> path;
    // The environment variable wins over the project's own path and even over save_as, so no
    // dialog appears while it is set.
    if (const char* out = std::getenv("VELUNATRIX_PROJECT_OUT")) path = std::string(out);
    else if (!save_as && app.project_path) path = app.project_path;
    if (path) {
        start_project_save(app, project_path_with_extension(std::move(*path)));
        return true;
    }
    if (begin_save_dialog(project_save_request(app)))
        app.save_dialog_for = then_continue ? SaveDialogFor::ProjectThenContinue : SaveDialogFor::Project;
    // False means that no save has started, whether a dialog is now showing or could not be
    // opened. The caller must not continue yet; after a dialog, take_save_dialog_answer does that.
    return false;
}

SaveDialogRequest project_save_request(const App& app) {
    std::string folder;
    if (app.project_path) {
        // With the error code these calls report failure instead of throwing, so a project folder
        // that has since vanished just falls through to the save folder.
        std::error_code ec;
        const fs::path project = fs::absolute(fs::path(*app.project_path), ec);
        if (!ec && fs::is_directory(project.parent_path(), ec)) folder = project.parent_path().string();
    }
    if (folder.empty()) folder = dialog_start_folder(save_dir());
    return SaveDialogRequest{kSaveProjectTitle, app.document_name + ".vnp", project_save_filters(), std::move(folder)};
}

void take_save_dialog_answer(App& app, SaveDialogFor purpose, const SaveDialogAnswer& answer) {
    if (!answer.path || answer.path->empty()) return;
    if (purpose == SaveDialogFor::Picture) {
        // The path is already chosen, so the callback ignores its arguments and returns it.
        save_picture_as(
            app, [&](std::string_view, std::string_view, std::string_view, std::string_view) { return answer.path; });
        return;
    }
    // What may have changed while the dialog showed is checked again.
    if (app.saving || !ready_to_export(app)) return;
    start_project_save(app, project_path_with_extension(*answer.path));
    if (purpose == SaveDialogFor::ProjectThenContinue) continue_after_save(app);
}

void frame_save_dialog(App& app) {
    if (!app.save_dialog_for) return;
    if (!save_dialog_showing()) {
        app.save_dialog_for.reset();
        return;
    }
    const std::optional<SaveDialogAnswer> answer = poll_save_dialog();
    if (!answer) return;
    // The purpose is cleared before the answer is handled, so handling it could record a new
    // dialog without having that wiped afterwards.
    const SaveDialogFor purpose = *std::exchange(app.save_dialog_for, std::nullopt);
    take_save_dialog_answer(app, purpose, *answer);
}

std::string window_title(const App& app) {
    if (app.screen == Screen::Editor || app.screen == Screen::Share)
        return app.document_name + (app.unsaved ? " \u2022" : "") + " \u2014 " + kProductName;
    return kProductName;
}

// A 1280 x 800 window gives 560 x 405. A 500 x 420 window gives a width of 420, hence the taller
// limit of 435, but only 340 points are left and the floor raises that to 360.
std::array<float, 2> about_panel_size(float w, float h) {
    float width = std::clamp(w - 80.0f, 320.0f, 560.0f);
    float limit = width >= 480.0f ? 405.0f : 435.0f;
    float height = std::isnan(h) ? limit : std::min(h - 80.0f, limit);
    return {width, std::max(height, 360.0f)};
}

App::~App() {
    sample_loader.reset();  // its textures go while the texture backend is still there
    release_canvas(canvas);
    jobs.stop_all();  // every job thread ends while the rest of the App is still whole
}

// Runs in every frame that draws the dialog; an answer outside the three branches changes nothing
// and leaves it up.
void App::apply_discard_answer(Frame& frame, DiscardAnswer answer) {
    if (answer == DiscardAnswer::KeepEditing) {
        sheet = Sheet::None;
        close_pending = false;
        open_pending.reset();
        return;
    }
    if (answer == DiscardAnswer::SaveProject) {
        // The dialog's step waits for the project to be written.
        if (save_project_dialog(*this, false, true)) continue_after_save(*this);
        return;
    }
    if (answer == DiscardAnswer::Discard) {
        std::optional<std::string> opening = std::move(open_pending);
        continue_after_discard(*this, frame, close_pending, std::move(opening));
    }
}

void continue_after_discard(App& app, Frame& frame, bool closing, std::optional<std::string> opening) {
    let_go_job(app);
    // The close guard cancels a close while unsaved is set or a tool is open, so both are settled
    // before the close command is sent.
    app.unsaved = false;
    app.close_pending = false;
    close_tool_state(app);
    app.sheet = Sheet::None;
    app.open_pending.reset();
    if (closing) {
        frame.send(WindowCommand::close());
    } else if (opening) {
        open_path(app, *opening);  // it replaces the document only now
    } else {
        app.screen = Screen::Home;
        app.home_tab = HomeTab::Home;
    }
}

}  // namespace vx
