// The rows of the tools whose sheets, canvas gestures and creative results are built with those
// tools: how each opens (the shared start prepares its layer and pictures), how it applies (the
// shared step commit) and how tall its sheet is. Until its sheet lands a tool's sheet shows its
// description.
#include <algorithm>
#include <cstddef>

#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/room/app.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// The Free Crop cut: the target keeps the mask's share of each alpha, in place or as a new
// "Free crop" sticker of the kept pixels' box.
CommitAnswer commit_free_crop(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.selection_mask) return CommitAnswer::Done;
    const FloatMask mask = *s.selection_mask;
    if (!s.tool_target_layer) return CommitAnswer::Done;
    if (mask.is_empty()) {
        app.set_status("Brush or lasso the area to keep");
        return CommitAnswer::Refused;
    }
    Layer* layer = app.document.layer_by_id(*s.tool_target_layer);
    if (!layer || !layer->bitmap) return CommitAnswer::Done;
    RgbaBitmap cut = *layer->bitmap;
    const std::size_t n = std::min(mask.data.size(), std::size_t(cut.width) * cut.height);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = std::clamp(std::clamp(mask.data[i], 0.0f, 1.0f) * float(cut.pixels[i * 4 + 3]), 0.0f, 255.0f);
        cut.pixels[i * 4 + 3] = std::uint8_t(a);
    }
    if (!s.freecrop_as_sticker) {
        layer->bitmap = share_bitmap(std::move(cut));
        app.needs_render = true;
        return CommitAnswer::Done;
    }
    std::uint32_t x0 = cut.width, y0 = cut.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < cut.height; ++y)
        for (std::uint32_t x = 0; x < cut.width; ++x)
            if (cut.pixels[(std::size_t(y) * cut.width + x) * 4 + 3] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    if (x1 <= x0 || y1 <= y0) return CommitAnswer::Done;
    Layer piece = new_layer_from_image("Free crop", LayerKind::Sticker, sub_bitmap(cut, x0, y0, x1 - x0, y1 - y0),
                                       layer->x + std::int32_t(x0), layer->y + std::int32_t(y0));
    app.selected_layer = piece.id;
    app.document.layers.push_back(std::move(piece));
    app.needs_render = true;
    return CommitAnswer::Done;
}

float selection_sheet_height(const App& app) {
    const ToolSettings& s = app.tool_settings;
    float h = (s.sel_mode == 3 || s.sel_mode == 4) ? 196 : 160;
    if (s.fill_color != Rgba{255, 255, 255, 255}) h += 34;
    return h;
}

// --run: Free Crop keeps an ellipse on the left; Selection selects a larger one as an ellipse.
void free_crop_run(App& app) {
    script_tool_mask(app, {0.12f, 0.15f, 0.14f, 0.35f});
    app.needs_render = true;
}
void selection_run(App& app) {
    script_tool_mask(app, {0.1f, 0.12f, 0.3f, 0.4f});
    app.tool_settings.sel_mode = 1;  // Ellipse
    app.needs_render = true;
}

constexpr ToolFlags kBakingOwnUndo{.bakes_layers = true, .own_undo = true};
constexpr StartHooks kTargetMasked{.picture = StartPicture::Target, .blank_mask = true};

}  // namespace

constinit const ToolHooks kFreeCropHooks{.flags = kBakingOwnUndo,
                                         .start = prepare_open_tool,
                                         .commit = commit_free_crop,
                                         .prepare = kTargetMasked,
                                         .sheet = {.height = 150},
                                         .scripted = {.run = free_crop_run},
                                         .brush_start = {0.05f, 8.0f}};
constinit const ToolHooks kSelectionHooks{.flags = kBakingOwnUndo,
                                          .start = prepare_open_tool,
                                          .prepare = kTargetMasked,
                                          .sheet = {.height_now = selection_sheet_height},
                                          .scripted = {.run = selection_run}};

}  // namespace vx
