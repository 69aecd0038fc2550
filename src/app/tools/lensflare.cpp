// Lens Flare: a glowing flare of light on a layer of its own (overlay_layer.hpp), its source
// placed with a tap or a drag.
#include <algorithm>

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/markers.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/tools/creative_run.hpp"
#include "app/tools/effect_point.hpp"
#include "app/tools/finite_values.hpp"
#include "app/tools/overlay_layer.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/document/document.hpp"

namespace vx {
namespace {

// Turns the flare settings into a picture and hands it to overlay_layer as a layer in Screen mode.
// A tap or drag writes the source point into flare_pos, the sheet writes style, size, hue and
// opacity, and flare_result then has the layer drawn through flare_picture. The job that Apply
// starts is built on the same flare_picture, so preview and final result share one drawing
// routine. The option record in tool_settings is what these steps have in common, and the hooks
// table at the end ties them to the tool.
PointerAnswer flare_pointer(EditorContext& app, const CanvasFrame& f) {
    PointPair& p = app.tool_settings.flare_pos;
    return effect_point(app, f, p.first, p.second);
}

RgbaBitmap flare_picture(const OverlaySettings& o, std::uint32_t k) {
    const std::uint32_t w = reduced_side(o.width, k), h = reduced_side(o.height, k);
    const float size = float(std::max(w, h)) * o.flare_size;
    return render_lens_flare(w, h, float(w) * o.flare_x, float(h) * o.flare_y, size, FlareStyle(o.flare_style),
                             o.flare_hue);
}

bool flare_result(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    s.tool_target_layer =
        overlay_layer<flare_picture>(app, "Lens flare", finite_in(s.flare_opacity, 0, 1, 1.0f), BlendMode::Screen);
    return true;
}

void flare_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = false;
    flare_style_row(s.flare_kind, changed);
    ImGui::Dummy(ImVec2(1, 4));
    // Three sliders and the hint fill the sheet: the rows sit closer than elsewhere.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
    // The |= draws each slider even when an earlier one has changed; a short-circuiting || would
    // leave the later ones out of that frame.
    changed |= param_slider("Size", s.flare_size, 0.01f, 0.3f, SliderDisplay::Hundredths);
    changed |= param_slider("Hue", s.flare_hue, 0, 360, SliderDisplay::Whole);
    changed |= param_slider("Opacity", s.flare_opacity, 0, 1, SliderDisplay::Hundredths);
    ImGui::PopStyleVar();
    hint_line("Drag on the photo to place the light source.");
    if (changed) apply_creative_tool_or_defer(app);
}

void flare_run(EditorContext& app) {
    // Set before creative_run, so the scripted flare is made with this point; the card uses the
    // same fractions.
    app.tool_settings.flare_pos = {0.68f, 0.42f};
    creative_run(app);
}

// The Home card: the photo under a lens flare in Screen mode.
Document lens_flare_card(const RgbaBitmap& photo) {
    constexpr float w = float(kToolCardWidth), h = float(kToolCardHeight);
    Document doc = Document::from_image(photo, "Photo");
    Layer flare = new_layer_from_image(
        "Lens flare", LayerKind::Photo,
        render_lens_flare(kToolCardWidth, kToolCardHeight, 0.68f * w, 0.42f * h, 19.0f, FlareStyle::Classic, 23.0f), 0,
        0);
    flare.blend = BlendMode::Screen;
    flare.opacity = 1.0f;
    doc.layers.push_back(std::move(flare));
    return doc;
}

}  // namespace

constinit const ToolHooks kLensFlareHooks{
    .flags = {.bakes_layers = true},
    .start = prepare_open_tool,
    .prepare = {.first_preview = true},
    .sheet = {.draw = flare_sheet},
    .canvas = {.pointer = flare_pointer, .overlay = lens_flare_overlay},
    .preview = {.refresh = apply_creative_tool, .creative = flare_result},
    .job = {.start_on_apply = full_size_overlay<flare_picture>, .take_result = take_creative_overlay_result},
    .scripted = {.run = flare_run},
    .card = lens_flare_card};

}  // namespace vx
