// Remove, Remove BG and Cutout: their working records, jobs and the hand-over of the results.
#include "app/editor/tools/smart.hpp"

#include "app/editor/tools/tool_records.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/editor/document_actions.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

std::string format_seconds(const char* pattern, float s) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, double(s));
    return buf;
}

// The cut-out view's overlays arrive with the Cutout sheet.
void refresh_cutout_view_stub(App&) {}

void start_remove(App& app) {
    ToolState& ts = app.tools;
    ts.working().remove.reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            RemoveState r;
            r.removal_mask = FloatMask(w, h);
            r.removal_target = l->id;
            r.removal_brush_size = std::max(0.035f * float(std::max(w, h)), 10.0f);
            ts.working().remove = std::move(r);
        }
}

void start_cutout(App& app) {
    ToolState& ts = app.tools;
    ts.working().cutout.reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            CutoutState c;
            c.hints.assign(std::size_t(w) * h, 0);
            c.source = l->bitmap;
            c.layer_id = l->id;
            c.brush_size = std::max(0.03f * float(std::max(w, h)), 8.0f);
            ts.working().cutout = std::move(c);
        }
}

// Remove BG searches at once inside a box round most of the canvas.
void start_remove_bg(App& app) {
    start_cutout(app);
    ToolState& ts = app.tools;
    if (!ts.working().cutout) return;
    const float w = float(app.document.width), h = float(app.document.height);
    ts.working().cutout->has_box = true;
    ts.working().cutout->box = CropRect{0.04f * w, 0.04f * h, 0.92f * w, 0.92f * h};
    ts.working().cutout->as_sticker = false;
    cutout_job(app);
}

// The cut-out commit: the mask (inverted on request) becomes the layer's alpha, or a new
// "Cutout" sticker above the untouched layer.
CommitAnswer commit_cutout(App& app) {
    if (!app.tools.working().cutout) return CommitAnswer::Done;
    CutoutState c = std::move(*app.tools.working().cutout);
    app.tools.working().cutout.reset();
    Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!c.mask) {
        if (layer) layer->bitmap = c.source;
        return CommitAnswer::Done;
    }
    GrayMask m = std::move(*c.mask);
    if (c.invert)
        for (std::uint8_t& v : m.data) v = std::uint8_t(255 - v);
    if (!c.source) return CommitAnswer::Done;
    RgbaBitmap result = multiply_alpha_by_mask(*c.source, m);
    if (c.as_sticker) {
        std::int32_t x = 0, y = 0;
        std::size_t at = app.document.layers.size();
        if (layer) {
            layer->bitmap = c.source;
            x = layer->x;
            y = layer->y;
            at = *app.document.layer_index(c.layer_id) + 1;
        }
        Layer cut = new_layer_from_image("Cutout", LayerKind::Sticker, std::move(result), x, y);
        app.selected_layer = cut.id;
        app.document.layers.insert(app.document.layers.begin() + std::ptrdiff_t(at), std::move(cut));
    } else if (layer) {
        layer->bitmap = share_bitmap(std::move(result));
    }
    return CommitAnswer::Done;
}

void take_cutout_result(App& app, JobResult& result, float seconds) {
    auto* r = std::get_if<CutoutReady>(&result);
    if (!r) return;
    take_cutout_mask(app, r->layer_id, r->mask.width, r->mask.height, std::move(r->mask.data));
    refresh_cutout_view_stub(app);
    app.set_status(format_seconds("Cutout ready (%.1fs) \u2014 refine with the brushes or press \u2714", seconds));
}

void take_removal_result(App& app, JobResult& result, float seconds) {
    auto* r = std::get_if<ObjectRemoved>(&result);
    if (!r) return;
    app.tools.job_ticket.reset();
    if (const Layer* layer = app.document.layer_by_id(r->layer_id); layer && layer->bitmap && *layer->bitmap == r->image) {
        // A hole with no known pixel around it comes back as it went: say so instead of
        // recording an edit that changed nothing.
        app.set_status("Nothing was removed: no known pixels around the painted area");
        return;
    }
    commit_step(app, tool_label(Tool::Remove), [&] {
        if (Layer* layer = app.document.layer_by_id(r->layer_id)) {
            bitmap_make_mut(layer->bitmap) = std::move(r->image);
            layer->text.reset();
        }
    }, StepRule::OnOpenTool);
    if (app.tools.working().remove) {
        RemoveState& rs = *app.tools.working().remove;
        rs.removal_mask = FloatMask(rs.removal_mask.width, rs.removal_mask.height);
        rs.removal_mask_changed = true;
    }
    app.set_status(format_seconds("Object removed (%.1fs)", seconds));
}

}  // namespace

