// The Sticker tool's sheet and the layers it adds.
#include "app/tools/sticker.hpp"

#include <cmath>
#include <limits>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/picture_files.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/settings.hpp"
#include "app/widgets/draw_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

// Adds stickers to the document, from the built-in catalogue or from a picture file. Opening the
// tool fills the thumbnail cache, which later calls leave alone once it has entries. The sheet
// draws from that cache and either adds a picked sticker directly or opens the file dialog, whose
// answer sticker_update collects on a later frame. Both routes end in add_sticker_layer, which
// makes the change as one step and selects the new layer. The scripted run adds its layers
// directly instead.
void ensure_sticker_thumbs(EditorContext& app) {
    StickerChoices& s = app.tools.kept<StickerChoices>();
    if (!s.thumbs.empty()) return;
    const std::vector<std::string_view> names = sticker_names();
    s.thumbs = sticker_thumbnails(names);
}

// The product is taken in double so that large canvas sides stay exact. A 1920 x 1080 canvas with
// share 0.3 gives 324.
std::uint32_t sticker_side(std::uint32_t canvas_w, std::uint32_t canvas_h, float share) {
    const double side = std::trunc(double(share) * double(std::min(canvas_w, canvas_h)));
    // Written as a negated test so that NaN, which fails every comparison, returns 0 along with
    // zero and negative sides.
    if (!(side > 0)) return 0;
    // Converting a double beyond the target range is undefined in C++, so the limit is tested
    // before the cast.
    return side >= double(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                     : std::uint32_t(side);
}

namespace {

void add_sticker_layer(EditorContext& app, std::string_view name, RgbaBitmap picture, float fraction) {
    // The edit is passed as a function so that commit_step can wrap it. The picture is moved out
    // inside, which means the function can do its work once only.
    commit_step(
        app, tool_label(app.tool),
        [&] {
            app.selected_layer = app.document.add_image_layer(name, LayerKind::Sticker, std::move(picture), fraction);
        },
        StepRule::OnOpenTool);
    app.needs_render = true;
}

}  // namespace

void add_catalogue_sticker(EditorContext& app, const std::string& name) {
    const std::uint32_t side = sticker_side(app.document.width, app.document.height, 0.3f);
    // Transparent edges are trimmed so that the layer's box fits the visible sticker. It is
    // already rendered at its wanted size, hence the fraction 1.0, where a file's picture gets
    // 0.5.
    add_sticker_layer(app, name, trim_transparent(render_sticker(name, side), 2), 1.0f);
}

void add_sticker_file(EditorContext& app, const std::string& path) {
    std::optional<RgbaBitmap> picture = load_picture_telling(app, path);
    if (!picture) return;  // the status says why
    add_sticker_layer(app, path_stem_label(path), std::move(*picture), 0.5f);
}

namespace {

void start_sticker(EditorContext& app) { ensure_sticker_thumbs(app); }

void sticker_sheet(EditorContext& app) {
    StickerChoices& s = app.tools.kept<StickerChoices>();
    const std::vector<std::string_view> categories = sticker_categories();
    sticker_category_row(s.category, categories);
    ImGui::Dummy(ImVec2(1, 4));
    // Looked up after the category row, so a category picked there fills the grid in the same
    // frame.
    const std::vector<std::string_view> names = stickers_in_category(s.category);
    // The pick is held until the rows are drawn, and the document changes at the end of the sheet.
    const std::optional<std::string> picked = sticker_grid(s.thumbs, names);
    ImGui::Dummy(ImVec2(1, 6));
    bool from_file = false;
    sticker_file_row(from_file);
    // A click while a dialog is already showing is ignored, so a second one is not opened over it.
    if (from_file && !open_dialog_showing())
        begin_open_dialog("Add a sticker", {FileFilter{"PNG", {"png", "webp"}}}, false);
    if (picked) add_catalogue_sticker(app, *picked);
}

// The file chooser's answer, once it has come.
void sticker_update(EditorContext& app) {
    if (!open_dialog_showing()) return;
    // No answer yet and an empty list, as when nothing was chosen, both leave the document alone.
    // If several paths came back, the first would be used.
    if (std::optional<std::vector<std::string>> answer = poll_open_dialog(); answer && !answer->empty())
        add_sticker_file(app, answer->front());
}

// The moves_layers hook takes a function, and here layers may be moved whatever the editor's
// state.
bool always(const EditorContext&) { return true; }

// --run: a heart, a star and sparkles in a row above the middle, each a Sticker layer.
void sticker_run(EditorContext& app) {
    const ScriptCanvas k = script_canvas(app);
    // Whole-number division drops fractions. A 1000 x 800 canvas gives 200 for both, so the heart
    // lands 200 pixels left and 200 up from where add_image_layer put it.
    const std::int32_t fifth = std::int32_t(app.document.width / 5), quarter = std::int32_t(app.document.height / 4);
    const struct {
        const char* name;
        std::int32_t dx;
    } row[] = {{"Heart", -fifth}, {"Star", 0}, {"Sparkles", fifth}};
    for (const auto& r : row) {
        RgbaBitmap picture = trim_transparent(render_sticker(r.name, saturating_u32(0.18f * k.m)), 2);
        const std::uint64_t id = app.document.add_image_layer(r.name, LayerKind::Sticker, std::move(picture), 1.0f);
        app.selected_layer = id;
        // The layer is found by its id, and the shift is skipped if there is none.
        if (Layer* layer = app.document.layer_by_id(id)) {
            // The sum is made in 64 bits and then held to the 32-bit range, so an extreme position
            // can't overflow.
            layer->x = saturate_i32(std::int64_t(layer->x) + r.dx);
            layer->y = saturate_i32(std::int64_t(layer->y) - quarter);
        }
    }
    app.needs_render = true;
}

}  // namespace

// The own_undo flag fits the way stickers are added, as steps made while the tool is open. The
// update hook is what lets a file dialog finish, since the sheet starts it but does not poll it.
constinit const ToolHooks kStickerHooks{.flags = {.own_undo = true},
                                        .start = start_sticker,
                                        .sheet = {.draw = sticker_sheet, .height = 206},
                                        .canvas = {.dispatch = CanvasDispatch::First,
                                                   .edit_gestures = true,
                                                   .moves_layers = always,
                                                   .update = sticker_update},
                                        .scripted = {.run = sticker_run}};

}  // namespace vx
