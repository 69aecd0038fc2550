// The creative and brush tools' start and step commit.
#include "app/framework/tool_start.hpp"

#include <algorithm>
#include <cstddef>

#include "app/framework/document_steps.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "engine/creative/callout.hpp"
#include "engine/document/composite.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

void take_target(App& app) {
    ToolSettings& s = app.tool_settings;
    s.tool_target_layer = ensure_selected_layer(app);
    const Layer* target = s.tool_target_layer ? app.document.layer_by_id(*s.tool_target_layer) : nullptr;
    s.source_copy = target ? target->bitmap : SharedBitmap{};
}

// The Free Crop cut: the target keeps the mask's share of each alpha, in place or as a new
// "Free crop" sticker of the kept pixels' box.
bool commit_free_crop(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.selection_mask) return true;
    const FloatMask mask = *s.selection_mask;
    if (!s.tool_target_layer) return true;
    if (mask.is_empty()) {
        app.set_status("Brush or lasso the area to keep");
        return false;
    }
    Layer* layer = app.document.layer_by_id(*s.tool_target_layer);
    if (!layer || !layer->bitmap) return true;
    RgbaBitmap cut = *layer->bitmap;
    const std::size_t n = std::min(mask.data.size(), std::size_t(cut.width) * cut.height);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = std::clamp(std::clamp(mask.data[i], 0.0f, 1.0f) * float(cut.pixels[i * 4 + 3]), 0.0f, 255.0f);
        cut.pixels[i * 4 + 3] = std::uint8_t(a);
    }
    if (!s.freecrop_as_sticker) {
        layer->bitmap = share_bitmap(std::move(cut));
        app.needs_render = true;
        return true;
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
    if (x1 <= x0 || y1 <= y0) return true;
    Layer piece = new_layer_from_image("Free crop", LayerKind::Sticker, sub_bitmap(cut, x0, y0, x1 - x0, y1 - y0),
                                       layer->x + std::int32_t(x0), layer->y + std::int32_t(y0));
    app.selected_layer = piece.id;
    app.document.layers.push_back(std::move(piece));
    app.needs_render = true;
    return true;
}

}  // namespace

void apply_creative_tool_stub(App&) {}

void prepare_open_tool(App& app) { prepare_tool_layer(app, app.tool); }

void prepare_tool_layer(App& app, Tool tool) {
    const std::uint32_t W = app.document.width, H = app.document.height;
    // The defaults with the user's choices carried over, the shape frame and the brush size.
    app.tool_settings = renewed_tool_settings(app.tool_settings, tool, W, H);
    ToolSettings& s = app.tool_settings;
    switch (tool) {
        case Tool::FreeCrop:
        case Tool::Dispersion:
        case Tool::Clone:
        case Tool::Stretch:
        case Tool::Motion:
        case Tool::Selection:
        case Tool::Enhance:
        case Tool::TiltShift:
        case Tool::Perspective:
        case Tool::Retouch:
            take_target(app);
            if (s.source_copy && (tool == Tool::FreeCrop || tool == Tool::Dispersion || tool == Tool::Motion ||
                                  tool == Tool::Selection)) {
                s.selection_mask = FloatMask(s.source_copy->width, s.source_copy->height);
                s.mask_changed = true;
            }
            if (tool == Tool::Enhance || tool == Tool::TiltShift || tool == Tool::Perspective)
                apply_creative_tool_stub(app);
            break;
        case Tool::ShapeCrop:
        case Tool::ShapeMask:
            s.flattened_source = share_bitmap(flatten_document(app.document));
            s.shape_dirty = true;
            if (tool == Tool::ShapeMask) apply_creative_tool_stub(app);
            break;
        case Tool::Masks:
        case Tool::LensFlare: apply_creative_tool_stub(app); break;
        case Tool::Brushes: {
            Layer layer = new_layer_from_image("Brushes", LayerKind::Drawing, RgbaBitmap(W, H), 0, 0);
            s.tool_target_layer = layer.id;
            app.selected_layer = layer.id;
            app.document.layers.push_back(std::move(layer));
            break;
        }
        case Tool::Callout: {
            s.callout.size = std::max(0.07f * float(std::min(W, H)), 18.0f);
            const std::uint64_t id =
                app.document.add_image_layer("Callout", LayerKind::Sticker, render_callout(s.callout), 1.0f);
            s.tool_target_layer = id;
            app.selected_layer = id;
            break;
        }
        default: break;
    }
    app.needs_render = true;
}

bool commit_tool_step(App& app) {
    ToolSettings& s = app.tool_settings;
    if (s.creative_preview_pending) apply_creative_tool_stub(app);
    switch (app.tool) {
        case Tool::FreeCrop: return commit_free_crop(app);
        case Tool::ShapeCrop:
            if (s.tool_step) return true;
            s.tool_step = 1;
            apply_creative_tool_stub(app);
            return false;
        case Tool::Dispersion:
        case Tool::Motion:
            if (s.tool_step) return true;
            if (s.selection_mask && !s.selection_mask->is_empty()) {
                s.tool_step = 1;
                apply_creative_tool_stub(app);
                return false;
            }
            app.set_status("Brush over the subject first");
            return false;
        default: return true;
    }
}

bool tool_step_applied(const App& app) { return app.tool_settings.tool_step != 0; }

}  // namespace vx
