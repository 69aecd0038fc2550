// What Remove BG and Cutout share: the subject found from a box and Keep / Erase marks on a job,
// refined with Restore and Erase strokes, and the found mask becoming the layer's alpha or a new
// sticker; their start, sheet, marking, commit and scripted run.
#include "app/tools/cutout_subject.hpp"

#include "app/tools/crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/mask_overlay.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/status_seconds.hpp"
#include "app/widgets/mask_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

// Finds a subject on a job and lets the user refine the resulting mask before it is committed. The
// optional CutoutWorking state carries everything between calls, and the handlers do nothing
// useful without it. Pointer and sheet fill in a box and hints, cutout_job sends them off with the
// untouched source, and take_cutout_result stores the mask and shows the cut on the layer. Restore
// and Erase then edit that mask directly, without another search. Since the layer displays a
// preview meanwhile, the source bitmap is kept to rebuild the view, to reset, and to commit.
void start_cutout_subject(EditorContext& app) {
    ToolState& ts = app.tools;
    ts.working<CutoutWorking>().reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            CutoutState c;
            // The hints have the layer's size, because marks are stored in layer pixels and not in
            // canvas pixels.
            c.hints = CutHints(w, h);
            c.source = l->bitmap;
            c.layer_id = l->id;
            // The brush starts at 3% of the longer side and at least 8 pixels: a 4000-pixel layer
            // gets 120, while a 200-pixel one would get 6 and is raised to 8.
            c.brush_size = std::max(0.03f * float(std::max(w, h)), 8.0f);
            ts.working<CutoutWorking>() = std::move(c);
        }
}

// The cut-out commit: the mask (inverted on request) becomes the layer's alpha, or a new
// "Cutout" sticker above the untouched layer.
CommitAnswer commit_cutout(EditorContext& app) {
    if (!app.tools.working<CutoutWorking>()) return CommitAnswer::Done;
    // The state is moved out and the working slot emptied before any branch returns, so the tool
    // holds no cut-out state whichever way the commit ends.
    CutoutState c = std::move(*app.tools.working<CutoutWorking>());
    app.tools.working<CutoutWorking>().reset();
    Layer* layer = app.document.layer_by_id(c.layer_id);
    // With no mask there is nothing to cut, so the layer gets its source bitmap back.
    if (!c.mask) {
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
        // If the layer has gone, the sticker lands on top of the stack at 0, 0; otherwise both its
        // place and its position come from the layer.
        std::size_t at = app.document.layers.size();
        if (layer) {
            // The layer has been showing the cut-out preview, so its full picture must be put back
            // before the sticker goes above it.
            layer->bitmap = c.source;
            x = layer->x;
            y = layer->y;
            at = *app.document.layer_index(c.layer_id) + 1;
        }
        Layer cut = new_layer_shared("Cutout", LayerKind::Sticker, std::move(result), x, y);
        // The id is read here because the next statement moves the new layer into the document.
        app.selected_layer = cut.id;
        app.document.layers.insert(app.document.layers.begin() + std::ptrdiff_t(at), std::move(cut));
    } else if (layer) {
        layer->bitmap = std::move(result);
    }
    return CommitAnswer::Done;
}

void take_cutout_result(EditorContext& app, JobResult& result, float seconds) {
    auto* r = std::get_if<CutoutReady>(&result);
    if (!r) return;
    // A mask that no longer fits the open tool is refused, and the layer is then left as it is.
    if (take_cutout_mask(app, r->layer_id, r->mask.width, r->mask.height, std::move(r->mask.data))) {
        CutoutState& c = *app.tools.working<CutoutWorking>();
        Layer* layer = app.document.layer_by_id(c.layer_id);
        // The job made the view for the invert it was started with.
        if (r->shown && layer && c.job_invert == c.invert) {
            // Recording the same bitmap in shown lets the commit recognise it on the layer and
            // reuse it. If invert was switched while the job ran, the view is rebuilt from the
            // mask instead.
            layer->bitmap = c.shown = std::move(r->shown);
            app.needs_render = true;
        } else {
            refresh_cutout_view(app);
        }
    }
    app.set_status(format_seconds("Cutout ready (%.1fs) \u2014 refine with the brushes or press \u2714", seconds));
}

