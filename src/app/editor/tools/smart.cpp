// Remove, Remove BG and Cutout: their working records, jobs and the hand-over of the results.
#include "app/editor/tools/smart.hpp"

#include "app/editor/tools/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "app/editor/document_actions.hpp"
#include "app/editor/mask_overlay.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/mask_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// Keeps a working record for each tool, fills it from strokes and boxes, hands it to a job and
// takes the result back. Remove collects a brushed mask, and each finished removal becomes its own
// document step. Remove BG and Cutout share one record: a box and Keep / Erase marks feed the
// subject search, whose mask can then be refined by hand. The layer shows a view made from the
// untouched source and the mask, and commit turns that into the layer's pixels or a new sticker.
// Functions return early when the record is absent, so the start hooks must run first.
std::string format_seconds(const char* pattern, float s) {
    char buf[256];
    // Takes a pattern with one floating-point conversion. Text beyond 255 characters is cut off,
    // not written past the buffer.
    std::snprintf(buf, sizeof buf, pattern, double(s));
    return buf;
}

void start_remove(App& app) {
    ToolState& ts = app.tools;
    // Clears the old record first, so that if no layer can be selected the tool has no record at
    // all and its other functions do nothing.
    ts.working<RemoveWorking>().reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            RemoveState r;
            r.removal_mask = FloatMask(w, h);
            r.removal_target = l->id;
            // 3.5 percent of the layer's longer side, at least 10: a 4000 x 3000 layer starts at
            // 140, while one 200 long would get 7 and is raised to 10.
            r.removal_brush_size = std::max(0.035f * float(std::max(w, h)), 10.0f);
            ts.working<RemoveWorking>() = std::move(r);
        }
}

void start_cutout(App& app) {
    ToolState& ts = app.tools;
    ts.working<CutoutWorking>().reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            CutoutState c;
            // One byte for each layer pixel, indexed y * w + x. 0 means unmarked.
            c.hints.assign(std::size_t(w) * h, 0);
            // The pixels as they were at the start. Views are made from this, and reset, a commit
            // without a mask and the sticker commit put it back on the layer.
            c.source = l->bitmap;
            c.layer_id = l->id;
            c.brush_size = std::max(0.03f * float(std::max(w, h)), 8.0f);
            ts.working<CutoutWorking>() = std::move(c);
        }
}

// Remove BG searches at once inside a box round most of the canvas.
void start_remove_bg(App& app) {
    start_cutout(app);
    ToolState& ts = app.tools;
    // start_cutout leaves no record when there is no layer to work on.
    if (!ts.working<CutoutWorking>()) return;
    const float w = float(app.document.width), h = float(app.document.height);
    ts.working<CutoutWorking>()->has_box = true;
    // A margin of 4 percent on each side, in canvas pixels: a 1000 x 500 canvas gives a box at 40,
    // 20 of 920 x 460. cutout_job moves it into the layer's own pixels.
    ts.working<CutoutWorking>()->box = CropRect{0.04f * w, 0.04f * h, 0.92f * w, 0.92f * h};
    ts.working<CutoutWorking>()->as_sticker = false;
    cutout_job(app);
}

// The cut-out commit: the mask (inverted on request) becomes the layer's alpha, or a new
// "Cutout" sticker above the untouched layer.
CommitAnswer commit_cutout(App& app) {
    if (!app.tools.working<CutoutWorking>()) return CommitAnswer::Done;
    // The record is moved out and cleared before anything else, so every path below leaves the
    // tool without one.
    CutoutState c = std::move(*app.tools.working<CutoutWorking>());
    app.tools.working<CutoutWorking>().reset();
    Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!c.mask) {
        // No search has delivered a mask, so the layer simply keeps its original pixels.
        if (layer) layer->bitmap = c.source;
        return CommitAnswer::Done;
    }
    if (!c.source) return CommitAnswer::Done;
    // The view the layer shows already is the result, unless the mask changed since it was made.
    SharedBitmap result = c.shown && layer && layer->bitmap == c.shown
                              ? c.shown
                              : share_bitmap(cutout_view(*c.source, *c.mask, c.invert));
    if (c.as_sticker) {
        std::int32_t x = 0, y = 0;
        // Used when the layer is gone: the sticker is then added at the end, at position 0, 0.
        std::size_t at = app.document.layers.size();
        if (layer) {
            // The layer has been showing the cut-out view; a sticker result must leave it as it
            // was.
            layer->bitmap = c.source;
            x = layer->x;
            y = layer->y;
            // One past the layer's own index, so the sticker lies directly above it and, with the
            // same x and y, exactly over the subject.
            at = *app.document.layer_index(c.layer_id) + 1;
        }
        Layer cut = new_layer_shared("Cutout", LayerKind::Sticker, std::move(result), x, y);
        // Read before `cut` is moved into the list.
        app.selected_layer = cut.id;
        app.document.layers.insert(app.document.layers.begin() + std::ptrdiff_t(at), std::move(cut));
    } else if (layer) {
        layer->bitmap = std::move(result);
    }
    return CommitAnswer::Done;
}

