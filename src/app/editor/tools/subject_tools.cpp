// Dispersion and Motion: the subject is brushed into the tool mask first; the first Apply shows
// the effect and keeps the tool open, and a drag then sets its direction. Motion previews a large
// layer seen reduced on the reduced copy and applies at full resolution on a job.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/editor/brush_cursor.hpp"
#include "app/editor/overlays.hpp"
#include "app/editor/tools/free_crop.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/room/app.hpp"
#include "app/shell/repaint.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/creative/motion_trail.hpp"

namespace vx {
namespace {

constexpr float kLeastDirectionDrag = 4.0f;  // canvas pixels

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// First step: the subject brush (Free Crop's). Second step: the direction drag into `angle`.
PointerAnswer subject_pointer(App& app, const CanvasFrame& f, float& angle) {
    const PointerSample& in = f.sample;
    if (!app.tool_settings.tool_step) return free_crop_pointer(app, f);
    if (in.drag && f.input.interact_pos) {
        const std::array<float, 2> total = drag_delta_total(f.input).value_or(std::array<float, 2>{0, 0});
        const ScreenPoint start = screen_to_image(app, f.area, {in.p[0] - total[0], in.p[1] - total[1]});
        const float vx = in.q[0] - start[0], vy = in.q[1] - start[1];
        if (std::hypot(vx, vy) > kLeastDirectionDrag) {
            angle = std::atan2(vy, vx) * 57.29578f;
            apply_creative_tool_or_defer(app);
        }
    }
    return PointerAnswer::Taken;
}

// While the subject is brushed: the subject in red over its layer, and the brush's ring.
void subject_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tool_settings.tool_step) paint_subject_mask_overlay(app, painter, view);
}
std::optional<float> subject_cursor(const App& app) {
    if (app.tool_settings.tool_step) return std::nullopt;
    return brush_size_cursor(app);
}

PointerAnswer dispersion_pointer(App& app, const CanvasFrame& f) {
    return subject_pointer(app, f, app.tool_settings.dispersion.direction);
}
PointerAnswer motion_pointer(App& app, const CanvasFrame& f) {
    return subject_pointer(app, f, app.tool_settings.motion_direction);
}

bool subject_ready(const ToolSettings& s, const App& app) {
    return s.source_copy && s.selection_mask && tool_target(app);
}

bool dispersion_result(App& app) {
    const ToolSettings& s = app.tool_settings;
    if (!subject_ready(s, app)) return false;
    DispersionParams p = s.dispersion;
    p.stretch = std::clamp(finite_or(p.stretch, 0.5f), 0.0f, 1.0f);
    p.size = std::clamp(finite_or(p.size, 0.35f), 0.0f, 1.0f);
    p.direction = finite_or(p.direction, 0.0f);
    p.fade = std::clamp(finite_or(p.fade, 0.4f), 0.0f, 1.0f);
    return creative_result_into_target(app, dispersion(*s.source_copy, s.selection_mask->data, p));
}

// What the motion trail is made from, held by value for a job.
struct MotionSettings {
    float distance = 0.25f, direction = 0.0f, fade = 0.4f;
};

MotionSettings motion_settings(const ToolSettings& s) {
    return {std::clamp(finite_or(s.motion_distance, 0.25f), 0.0f, 1.0f), finite_or(s.motion_direction, 0.0f),
            std::clamp(finite_or(s.motion_fade, 0.4f), 0.0f, 1.0f)};
}

// The subject mask at the size of a picture the canvas reduced (the mean of each box), or as it is.
std::vector<float> mask_reduced_to(const FloatMask& mask, std::uint32_t w, std::uint32_t h) {
    if (mask.width == w && mask.height == h) return mask.data;
    const std::uint32_t k = std::max<std::uint32_t>((mask.width + w - 1) / std::max<std::uint32_t>(w, 1), 1);
    std::vector<float> out(std::size_t(w) * h, 0.0f);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            std::uint32_t n = 0;
            for (std::uint32_t j = y * k; j < std::min(mask.height, y * k + k); ++j)
                for (std::uint32_t i = x * k; i < std::min(mask.width, x * k + k); ++i, ++n) sum += mask.at(i, j);
            out[std::size_t(y) * w + x] = n ? sum / float(n) : 0.0f;
        }
    return out;
}

RgbaBitmap trail(const RgbaBitmap& picture, std::span<const float> mask, const MotionSettings& m) {
    const float longer = float(std::max(picture.width, picture.height));
    return motion_trail(picture, mask, m.distance * longer, m.direction, m.fade, 10);
}

