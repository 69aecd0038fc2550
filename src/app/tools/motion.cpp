// Motion: a motion trail behind the brushed subject (subject_brush.hpp). A large layer seen
// reduced is previewed on the reduced copy and applied at full resolution on a job.
#include "app/tools/subject_brush.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/framework/brush_cursor.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/overlays.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/repaint.hpp"
#include "app/tools/freecrop.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/core/parallel.hpp"
#include "engine/creative/motion_trail.hpp"

namespace vx {
namespace {

PointerAnswer motion_pointer(EditorContext& app, const CanvasFrame& f) {
    return subject_pointer(app, f, app.tool_settings.motion_direction);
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
                    for (std::uint32_t i = x * k; i < std::min(mw, x * k + k); ++i, ++n)
                        sum += mask[std::size_t(j) * mw + i];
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
bool motion_result(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    if (!subject_ready(s, app)) return false;
    app.selected_layer = s.tool_target_layer;
    const MotionSettings m = motion_settings(s);
    const std::shared_ptr<const FloatMask> mask = subject_for_job(s);
    const std::uint32_t mw = mask->width, mh = mask->height;
    refresh_layer_preview(app, [mask, mw, mh, m](const RgbaBitmap& picture) {
        if (mw == picture.width && mh == picture.height) return trail(picture, mask->data, m);
        return trail(picture, mask_reduced_to(mask->data, mw, mh, picture.width, picture.height), m);
    });
    return true;
}

void motion_full_resolution_job(EditorContext& app, const Layer& source) {
    if (app.tool_settings.creative_preview_pending) apply_creative_tool(app);
    ToolSettings& s = app.tool_settings;
    if (!subject_mask(s)) return;
    start_job(
        app, kAdjustJobLabel,
        [picture = source.bitmap, id = source.id, mask = subject_for_job(s), m = motion_settings(s)](JobSender sender) {
            LayerPixels done{id, trail(*picture, mask->data, m)};
            sender.send(JobResult(std::move(done)));
            request_repaint_from_any_thread();
        });
}

void motion_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_step) return subject_brush_sheet(app);
    bool changed = false;
    changed |= param_slider("Distance", s.motion_distance, 0, 0.6f, SliderDisplay::Hundredths);
    changed |= param_slider("Direction", s.motion_direction, -180, 180, SliderDisplay::Degrees);
    changed |= param_slider("Fade", s.motion_fade, 0, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

void motion_run(EditorContext& app) {
    script_tool_mask(app, kScriptedSubject);
    ToolSettings& s = app.tool_settings;
    s.motion_distance = 0.25f;
    s.motion_direction = 0.0f;
    s.motion_fade = 0.4f;
    app.needs_render = true;
}

}  // namespace

constinit const ToolHooks kMotionHooks{
    .flags = kSubjectFlags,
    .start = prepare_open_tool,
    .prepare = kSubjectStart,
    .step = kSubjectFirst,
    .sheet = {.draw = motion_sheet, .height = 150},
    .canvas = {.pointer = motion_pointer, .overlay = subject_overlay, .cursor_size = subject_cursor},
    .preview = {.refresh = apply_creative_tool,
                .creative = motion_result,
                .start_full_resolution_job = motion_full_resolution_job},
    .job = {.take_result = take_full_resolution_result},
    .scripted = {.run = motion_run, .step_applied = tool_step_applied}};

}  // namespace vx
