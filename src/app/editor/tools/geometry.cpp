// The geometry tools: Crop (presets and a box dragged on the canvas), Resize (width and height
// fields, Keep ratio, presets), Flip/Rotate (turns and mirrors of the whole document, Straighten
// and the selected layer's size and angle) and Upscale (factor and sharpening for a background
// job whose result records its own "Upscale" step, even after the tool closed).
#include "app/editor/tools/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/editor/crop_overlay.hpp"
#include "app/editor/tools/tool_records.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/document/geometry.hpp"

namespace vx {
namespace {

// Passing both ends of the text means it needs no terminating zero, and a percent sign in it is
// not read as a format. A wrap position of 0 wraps at the window's edge. Each push needs its pop,
// or the colour and wrapping would carry over to the widgets drawn next.
void hint_line(std::string_view text, Color colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(colour));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// ImGui adds its own item spacing to this gap.
void space(float points) { ImGui::Dummy(ImVec2(1, points)); }

// ---------------------------------------------------------------- Crop

void start_crop(App& app) {
    CropWorking& c = app.tools.working().crop;
    // Starting from the whole canvas means that applying without a drag or a preset keeps the full
    // picture area. Any drag left from an earlier use is cleared with it.
    c.rect = CropRect{0.0f, 0.0f, float(app.document.width), float(app.document.height)};
    c.preset = 0;
    c.drag = {};
}

CommitAnswer commit_crop(App& app) {
    // A false answer keeps the tool open and leaves the view alone; the view is fitted only once
    // the crop is done here.
    if (!crop_now_or_on_job(app)) return CommitAnswer::StayOpen;
    app.fit_view = true;
    return CommitAnswer::Done;
}

void crop_sheet(App& app) {
    CropWorking& c = app.tools.working().crop;
    space(4);
    if (const std::optional<std::size_t> picked = crop_preset_row(c.preset)) {
        c.preset = std::uint8_t(*picked);
        // Picking a chip replaces the box at once, including one that was dragged by hand. The
        // stored preset also sets the ratio that crop_pointer passes to later drags.
        c.rect = crop_preset_rect(*picked, float(app.document.width), float(app.document.height));
    }
    space(8);
    hint_line(crop_hint(c.rect), muted_text_color());
}

// A press starts a drag, later samples move the box, and the release ends it. The hook claims the
// pointer for as long as a drag is active, and passes it on otherwise.
PointerAnswer crop_pointer(App& app, const CanvasFrame& f) {
    CropWorking& c = app.tools.working().crop;
    const PointerSample& s = f.sample;
    const float W = float(app.document.width), H = float(app.document.height);
    if (s.press) {
        const ViewTransform view = editor_view(app, f.area);
        // The drag keeps the box as it was at the press, along with the point pressed. Each later
        // sample is worked out from that start, so rounding does not build up from frame to frame.
        c.drag = CropDrag{true, c.rect, crop_grab_at(view, c.rect, s.p, s.q), s.q};
    }
    // Read before the release clears the flag, so the frame that ends a drag still counts as taken
    // and is not handed on.
    const bool taken = c.drag.active;
    if (s.drag && c.drag.active) c.rect = crop_drag_rect(c.drag, s.q, W, H, crop_preset_ratio(c.preset));
    if (f.input.drag_stopped) c.drag.active = false;
    return taken ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

// Ends the drag but keeps the box where it was last moved.
void crop_stop(App& app) { app.tools.working().crop.drag.active = false; }

void crop_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    paint_crop_overlay(painter, crop_overlay_plan(view, app.tools.working().crop.rect));
}

// ---------------------------------------------------------------- Resize

void start_resize(App& app) { app.tools.working().resize.target = {app.document.width, app.document.height}; }

CommitAnswer commit_resize(App& app) {
    const auto& t = app.tools.working().resize.target;
    // A field may hold 0, so each side is raised to at least 1: a target of 0 x 500 is applied as
    // 1 x 500.
    app.document.resize(std::max(t[0], 1u), std::max(t[1], 1u), ResizeFilter::Lanczos3);
    app.fit_view = true;
    return CommitAnswer::Done;
}

void resize_sheet(App& app) {
    // The sheet edits only the target, so the document's size stays the same until commit_resize.
    // The ratio choice is in kept() and not in the working record that start_resize fills.
    auto& target = app.tools.working().resize.target;
    resize_fields(target[0], target[1], app.tools.kept().resize.keep_ratio, app.document.width, app.document.height);
    space(6);
    resize_preset_row(target, app.document.width, app.document.height);
    space(6);
    hint_line("Lanczos3 resampling. For sharp enlargements use Tools \xE2\x96\xB8 Upscale.", muted_text_color());
}

}  // namespace

// ---------------------------------------------------------------- Flip/Rotate

std::optional<TransformWorking::Source> transform_source_of(const Document& doc, std::optional<std::uint64_t> selected) {
    // The centre is stored instead of the corner because refresh_transform_preview may give the
    // layer a picture of another size and has to place it around the same point. A layer at y -20
    // with height 51 has its centre at -20 + 25 = 5.
    if (!selected) return std::nullopt;
    for (const Layer& l : doc.layers)
        if (l.id == *selected)
            return TransformWorking::Source{l.bitmap, l.id, l.x + std::int32_t(l.width() / 2),
                                            l.y + std::int32_t(l.height() / 2)};
    return std::nullopt;
}

void refresh_transform_preview(App& app) {
    // The preview is always built from the opening snapshot, so without one there is nothing to
    // restore and the document is left untouched.
    if (!app.tools.tool_opening_snapshot) return;
    const Document& snap = *app.tools.tool_opening_snapshot;
    // Layers and canvas size go back together, since the straightening below takes the document as
    // a whole. The snapshot itself is only read, so it can serve the next refresh too.
    app.document.layers = snap.layers;
    app.document.width = snap.width;
    app.document.height = snap.height;
    const TransformWorking& t = app.tools.working().transform;
    // Small differences from the neutral values count as none: a scale of 1.0005 with an angle of
    // 0 leaves the layer's bitmap as it is, while a scale of 1.01 makes a new picture from the
    // source.
    if (t.source && t.source->bitmap && (std::fabs(t.layer_scale - 1.0f) > 0.001f || std::fabs(t.layer_angle) > 0.001f)) {
        // Made from the stored source bitmap, not from the last preview, so repeated slider moves
        // do not blur the layer step by step.
        RgbaBitmap picture = rotate_image_scaled(*t.source->bitmap, t.layer_scale, t.layer_angle);
        if (Layer* l = app.document.layer_by_id(t.source->layer_id)) {
            // With the centre at 60, a picture 80 wide starts at 60 - 40 = 20, and one 160 wide at
            // 60 - 80 = -20, partly off the canvas.
            l->x = t.source->centre_x - std::int32_t(picture.width / 2);
            l->y = t.source->centre_y - std::int32_t(picture.height / 2);
            l->bitmap = share_bitmap(std::move(picture));
        }
    }
    (void)straighten_document(app.document, t.straighten);
    app.needs_render = true;
}

// Applies the turn to the snapshot rather than to the shown document, then rebuilds the preview.
// The straightening and the layer sliders are therefore applied on top of the turned picture and
// are not baked in. Returns false, with nothing recorded, when there is no snapshot.
bool flip_rotate_action(App& app, FlipRotate action) {
    if (!app.tools.tool_opening_snapshot) return false;
    Document snap = std::move(*app.tools.tool_opening_snapshot);
    // A moved-from optional still counts as filled, so reset() is needed for the history step to
    // be recorded without an opening snapshot in place.
    app.tools.tool_opening_snapshot.reset();
    // The label is picked by the action's value, so a new action needs its label at the same place
    // as its enumerator.
    static constexpr const char* kLabels[] = {"Rotate left", "Rotate right", "Flip horizontal", "Flip vertical"};
    // The History step before this action, recorded whatever tool is open.
    record_step(app, kLabels[std::size_t(action)], snap, StepRule::OnHistory);
    switch (action) {
        case FlipRotate::Left: snap.rotate_90(false); break;
        case FlipRotate::Right: snap.rotate_90(true); break;
        case FlipRotate::FlipH: snap.flip(true); break;
        case FlipRotate::FlipV: snap.flip(false); break;
    }
    // Without this the preview would put the unturned pixels back at the old centre as soon as a
    // layer slider is off its neutral value.
    app.tools.working().transform.source = transform_source_of(snap, app.selected_layer);
    // A turn swaps the canvas sides: the view fits the new shape.
    if (snap.width != app.document.width || snap.height != app.document.height) app.fit_view = true;
    // Put back before the refresh, which needs it, and after the size check above, which still
    // reads snap.
    app.tools.tool_opening_snapshot = std::move(snap);
    refresh_transform_preview(app);
    return true;
}

namespace {

void start_transform(App& app) {
    TransformWorking& t = app.tools.working().transform;
    // Puts the sliders back to their defaults: no straightening, scale 1 and angle 0. The source
    // is filled in afterwards because this clears it as well.
    t = {};
    t.source = transform_source_of(app.document, app.selected_layer);
}

void transform_sheet(App& app) {
    TransformWorking& t = app.tools.working().transform;
    if (const std::optional<FlipRotate> action = flip_rotate_row(app.icons)) flip_rotate_action(app, *action);
    // The bitwise or in the lines below still draws every slider after one has reported a change;
    // a short-circuiting form would drop the later ones for that frame.
    bool changed = param_slider("Straighten", t.straighten, -45.0f, 45.0f, SliderDisplay::Degrees);
    if (t.source && app.document.layers.size() >= 2) {
        changed |= param_slider("Layer size", t.layer_scale, 0.1f, 4.0f, SliderDisplay::Hundredths);
        changed |= param_slider("Layer angle", t.layer_angle, -180.0f, 180.0f, SliderDisplay::Degrees);
    }
    if (changed) refresh_transform_preview(app);
}

void transform_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.selected_layer) return;
    // The selected id may no longer be in the document, so the lookup is checked before the
    // outline is planned.
    const Layer* layer = app.document.layer_by_id(*app.selected_layer);
    if (!layer) return;
    if (const std::optional<LayerOutlinePlan> plan = layer_outline_plan(view, *layer)) paint_layer_outline(painter, *plan);
}