void take_cutout_result(App& app, JobResult& result, float seconds) {
    auto* r = std::get_if<CutoutReady>(&result);
    if (!r) return;
    // True means the record exists, belongs to this layer and now holds the mask, which is why it
    // is dereferenced below without another check.
    if (take_cutout_mask(app, r->layer_id, r->mask.width, r->mask.height, std::move(r->mask.data))) {
        CutoutState& c = *app.tools.working<CutoutWorking>();
        Layer* layer = app.document.layer_by_id(c.layer_id);
        // The job made the view for the invert it was started with.
        if (r->shown && layer && c.job_invert == c.invert) {
            layer->bitmap = c.shown = std::move(r->shown);
            app.needs_render = true;
        } else {
            refresh_cutout_view(app);
        }
    }
    app.set_status(format_seconds("Cutout ready (%.1fs) \u2014 refine with the brushes or press \u2714", seconds));
}

// Takes the finished picture as one step of the document, then empties the brushed mask for the
// next removal.
void take_removal_result(App& app, JobResult& result, float seconds) {
    auto* r = std::get_if<ObjectRemoved>(&result);
    if (!r) return;
    app.tools.job_ticket.reset();
    // Compares the pixels themselves, so an unchanged result is found even though it is a separate
    // bitmap.
    if (const Layer* layer = app.document.layer_by_id(r->layer_id); layer && layer->bitmap && *layer->bitmap == r->image) {
        // A hole with no known pixel around it comes back as it went: say so instead of
        // recording an edit that changed nothing.
        app.set_status("Nothing was removed: no known pixels around the painted area");
        return;
    }
    commit_step(app, tool_label(Tool::Remove), [&] {
        // The layer is looked up by id again because it may have been deleted while the job ran.
        if (Layer* layer = app.document.layer_by_id(r->layer_id)) {
            bitmap_make_mut(layer->bitmap) = std::move(r->image);
            layer->text.reset();
        }
    }, StepRule::OnOpenTool);
    if (app.tools.working<RemoveWorking>()) {
        RemoveState& rs = *app.tools.working<RemoveWorking>();
        // A new mask of the same size, so the area just filled is not removed again by the next
        // run. The flag makes the overlay drop its old tint.
        rs.removal_mask = FloatMask(rs.removal_mask.width, rs.removal_mask.height);
        rs.removal_mask_changed = true;
    }
    app.set_status(format_seconds("Object removed (%.1fs)", seconds));
}

// --run: an ellipse brushed over the hole, then the removal, which a screenshot run waits for
// only when asked to (it can take a while).
void remove_run(App& app) {
    if (app.tools.working<RemoveWorking>()) {
        RemoveState& r = *app.tools.working<RemoveWorking>();
        // The mask is filled as if it had been brushed, so the run goes through the same job as a
        // user's stroke.
        fill_ellipse(r.removal_mask, script_rect(app, app.launch.mask_rect, {0.17f, 0.2f, 0.1f, 0.25f}));
        r.removal_mask_changed = true;
    }
    if (app.launch.screenshot && !scripted_removal_allowed(app)) return;
    remove_object_job(app);
}

// --run: the subject searched inside --rect, else a box round most of the canvas.
void cutout_run(App& app) {
    if (app.tools.working<CutoutWorking>()) {
        CutoutState& c = *app.tools.working<CutoutWorking>();
        const ScriptRect box = script_rect(app, app.launch.rect, {0.04f, 0.04f, 0.92f, 0.92f});
        // Replaces any box already there, including the one start_remove_bg set, before the search
        // is started again.
        c.box = CropRect{box[0], box[1], box[2], box[3]};
        c.has_box = true;
    }
    cutout_job(app);
}

}  // namespace

