// Remove: brush over an object, and a job fills the hole from the pixels around it.
#include "app/editor/tools/remove.hpp"

#include "app/editor/tools/crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "app/editor/tools/status_seconds.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/mask_overlay.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/mask_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// Lets the user brush a mask over a layer and replaces that layer's pixels with the result of a
// removal job. Opening the tool makes an empty mask of the layer's size, pointer strokes stamp
// into it, and remove_object_job turns it into a black and white mask and starts the job. The
// result comes back through take_removal_result, which records one step and empties the mask for
// the next object. All of this shares the RemoveWorking state, which stays empty when no layer was
// found, so its users test it first. removal_mask_changed has to be set whenever the mask is
// replaced or filled other than by a stroke, or the overlay would keep showing the old one.
void start_remove(EditorContext& app) {
    ToolState& ts = app.tools;
    ts.working<RemoveWorking>().reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            RemoveState r;
            r.removal_mask = FloatMask(w, h);
            r.removal_target = l->id;
            // The brush starts at 3.5% of the layer's longer side and at least 10: a side of 4000
            // gives 140, a side of 200 gives 10 instead of 7.
            r.removal_brush_size = std::max(0.035f * float(std::max(w, h)), 10.0f);
            ts.working<RemoveWorking>() = std::move(r);
        }
}

void take_removal_result(EditorContext& app, JobResult& result, float seconds) {
    auto* r = std::get_if<ObjectRemoved>(&result);
    if (!r) return;
    // Cleared before the comparison below, so the job stops being awaited even when its result
    // changes nothing.
    app.tools.job_ticket.reset();
    if (const Layer* layer = app.document.layer_by_id(r->layer_id);
        layer && layer->bitmap && *layer->bitmap == r->image) {
        // A hole with no known pixel around it comes back as it went: say so instead of
        // recording an edit that changed nothing.
        app.set_status("Nothing was removed: no known pixels around the painted area");
        // Leaves before the mask is emptied, so the brushed area stays and can be changed for
        // another try.
        return;
    }
    commit_step(
        app, tool_label(Tool::Remove),
        [&] {
            // The layer is looked up by the id the job carried; if it is gone, the edit does
            // nothing.
            if (Layer* layer = app.document.layer_by_id(r->layer_id)) {
                layer->bitmap = share_bitmap(std::move(r->image));  // no copy of the pixels it replaces
                layer->text.reset();
            }
        },
        StepRule::OnOpenTool);
    if (app.tools.working<RemoveWorking>()) {
        RemoveState& rs = *app.tools.working<RemoveWorking>();
        // A new mask of the same size, so it still fits the layer.
        rs.removal_mask = FloatMask(rs.removal_mask.width, rs.removal_mask.height);
        rs.removal_mask_changed = true;
    }
    app.set_status(format_seconds("Object removed (%.1fs)", seconds));
}

// --run: an ellipse brushed over the hole, then the removal, which a screenshot run waits for
// only when asked to (it can take a while).
void remove_run(EditorContext& app) {
    if (app.tools.working<RemoveWorking>()) {
        RemoveState& r = *app.tools.working<RemoveWorking>();
        fill_ellipse(r.removal_mask, script_rect(app, app.launch.mask_rect, {0.17f, 0.2f, 0.1f, 0.25f}));
        r.removal_mask_changed = true;
    }
    // Without that permission a screenshot run stops here, with the ellipse brushed but no job
    // started.
    if (app.launch.screenshot && !scripted_removal_allowed(app)) return;
    remove_object_job(app);
}

}  // namespace

void remove_object_job(EditorContext& app) {
    if (!app.tools.working<RemoveWorking>()) return;
    const RemoveState& r = *app.tools.working<RemoveWorking>();
    const FloatMask& brushed = r.removal_mask;
    if (std::none_of(brushed.data.begin(), brushed.data.end(), [](float v) { return v > 0.0f; })) {
        app.set_status("Brush over the object you want to remove first");
        return;
    }
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    if (!layer || !layer->bitmap) return;
    RemoveJobInput input;
    // The job gets its own copy of the pixels and the mask, so brushing on while it runs doesn't
    // alter its input.
    input.image = *layer->bitmap;
    input.mask = GrayMask(brushed.width, brushed.height);
    // Makes the soft brush values hard: 0.31 becomes 255, while 0.3 and below become 0 and drop
    // out of the hole. The loop stops at the shorter of the two masks.
    for (std::size_t i = 0; i < brushed.data.size() && i < input.mask.data.size(); ++i)
        input.mask.data[i] = brushed.data[i] > 0.3f ? 255 : 0;
    input.layer_id = layer->id;
    input.fast = r.removal_fast;
    start_remove_object_job(app, std::move(input));
}