// The subject search of Remove BG and Cutout over the state's source, inside its box (canvas
// pixels, clipped to the layer) and with its Keep / Erase marks.
void cutout_job(App& app) {
    if (!app.tools.working().cutout) return;
    CutoutState& c = *app.tools.working().cutout;
    c.run_requested = false;
    const Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!layer || !c.source) return;
    CutoutJobInput input;
    if (c.has_box) {
        const float lx = float(layer->x), ly = float(layer->y);
        const float W = float(c.source->width), H = float(c.source->height);
        auto clip = [](float v, float hi) { return std::min(std::max(v, 0.0f), hi); };
        const float x0 = clip(c.box.x - lx, W), y0 = clip(c.box.y - ly, H);
        const float x1 = clip(c.box.x + c.box.width - lx, W), y1 = clip(c.box.y + c.box.height - ly, H);
        auto whole = [](float v) { return std::uint32_t(std::floor(v)); };
        input.box = CutBox{whole(x0), whole(y0), std::max(whole(x1 - x0), 1u), std::max(whole(y1 - y0), 1u)};
    }
    const bool has_keep = std::find(c.hints.begin(), c.hints.end(), kCutHintKeep) != c.hints.end();
    const bool has_hints = has_keep || std::find(c.hints.begin(), c.hints.end(), kCutHintErase) != c.hints.end();
    if (!input.box && !has_keep) {
        app.set_status("Drag a box around the subject (or press Auto), then mark Keep / Erase to refine");
        return;
    }
    input.image = *c.source;
    if (has_hints) input.hints = c.hints;
    input.layer_id = c.layer_id;
    input.params = GrabCutParams{5, 360, c.feather, std::uint8_t(c.edge_aware ? 1 : 0)};
    start_cutout_job(app, std::move(input));
}

void remove_object_job(App& app) {
    if (!app.tools.working().remove) return;
    const RemoveState& r = *app.tools.working().remove;
    const FloatMask& brushed = r.removal_mask;
    if (std::none_of(brushed.data.begin(), brushed.data.end(), [](float v) { return v > 0.0f; })) {
        app.set_status("Brush over the object you want to remove first");
        return;
    }
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    if (!layer || !layer->bitmap) return;
    RemoveJobInput input;
    input.image = *layer->bitmap;
    input.mask = GrayMask(brushed.width, brushed.height);
    for (std::size_t i = 0; i < brushed.data.size() && i < input.mask.data.size(); ++i)
        input.mask.data[i] = brushed.data[i] > 0.3f ? 255 : 0;
    input.layer_id = layer->id;
    input.fast = r.removal_fast;
    start_remove_object_job(app, std::move(input));
}

bool take_cutout_mask(App& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask) {
    ToolState& ts = app.tools;
    const bool ours = ts.job_ticket.has_value();
    ts.job_ticket.reset();
    if (!ours || !ts.working().cutout || ts.working().cutout->layer_id != layer_id || !ts.working().cutout->source) return false;
    if (ts.working().cutout->source->width != width || ts.working().cutout->source->height != height ||
        mask.size() != std::size_t(width) * height)
        return false;
    GrayMask m;
    m.width = width;
    m.height = height;
    m.data = std::move(mask);
    ts.working().cutout->mask = std::move(m);
    app.needs_render = true;
    return true;
}

constexpr ToolFlags kSmartFlags{.bakes_layers = true, .own_undo = true};
constinit const ToolHooks kRemoveHooks{.flags = kSmartFlags,
                                       .start = start_remove,
                                       .sheet = {.height = 150},
                                       .canvas = {.dispatch = CanvasDispatch::First},
                                       .job = {.take_result = take_removal_result}};
constinit const ToolHooks kRemoveBgHooks{.flags = kSmartFlags,
                                         .start = start_remove_bg,
                                         .commit = commit_cutout,
                                         .canvas = {.dispatch = CanvasDispatch::First},
                                         .job = {.take_result = take_cutout_result}};
constinit const ToolHooks kCutoutHooks{.flags = kSmartFlags,
                                       .start = start_cutout,
                                       .commit = commit_cutout,
                                       .canvas = {.dispatch = CanvasDispatch::First},
                                       .job = {.take_result = take_cutout_result}};

}  // namespace vx