// On a large layer seen reduced the trail is previewed on the reduced copy; Apply makes it at
// full size on a job.
bool motion_result(App& app) {
    const ToolSettings& s = app.tool_settings;
    if (!subject_ready(s, app)) return false;
    app.selected_layer = s.tool_target_layer;
    const MotionSettings m = motion_settings(s);
    const FloatMask& mask = *s.selection_mask;
    refresh_layer_preview(app, [&](const RgbaBitmap& picture) {
        if (mask.width == picture.width && mask.height == picture.height) return trail(picture, mask.data, m);
        return trail(picture, mask_reduced_to(mask, picture.width, picture.height), m);
    });
    return true;
}

void motion_full_resolution_job(App& app, const Layer& source) {
    if (app.tool_settings.creative_preview_pending) apply_creative_tool(app);
    const ToolSettings& s = app.tool_settings;
    if (!s.selection_mask) return;
    start_job(app, kAdjustJobLabel,
              [picture = source.bitmap, id = source.id, mask = s.selection_mask->data, m = motion_settings(s)](
                  JobSender sender) {
                  LayerPixels done{id, trail(*picture, mask, m)};
                  sender.send(JobResult(std::move(done)));
                  request_repaint_from_any_thread();
              });
}

// Before the subject is committed: the subject brush row and its size.
void subject_brush_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    subject_brush_row(s.brush_erases, app.icons);
    param_slider("Brush size", s.brush_size, 2, 400, SliderDisplay::Whole);
}

void dispersion_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_step) return subject_brush_sheet(app);
    bool changed = false;
    changed |= param_slider("Stretch", s.dispersion.stretch, 0, 1, SliderDisplay::Hundredths);
    changed |= param_slider("Size", s.dispersion.size, 0, 1, SliderDisplay::Hundredths);
    changed |= param_slider("Direction", s.dispersion.direction, -180, 180, SliderDisplay::Degrees);
    changed |= param_slider("Fade", s.dispersion.fade, 0, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

void motion_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_step) return subject_brush_sheet(app);
    bool changed = false;
    changed |= param_slider("Distance", s.motion_distance, 0, 0.6f, SliderDisplay::Hundredths);
    changed |= param_slider("Direction", s.motion_direction, -180, 180, SliderDisplay::Degrees);
    changed |= param_slider("Fade", s.motion_fade, 0, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

float dispersion_sheet_height(const App& app) { return app.tool_settings.tool_step ? 186 : 150; }

// --run: an ellipse of subject on the left, and the tool's settings; the first Apply shows the
// effect (frame 5 with --step).
constexpr ScriptRect kScriptedSubject{0.12f, 0.15f, 0.14f, 0.35f};
void dispersion_run(App& app) {
    script_tool_mask(app, kScriptedSubject);
    app.tool_settings.dispersion.direction = -20.0f;
    app.tool_settings.dispersion.stretch = 0.6f;
    app.needs_render = true;
}
void motion_run(App& app) {
    script_tool_mask(app, kScriptedSubject);
    ToolSettings& s = app.tool_settings;
    s.motion_distance = 0.25f;
    s.motion_direction = 0.0f;
    s.motion_fade = 0.4f;
    app.needs_render = true;
}

constexpr ToolFlags kBaking{.bakes_layers = true};
constexpr StartHooks kSubjectStart{.picture = StartPicture::Target, .blank_mask = true};
constexpr StepHooks kSubjectFirst{.two_step = true, .needs_mask = "Brush over the subject first"};

}  // namespace

constinit const ToolHooks kDispersionHooks{.flags = kBaking,
                                           .start = prepare_open_tool,
                                           .prepare = kSubjectStart,
                                           .step = kSubjectFirst,
                                           .sheet = {.draw = dispersion_sheet, .height_now = dispersion_sheet_height},
                                           .canvas = {.pointer = dispersion_pointer,
                                                      .overlay = subject_overlay,
                                                      .cursor_size = subject_cursor},
                                           .preview = {.creative = dispersion_result},
                                           .scripted = {.run = dispersion_run, .step_applied = tool_step_applied}};
constinit const ToolHooks kMotionHooks{.flags = kBaking,
                                       .start = prepare_open_tool,
                                       .prepare = kSubjectStart,
                                       .step = kSubjectFirst,
                                       .sheet = {.draw = motion_sheet, .height = 150},
                                       .canvas = {.pointer = motion_pointer,
                                                  .overlay = subject_overlay,
                                                  .cursor_size = subject_cursor},
                                       .preview = {.refresh = apply_creative_tool,
                                                   .creative = motion_result,
                                                   .start_full_resolution_job = motion_full_resolution_job},
                                       .job = {.take_result = take_full_resolution_result},
                                       .scripted = {.run = motion_run, .step_applied = tool_step_applied}};

}  // namespace vx