// --run: the subject searched inside --rect, else a box round most of the canvas.
void cutout_run(EditorContext& app) {
    if (app.tools.working<CutoutWorking>()) {
        CutoutState& c = *app.tools.working<CutoutWorking>();
        const ScriptRect box = script_rect(app, app.launch.rect, {0.04f, 0.04f, 0.92f, 0.92f});
        c.box = CropRect{box[0], box[1], box[2], box[3]};
        c.has_box = true;
    }
    cutout_job(app);
}

// The subject search of Remove BG and Cutout over the state's source, inside its box (canvas
// pixels, clipped to the layer) and with its Keep / Erase marks.
void cutout_job(EditorContext& app) {
    if (!app.tools.working<CutoutWorking>()) return;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    // Cleared before the early returns, so a request that cannot run is not tried again on every
    // frame.
    c.run_requested = false;
    const Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!layer || !c.source) return;
    CutoutJobInput input;
    if (c.has_box) {
        // The box is moved from canvas to layer pixels and both its edges are clipped. For a layer
        // at x 100 that is 500 wide, a box from 50 to 250 becomes 0 to 150, so the part outside
        // the layer is dropped.
        const float lx = float(layer->x), ly = float(layer->y);
        const float W = float(c.source->width), H = float(c.source->height);
        auto clip = [](float v, float hi) { return std::min(std::max(v, 0.0f), hi); };
        const float x0 = clip(c.box.x - lx, W), y0 = clip(c.box.y - ly, H);
        const float x1 = clip(c.box.x + c.box.width - lx, W), y1 = clip(c.box.y + c.box.height - ly, H);
        auto whole = [](float v) { return std::uint32_t(std::floor(v)); };
        // Fractions are rounded down, and a side shorter than one pixel is raised to one so that
        // the box is not empty.
        input.box = CutBox{whole(x0), whole(y0), std::max(whole(x1 - x0), 1u), std::max(whole(y1 - y0), 1u)};
    }
    const bool has_keep = c.hints.holds(kCutHintKeep);
    const bool has_hints = has_keep || c.hints.holds(kCutHintErase);
    // Keep marks can stand in for a box, but Erase marks alone cannot: they say what to leave out
    // and not where the subject is.
    if (!input.box && !has_keep) {
        app.set_status("Drag a box around the subject (or press Auto), then mark Keep / Erase to refine");
        return;
    }
    input.image = c.source;
    if (has_hints) input.hints = c.hints.plane();
    input.layer_id = c.layer_id;
    // The invert setting is remembered as sent, so that take_cutout_result can tell whether the
    // view the job made still matches the switch.
    input.invert = c.job_invert = c.invert;
    input.params = GrabCutParams{5, 360, c.feather, std::uint8_t(c.edge_aware ? 1 : 0)};
    start_cutout_job(app, std::move(input));
}

