// Retouch: paint in a retouched copy of the target layer (smooth skin, whiten teeth, colour
// hair or eyes), or mark blemishes that are filled when the stroke ends.
#include "app/tools/retouch.hpp"

#include "app/framework/brush_cursor.hpp"
#include "app/framework/markers.hpp"
#include "app/tools/brush_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <imgui.h>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/layer_strokes.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/creative/stretch.hpp"
#include "engine/draw/brush.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/smart/fast_fill.hpp"
#include "engine/smart/retouch.hpp"

namespace vx {

namespace {

// What a retouched copy is made for: the mode, the colour and the amount in hundredths.
struct RetouchKey {
    RetouchMode mode = RetouchMode::Smooth;
    Rgba colour{0, 0, 0, 0};
    std::uint32_t hundredths = 0;
    float amount = 0.0f;  // the amount the copy is made with, unrounded
};

RetouchKey retouch_key(const ToolSettings& s) {
    return {s.retouch_mode, s.retouch_color, saturating_u32(s.retouch_amount * 100.0f),
            std::clamp(s.retouch_amount, 0.0f, 1.0f)};
}

bool cache_holds(const ToolSettings& s, const RetouchKey& key) {
    return s.retouch_cache && s.retouch_cache_mode == key.mode && s.retouch_cache_color == key.colour &&
           s.retouch_cache_amount == key.hundredths;
}

SharedBitmap keep_in_cache(ToolSettings& s, const RetouchKey& key, SharedBitmap copy) {
    s.retouch_cache = std::move(copy);
    s.retouch_cache_mode = key.mode;
    s.retouch_cache_color = key.colour;
    s.retouch_cache_amount = key.hundredths;
    return s.retouch_cache;
}

RgbaBitmap retouched_copy(const RgbaBitmap& source, const RetouchKey& key) {
    return retouch(source, key.mode, key.colour, key.amount);
}

}  // namespace

SharedBitmap creative_preview_cached(EditorContext& app, const RgbaBitmap& source) {
    ToolSettings& s = app.tool_settings;
    const RetouchKey key = retouch_key(s);
    if (cache_holds(s, key)) return s.retouch_cache;
    return keep_in_cache(s, key, share_bitmap(retouched_copy(source, key)));
}

namespace {

// The fast fill closes small spots cleanly but smears a hole much wider than its reach into a
// starburst, so a blemish brush starts far smaller than Retouch's other modes (36 pixels on a
// 6000-pixel side, where they start at 240).
constexpr BrushStart kBlemishBrushStart{0.006f, 8.0f};

// Retouch opens with the brush its mode starts with.
void start_retouch(EditorContext& app) {
    prepare_open_tool(app);
    if (app.tool_settings.retouch_mode == RetouchMode::BlemishFix)
        app.tool_settings.brush_size = kBlemishBrushStart.size_on(app.document.width, app.document.height);
}

// Smooth alone takes about a quarter of a second a megapixel and the one-pass modes tens of
// milliseconds, so on a layer larger than this the copy is made on a job while the canvas waits.
constexpr std::uint64_t kRetouchCopyOnJobAbove = 500'000;  // layer pixels
// The fast fill of a large blemish region runs on a job too.
constexpr std::uint64_t kBlemishFillOnJobAbove = 250'000;  // pixels of the region filled
// The region filled around a stroke's box: more than the fill's own reach beyond the hole (the
// radius and 4), so the fill of the region gives what a fill of the whole layer gives.
constexpr std::uint32_t kBlemishRegionMargin = 16;
constexpr float kBlemishRadius = 5.0f;
constexpr const char* kRetouchCopyJobLabel = "Preparing the retouched copy";
constexpr const char* kBlemishJobLabel = "Filling the spots";

BrushParams retouch_brush(const ToolSettings& s) {
    BrushParams brush;
    brush.size = usable_size(s.brush_size);
    brush.hardness = 0.3f;
    brush.flow = s.retouch_mode == RetouchMode::BlemishFix ? 0.0f : 1.0f;
    brush.color = {0, 0, 0, 0};
    brush.mode = BrushMode::Restore;
    return brush;
}

void end_retouch_stroke(EditorContext& app);

// The copy is made on a job; when it lands it is kept in the cache and `land` paints with it,
// unless the tool's undo moved on (or the target layer went) in the meantime. A layer whose
// pixels are shared (with the opening, the history) gets its own copy of them on the job too,
// so that the first dab does not copy the whole layer, and the pages the stroke's first frames
// write are faulted in there.
void start_retouch_copy_job(EditorContext& app, const RetouchKey& key,
                            std::function<void(EditorContext&, SharedBitmap)> land) {
    const ToolSettings& s = app.tool_settings;
    const std::uint64_t layer_id = *s.tool_target_layer;
    const std::size_t step = app.tools.tool_undo.size();
    const Layer* target = tool_target(app);
    const SharedBitmap shared = target && target->bitmap && target->bitmap.use_count() > 1 ? target->bitmap : nullptr;
    auto pages = std::make_shared<StrokePages>(target ? plan_stroke_pages(app, *target) : StrokePages{});
    start_job(app, kRetouchCopyJobLabel,
              [source = s.source_copy, shared, pages, key, land, layer_id, step](JobSender sender) {
                  SharedBitmap copy = share_bitmap(retouched_copy(*source, key));
                  // Held in a box: copies of the hand-over must not keep the layer's pixels shared.
                  auto own = std::make_shared<SharedBitmap>(shared ? share_bitmap(RgbaBitmap(*shared)) : nullptr);
                  fault_in_stroke_pages(*pages);
                  sender.send(JobResult(
                      HandOver{[copy, shared, own, pages, key, land, layer_id, step](EditorContext& app, float) {
                          app.tools.job_ticket.reset();
                          hand_over_stroke_pages(app, std::move(*pages));
                          keep_in_cache(app.tool_settings, key, copy);
                          Layer* layer = tool_target(app);
                          if (!layer || layer->id != layer_id || !layer->bitmap || app.tools.tool_undo.size() != step) {
                              app.tools.pending_stroke.reset();
                              return;
                          }
                          if (*own && layer->bitmap == shared) layer->bitmap = std::exchange(*own, nullptr);
                          land(app, copy);
                      }}));
                  request_repaint_from_any_thread();
              });
}

// While the copy is made the canvas keeps the pointer; when it lands the stroke begins at the
// press and is painted through every point the pointer went meanwhile (and ended, when the
// button went up).
void start_waiting_retouch_stroke(EditorContext& app, const RetouchKey& key, const BrushParams& brush,
                                  ScreenPoint press) {
    wait_for_stroke_source(app, press);
    start_retouch_copy_job(app, key, [brush](EditorContext& app, SharedBitmap copy) {
        app.tools.active_stroke.emplace(*tool_target(app)->bitmap, brush, std::move(copy));
        replay_waiting_stroke(
            app,
            [](EditorContext& a, ScreenPoint q) {
                if (Layer* l = tool_target(a); l && a.tools.active_stroke) paint_stroke_to(a, *l, q);
            },
            [](EditorContext& a) {
                if (a.tools.active_stroke) end_retouch_stroke(a);
            });
    });
}

// The stroke's step, then the stroke over the retouched copy (none in Blemish fix). A copy that
// is not made yet on a large layer is made on a job first.
void begin_retouch_stroke(EditorContext& app, ScreenPoint press) {
    ToolSettings& s = app.tool_settings;
    tiled_stroke_step(app, *s.tool_target_layer);
    const BrushParams brush = retouch_brush(s);
    SharedBitmap source;
    if (s.retouch_mode != RetouchMode::BlemishFix) {
        const RetouchKey key = retouch_key(s);
        if (!cache_holds(s, key) && s.source_copy->pixel_count() > kRetouchCopyOnJobAbove)
            return start_waiting_retouch_stroke(app, key, brush, press);
        source = creative_preview_cached(app, *s.source_copy);
    }
    app.tools.active_stroke.emplace(*tool_target(app)->bitmap, brush, std::move(source));
}

// The box of the stroke's coverage tiles; empty when it covered nothing.
PixelRect covered_box(const BrushStroke& stroke) {
    PixelRect box;
    for (std::uint32_t ty = 0; ty < stroke.tiles_y(); ++ty)
        for (std::uint32_t tx = 0; tx < stroke.tiles_x; ++tx)
            if (stroke.coverage[std::size_t(ty) * stroke.tiles_x + tx])
                box =
                    union_rect(box, {tx * kStrokeTile, ty * kStrokeTile, std::min((tx + 1) * kStrokeTile, stroke.width),
                                     std::min((ty + 1) * kStrokeTile, stroke.height)});
    return box;
}

// The part of the picture under `r` comes from `part` (r's size).
void paste_part(RgbaBitmap& picture, const RgbaBitmap& part, const PixelRect& r) {
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
        std::memcpy(picture.at(r.x0, y), part.row(y - r.y0), std::size_t(r.x1 - r.x0) * 4);
}

// Blemish fix: the covered spots (coverage above 40 of 255) are filled from their surroundings.
// Only the stroke's box and a margin are filled, in place; a large region is filled on a job.
void fill_blemishes(EditorContext& app, const BrushStroke& stroke) {
    Layer* layer = tool_target(app);
    if (!layer || !layer->bitmap || layer->bitmap->width != stroke.width || layer->bitmap->height != stroke.height)
        return;
    const PixelRect box = covered_box(stroke);
    if (box.empty()) return;
    const std::uint32_t m = kBlemishRegionMargin;
    const PixelRect r{box.x0 > m ? box.x0 - m : 0, box.y0 > m ? box.y0 - m : 0, std::min(box.x1 + m, stroke.width),
                      std::min(box.y1 + m, stroke.height)};
    const std::uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    GrayMask mask(w, h, 0);
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
        for (std::uint32_t x = r.x0; x < r.x1; ++x)
            if (const CoverageTile* tile = stroke.coverage_tile(x, y)) {
                const float c = (*tile)[std::size_t(y % kStrokeTile) * kStrokeTile + x % kStrokeTile];
                mask.data[std::size_t(y - r.y0) * w + (x - r.x0)] =
                    std::uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f) > 40 ? 255 : 0;
            }
    RgbaBitmap part = sub_bitmap(*layer->bitmap, r.x0, r.y0, w, h);
    if (std::uint64_t(w) * h <= kBlemishFillOnJobAbove) {
        paste_part(bitmap_make_mut(layer->bitmap), inpaint_fast(part, mask, kBlemishRadius), r);
        app.needs_render = true;
        return;
    }
    const RgbaBitmap* filled_into = layer->bitmap.get();
    const std::uint64_t layer_id = layer->id;
    const std::size_t step = app.tools.tool_undo.size();
    auto input = std::make_shared<std::pair<RgbaBitmap, GrayMask>>(std::move(part), std::move(mask));
    start_job(app, kBlemishJobLabel, [input, r, filled_into, layer_id, step](JobSender sender) {
        auto filled = std::make_shared<const RgbaBitmap>(inpaint_fast(input->first, input->second, kBlemishRadius));
        sender.send(JobResult(HandOver{[filled, r, filled_into, layer_id, step](EditorContext& app, float) {
            app.tools.job_ticket.reset();
            Layer* layer = app.document.layer_by_id(layer_id);
            // The layer as the stroke left it, or the fill no longer belongs to it.
            if (!layer || layer->bitmap.get() != filled_into || app.tools.tool_undo.size() != step) return;
            paste_part(bitmap_make_mut(layer->bitmap), *filled, r);
            app.needs_render = true;
        }}));
        request_repaint_from_any_thread();
    });
}

void end_retouch_stroke(EditorContext& app) {
    end_live_preview(app);
    BrushStroke stroke = std::move(*app.tools.active_stroke);
    app.tools.active_stroke.reset();
    finish_tiled_step(app, stroke);
    if (app.tool_settings.retouch_mode == RetouchMode::BlemishFix) fill_blemishes(app, stroke);
}

PointerAnswer retouch_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    Layer* layer = tool_target(app);
    if (!s.source_copy || !layer || !layer->bitmap) return PointerAnswer::Taken;
    if (in.press || (in.click && !app.tools.active_stroke)) {
        begin_retouch_stroke(app, in.q);
        layer = tool_target(app);
    }
    if ((in.press_wide() || in.drag) && app.tools.active_stroke) paint_stroke_to(app, *layer, in.q);
    else if (in.drag) keep_point_for_waiting_stroke(app, in.q);
    // A stroke whose release came while the canvas waited for its copy ends at the next frame.
    const bool ended = in.release_wide() || (!in.press_wide() && !in.drag && !f.input.primary_down);
    if (ended && app.tools.active_stroke) end_retouch_stroke(app);
    return PointerAnswer::Taken;
}