// The subject search of Remove BG and Cutout over the state's source, inside its box (canvas
// pixels, clipped to the layer) and with its Keep / Erase marks.
void cutout_job(App& app) {
    if (!app.tools.working<CutoutWorking>()) return;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    // Lowered before any of the returns below. If it stayed up, cutout_pointer would try the same
    // failing request on every frame.
    c.run_requested = false;
    const Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!layer || !c.source) return;
    CutoutJobInput input;
    if (c.has_box) {
        // The box is stored in canvas pixels and the search works on the layer's bitmap, so the
        // layer's position is subtracted before clipping.
        const float lx = float(layer->x), ly = float(layer->y);
        const float W = float(c.source->width), H = float(c.source->height);
        auto clip = [](float v, float hi) { return std::min(std::max(v, 0.0f), hi); };
        // Both edges are clipped separately, and the size is then taken from them. With a layer at
        // x = 100 that is 300 wide, a box at x = 80 of width 200 runs from -20 to 180, is clipped
        // to 0..180, and ends up 180 wide.
        const float x0 = clip(c.box.x - lx, W), y0 = clip(c.box.y - ly, H);
        const float x1 = clip(c.box.x + c.box.width - lx, W), y1 = clip(c.box.y + c.box.height - ly, H);
        auto whole = [](float v) { return std::uint32_t(std::floor(v)); };
        // Fractions are dropped, and a side is at least 1 so that a very thin box does not become
        // empty.
        input.box = CutBox{whole(x0), whole(y0), std::max(whole(x1 - x0), 1u), std::max(whole(y1 - y0), 1u)};
    }
    // Keep marks are looked for separately because they can start a search without a box. Erase
    // marks alone cannot, as they say nothing about where the subject is.
    const bool has_keep = std::find(c.hints.begin(), c.hints.end(), kCutHintKeep) != c.hints.end();
    const bool has_hints = has_keep || std::find(c.hints.begin(), c.hints.end(), kCutHintErase) != c.hints.end();
    if (!input.box && !has_keep) {
        app.set_status("Drag a box around the subject (or press Auto), then mark Keep / Erase to refine");
        return;
    }
    input.image = c.source;
    if (has_hints) input.hints = c.hints;
    input.layer_id = c.layer_id;
    // Remembered so that take_cutout_result can tell whether the view made by the job still fits
    // the current setting.
    input.invert = c.job_invert = c.invert;
    input.params = GrabCutParams{5, 360, c.feather, std::uint8_t(c.edge_aware ? 1 : 0)};
    start_cutout_job(app, std::move(input));
}

void remove_object_job(App& app) {
    if (!app.tools.working<RemoveWorking>()) return;
    const RemoveState& r = *app.tools.working<RemoveWorking>();
    const FloatMask& brushed = r.removal_mask;
    // Stops before the layer's pixels are copied when nothing has been brushed.
    if (std::none_of(brushed.data.begin(), brushed.data.end(), [](float v) { return v > 0.0f; })) {
        app.set_status("Brush over the object you want to remove first");
        return;
    }
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    if (!layer || !layer->bitmap) return;
    RemoveJobInput input;
    // A copy of the pixels, so the job works on its own image while the layer stays in use.
    input.image = *layer->bitmap;
    input.mask = GrayMask(brushed.width, brushed.height);
    // Turns soft coverage into a yes or no at 0.3: a value of 0.25 in the brush's soft edge is
    // left alone, and 0.5 becomes 255. Both lengths are tested, so neither array is read or
    // written past its end.
    for (std::size_t i = 0; i < brushed.data.size() && i < input.mask.data.size(); ++i)
        input.mask.data[i] = brushed.data[i] > 0.3f ? 255 : 0;
    input.layer_id = layer->id;
    input.fast = r.removal_fast;
    start_remove_object_job(app, std::move(input));
}

// Accepts a search result only if a job was awaited, the record is for the same layer and the mask
// has exactly the source's size. On false the record is left as it was; on true it holds the new
// mask, which replaces earlier hand refinements.
bool take_cutout_mask(App& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask) {
    ToolState& ts = app.tools;
    const bool ours = ts.job_ticket.has_value();
    // Cleared even when the result is then refused, because the awaited job has finished either
    // way.
    ts.job_ticket.reset();
    if (!ours || !ts.working<CutoutWorking>() || ts.working<CutoutWorking>()->layer_id != layer_id || !ts.working<CutoutWorking>()->source) return false;
    if (ts.working<CutoutWorking>()->source->width != width || ts.working<CutoutWorking>()->source->height != height ||
        mask.size() != std::size_t(width) * height)
        return false;
    GrayMask m;
    m.width = width;
    m.height = height;
    m.data = std::move(mask);
    ts.working<CutoutWorking>()->mask = std::move(m);
    app.needs_render = true;
    return true;
}

