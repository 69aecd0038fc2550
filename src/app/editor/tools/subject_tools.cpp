// Dispersion and Motion: the subject is brushed into the tool mask first; the first Apply shows
// the effect and keeps the tool open, and a drag then sets its direction. Motion previews a large
// layer seen reduced on the reduced copy and applies at full resolution on a job.
#include <algorithm>
#include <cmath>
#include <memory>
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
#include "engine/core/parallel.hpp"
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
    return s.source_copy && subject_mask(s) && tool_target(app);
}

// The subject for a job. Once the first Apply showed the effect the mask no longer changes: the
// tool mask moves into the frozen subject, which every job after shares. Before it, a copy each
// time (spread over the pool: 4 bytes a pixel, 96 MB on a 24-megapixel photo).
std::shared_ptr<const FloatMask> subject_for_job(ToolSettings& s) {
    if (s.frozen_subject) return s.frozen_subject;
    if (!s.tool_step) return std::make_shared<const FloatMask>(*s.selection_mask);
    s.frozen_subject = std::make_shared<const FloatMask>(std::move(*s.selection_mask));
    s.selection_mask.reset();
    return s.frozen_subject;
}

// On a large layer the effect is made on a job.
bool dispersion_result(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!subject_ready(s, app)) return false;
    DispersionParams p = s.dispersion;
    p.stretch = std::clamp(finite_or(p.stretch, 0.5f), 0.0f, 1.0f);
    p.size = std::clamp(finite_or(p.size, 0.35f), 0.0f, 1.0f);
    p.direction = finite_or(p.direction, 0.0f);
    p.fade = std::clamp(finite_or(p.fade, 0.4f), 0.0f, 1.0f);
    auto make = [source = s.source_copy, mask = subject_for_job(s), p] { return dispersion(*source, mask->data, p); };
    auto show = [](App& app, RgbaBitmap picture) { creative_result_into_target(app, std::move(picture)); };
    return show_now_or_on_job(app, s.source_copy->pixel_count(), make, show);
}

// What the motion trail is made from, held by value for a job.
struct MotionSettings {
    float distance = 0.25f, direction = 0.0f, fade = 0.4f;
};

MotionSettings motion_settings(const ToolSettings& s) {
    return {std::clamp(finite_or(s.motion_distance, 0.25f), 0.0f, 1.0f), finite_or(s.motion_direction, 0.0f),
            std::clamp(finite_or(s.motion_fade, 0.4f), 0.0f, 1.0f)};
}

// The subject mask (mw x mh values) at the size of a picture the canvas reduced (the mean of each
// box), or as it is.
std::vector<float> mask_reduced_to(std::span<const float> mask, std::uint32_t mw, std::uint32_t mh, std::uint32_t w,
                                   std::uint32_t h) {
    if (mw == w && mh == h) return std::vector<float>(mask.begin(), mask.end());
    const std::uint32_t k = std::max<std::uint32_t>((mw + w - 1) / std::max<std::uint32_t>(w, 1), 1);
    std::vector<float> out(std::size_t(w) * h, 0.0f);
    // Rows over the pool: the boxes cover the whole full-size mask.
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        for (std::uint32_t y = std::uint32_t(y0); y < y1; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                float sum = 0.0f;
                std::uint32_t n = 0;
                for (std::uint32_t j = y * k; j < std::min(mh, y * k + k); ++j)
                    for (std::uint32_t i = x * k; i < std::min(mw, x * k + k); ++i, ++n) sum += mask[std::size_t(j) * mw + i];
                out[std::size_t(y) * w + x] = n ? sum / float(n) : 0.0f;
            }
    });
    return out;
}

RgbaBitmap trail(const RgbaBitmap& picture, std::span<const float> mask, const MotionSettings& m) {
    const float longer = float(std::max(picture.width, picture.height));
    return motion_trail(picture, mask, m.distance * longer, m.direction, m.fade, 10);
}

// On a large layer seen reduced the trail is previewed on the reduced copy; Apply makes it at
// full size on a job.
bool motion_result(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!subject_ready(s, app)) return false;
    app.selected_layer = s.tool_target_layer;
    const MotionSettings m = motion_settings(s);
    const std::shared_ptr<const FloatMask> mask = subject_for_job(s);
    const std::uint32_t mw = mask->width, mh = mask->height;
    refresh_layer_preview(app, [&](const RgbaBitmap& picture) {
        if (mw == picture.width && mh == picture.height) return trail(picture, mask->data, m);
        return trail(picture, mask_reduced_to(mask->data, mw, mh, picture.width, picture.height), m);
    });
    return true;
}

void motion_full_resolution_job(App& app, const Layer& source) {
    if (app.tool_settings.creative_preview_pending) apply_creative_tool(app);
    ToolSettings& s = app.tool_settings;
    if (!subject_mask(s)) return;
    start_job(app, kAdjustJobLabel,
              [picture = source.bitmap, id = source.id, mask = subject_for_job(s), m = motion_settings(s)](
                  JobSender sender) {
                  LayerPixels done{id, trail(*picture, mask->data, m)};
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
                                           .commit = commit_after_preview_job,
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