bool take_cutout_mask(EditorContext& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask) {
    ToolState& ts = app.tools;
    // The ticket must be read before it is reset: its presence shows that a result was still
    // awaited. It is cleared even when the mask is then refused.
    const bool ours = ts.job_ticket.has_value();
    ts.job_ticket.reset();
    if (!ours || !ts.working<CutoutWorking>() || ts.working<CutoutWorking>()->layer_id != layer_id ||
        !ts.working<CutoutWorking>()->source)
        return false;
    // Later code indexes the mask with the source's width and height, so both dimensions and the
    // byte count have to agree before it is stored.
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

void CutHints::mark_rows(std::uint32_t first, std::uint32_t last) {
    // The plane is allocated at the first mark, so a layer that gets no marks costs no memory for
    // them.
    if (data_.empty()) data_.assign(std::size_t(width_) * height_, 0);
    // Rows row0_ up to but not including row1_ may hold marks, and row1_ <= row0_ means none do.
    // Marking 10 to 20 and then 5 to 12 gives row0_ 5 and row1_ 21.
    if (row1_ <= row0_) {
        row0_ = first;
        row1_ = last + 1;
    } else {
        row0_ = std::min(row0_, first);
        row1_ = std::max(row1_, last + 1);
    }
}

void CutHints::paint_disc(ScreenPoint c, float r, std::uint8_t value) {
    const std::uint32_t w = width_, h = height_;
    // Infinite or NaN coordinates must stop here, since converting them to an unsigned integer
    // below would be undefined.
    if (w == 0 || h == 0 || !std::isfinite(c[0]) || !std::isfinite(c[1])) return;
    const float top = std::max(std::floor(c[1] - r), 0.0f), bottom = std::min(std::ceil(c[1] + r), float(h - 1));
    const float left = std::max(std::floor(c[0] - r), 0.0f), right = std::min(std::ceil(c[0] + r), float(w - 1));
    // A disc wholly outside the layer has crossed bounds after the clamping; returning here keeps
    // the marked rows unchanged.
    if (bottom < top || right < left) return;
    // Must come before the loop, as it allocates the plane that the loop writes to.
    mark_rows(std::uint32_t(top), std::uint32_t(bottom));
    for (std::uint32_t l = std::uint32_t(top); l <= std::uint32_t(bottom); ++l)
        for (std::uint32_t m = std::uint32_t(left); m <= std::uint32_t(right); ++m) {
            const float dx = float(m) - c[0], dy = float(l) - c[1];
            // The new value replaces the old one, so where Keep and Erase strokes overlap the
            // later stroke wins.
            if (dx * dx + dy * dy <= r * r) data_[std::size_t(l) * w + m] = value;
        }
}

std::uint8_t CutHints::at(std::uint32_t x, std::uint32_t y) const {
    if (data_.empty() || x >= width_ || y >= height_) return 0;
    return data_[std::size_t(y) * width_ + x];
}

// Searches just the marked rows for a value still present, so a Keep mark fully painted over by
// Erase no longer counts.
bool CutHints::holds(std::uint8_t value) const {
    if (row1_ <= row0_) return false;
    const auto first = data_.begin() + std::ptrdiff_t(std::size_t(row0_) * width_);
    const auto last = data_.begin() + std::ptrdiff_t(std::size_t(row1_) * width_);
    return std::find(first, last, value) != last;
}

// Zeroes the marked rows and keeps the allocation, so clearing a few strokes does not touch the
// whole plane.
void CutHints::clear() {
    if (row1_ > row0_)
        std::fill(data_.begin() + std::ptrdiff_t(std::size_t(row0_) * width_),
                  data_.begin() + std::ptrdiff_t(std::size_t(row1_) * width_), std::uint8_t(0));
    row0_ = row1_ = 0;
}

// Returns a copy of full layer size even before the first mark, when it is all zeros.
std::vector<std::uint8_t> CutHints::plane() const {
    if (data_.empty()) return std::vector<std::uint8_t>(std::size_t(width_) * height_, 0);
    return data_;
}

void refine_mask_dab(GrayMask& mask, ScreenPoint c, float r, bool lowers) {
    const std::uint32_t w = mask.width, h = mask.height;
    if (w == 0 || h == 0 || mask.data.size() < std::size_t(w) * h || !std::isfinite(c[0]) || !std::isfinite(c[1]))
        return;
    const float top = std::max(std::floor(c[1] - r), 0.0f), bottom = std::min(std::ceil(c[1] + r), float(h - 1));
    const float left = std::max(std::floor(c[0] - r), 0.0f), right = std::min(std::ceil(c[0] + r), float(w - 1));
    if (bottom < top || right < left) return;
    for (std::uint32_t l = std::uint32_t(top); l <= std::uint32_t(bottom); ++l)
        for (std::uint32_t m = std::uint32_t(left); m <= std::uint32_t(right); ++m) {
            const float d = std::hypot(float(m) - c[0], float(l) - c[1]);
            if (d > r) continue;
            // The inner 60% of the radius has full strength, and a smooth curve fades it to zero
            // at the rim. With r 10, a pixel 8 away gives t 0.5 and a 127.5.
            const float t = std::clamp((d - 0.6f * r) / (0.4f * r), 0.0f, 1.0f);
            const float a = (1.0f - (3.0f - 2.0f * t) * t * t) * 255.0f;
            std::uint8_t& v = mask.data[std::size_t(l) * w + m];
            // Taking the minimum or maximum, and not adding, means overlapping dabs of a stroke do
            // not build up. At a 127.5, raising turns 50 into 127 and lowering turns 200 into 127.
            const float out = lowers ? std::min(float(v), 255.0f - a) : std::max(float(v), a);
            v = std::uint8_t(std::clamp(out, 0.0f, 255.0f));
        }
}

void refresh_cutout_view(EditorContext& app) {
    if (!app.tools.working<CutoutWorking>()) return;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    if (!c.mask || !c.source) return;
    // Layer and shown must receive the same bitmap, because the commit compares the two to decide
    // whether the view can be reused.
    if (Layer* layer = app.document.layer_by_id(c.layer_id))
        layer->bitmap = c.shown = share_bitmap(cutout_view(*c.source, *c.mask, c.invert));
    app.needs_render = true;
}

PointerAnswer cutout_pointer(EditorContext& app, const CanvasFrame& f) {
    if (!app.tools.working<CutoutWorking>()) return PointerAnswer::PassThrough;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    const Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!layer || !c.source) return PointerAnswer::PassThrough;
    const PointerSample& s = f.sample;
    const float r = c.brush_size / 2.0f;
    // The box drag lives in Crop's working record, so cutout_stop has to end it there as well.
    CropDrag& box_drag = app.tools.working<CropWorking>().drag;
    const auto mode = CutoutMode(c.mode);
    bool taken = s.press || s.drag || s.release;
    switch (mode) {
        case CutoutMode::Outline:
            if (s.press) box_drag = CropDrag{true, CropRect{s.q[0], s.q[1], 0, 0}, CropGrab::TopLeft, s.q};
            if (s.drag && box_drag.active) {
                c.has_box = true;
                // Minimum and absolute difference let the box be drawn in any direction: from 300,
                // 200 to 100, 50 gives x 100, y 50, width 200 and height 150.
                c.box =
                    CropRect{std::min(box_drag.start_point[0], s.q[0]), std::min(box_drag.start_point[1], s.q[1]),
                             std::fabs(s.q[0] - box_drag.start_point[0]), std::fabs(s.q[1] - box_drag.start_point[1])};
            }
            if (s.release) {
                box_drag.active = false;
                // A box of 4 pixels or less on either side starts no search, so a slip of the
                // pointer does not launch a job.
                if (c.has_box && c.box.width > 4.0f && c.box.height > 4.0f) c.run_requested = true;
            }
            break;
        case CutoutMode::Keep:
        case CutoutMode::Remove: {
            const std::uint8_t v = mode == CutoutMode::Keep ? kCutHintKeep : kCutHintErase;
            if (s.press) {
                // The stroke keeps canvas points for the overlay, while the same point is
                // converted to layer pixels for the hint plane.
                c.strokes.push_back(CutoutStroke{c.brush_size, c.mode, {s.q}});
                c.hints.paint_disc(layer_point(*layer, s.q), r, v);
            } else if (s.drag && !c.strokes.empty()) {
                std::vector<ScreenPoint>& pts = c.strokes.back().points;
                pts.push_back(s.q);
                const ScreenPoint prev = layer_point(*layer, pts[pts.size() - 2]), cur = layer_point(*layer, s.q);
                const float d = std::hypot(cur[0] - prev[0], cur[1] - prev[1]);
                // Discs are spaced at most 0.4 of the radius apart, or one pixel for tiny brushes,
                // so a fast move leaves no gaps. With r 20 the spacing is 8, and a move of 50
                // takes 7 discs.
                const int n = std::max(int(std::ceil(d / std::max(0.4f * r, 1.0f))), 1);
                // Starts at 1 because the previous point was already painted by the press or by
                // the last move.
                for (int i = 1; i <= n; ++i) {
                    const float t = float(i) / float(n);
                    c.hints.paint_disc({prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t}, r, v);
                }
            }
            // The search waits for the release, so it sees the whole stroke.
            if (s.release) c.run_requested = true;
            break;
        }
        case CutoutMode::Restore:
        case CutoutMode::Erase: {
            if (!c.mask) {
                if (s.press) app.set_status("Run a box or Keep/Erase selection first, then refine");
                break;
            }
            if (!s.press && !s.drag) break;
            if (s.press) c.strokes.push_back(CutoutStroke{c.brush_size, c.mode, {s.q}});
            else if (!c.strokes.empty()) c.strokes.back().points.push_back(s.q);
            const std::vector<ScreenPoint>* pts = c.strokes.empty() ? nullptr : &c.strokes.back().points;
            // On a press the stroke has a single point, so the start equals the end and the dabs
            // fall on one spot.
            const ScreenPoint prev_c = pts && pts->size() >= 2 ? (*pts)[pts->size() - 2] : s.q;
            const int n = std::max(
                int(std::ceil(std::hypot(s.q[0] - prev_c[0], s.q[1] - prev_c[1]) / std::max(0.3f * r, 1.0f))), 1);
            // The mask is stored uninverted, so showing a pixel means raising it normally and
            // lowering it when invert is on. Restore lowers under invert, and Erase lowers without
            // it.
            const bool lowers = (mode == CutoutMode::Restore) == c.invert;
            for (int i = 0; i <= n; ++i) {
                const float t = float(i) / float(n);
                const ScreenPoint at{prev_c[0] + (s.q[0] - prev_c[0]) * t, prev_c[1] + (s.q[1] - prev_c[1]) * t};
                refine_mask_dab(*c.mask, layer_point(*layer, at), r, lowers);
            }
            // The view is rebuilt once after all the dabs of this frame, not after each one.
            refresh_cutout_view(app);
            break;
        }
    }
    // A requested run starts on the first frame over the canvas with no job awaited.
    if (app.tools.working<CutoutWorking>() && app.tools.working<CutoutWorking>()->run_requested && !app.job)
        cutout_job(app);
    return taken ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

void cutout_stop(EditorContext& app) { app.tools.working<CropWorking>().drag.active = false; }

void cutout_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tools.working<CutoutWorking>()) return;
    const CutoutState& c = *app.tools.working<CutoutWorking>();
    std::vector<CutoutStrokeView> strokes;
    strokes.reserve(c.strokes.size());
    for (const CutoutStroke& st : c.strokes) strokes.push_back({st.size, st.mode, st.points});
    paint_cutout_marks(painter, view, c.has_box ? &c.box : nullptr, strokes);
}