// ---------------------------------------------------------------- the cut-out marks and view

void paint_hint_disc(std::vector<std::uint8_t>& hints, std::uint32_t w, std::uint32_t h, ScreenPoint c, float r,
                     std::uint8_t value) {
    // A buffer shorter than w * h or a centre that is not finite is ignored; the loops below index
    // without further checks.
    if (w == 0 || h == 0 || hints.size() < std::size_t(w) * h || !std::isfinite(c[0]) || !std::isfinite(c[1])) return;
    // Limited to the rows that exist, both ends included. h - 1 cannot wrap because h = 0 has
    // already returned.
    const float top = std::max(std::floor(c[1] - r), 0.0f), bottom = std::min(std::ceil(c[1] + r), float(h - 1));
    const float left = std::max(std::floor(c[0] - r), 0.0f), right = std::min(std::ceil(c[0] + r), float(w - 1));
    // A disc wholly off the layer ends here. That has to come before the casts, as a negative
    // float has no defined value as an unsigned number.
    if (bottom < top || right < left) return;
    for (std::uint32_t l = std::uint32_t(top); l <= std::uint32_t(bottom); ++l)
        for (std::uint32_t m = std::uint32_t(left); m <= std::uint32_t(right); ++m) {
            const float dx = float(m) - c[0], dy = float(l) - c[1];
            // A hard edge with the rim included. For r = 2 around 10, 10 the pixel at 12, 10 gives
            // 4 <= 4 and is marked, while 12, 11 gives 5 and is not.
            if (dx * dx + dy * dy <= r * r) hints[std::size_t(l) * w + m] = value;
        }
}

void refine_mask_dab(GrayMask& mask, ScreenPoint c, float r, bool lowers) {
    const std::uint32_t w = mask.width, h = mask.height;
    if (w == 0 || h == 0 || mask.data.size() < std::size_t(w) * h || !std::isfinite(c[0]) || !std::isfinite(c[1])) return;
    const float top = std::max(std::floor(c[1] - r), 0.0f), bottom = std::min(std::ceil(c[1] + r), float(h - 1));
    const float left = std::max(std::floor(c[0] - r), 0.0f), right = std::min(std::ceil(c[0] + r), float(w - 1));
    if (bottom < top || right < left) return;
    for (std::uint32_t l = std::uint32_t(top); l <= std::uint32_t(bottom); ++l)
        for (std::uint32_t m = std::uint32_t(left); m <= std::uint32_t(right); ++m) {
            const float d = std::hypot(float(m) - c[0], float(l) - c[1]);
            if (d > r) continue;
            // Full strength out to 60 percent of the radius, then a smooth fall to nothing at the
            // rim. For r = 10 and d = 8, t is (8 - 6) / 4 = 0.5 and `a` comes to 127.5.
            const float t = std::clamp((d - 0.6f * r) / (0.4f * r), 0.0f, 1.0f);
            const float a = (1.0f - (3.0f - 2.0f * t) * t * t) * 255.0f;
            std::uint8_t& v = mask.data[std::size_t(l) * w + m];
            // Takes the lower or higher of the two values rather than adding, so the closely
            // overlapping dabs of one stroke don't build up and the edge keeps its soft profile.
            const float out = lowers ? std::min(float(v), 255.0f - a) : std::max(float(v), a);
            v = std::uint8_t(std::clamp(out, 0.0f, 255.0f));
        }
}

// Makes the view anew from the untouched source each time, so neither refining nor switching
// invert loses pixels. Does nothing until there is a mask.
void refresh_cutout_view(App& app) {
    if (!app.tools.working<CutoutWorking>()) return;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    if (!c.mask || !c.source) return;
    // The layer and `shown` get the same bitmap, which is how commit_cutout recognises that the
    // view is current and can be reused.
    if (Layer* layer = app.document.layer_by_id(c.layer_id)) layer->bitmap = c.shown = share_bitmap(cutout_view(*c.source, *c.mask, c.invert));
    app.needs_render = true;
}

