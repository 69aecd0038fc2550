// Brushes: decorative stamps (sparkles, hearts, stars, neon) on a layer of their own.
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

// The transparent canvas-sized "Brushes" layer the strokes paint on.
void add_brushes_layer(EditorContext& app) {
    // The new bitmap is placed at 0, 0 with the document's own size, so the layer covers the
    // canvas exactly when it is added.
    Layer layer = new_layer_from_image("Brushes", LayerKind::Drawing,
                                       transparent_bitmap(app.document.width, app.document.height), 0, 0);
    // The id is read here, before the push below moves the layer away. brushes_pointer and
    // brushes_run later find their layer through tool_target.
    app.tool_settings.tool_target_layer = layer.id;
    app.selected_layer = layer.id;
    app.document.layers.push_back(std::move(layer));
}

// The three blocks below are not exclusive: one call can start a stroke, paint a segment and end
// it, in that order. Without a target bitmap the pointer is still taken, but nothing is painted.
PointerAnswer brushes_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    Layer* layer = tool_target(app);
    if (!layer || !layer->bitmap) return PointerAnswer::Taken;
    // A click starts a stroke only when none is running, so a click arriving during a stroke that
    // a press began does not restart it.
    if (in.press || (in.click && !s.deco_stroke)) {
        // The undo step is taken before any pixel changes, and the layer is looked up again
        // afterwards instead of reusing the pointer found before it.
        tiled_stroke_step(app, layer->id);
        layer = tool_target(app);
        // The seed moves on before each stroke, so two strokes with the same settings start from
        // different seeds: from 1, the next ones use 8, 15 and 22.
        s.seed += 7;
        s.deco_stroke = start_brush_stroke(s.seed, usable_size(s.brush_size), s.brush_color, BrushKind(s.brush_kind));
        // Keeps the blocks the stamps reach as they were, for the step.
        app.tools.active_stroke.emplace(*layer->bitmap, BrushParams{});
    }
    if ((in.press_wide() || in.drag) && s.deco_stroke) {
        const auto p = layer_point(*layer, in.q);
        RgbaBitmap& bitmap = bitmap_make_mut(layer->bitmap);
        // The callback saves the blocks under a box from the same bitmap the stamps are written
        // to, so it has to run before they are overwritten.
        const DirtyRect r = brush_stroke_segment(*s.deco_stroke, p[0], p[1], bitmap, [&](const DirtyRect& box) {
            if (app.tools.active_stroke) app.tools.active_stroke->save_blocks(bitmap, pixel_rect(box));
        });
        // Just the rectangle the segment reports is marked dirty, which keeps a long stroke from
        // redrawing the whole layer at each move.
        mark_dirty_rect(app, layer->id, pixel_rect(r));
    }
    // Clearing deco_stroke lets the next press or click start afresh.
    if (in.release_wide() && s.deco_stroke) {
        s.deco_stroke.reset();
        end_brush_stroke(app);
    }
    return PointerAnswer::Taken;
}

// The settings are read when a stroke starts, so a change here affects the next stroke. The colour
// row's answer is ignored because painted stamps are plain pixels with nothing to re-render.
void brushes_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    deco_kind_row(s.brush_kind);
    ImGui::Dummy(ImVec2(1, 4));
    param_slider("Size", s.brush_size, 4, 300, SliderDisplay::Whole);
    option_row_changed(s.brush_color);
    hint_line("Paints on its own layer — draw on the photo.");
}

// --run: a sparkle wave and a thinner neon wave across the Brushes layer.
void brushes_run(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    Layer* layer = tool_target(app);
    if (!layer || !layer->bitmap) return;
    const ScriptCanvas k = script_canvas(app);
    RgbaBitmap& bitmap = bitmap_make_mut(layer->bitmap);
    // Each wave takes its stroke by value and paints through 81 points, x running from 0.15 to
    // 0.85 of the width. The last argument scales t straight into radians, so 9 is about 1.4
    // periods, not nine. For the first wave at i = 40, t is 0.5, x is 0.5 W and y is (0.25 + 0.12
    // sin 4.5) H, about 0.13 H.
    auto wave = [&](DecoBrushState stroke, float (*curve)(float), float base, float swing, float turns) {
        for (int i = 0; i <= 80; ++i) {
            const float t = float(i) / 80.0f;
            const auto p = layer_point(*layer, {(0.15f + 0.7f * t) * k.W, (base + swing * curve(turns * t)) * k.H});
            brush_stroke_segment(stroke, p[0], p[1], bitmap);
        }
    };
    const float size = usable_size(s.brush_size);
    // Fixed seeds are passed and the seed in the settings is left alone, so strokes painted
    // earlier do not change what a scripted run draws.
    wave(
        start_brush_stroke(15755400384260043839ull, size, s.brush_color, BrushKind::Sparkle),
        [](float v) { return std::sin(v); }, 0.25f, 0.12f, 9.0f);
    // A size of 40 gives 20 here. The cosine starts at its peak, so this wave begins at 0.65 H and
    // swings down to 0.45 H, below the first one.
    wave(
        start_brush_stroke(8709371129873690709ull, size / 2.0f, Rgba{111, 155, 255, 255}, BrushKind::Neon),
        [](float v) { return std::cos(v); }, 0.55f, 0.1f, 7.0f);
    app.needs_render = true;
}

}  // namespace

// end_brush_stroke is the stop hook as well as the last act of a release in brushes_pointer, so
// both ways of ending a stroke share it.
constinit const ToolHooks kBrushesHooks{
    .flags = kBakingOwnUndo,
    .start = prepare_open_tool,
    .prepare = {.working_layer = add_brushes_layer},
    .sheet = {.draw = brushes_sheet},
    .canvas = {.pointer = brushes_pointer, .stop = end_brush_stroke, .cursor_size = brush_size_cursor},
    .scripted = {.run = brushes_run},
    .brush_start = {0.035f, 10.0f}};

}  // namespace vx