void retouch_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    std::uint8_t mode = std::uint8_t(s.retouch_mode);
    retouch_mode_row(mode);
    choose_retouch_mode(app, RetouchMode(mode));
    ImGui::Dummy(ImVec2(1, 4));
    param_slider("Brush size", s.brush_size, 2, 400, SliderDisplay::Whole);
    if (s.retouch_mode != RetouchMode::BlemishFix && s.retouch_mode != RetouchMode::RedEye)
        param_slider("Amount", s.retouch_amount, 0, 1, SliderDisplay::Hundredths);
    if (s.retouch_mode == RetouchMode::HairColor || s.retouch_mode == RetouchMode::EyeColor)
        option_row_changed(s.retouch_color);
    hint_line(s.retouch_mode == RetouchMode::BlemishFix
                  ? "Tap or brush over spots — they're filled from the surrounding skin."
                  : "Brush over the area to apply.");
}

// --run: Whiten painted in along the upper third (on a large layer once its copy, made on a job,
// has landed).
void retouch_run(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    s.retouch_mode = RetouchMode::Whiten;
    s.retouch_amount = 0.8f;
    Layer* layer = tool_target(app);
    if (s.source_copy && layer && layer->bitmap) {
        const ScriptCanvas k = script_canvas(app);
        BrushParams brush;
        brush.size = 0.25f * k.H;
        brush.hardness = 0.3f;
        brush.flow = 1.0f;
        brush.color = {0, 0, 0, 0};
        brush.mode = BrushMode::Restore;
        auto paint = [brush, k](EditorContext& app, SharedBitmap whitened) {
            Layer* target = tool_target(app);
            BrushStroke stroke(*target->bitmap, brush, std::move(whitened));
            script_stroke(app, *target, stroke, 21, [&](int i) {
                return std::array<float, 2>{(0.2f + 0.03f * float(i)) * k.W, 0.3f * k.H};
            });
            app.needs_render = true;
        };
        const RetouchKey key = retouch_key(s);
        if (!cache_holds(s, key) && s.source_copy->pixel_count() > kRetouchCopyOnJobAbove)
            return start_retouch_copy_job(app, key, paint);
        paint(app, creative_preview_cached(app, *s.source_copy));
    }
    app.needs_render = true;
}

}  // namespace

void choose_retouch_mode(EditorContext& app, RetouchMode mode) {
    ToolSettings& s = app.tool_settings;
    const bool was_blemish = s.retouch_mode == RetouchMode::BlemishFix;
    const bool blemish = mode == RetouchMode::BlemishFix;
    s.retouch_mode = mode;
    if (blemish == was_blemish) return;
    RetouchWorking& sizes = app.tools.working<RetouchWorking>();
    (was_blemish ? sizes.blemish_size : sizes.brush_size) = s.brush_size;
    if (const std::optional<float> left = blemish ? sizes.blemish_size : sizes.brush_size) {
        s.brush_size = *left;
        return;
    }
    const BrushStart start = blemish ? kBlemishBrushStart : kRetouchHooks.brush_start;
    s.brush_size = start.size_on(app.document.width, app.document.height);
}

constinit const ToolHooks kRetouchHooks{
    .flags = kBakingOwnUndo,
    .start = start_retouch,
    .prepare = {.picture = StartPicture::Target},
    .sheet = {.draw = retouch_sheet},
    .canvas = {.pointer = retouch_pointer, .stop = end_brush_stroke, .cursor_size = brush_size_cursor},
    .scripted = {.run = retouch_run}};

}  // namespace vx