// The marking brush's ring, none while the box is drawn.
std::optional<float> cutout_cursor(const EditorContext& app) {
    // Returning nothing also covers the case where the tool found no layer to work on.
    const auto& c = app.tools.working<CutoutWorking>();
    if (!c || c->mode == std::uint8_t(CutoutMode::Outline)) return std::nullopt;
    return c->brush_size;
}

void cutout_sheet(EditorContext& app) {
    if (!app.tools.working<CutoutWorking>()) return;
    CutoutState& c = *app.tools.working<CutoutWorking>();
    cutout_mode_row(c.mode, app.icons);
    if (c.mode != 0) param_slider("Brush size", c.brush_size, 2.0f, 300.0f, SliderDisplay::Whole);
    CutoutRequests req;
    // Feather goes into the search itself, so changing it calls for a new run, but not before a
    // first mask exists.
    if (param_slider("Feather", c.feather, 0.0f, 12.0f, SliderDisplay::OneDecimal) && c.mask) req.run = true;
    ImGui::Dummy(ImVec2(1, 2));
    cutout_action_row(c.edge_aware, c.invert, c.as_sticker, c.mask.has_value(), req);
    if (req.reset) {
        // Box, marks and mask go together, and the layer shows its source again; brush size,
        // feather and the switches keep their values.
        c.has_box = false;
        c.hints.clear();
        c.strokes.clear();
        c.mask.reset();
        if (Layer* layer = app.document.layer_by_id(c.layer_id)) layer->bitmap = c.source;
        app.needs_render = true;
    }
    if (req.autobox) {
        const float W = float(app.document.width), H = float(app.document.height);
        c.has_box = true;
        // Leaves a 4% margin on every side: a canvas of 1000 by 800 gives a box at 40, 32 that
        // measures 920 by 736.
        c.box = CropRect{0.04f * W, 0.04f * H, 0.92f * W, 0.92f * H};
        req.run = true;
    }
    if (req.view_refresh) refresh_cutout_view(app);
    // Comes last, so the search uses the box, marks and settings as the requests above left them.
    if (req.run && !app.job) cutout_job(app);
}

}  // namespace vx