namespace {

PointerAnswer cutout_pointer(App& app, const CanvasFrame& f) {
    if (!app.tools.working<CutoutWorking>()) return PointerAnswer::PassThrough;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    const Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!layer || !c.source) return PointerAnswer::PassThrough;
    const PointerSample& s = f.sample;
    const std::uint32_t w = c.source->width, h = c.source->height;
    const float r = c.brush_size / 2.0f;
    // The box drag is kept in the crop tool's working record; cutout_stop ends it there.
    CropDrag& box_drag = app.tools.working<CropWorking>().drag;
    const auto mode = CutoutMode(c.mode);
    bool taken = s.press || s.drag || s.release;
    switch (mode) {
        case CutoutMode::Outline:
            // The old box stays in place until the pointer actually drags, so a press alone does
            // not replace it.
            if (s.press) box_drag = CropDrag{true, CropRect{s.q[0], s.q[1], 0, 0}, CropGrab::TopLeft, s.q};
            if (s.drag && box_drag.active) {
                c.has_box = true;
                // Smallest corner and absolute size, so the box can be drawn in any direction:
                // from 100, 80 to 40, 120 gives x 40, y 80, width 60, height 40.
                c.box = CropRect{std::min(box_drag.start_point[0], s.q[0]), std::min(box_drag.start_point[1], s.q[1]),
                                 std::fabs(s.q[0] - box_drag.start_point[0]), std::fabs(s.q[1] - box_drag.start_point[1])};
            }
            if (s.release) {
                box_drag.active = false;
                // The box must be more than 4 canvas pixels on both sides to ask for a search,
                // which keeps a slip of the pointer from starting one.
                if (c.has_box && c.box.width > 4.0f && c.box.height > 4.0f) c.run_requested = true;
            }
            break;
        case CutoutMode::Keep:
        case CutoutMode::Remove: {
            const std::uint8_t v = mode == CutoutMode::Keep ? kCutHintKeep : kCutHintErase;
            if (s.press) {
                // Strokes are kept in canvas pixels for the overlay, while the hints are painted
                // in the layer's pixels. Both have to be updated together or the marks shown would
                // differ from those searched.
                c.strokes.push_back(CutoutStroke{c.brush_size, c.mode, {s.q}});
                paint_hint_disc(c.hints, w, h, layer_point(*layer, s.q), r, v);
            } else if (s.drag && !c.strokes.empty()) {
                std::vector<ScreenPoint>& pts = c.strokes.back().points;
                pts.push_back(s.q);
                // The point before the one just added exists because a stroke is created with its
                // press point.
                const ScreenPoint prev = layer_point(*layer, pts[pts.size() - 2]), cur = layer_point(*layer, s.q);
                const float d = std::hypot(cur[0] - prev[0], cur[1] - prev[1]);
                // Discs at most 0.4 of the radius apart, or 1 pixel for tiny brushes, so a fast
                // drag leaves no gaps. With r = 10 and d = 18, 18 / 4 = 4.5 rounds up to 5 discs,
                // 3.6 apart.
                const int n = std::max(int(std::ceil(d / std::max(0.4f * r, 1.0f))), 1);
                // Starts at 1 because the disc at the previous point was painted by the previous
                // sample.
                for (int i = 1; i <= n; ++i) {
                    const float t = float(i) / float(n);
                    paint_hint_disc(c.hints, w, h, {prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t}, r, v);
                }
            }
            if (s.release) c.run_requested = true;
            break;
        }
        case CutoutMode::Restore:
        case CutoutMode::Erase: {
            // These two brushes edit a finished mask and have nothing to work on before the first
            // search.
            if (!c.mask) {
                if (s.press) app.set_status("Run a box or Keep/Erase selection first, then refine");
                break;
            }
            if (!s.press && !s.drag) break;
            if (s.press) c.strokes.push_back(CutoutStroke{c.brush_size, c.mode, {s.q}});
            else if (!c.strokes.empty()) c.strokes.back().points.push_back(s.q);
            const std::vector<ScreenPoint>* pts = c.strokes.empty() ? nullptr : &c.strokes.back().points;
            // On a press the stroke has a single point, so the segment has no length and the dabs
            // fall on the same spot.
            const ScreenPoint prev_c = pts && pts->size() >= 2 ? (*pts)[pts->size() - 2] : s.q;
            const int n = std::max(int(std::ceil(std::hypot(s.q[0] - prev_c[0], s.q[1] - prev_c[1]) / std::max(0.3f * r, 1.0f))), 1);
            // Restore normally raises the mask and Erase lowers it. With invert on, a high mask
            // value means hidden, so the two swap: Restore gives true == true and lowers.
            const bool lowers = (mode == CutoutMode::Restore) == c.invert;
            for (int i = 0; i <= n; ++i) {
                const float t = float(i) / float(n);
                const ScreenPoint at{prev_c[0] + (s.q[0] - prev_c[0]) * t, prev_c[1] + (s.q[1] - prev_c[1]) * t};
                refine_mask_dab(*c.mask, layer_point(*layer, at), r, lowers);
            }
            // Shows the edit at once. No search is requested here, since its mask would overwrite
            // the refinement.
            refresh_cutout_view(app);
            break;
        }
    }
    // A requested run starts on the first frame over the canvas with no job awaited.
    if (app.tools.working<CutoutWorking>() && app.tools.working<CutoutWorking>()->run_requested && !app.job) cutout_job(app);
    return taken ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

// Ends the drag alone; the box drawn so far stays in the record.
void cutout_stop(App& app) { app.tools.working<CropWorking>().drag.active = false; }

// Hands over the strokes and the box in canvas pixels, with a null box when there is none.
void cutout_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tools.working<CutoutWorking>()) return;
    const CutoutState& c = *app.tools.working<CutoutWorking>();
    std::vector<CutoutStrokeView> strokes;
    strokes.reserve(c.strokes.size());
    for (const CutoutStroke& st : c.strokes) strokes.push_back({st.size, st.mode, st.points});
    paint_cutout_marks(painter, view, c.has_box ? &c.box : nullptr, strokes);
}

