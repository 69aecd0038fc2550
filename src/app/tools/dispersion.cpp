// Dispersion: the brushed subject broken into flying pieces (subject_brush.hpp); on a large layer
// the effect is made on a job.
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
#include "engine/document/document.hpp"

namespace vx {
namespace {

// The stored direction goes along with the pointer frame, so marking the subject and making the
// effect both read the one value the Direction slider sets.
PointerAnswer dispersion_pointer(EditorContext& app, const CanvasFrame& f) {
    return subject_pointer(app, f, app.tool_settings.dispersion.direction);
}

// On a large layer the effect is made on a job.
bool dispersion_result(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // Without a ready subject nothing is made, and false tells the caller there is no result.
    if (!subject_ready(s, app)) return false;
    // Cleaning is done on a copy, so the sliders keep the values they hold. finite_or has to come
    // before the clamp, since std::clamp hands a NaN straight back: a stretch of NaN becomes 0.5,
    // one of 1.7 becomes 1. Direction is an angle and gets no range, only a finite value.
    DispersionParams p = s.dispersion;
    p.stretch = std::clamp(finite_or(p.stretch, 0.5f), 0.0f, 1.0f);
    p.size = std::clamp(finite_or(p.size, 0.35f), 0.0f, 1.0f);
    p.direction = finite_or(p.direction, 0.0f);
    p.fade = std::clamp(finite_or(p.fade, 0.4f), 0.0f, 1.0f);
    // The closure owns its parameters and its handles to the picture and mask, so it can run on a
    // job after this function has returned, and a slider moved meanwhile doesn't change what it
    // makes.
    auto make = [source = s.source_copy, mask = subject_for_job(s), p] { return dispersion(*source, mask->data, p); };
    // The editor comes in as an argument when the picture is ready, so no reference to it is
    // captured.
    auto show = [](EditorContext& app, RgbaBitmap picture) { creative_result_into_target(app, std::move(picture)); };
    return show_now_or_on_job(app, s.source_copy->pixel_count(), make, show);
}

void dispersion_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // Before the first Apply (tool_step 0) the sheet is the shared subject brush's; the effect's
    // sliders belong to the second step.
    if (!s.tool_step) return subject_brush_sheet(app);
    bool changed = false;
    // The rows are joined with |= because || would stop at the first changed slider and leave the
    // rows below it undrawn for that frame.
    changed |= param_slider("Stretch", s.dispersion.stretch, 0, 1, SliderDisplay::Hundredths);
    changed |= param_slider("Size", s.dispersion.size, 0, 1, SliderDisplay::Hundredths);
    changed |= param_slider("Direction", s.dispersion.direction, -180, 180, SliderDisplay::Degrees);
    changed |= param_slider("Fade", s.dispersion.fade, 0, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

// The two heights follow the same tool_step test as the sheet, so they have to change together
// with its rows.
float dispersion_sheet_height(const EditorContext& app) { return app.tool_settings.tool_step ? 186 : 150; }

// Only direction and stretch are set here; size and fade keep their current values. The effect
// isn't made here: the scripted mask and the settings are left ready for it.
void dispersion_run(EditorContext& app) {
    script_tool_mask(app, kScriptedSubject);
    app.tool_settings.dispersion.direction = -20.0f;
    app.tool_settings.dispersion.stretch = 0.6f;
    app.needs_render = true;
}

// The Home card: the rectangle x 140..279, y 60..249 of the photo broken into flying pieces.
Document dispersion_card(const RgbaBitmap& photo) {
    // One float a pixel, row after row, 1 inside the subject. The mask has the card's size, so the
    // photo must have it too. The bounds are inclusive: 140 columns by 190 rows, the first marked
    // entry at 60 * kToolCardWidth + 140.
    std::vector<float> mask(std::size_t(kToolCardWidth) * kToolCardHeight, 0.0f);
    for (std::uint32_t y = 60; y <= 249; ++y)
        for (std::uint32_t x = 140; x <= 279; ++x) mask[std::size_t(y) * kToolCardWidth + x] = 1.0f;
    // Written out in full: every field is named here, so no default of the record is relied on.
    const DispersionParams params{3, 0.7f, 0.25f, 0.0f, 0.3f};  // seed, stretch, size, direction, fade
    return Document::from_image(dispersion(photo, mask, params), "Photo");
}

}  // namespace

constinit const ToolHooks kDispersionHooks{
    .flags = kSubjectFlags,
    .start = prepare_open_tool,
    .commit = commit_after_preview_job,
    .prepare = kSubjectStart,
    .step = kSubjectFirst,
    .sheet = {.draw = dispersion_sheet, .height_now = dispersion_sheet_height},
    .canvas = {.pointer = dispersion_pointer, .overlay = subject_overlay, .cursor_size = subject_cursor},
    .preview = {.creative = dispersion_result},
    .scripted = {.run = dispersion_run, .step_applied = tool_step_applied},
    .card = dispersion_card};

}  // namespace vx
