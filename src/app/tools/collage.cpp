// Grid: the collage tool's start, refresh and row.
#include "app/tools/collage.hpp"

#include "app/framework/tool_lifecycle.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <utility>

#include <imgui.h>

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/picture_files.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/document/composite.hpp"

namespace vx {

CollageStart collage_start_layout(std::size_t pictures) {
    if (pictures <= 1) return {"1", 0};
    if (pictures == 2) return {"2 side", 1};
    if (pictures == 3) return {"1+2", 5};
    return {"2x2", 7};
}

CollageParams collage_params(const CollageState& state) {
    const CollageCanvasPreset& canvas =
        kCollageCanvasPresets[std::min<std::size_t>(state.canvas_preset, kCollageCanvasPresets.size() - 1)];
    return {canvas.width, canvas.height, state.spacing, state.corners, state.background};
}

std::string append_collage_photos(CollageState& state, std::vector<LoadedPicture> loaded) {
    std::string said;
    for (LoadedPicture& l : loaded) {
        if (!l.message.empty()) said = std::move(l.message);
        if (l.picture) state.photos.push_back(share_bitmap(std::move(*l.picture)));
    }
    return said;
}

namespace {

// The collage's canvas in place of the document's.
void show_collage(EditorContext& app, Document d) {
    app.document.layers = std::move(d.layers);
    app.document.width = d.width;
    app.document.height = d.height;
    app.selected_layer.reset();
    if (!app.document.layers.empty()) app.selected_layer = app.document.layers.back().id;
    app.fit_view = true;
    app.needs_render = true;
}

Document render_collage_state(const CollageState& c) {
    return render_shared_collage(c.photos, collage_layout(c.layout), collage_params(c));
}

}  // namespace

void refresh_collage_preview(EditorContext& app) {
    if (!app.tools.working<CollageWorking>()) return;
    show_collage(app, render_collage_state(*app.tools.working<CollageWorking>()));
}

namespace {

// Grid lays the flattened document out as the first photo of a collage; the tool's opening
// snapshot is the document as it was before.
// On a large document the flatten and the first layout are made on a job: the sheet waits for
// the collage's record, which the job's landing puts in.
void start_collage_tool(EditorContext& app) {
    app.tools.tool_opening_snapshot = app.document;
    if (app.tools.working<CollageWorking>()) {
        refresh_collage_preview(app);
        return;
    }
    auto first_collage = [](const Document& document) {
        CollageState c;
        c.photos.push_back(share_bitmap(flatten_document(document)));
        Document made = render_collage_state(c);
        return std::make_pair(std::move(c), std::move(made));
    };
    if (std::uint64_t(app.document.width) * app.document.height <= kCreativeAtOncePixels) {
        auto [c, made] = first_collage(app.document);
        app.tools.working<CollageWorking>() = std::move(c);
        show_collage(app, std::move(made));
        return;
    }
    start_preview_job(app, kPreviewJobLabel, [document = app.document, first_collage]() -> PreviewLanding {
        auto made = std::make_shared<std::pair<CollageState, Document>>(first_collage(document));
        return [made](EditorContext& app) {
            if (app.tools.working<CollageWorking>()) return;
            app.tools.working<CollageWorking>() = std::move(made->first);
            show_collage(app, std::move(made->second));
        };
    });
}

// Grid's "Choose photos" dialog: the eight picture extensions under one filter.
const std::vector<FileFilter>& collage_photo_filters() {
    static const std::vector<FileFilter> filters{
        {"Images", {"png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff"}}};
    return filters;
}

// Choices of photos waiting for the job that decodes the one before them.
struct CollageAdding {
    std::deque<std::vector<std::string>> waiting;
};

bool same_settings(const CollageState& a, const CollageState& b) {
    return a.layout == b.layout && a.canvas_preset == b.canvas_preset && a.spacing == b.spacing &&
           a.corners == b.corners && a.background == b.background;
}

// The files are decoded and the collage with them laid out on a job, from a copy of the state
// that shares its photos (the frame copies no pixels); the landing adds the new photos and shows that collage, or lays it out again when the sheet
// changed the state meanwhile.
void start_adding_photos(EditorContext& app, std::vector<std::string> paths) {
    auto progress = std::make_shared<std::atomic<float>>(0.0f);
    auto from = std::make_shared<CollageState>(*app.tools.working<CollageWorking>());
    from->choosing_photos = false;
    start_preview_job(app, kAddPhotosJobLabel, [paths = std::move(paths), progress, from]() -> PreviewLanding {
        const std::size_t before = from->photos.size();
        auto said = std::make_shared<std::string>(
            append_collage_photos(*from, load_pictures_saying_why(paths, progress.get())));
        auto laid = std::make_shared<Document>(render_collage_state(*from));
        return [from, before, said, laid](EditorContext& app) {
            if (CollageWorking& w = app.tools.working<CollageWorking>()) {
                const bool as_laid = w->photos.size() == before && same_settings(*w, *from);
                for (std::size_t i = before; i < from->photos.size(); ++i)
                    w->photos.push_back(std::move(from->photos[i]));
                if (!said->empty()) app.set_status(*said);
                if (as_laid) show_collage(app, std::move(*laid));
                else refresh_collage_preview(app);
            }
            std::deque<std::vector<std::string>>& waiting = app.tools.working<CollageAdding>().waiting;
            if (waiting.empty()) return;
            std::vector<std::string> next = std::move(waiting.front());
            waiting.pop_front();
            start_adding_photos(app, std::move(next));
        };
    });
    if (app.job) app.job->progress = progress;
}

}  // namespace

void add_collage_photos(EditorContext& app, std::vector<std::string> paths) {
    if (!app.tools.working<CollageWorking>()) return;
    if (paths.empty()) {
        refresh_collage_preview(app);
        return;
    }
    if (open_tool_job_running(app)) {
        app.tools.working<CollageAdding>().waiting.push_back(std::move(paths));
        return;
    }
    start_adding_photos(app, std::move(paths));
}

namespace {

void collage_sheet(EditorContext& app) {
    if (!app.tools.working<CollageWorking>()) return;
    CollageState& c = *app.tools.working<CollageWorking>();
    bool changed = false, add_request = false;
    collage_layout_row(c.layout, changed);
    ImGui::Dummy(ImVec2(1, 4));
    collage_ratio_row(c.canvas_preset, c.photos, changed, add_request);
    changed |= param_slider("Spacing", c.spacing, 0.0f, 0.08f, SliderDisplay::OneDecimalX100);
    changed |= param_slider("Corners", c.corners, 0.0f, 1.0f, SliderDisplay::Hundredths);
    changed |= option_row_changed(c.background);
    // The dialog leaves the frame loop running; its answer comes on a later frame.
    if (add_request && !c.choosing_photos) {
        c.choosing_photos = begin_open_dialog("Choose photos", collage_photo_filters(), true);
        if (!c.choosing_photos) changed = true;  // no dialog could be shown: as if cancelled
    }
    if (c.choosing_photos) {
        if (std::optional<std::vector<std::string>> answer = poll_open_dialog()) {
            c.choosing_photos = false;
            // The photos are decoded on a job; the collage is laid out again when they land.
            add_collage_photos(app, std::move(*answer));
        } else if (!open_dialog_showing()) {
            c.choosing_photos = false;
            changed = true;
        }
    }
    if (changed) refresh_collage_preview(app);
}

CommitAnswer commit_collage(EditorContext& app) {
    if (apply_after_open_tool_job(app)) return CommitAnswer::StayOpen;
    app.fit_view = true;
    return CommitAnswer::Done;
}

}  // namespace

constinit const ToolHooks kCollageHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                        .start = start_collage_tool,
                                        .commit = commit_collage,
                                        .sheet = {.draw = collage_sheet, .height = 200}};

}  // namespace vx
