// Crop: to a ratio chip or freely by the box's handles.
#include "app/tools/crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/framework/crop_overlay.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/coloured_hint.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/document/geometry.hpp"

namespace vx {
namespace {

// Keeps one crop rectangle in canvas pixels and lets the sheet, the pointer and the scripted run
// change it until Apply cuts the document to it. Opening resets the rectangle to the whole canvas;
// a chip replaces it, and a drag recomputes it under the chosen chip's ratio. The overlay paints
// whatever rectangle is current. Commit hands it to crop_now_or_on_job, which may need a job and a
// second Apply before the tool can close.
void start_crop(EditorContext& app) {
    CropWorking& c = app.tools.working<CropWorking>();
    c.rect = CropRect{0.0f, 0.0f, float(app.document.width), float(app.document.height)};
    c.preset = 0;
    c.drag = {};
}

CommitAnswer commit_crop(EditorContext& app) {
    // False means that no cut has reached the document yet, so the tool stays open with its
    // rectangle until the job lands and Apply runs again.
    if (!crop_now_or_on_job(app)) return CommitAnswer::StayOpen;
    app.fit_view = true;
    return CommitAnswer::Done;
}

void crop_sheet(EditorContext& app) {
    CropWorking& c = app.tools.working<CropWorking>();
    ImGui::Dummy(ImVec2(1, 4));
    // This runs before the hint is drawn, so the hint below already describes the newly chosen
    // rectangle.
    if (const std::optional<std::size_t> picked = crop_preset_row(c.preset)) {
        c.preset = std::uint8_t(*picked);
        c.rect = crop_preset_rect(*picked, float(app.document.width), float(app.document.height));
    }
    ImGui::Dummy(ImVec2(1, 8));
    hint_line(crop_hint(c.rect), muted_text_color());
}

PointerAnswer crop_pointer(EditorContext& app, const CanvasFrame& f) {
    CropWorking& c = app.tools.working<CropWorking>();
    const PointerSample& s = f.sample;
    const float W = float(app.document.width), H = float(app.document.height);
    if (s.press) {
        const ViewTransform view = editor_view(app, f.area);
        // The rectangle and the point at the press are saved, so a drag is worked out from that
        // fixed start instead of adding up small moves.
        c.drag = CropDrag{true, c.rect, crop_grab_at(view, c.rect, s.p, s.q), s.q};
    }
    // Read before the stop below clears the flag, so the frame that ends a drag still counts as
    // taken.
    const bool taken = c.drag.active;
    if (s.drag && c.drag.active) c.rect = crop_drag_rect(c.drag, s.q, W, H, crop_preset_ratio(c.preset));
    if (f.input.drag_stopped) {
        // An undo or redo while the box is held takes the drag back: the box records no step.
        if (f.input.taken_back && c.drag.active) c.rect = c.drag.start;
        c.drag.active = false;
    }
    return taken ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

// Ends the drag but leaves the rectangle where the last move put it.
void crop_stop(EditorContext& app) { app.tools.working<CropWorking>().drag.active = false; }

void crop_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    paint_crop_overlay(painter, crop_overlay_plan(view, app.tools.working<CropWorking>().rect));
}

// --run: the 1:1 chip and the largest centred square.
void crop_run(EditorContext& app) {
    CropWorking& c = app.tools.working<CropWorking>();
    const ScriptCanvas k = script_canvas(app);
    c.preset = 1;
    c.rect = CropRect{(k.W - k.m) / 2.0f, (k.H - k.m) / 2.0f, k.m, k.m};
}

}  // namespace

constinit const ToolHooks kCropHooks{
    .flags = {.bakes_layers = true, .fit_on_cancel = true},
    .start = start_crop,
    .commit = commit_crop,
    .sheet = {.draw = crop_sheet, .height = 116},
    .canvas = {.dispatch = CanvasDispatch::First, .pointer = crop_pointer, .stop = crop_stop, .overlay = crop_overlay},
    .scripted = {.run = crop_run}};

}  // namespace vx