// The marking brush's ring, none while the box is drawn.
std::optional<float> cutout_cursor(const App& app) {
    const auto& c = app.tools.working<CutoutWorking>();
    if (!c || c->mode == std::uint8_t(CutoutMode::Outline)) return std::nullopt;
    return c->brush_size;
}

// Draws the controls first and collects what they ask for in `req`, then carries it out in a fixed
// order: reset, auto box, view, search.
void cutout_sheet(App& app) {
    if (!app.tools.working<CutoutWorking>()) return;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    cutout_mode_row(c.mode, app.icons);
    if (c.mode != 0) param_slider("Brush size", c.brush_size, 2.0f, 300.0f, SliderDisplay::Whole);
    CutoutRequests req;
    // Feather is a setting of the search, so changing it means searching again, but only once
    // there is a mask to renew.
    if (param_slider("Feather", c.feather, 0.0f, 12.0f, SliderDisplay::OneDecimal) && c.mask) req.run = true;
    ImGui::Dummy(ImVec2(1, 2));
    cutout_action_row(c.edge_aware, c.invert, c.as_sticker, c.mask.has_value(), req);
    // Forgets the box, marks, strokes and mask together and shows the source again. Leaving the
    // hints would let old marks steer the next search without being visible.
    if (req.reset) {
        c.has_box = false;
        std::fill(c.hints.begin(), c.hints.end(), std::uint8_t(0));
        c.strokes.clear();
        c.mask.reset();
        if (Layer* layer = app.document.layer_by_id(c.layer_id)) layer->bitmap = c.source;
        app.needs_render = true;
    }
    // Comes after reset, so a box asked for in the same frame survives. It has the same margins
    // that start_remove_bg uses.
    if (req.autobox) {
        const float W = float(app.document.width), H = float(app.document.height);
        c.has_box = true;
        c.box = CropRect{0.04f * W, 0.04f * H, 0.92f * W, 0.92f * H};
        req.run = true;
    }
    if (req.view_refresh) refresh_cutout_view(app);
    // `req` lasts for this frame, so a search asked for while a job is awaited is not held back
    // for later, unlike run_requested.
    if (req.run && !app.job) cutout_job(app);
}

// ---------------------------------------------------------------- Remove's brush and sheet

