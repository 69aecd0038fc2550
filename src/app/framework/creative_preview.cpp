// The creative preview dispatcher and the pieces of the rows' hooks.
#include "app/framework/creative_preview.hpp"

#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"

namespace vx {

bool creative_preview_at_once(std::uint32_t width, std::uint32_t height) {
    return std::uint64_t(width) * std::uint64_t(height) <= kCreativeAtOncePixels;
}

void apply_creative_tool(App& app) {
    app.tool_settings.creative_preview_pending = false;
    if (!app.tools.tool_opening_snapshot) return;
    if (const auto creative = tool_hooks(app.tool).preview.creative; creative && !creative(app)) return;
    app.needs_render = true;
}

void apply_creative_tool_or_defer(App& app) {
    if (tool_hooks(app.tool).preview.creative_at_once ||
        creative_preview_at_once(app.document.width, app.document.height)) {
        apply_creative_tool(app);
        return;
    }
    app.tool_settings.creative_preview_pending = true;
}

bool run_deferred_creative_preview(App& app, bool pointer_held) {
    if (!app.tool_settings.creative_preview_pending) return false;
    if (pointer_held) return true;
    apply_creative_tool(app);
    return false;
}

bool creative_result_into_target(App& app, RgbaBitmap result) {
    const ToolSettings& s = app.tool_settings;
    Layer* layer = s.tool_target_layer ? app.document.layer_by_id(*s.tool_target_layer) : nullptr;
    if (!layer) return false;
    layer->bitmap = share_bitmap(std::move(result));
    layer->text.reset();
    return true;
}

std::uint64_t creative_overlay_layer(App& app, std::string_view name, RgbaBitmap picture, float opacity,
                                     BlendMode blend) {
    const Document& snapshot = *app.tools.tool_opening_snapshot;
    app.document.layers = snapshot.layers;
    app.document.width = snapshot.width;
    app.document.height = snapshot.height;
    Layer layer = new_layer_from_image(name, LayerKind::Photo, std::move(picture), 0, 0);
    layer.opacity = opacity;
    layer.blend = blend;
    const std::uint64_t id = layer.id;
    app.document.layers.push_back(std::move(layer));
    return id;
}

}  // namespace vx
