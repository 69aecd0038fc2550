// Masks: light leaks, bokeh and textures overlaid on a layer of their own (overlay_layer.hpp).
#include <algorithm>

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/tools/creative_run.hpp"
#include "app/tools/finite_values.hpp"
#include "app/tools/overlay_layer.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/creative/overlay_textures.hpp"
#include "engine/document/document.hpp"

namespace vx {
namespace {

// The texture for a canvas reduced by k (1: full size).
RgbaBitmap texture_picture(const OverlaySettings& o, std::uint32_t k) {
    // Both routes to the pixels come through here with the same kind and seed: overlay_layer
    // passes the canvas's reduction as k, full_size_overlay passes 1. Only the size asked for
    // differs between them.
    return generate_mask_texture(reduced_side(o.width, k), reduced_side(o.height, k), MaskTexture(o.texture), o.seed);
}

// Builds the overlay through overlay_layer and keeps the returned id as the tool's target layer.
bool masks_result(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // The cap at 7 matches the one in overlay_settings, so the layer's name and its texture come
    // from the same entry: a stored kind of 9 gives entry 7 for both.
    const std::string_view name = kMaskTextures[std::min<std::size_t>(s.overlay_kind, 7)].name;
    s.tool_target_layer =
        overlay_layer<texture_picture>(app, name, finite_in(s.overlay_opacity, 0, 1, 0.8f), s.overlay_blend);
    return true;
}

// The rows share one flag, so several edits in one frame lead to a single update at the end.
void masks_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = false;
    mask_texture_row(s.overlay_kind, s.overlay_blend, s.seed, changed);
    ImGui::Dummy(ImVec2(1, 4));
    changed |= param_slider("Opacity", s.overlay_opacity, 0, 1, SliderDisplay::Hundredths);
    masks_blend_row(s.overlay_blend, s.seed, changed);
    if (changed) apply_creative_tool_or_defer(app);
}

// The kind and blend are set before creative_run so that they are in place when it starts; opacity
// and seed keep their current values.
void masks_run(EditorContext& app) {
    app.tool_settings.overlay_kind = std::uint8_t(MaskTexture::LightLeak);
    app.tool_settings.overlay_blend = BlendMode::Screen;
    creative_run(app);
}

// The Home card: the photo under a light-leak texture in Screen mode.
Document masks_card(const RgbaBitmap& photo) {
    Document doc = Document::from_image(photo, "Photo");
    // The fixed seed 5 asks for the same pattern each time the card is made.
    Layer leak =
        new_layer_from_image("Light leak", LayerKind::Photo,
                             generate_mask_texture(kToolCardWidth, kToolCardHeight, MaskTexture::LightLeak, 5), 0, 0);
    leak.blend = BlendMode::Screen;
    leak.opacity = 0.45f;
    doc.layers.push_back(std::move(leak));
    return doc;
}

}  // namespace

// The refresh and apply hooks must name the same texture_picture, or the applied layer would
// differ from its preview.
constinit const ToolHooks kMasksHooks{
    .flags = {.bakes_layers = true},
    .start = prepare_open_tool,
    .prepare = {.first_preview = true},
    .sheet = {.draw = masks_sheet, .height = 160},
    .preview = {.refresh = apply_creative_tool, .creative = masks_result},
    .job = {.start_on_apply = full_size_overlay<texture_picture>, .take_result = take_creative_overlay_result},
    .scripted = {.run = masks_run},
    .card = masks_card};

}  // namespace vx