namespace {

// ---------------------------------------------------------------- Remove's brush and sheet

PointerAnswer remove_pointer(EditorContext& app, const CanvasFrame& f) {
    if (!app.tools.working<RemoveWorking>()) return PointerAnswer::PassThrough;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    const PointerSample& s = f.sample;
    if (!layer || !(s.press || s.drag)) return PointerAnswer::PassThrough;
    const ViewTransform view = editor_view(app, f.area);
    // The previous point is the current screen position less this frame's movement: at (310, 200)
    // after moving by (10, 0) it is (300, 200). It is then taken through the view into canvas
    // coordinates, as s.q already is.
    const ScreenPoint prev =
        view.screen_to_image({s.p[0] - f.input.pointer_delta[0], s.p[1] - f.input.pointer_delta[1]});
    // The mask is as large as the layer, not the canvas, so both points are moved into the layer's
    // own pixels before stamping.
    const ScreenPoint cur = layer_point(*layer, s.q), from = layer_point(*layer, prev);
    // The stored brush size is a diameter, so 140 stamps with a radius of 70.
    const float radius = r.removal_brush_size / 2.0f;
    if (s.press) r.overlay.mark(stamp_mask_dab(r.removal_mask, cur[0], cur[1], radius, 0.85f, 1.0f));
    // Stamps the whole stretch between the two points, so a quick drag leaves no gaps between
    // frames.
    if (s.drag) r.overlay.mark(stamp_mask_segment(r.removal_mask, from, cur, radius, 0.85f, 1.0f));
    return PointerAnswer::Taken;
}

void remove_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tools.working<RemoveWorking>()) return;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    // The mask picture is refreshed only after a stroke or a replaced mask; on other frames the
    // existing one is simply painted again.
    if (r.removal_mask_changed || !r.overlay.marked().empty())
        r.overlay.refresh(r.removal_mask, MaskPictureRule::Tint, r.removal_mask_changed, "mask-overlay");
    // Reset only after refresh has been given the flag; resetting it earlier would hide that the
    // mask had been replaced.
    r.removal_mask_changed = false;
    if (const Layer* layer = app.document.layer_by_id(r.removal_target))
        paint_mask_texture(painter, view, r.overlay, *layer);
}

std::optional<float> remove_cursor(const EditorContext& app) {
    const auto& r = app.tools.working<RemoveWorking>();
    // A mask without width has nothing to brush on, so no brush size is reported.
    if (!r || r->removal_mask.width == 0) return std::nullopt;
    return r->removal_brush_size;
}

}  // namespace

// Both answers are string literals, so the returned view stays valid after the call.
std::string_view remove_sheet_hint(bool fast) {
    return fast ? "Fast is for small blemishes: it fills them smoothly from their edges."
                : "Paint over what you want gone, then tap Remove. Patches from around the area fill it in.";
}

namespace {

void remove_sheet(EditorContext& app) {
    if (!app.tools.working<RemoveWorking>()) return;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    param_slider("Brush size", r.removal_brush_size, 2.0f, 400.0f, SliderDisplay::Whole);
    ImGui::Dummy(ImVec2(1, 4));
    bool clear = false, run = false;
    remove_mode_row(r.removal_fast, clear, run);
    ImGui::Dummy(ImVec2(1, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    const std::string_view line = remove_sheet_hint(r.removal_fast);
    // The length is passed along because a string_view need not end in a zero.
    ImGui::TextWrapped("%.*s", int(line.size()), line.data());
    ImGui::PopStyleColor();
    // Clear is handled before Remove, so if both were set in one frame the job would find an empty
    // mask and only show its message.
    if (clear) {
        r.removal_mask = FloatMask(r.removal_mask.width, r.removal_mask.height);
        r.removal_mask_changed = true;
    }
    // Remove starts at once, replacing a job still awaited.
    if (run) remove_object_job(app);
}

}  // namespace

// There is no commit hook in this row: each removal records its step when its result arrives.
constinit const ToolHooks kRemoveHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                       .start = start_remove,
                                       .sheet = {.draw = remove_sheet, .height = 150},
                                       .canvas = {.dispatch = CanvasDispatch::First,
                                                  .pointer = remove_pointer,
                                                  .overlay = remove_overlay,
                                                  .cursor_size = remove_cursor},
                                       .job = {.take_result = take_removal_result},
                                       .scripted = {.run = remove_run}};
// Remove BG and Cutout share their sheet, marking, commit and job; only their start differs.

}  // namespace vx