// ---------------------------------------------------------------- Upscale

bool upscale_job_running(const App& app) { return app.job && app.job->tool == Tool::Upscale; }

void upscale_sheet(App& app) {
    // The choices are in kept(), the same place start_upscale reads them from, so a job gets what
    // the sheet shows at the moment of applying.
    UpscaleParams& p = app.tools.kept().upscale.params;
    upscale_factor_row(p.factor);
    param_slider("Sharpen", p.sharpen, 0.0f, 1.5f, SliderDisplay::Hundredths);
    param_slider("Edge detail", p.edge_detail, 0.0f, 1.5f, SliderDisplay::Hundredths);
    const UpscaleHint hint = upscale_hint(app.document.width, app.document.height, p.factor);
    hint_line(hint.text, hint.too_large ? rgb(224, 80, 58) : muted_text_color());
}

// Apply starts the upscale with the sheet's factor and sliders and leaves the tool open.
bool start_upscale(App& app) {
    // The job gets its own document with a copy of the layer list, and its own copy of the
    // parameters. Slider moves while it runs do not change its result.
    UpscaleJobInput input{Document{app.document.layers, app.document.width, app.document.height},
                          app.tools.kept().upscale.params};
    start_upscale_job(app, std::move(input));
    return true;
}

// Applying again while the upscale runs does nothing: the result records the step.
CommitAnswer commit_upscale(App& app) {
    if (upscale_job_running(app)) return CommitAnswer::Refused;
    return CommitAnswer::Done;
}