PointerAnswer remove_pointer(App& app, const CanvasFrame& f) {
    if (!app.tools.working<RemoveWorking>()) return PointerAnswer::PassThrough;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    const PointerSample& s = f.sample;
    // Release is passed through: the mask is already up to date, and the removal waits for the
    // sheet's button.
    if (!layer || !(s.press || s.drag)) return PointerAnswer::PassThrough;
    const ViewTransform view = editor_view(app, f.area);
    // The stroke's previous point is this frame's pointer position less its movement, taken on the
    // screen and then converted to canvas and layer pixels.
    const ScreenPoint prev = view.screen_to_image({s.p[0] - f.input.pointer_delta[0], s.p[1] - f.input.pointer_delta[1]});
    const ScreenPoint cur = layer_point(*layer, s.q), from = layer_point(*layer, prev);
    const float radius = r.removal_brush_size / 2.0f;
    // A press stamps a single dab so that a tap without a drag also marks something. Each stamp
    // returns the area to refresh in the overlay.
    if (s.press) r.overlay.mark(stamp_mask_dab(r.removal_mask, cur[0], cur[1], radius, 0.85f, 1.0f));
    if (s.drag) r.overlay.mark(stamp_mask_segment(r.removal_mask, from, cur, radius, 0.85f, 1.0f));
    return PointerAnswer::Taken;
}

void remove_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tools.working<RemoveWorking>()) return;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    if (r.removal_mask_changed || !r.overlay.marked().empty())
        r.overlay.refresh(r.removal_mask, MaskPictureRule::Tint, r.removal_mask_changed, "mask-overlay");
    // Lowered after the refresh, which needs it to tell a replaced mask from one with a few
    // stamped areas.
    r.removal_mask_changed = false;
    if (const Layer* layer = app.document.layer_by_id(r.removal_target)) paint_mask_texture(painter, view, r.overlay, *layer);
}

std::optional<float> remove_cursor(const App& app) {
    const auto& r = app.tools.working<RemoveWorking>();
    // A mask without width has nothing to paint on, so no ring is shown.
    if (!r || r->removal_mask.width == 0) return std::nullopt;
    return r->removal_brush_size;
}

void remove_sheet(App& app) {
    if (!app.tools.working<RemoveWorking>()) return;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    param_slider("Brush size", r.removal_brush_size, 2.0f, 400.0f, SliderDisplay::Whole);
    ImGui::Dummy(ImVec2(1, 4));
    bool clear = false, run = false;
    remove_mode_row(r.removal_fast, clear, run);
    ImGui::Dummy(ImVec2(1, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    ImGui::TextWrapped("Paint over what you want gone, then tap Remove. Patches from around the area fill it in.");
    ImGui::PopStyleColor();
    // Handled before the run, so the mask is empty by the time a removal could read it.
    if (clear) {
        r.removal_mask = FloatMask(r.removal_mask.width, r.removal_mask.height);
        r.removal_mask_changed = true;
    }
    // Remove starts at once, replacing a job still awaited.
    if (run) remove_object_job(app);
}

}  // namespace

constexpr ToolFlags kSmartFlags{.bakes_layers = true, .own_undo = true};
// There is no commit hook, because take_removal_result has already put each finished removal into
// the document as a step.
constinit const ToolHooks kRemoveHooks{.flags = kSmartFlags,
                                       .start = start_remove,
                                       .sheet = {.draw = remove_sheet, .height = 150},
                                       .canvas = {.dispatch = CanvasDispatch::First,
                                                  .pointer = remove_pointer,
                                                  .overlay = remove_overlay,
                                                  .cursor_size = remove_cursor},
                                       .job = {.take_result = take_removal_result},
                                       .scripted = {.run = remove_run}};
// Remove BG and Cutout share their sheet, marking, commit and job; only their start differs.
constexpr ToolHooks cutout_tool_hooks(decltype(ToolHooks::start) start) {
    // Evaluated at compile time, as the constinit tables below require.
    return ToolHooks{.flags = kSmartFlags,
                     .start = start,
                     .commit = commit_cutout,
                     .sheet = {.draw = cutout_sheet},
                     .canvas = {.dispatch = CanvasDispatch::First,
                                .pointer = cutout_pointer,
                                .stop = cutout_stop,
                                .overlay = cutout_overlay,
                                .cursor_size = cutout_cursor},
                     .job = {.take_result = take_cutout_result},
                     .scripted = {.run = cutout_run}};
}
// Opens with a box and a search already started, whereas Cutout waits for the user's box or Keep
// marks.
constinit const ToolHooks kRemoveBgHooks = cutout_tool_hooks(start_remove_bg);
constinit const ToolHooks kCutoutHooks = cutout_tool_hooks(start_cutout);

}  // namespace vx
