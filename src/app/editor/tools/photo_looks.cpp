// Enhance, Tilt Shift and Perspective (the target layer recomputed from its pixels as the tool
// found them, look_hooks.hpp), and Masks and Lens Flare (a canvas-sized layer of their own over the layers as
// the tool found them). Lens Flare and Tilt Shift take their point from a tap or a drag.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/editor/markers.hpp"
#include "app/editor/option_sheet.hpp"
#include "app/editor/tools/look_hooks.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/room/app.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/creative/enhance.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/overlay_textures.hpp"
#include "engine/creative/tilt_shift.hpp"

namespace vx {
namespace {

// Turns the settings of five creative tools into pictures. Three tools are functions from a bitmap
// and a LookSettings to a new bitmap; the other two paint a picture from an OverlaySettings and
// put it on a layer of its own. Sheets, canvas gestures and scripted runs write into tool_settings
// first and then ask for the preview, which reads those settings back. Values are bounded where
// they are read, not where they are stored: finite_in swaps NaN and infinity for a fallback,
// because std::clamp alone would let a NaN through. The hook rows at the end tie these functions
// to the tools.
float finite_in(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// ---------------------------------------------------------------- the effect point

// A tap or a drag moves the point (fractions of the canvas, clamped to it); the release shows it.
PointerAnswer effect_point(App& app, const CanvasFrame& f, float& x, float& y) {
    const PointerSample& in = f.sample;
    if (in.press_wide() || in.drag) {
        // The floor of 1 keeps an empty document from dividing by zero. On a canvas 4000 wide, a
        // pointer at 1000 stores 0.25 and one at -50 stores 0.
        const float w = float(std::max(app.document.width, 1u)), h = float(std::max(app.document.height, 1u));
        x = finite_in(in.q[0] / w, 0.0f, 1.0f, 0.5f);
        y = finite_in(in.q[1] / h, 0.0f, 1.0f, 0.5f);
        // A move only marks the preview as pending; the release below applies the tool directly.
        app.tool_settings.creative_preview_pending = true;
    }
    if (in.release_wide()) apply_creative_tool(app);
    return PointerAnswer::Taken;
}

// The pair is passed by reference, first as x and second as y, so the gesture writes straight into
// the settings that overlay_settings reads.
PointerAnswer flare_pointer(App& app, const CanvasFrame& f) {
    PointPair& p = app.tool_settings.flare_pos;
    return effect_point(app, f, p.first, p.second);
}

PointerAnswer focus_pointer(App& app, const CanvasFrame& f) {
    TiltShiftParams& t = app.tool_settings.tilt_shift;
    return effect_point(app, f, t.centre_x, t.centre_y);
}

// ---------------------------------------------------------------- Enhance, Tilt Shift, Perspective

RgbaBitmap enhanced(const RgbaBitmap& b, const LookSettings& s) {
    return auto_enhance(b, finite_in(s.enhance_strength, 0, 1, 0.8f));
}

RgbaBitmap tilt_shifted(const RgbaBitmap& b, const LookSettings& s) {
    // Works on a copy, so bounding the values for the engine leaves the stored settings as they
    // were.
    TiltShiftParams p = s.tilt_shift;
    p.centre_x = finite_in(p.centre_x, 0, 1, 0.5f);
    p.centre_y = finite_in(p.centre_y, 0, 1, 0.55f);
    p.band = finite_in(p.band, 0, 1, 0.25f);
    p.blur = finite_in(p.blur, 0, 1, 0.5f);
    // The angle has no range to clamp to, so only a non-finite value is replaced.
    p.angle = std::isfinite(p.angle) ? p.angle : 0.0f;
    return tilt_shift(b, p);
}

RgbaBitmap straightened(const RgbaBitmap& b, const LookSettings& s) {
    return perspective_correct(b, finite_in(s.perspective_h, -1, 1, 0), finite_in(s.perspective_v, -1, 1, 0));
}

void enhance_sheet(App& app) {
    if (param_slider("Strength", app.tool_settings.enhance_strength, 0, 1, SliderDisplay::Hundredths))
        apply_creative_tool_or_defer(app);
    hint_line("Auto levels + vibrance + gentle sharpening (classic, no AI).");
}

void tilt_shift_sheet(App& app) {
    TiltShiftParams& t = app.tool_settings.tilt_shift;
    bool changed = false;
    tiltshift_kind_row(t.radial, changed);
    // The sliders are joined with |= and not ||, which would stop calling, and so drawing, the
    // later ones as soon as one had changed. The range here is narrower than the 0 to 1 that
    // tilt_shifted accepts.
    changed |= param_slider("Focus size", t.band, 0.02f, 0.9f, SliderDisplay::Hundredths);
    changed |= param_slider("Blur", t.blur, 0, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

void perspective_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = param_slider("Vertical", s.perspective_v, -1, 1, SliderDisplay::Hundredths);
    changed |= param_slider("Horizontal", s.perspective_h, -1, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

// ---------------------------------------------------------------- Masks, Lens Flare

// What an overlay texture or a flare is painted from, held by value for a job.
struct OverlaySettings {
    std::uint32_t width = 0, height = 0;  // the canvas as the tool found it
    std::uint8_t texture = 0;
    std::uint64_t seed = 1;
    // Position and size are fractions, so one record serves a reduced preview and the full-size
    // picture alike.
    float flare_x = 0.72f, flare_y = 0.3f, flare_size = 0.08f, flare_hue = 30.0f;
    std::uint8_t flare_style = 0;
};

// Needs the opening snapshot, which it dereferences without a test; full_size_overlay checks for
// it before calling. The size comes from that snapshot and not from the current document.
OverlaySettings overlay_settings(const App& app) {
    const ToolSettings& s = app.tool_settings;
    const Document& snapshot = *app.tools.tool_opening_snapshot;
    // The values are matched to the fields of OverlaySettings by position, so the order here has
    // to follow the order there. Kinds past the end are held at the last one: a stored
    // overlay_kind of 9 becomes 7, a flare_kind of 9 becomes 5.
    return {snapshot.width,
            snapshot.height,
            std::min<std::uint8_t>(s.overlay_kind, 7),
            s.seed,
            finite_in(s.flare_pos.first, 0, 1, 0.72f),
            finite_in(s.flare_pos.second, 0, 1, 0.3f),
            finite_in(s.flare_size, 0, 1, 0.08f),
            std::isfinite(s.flare_hue) ? s.flare_hue : 30.0f,
            std::min<std::uint8_t>(s.flare_kind, 5)};
}

// The texture for a canvas reduced by k (1: full size).
RgbaBitmap texture_picture(const OverlaySettings& o, std::uint32_t k) {
    return generate_mask_texture(reduced_side(o.width, k), reduced_side(o.height, k), MaskTexture(o.texture), o.seed);
}

// Scales the fractions to the reduced canvas, the size by its longer side, so the flare sits alike
// at each reduction. With the default settings a 4000 by 3000 canvas gets a size of 320 at (2880,
// 900); reduced to 1000 by 750 it gets 80 at (720, 225).
RgbaBitmap flare_picture(const OverlaySettings& o, std::uint32_t k) {
    const std::uint32_t w = reduced_side(o.width, k), h = reduced_side(o.height, k);
    const float size = float(std::max(w, h)) * o.flare_size;
    return render_lens_flare(w, h, float(w) * o.flare_x, float(h) * o.flare_y, size, FlareStyle(o.flare_style), o.flare_hue);
}

// The overlay layer on top, made at the canvas's reduction on a large canvas.
template <RgbaBitmap (*kPicture)(const OverlaySettings&, std::uint32_t)>
std::uint64_t overlay_layer(App& app, std::string_view name, float opacity, BlendMode blend) {
    const OverlaySettings o = overlay_settings(app);
    const std::uint32_t k = creative_overlay_factor(app);
    // A reduced picture is handed over together with its k, as its own size no longer matches the
    // canvas.
    if (k > 1) return creative_reduced_overlay_layer(app, name, kPicture(o, k), k, opacity, blend);
    return creative_overlay_layer(app, name, kPicture(o, 1), opacity, blend);
}

template <RgbaBitmap (*kPicture)(const OverlaySettings&, std::uint32_t)>
bool full_size_overlay(App& app) {
    if (!app.tools.tool_opening_snapshot) return false;
    // The capture is evaluated here, before the job starts, so the job holds plain values and
    // later slider changes don't reach it. The picture is painted with k = 1 even where the
    // preview was reduced.
    return start_creative_overlay_job(app, [o = overlay_settings(app)] { return kPicture(o, 1); });
}

bool masks_result(App& app) {
    ToolSettings& s = app.tool_settings;
    // Uses the same limit of 7 as overlay_settings, so the layer's name and its texture come from
    // the same index.
    const std::string_view name = kMaskTextures[std::min<std::size_t>(s.overlay_kind, 7)].name;
    // The id of the overlay layer becomes the tool's target layer.
    s.tool_target_layer = overlay_layer<texture_picture>(app, name, finite_in(s.overlay_opacity, 0, 1, 0.8f), s.overlay_blend);
    return true;
}

bool flare_result(App& app) {
    ToolSettings& s = app.tool_settings;
    // The blend is fixed to Screen, where Masks takes its blend from the settings.
    s.tool_target_layer = overlay_layer<flare_picture>(app, "Lens flare", finite_in(s.flare_opacity, 0, 1, 1.0f), BlendMode::Screen);
    return true;
}

void masks_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    // The rows share one flag, so the preview is asked for at most once a frame, after the last
    // row has written its setting.
    bool changed = false;
    mask_texture_row(s.overlay_kind, s.overlay_blend, s.seed, changed);
    ImGui::Dummy(ImVec2(1, 4));
    changed |= param_slider("Opacity", s.overlay_opacity, 0, 1, SliderDisplay::Hundredths);
    masks_blend_row(s.overlay_blend, s.seed, changed);
    if (changed) apply_creative_tool_or_defer(app);
}

void flare_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = false;
    flare_style_row(s.flare_kind, changed);
    ImGui::Dummy(ImVec2(1, 4));
    // Three sliders and the hint fill the sheet: the rows sit closer than elsewhere.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
    changed |= param_slider("Size", s.flare_size, 0.01f, 0.3f, SliderDisplay::Hundredths);
    changed |= param_slider("Hue", s.flare_hue, 0, 360, SliderDisplay::Whole);
    changed |= param_slider("Opacity", s.flare_opacity, 0, 1, SliderDisplay::Hundredths);
    // Undoes the single push above before the hint is drawn; ImGui needs pushes and pops to
    // balance.
    ImGui::PopStyleVar();
    hint_line("Drag on the photo to place the light source.");
    if (changed) apply_creative_tool_or_defer(app);
}

// ---------------------------------------------------------------- scripted runs

// Enhance's run, and what the others end with: the result shown at once.
void creative_run(App& app) {
    apply_creative_tool(app);
    app.needs_render = true;
}
// Leaves centre_x, the angle and the kind as they are, so the run depends on those settings too.
void tilt_shift_run(App& app) {
    TiltShiftParams& t = app.tool_settings.tilt_shift;
    t.centre_y = 0.7f;
    t.band = 0.18f;
    t.blur = 0.8f;
    creative_run(app);
}
void perspective_run(App& app) {
    app.tool_settings.perspective_v = 0.0f;
    app.tool_settings.perspective_h = 0.35f;
    creative_run(app);
}
void masks_run(App& app) {
    app.tool_settings.overlay_kind = std::uint8_t(MaskTexture::LightLeak);
    app.tool_settings.overlay_blend = BlendMode::Screen;
    creative_run(app);
}
void flare_run(App& app) {
    app.tool_settings.flare_pos = {0.68f, 0.42f};
    creative_run(app);
}

constexpr ToolFlags kBaking{.bakes_layers = true};

}  // namespace

// Enhance passes empty flags, where the other four tools here set bakes_layers.
constinit const ToolHooks kEnhanceHooks = look_tool_hooks<enhanced>({}, enhance_sheet, 96, {}, {.run = creative_run});
constinit const ToolHooks kTiltShiftHooks = look_tool_hooks<tilt_shifted>(
    kBaking, tilt_shift_sheet, 150, {.pointer = focus_pointer, .overlay = tilt_shift_overlay}, {.run = tilt_shift_run});
constinit const ToolHooks kPerspectiveHooks =
    look_tool_hooks<straightened>(kBaking, perspective_sheet, 120, {}, {.run = perspective_run});
// The picture function is used twice: masks_result paints it for the preview, perhaps reduced, and
// start_on_apply paints it again at full size in a job. Both read the settings through
// overlay_settings, which keeps the two alike.
constinit const ToolHooks kMasksHooks{.flags = kBaking,
                                      .start = prepare_open_tool,
                                      .prepare = {.first_preview = true},
                                      .sheet = {.draw = masks_sheet, .height = 160},
                                      .preview = {.refresh = apply_creative_tool, .creative = masks_result},
                                      .job = {.start_on_apply = full_size_overlay<texture_picture>,
                                              .take_result = take_creative_overlay_result},
                                      .scripted = {.run = masks_run}};
constinit const ToolHooks kLensFlareHooks{.flags = kBaking,
                                          .start = prepare_open_tool,
                                          .prepare = {.first_preview = true},
                                          .sheet = {.draw = flare_sheet},
                                          .canvas = {.pointer = flare_pointer, .overlay = lens_flare_overlay},
                                          .preview = {.refresh = apply_creative_tool, .creative = flare_result},
                                          .job = {.start_on_apply = full_size_overlay<flare_picture>,
                                                  .take_result = take_creative_overlay_result},
                                          .scripted = {.run = flare_run}};

}  // namespace vx