// Replaces the document with the finished upscale and records the step. Other kinds of result are
// ignored, and a failed one only sets the status text, leaving the document and the open tool as
// they are.
void take_upscaled(App& app, JobResult& result, float seconds) {
    auto* r = std::get_if<Upscaled>(&result);
    if (!r) return;
    if (!r->outcome.ok()) {
        app.set_status(r->outcome.error());
        return;
    }
    // The opening snapshot is the before-state only while Upscale itself is still open.
    const bool upscale_open = app.tool == Tool::Upscale;
    // Must be settled before the document is replaced below. The snapshot is moved when Upscale is
    // open and has one; otherwise the current document is copied, so a result that arrives after
    // the tool closed still has its before-state.
    Document before = upscale_open && app.tools.tool_opening_snapshot ? std::move(*app.tools.tool_opening_snapshot) : app.document;
    if (upscale_open) close_tool_state(app);
    app.document = std::move(*r->outcome);
    record_step(app, "Upscale", std::move(before), StepRule::OnHistory);
    app.fit_view = true;
    char buf[128];
    // A result of 8000 x 6000 after 2.34 seconds reads 8000×6000 (2.3s).
    std::snprintf(buf, sizeof buf, "Upscaled to %u\u00d7%u (%.1fs)", app.document.width, app.document.height,
                  double(seconds));
    app.set_status(buf);
}

// --run: the 1:1 chip and the largest centred square.
void crop_run(App& app) {
    CropWorking& c = app.tools.working().crop;
    const ScriptCanvas k = script_canvas(app);
    // The chip is set along with the box so the two agree. With k.W 400, k.H 300 and k.m 300 the
    // box starts at 50, 0 and is 300 on each side.
    c.preset = 1;
    c.rect = CropRect{(k.W - k.m) / 2.0f, (k.H - k.m) / 2.0f, k.m, k.m};
}

// --run: Apply, which starts the upscale.
void upscale_run(App& app) { apply_tool(app); }

}  // namespace

constinit const ToolHooks kCropHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                     .start = start_crop,
                                     .commit = commit_crop,
                                     .sheet = {.draw = crop_sheet, .height = 116},
                                     .canvas = {.dispatch = CanvasDispatch::First,
                                                .pointer = crop_pointer,
                                                .stop = crop_stop,
                                                .overlay = crop_overlay},
                                     .scripted = {.run = crop_run}};
// There is no canvas hook, since this tool is worked from its sheet alone, and the document
// changes only in commit_resize.
constinit const ToolHooks kResizeHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                       .start = start_resize,
                                       .commit = commit_resize,
                                       .sheet = {.draw = resize_sheet, .height = 150}};
// No commit hook is set here: refresh_transform_preview has already written the result into the
// document by the time the tool is applied.
constinit const ToolHooks kTransformHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = start_transform,
                                          .sheet = {.draw = transform_sheet, .height = 150},
                                          .canvas = {.overlay = transform_overlay}};
// No start hook is needed, as the parameters are in kept(). The sheet does not alter the document
// either; that happens in take_upscaled, which fits the view itself.
constinit const ToolHooks kUpscaleHooks{.flags = {.bakes_layers = true},
                                        .commit = commit_upscale,
                                        .sheet = {.draw = upscale_sheet, .height = 170},
                                        .job = {.start_on_apply = start_upscale, .take_result = take_upscaled},
                                        .scripted = {.run = upscale_run}};

}  // namespace vx
