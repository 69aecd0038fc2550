// The hooks row Enhance, Tilt Shift and Perspective share: the target layer recomputed from its
// pixels as the tool found them. On a large layer seen reduced the preview is made on the
// canvas's reduced copy (the window never waits on a whole large picture), and Apply then makes
// the full-resolution result on a job thread. Each tool adds its effect, sheet and gestures.
#pragma once

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/repaint.hpp"

namespace vx {

// What the looks read of the option record, taken whole for a job.
struct LookSettings {
    float enhance_strength = 0.8f;
    TiltShiftParams tilt_shift;
    float perspective_h = 0.0f, perspective_v = 0.0f;
};
inline LookSettings look_settings(const ToolSettings& s) {
    return {s.enhance_strength, s.tilt_shift, s.perspective_h, s.perspective_v};
}

// The effect of a look on a picture with the tool's settings (only scale-free settings: the
// same result at any reduction).
using LookEffect = RgbaBitmap (*)(const RgbaBitmap&, const LookSettings&);

template <LookEffect kEffect>
bool look_preview(EditorContext& app) {
    const ToolSettings& s = app.tool_settings;
    if (!s.source_copy || !tool_target(app)) return false;
    app.selected_layer = s.tool_target_layer;
    const LookSettings settings = look_settings(s);
    refresh_layer_preview(app, [settings](const RgbaBitmap& b) { return kEffect(b, settings); });
    return true;
}

template <LookEffect kEffect>
void look_full_resolution_job(EditorContext& app, const Layer& source) {
    // A preview still owed is made first, so the job computes what the canvas shows.
    if (app.tool_settings.creative_preview_pending) apply_creative_tool(app);
    const std::uint64_t id = source.id;
    start_job(app, kAdjustJobLabel,
              [picture = source.bitmap, id, settings = look_settings(app.tool_settings)](JobSender sender) mutable {
                  LayerPixels done{id, kEffect(*picture, settings)};
                  picture.reset();
                  sender.send(JobResult(std::move(done)));
                  request_repaint_from_any_thread();
              });
}

template <LookEffect kEffect>
constexpr ToolHooks look_tool_hooks(ToolFlags flags, void (*sheet)(EditorContext&), float sheet_height,
                                    CanvasHooks canvas = {}, ScriptedHooks scripted = {}) {
    return ToolHooks{
        .flags = flags,
        .start = prepare_open_tool,
        .prepare = {.picture = StartPicture::Target, .first_preview = true},
        .sheet = {.draw = sheet, .height = sheet_height},
        .canvas = canvas,
        .preview = {.refresh = apply_creative_tool,
                    .creative = look_preview<kEffect>,
                    .start_full_resolution_job = look_full_resolution_job<kEffect>},
        .job = {.take_result = take_full_resolution_result},
        .scripted = scripted,
    };
}

}  // namespace vx
