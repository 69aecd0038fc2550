// Draw and Eraser: brush strokes into the selected layer's pixels, and (Draw) shapes dragged out
// into them, each one step of the tool's own undo; their sheet sets the brush, the eraser and
// the shape; the overlays show the shape being dragged and the brush's size under the pointer.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/editor/brush_cursor.hpp"
#include "app/editor/brush_stroke.hpp"
#include "app/editor/shape_preview.hpp"
#include "app/editor/tools/pen.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/widgets/draw_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/draw/shape.hpp"

namespace vx {

// Paints pen, eraser and shape marks into a layer's own bitmap. Draw and Eraser share one pointer
// handler, sheet and set of kept choices, and `is_draw` tells them apart. With a shape chosen,
// Draw tracks the drag and draws on release; otherwise a press begins a stroke, presses and drags
// paint through `paint_stroke_to`, and a release ends it. `stroke_brush` returns the pen just for
// Draw with its eraser off, and otherwise an erasing brush at full flow.
BrushParams stroke_brush(const DrawChoices& draw, bool eraser_tool) {
    if (!eraser_tool && !draw.eraser) return draw.pen;
    return BrushParams{.size = draw.eraser_size,
                       .hardness = draw.eraser_hardness,
                       .flow = 1.0f,
                       .color = {0, 0, 0, 0},
                       .mode = BrushMode::Erase};
}

// Adds one pointer position, in image coordinates, to the stroke under way. The layer's offset is
// taken off first: (120, 80) on a layer at (100, 50) paints at (20, 30). Without a stroke, a
// selected layer or pixels it does nothing.
void paint_stroke_to(App& app, ScreenPoint q) {
    if (!app.tools.active_stroke || !app.selected_layer) return;
    Layer* layer = app.document.layer_by_id(*app.selected_layer);
    if (!layer || !layer->bitmap) return;
    BrushStroke& stroke = *app.tools.active_stroke;
    // The stroke carries the size of the bitmap it was begun on; if the layer's size no longer
    // matches, the sample is dropped.
    if (layer->width() != stroke.width || layer->height() != stroke.height) return;
    RgbaBitmap& pixels = bitmap_make_mut(layer->bitmap);
    const PixelRect dirty = draw_brush_stroke(stroke, q[0] - float(layer->x), q[1] - float(layer->y), pixels);
    mark_dirty_rect(app, layer->id, dirty);
}

namespace {

bool is_draw(const App& app) { return app.tool == Tool::Draw; }

// Draw keeps a selected Drawing layer, else paints on a new transparent one of its own.
void start_draw(App& app) {
    const Layer* sel = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    if (!sel || sel->kind != LayerKind::Drawing) {
        // As large as the document and placed at its origin, so strokes can land anywhere on the
        // canvas.
        Layer layer = new_layer_from_image("Drawing", LayerKind::Drawing,
                                           transparent_bitmap(app.document.width, app.document.height), 0, 0);
        // The id is read before the layer is moved into the list.
        app.selected_layer = layer.id;
        app.document.layers.push_back(std::move(layer));
    }
}

void start_eraser(App& app) { ensure_selected_layer(app); }

// A shape drag of more than 4 screen points draws the shape into the picked layer's pixels.
void finish_shape(App& app, const ShapeDrag& drag, ShapeKind kind) {
    const float dx = drag.end[0] - drag.start[0], dy = drag.end[1] - drag.start[1];
    // The length is in image pixels, so zoom turns it into screen points: 3 pixels at zoom 2 make
    // 6 and draw, at zoom 1 they make 3 and do not. The negated test also rejects a NaN length.
    if (!(std::hypot(dx, dy) * app.zoom > 4.0f)) return;
    const std::optional<std::uint64_t> id = pick_active_layer(app.selected_layer, app);
    if (!id) return;
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    // Clearing the text and drawing the pixels both happen inside the step, so they belong to one
    // undo entry.
    commit_step(
        app, tool_label(app.tool),
        [&] {
            Layer* layer = app.document.layer_by_id(*id);
            if (!layer || !layer->bitmap) return;
            layer->text.reset();  // drawn-over text is plain pixels from now on
            const float ox = float(layer->x), oy = float(layer->y);
            draw_shape(bitmap_make_mut(layer->bitmap), kind, {drag.start[0] - ox, drag.start[1] - oy},
                       {drag.end[0] - ox, drag.end[1] - oy}, c.pen.size, c.pen.color, c.fill);
        },
        StepRule::OnOpenTool);
    app.needs_render = true;
}

PointerAnswer draw_pointer(App& app, const CanvasFrame& f) {
    const PointerSample& s = f.sample;
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    if (is_draw(app) && c.shape) {
        ShapeDrag& d = app.tools.working<DrawWorking>().shape_drag;
        if (s.press) {
            // `press_origin` is a screen position and needs converting, while `s.q` is already in
            // image coordinates. Starting from it when present keeps the shape's corner where the
            // press began, even if the pointer has moved since.
            const ScreenPoint start = s.press_origin ? screen_to_image(app, f.area, *s.press_origin) : s.q;
            d = {true, start, s.q};
            return PointerAnswer::Taken;
        }
        if (s.drag && d.active) {
            d.end = s.q;
            return PointerAnswer::Taken;
        }
        if (s.release) {
            // The drag is cleared before the shape is drawn, so the overlay has nothing left to
            // show. A release with no press before it finds `active` false and draws nothing.
            const ShapeDrag done = std::exchange(d, ShapeDrag{});
            if (done.active) finish_shape(app, done, *c.shape);
            return PointerAnswer::Taken;
        }
        return PointerAnswer::PassThrough;
    }
    if (s.press) {
        // A stroke that never got its release is ended first, so it does not run on into the new
        // one.
        if (app.tools.active_stroke) end_brush_stroke(app);
        begin_brush_stroke(app);
        // Opened before the first dab below, so that dab falls inside the step; if no stroke could
        // begin, no step is opened.
        if (app.tools.active_stroke && app.selected_layer) begin_tiled_step(app, *app.selected_layer);
    }
    // Separate tests, not alternatives: a sample that holds both press and release begins a
    // stroke, paints one dab and ends it.
    if (s.press || s.drag) paint_stroke_to(app, s.q);
    if (s.release) end_brush_stroke(app);
    return (s.press || s.drag || s.release) ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

// Abandons a half-made shape drag without drawing it.
void draw_stop(App& app) { app.tools.working<DrawWorking>().shape_drag = {}; }

void draw_sheet(App& app) {
    DrawChoices& c = app.tools.kept<DrawChoices>();
    const bool draw = is_draw(app);
    const Layer* layer = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    draw_mode_row(c.eraser, c.shape, c.last_shape, draw, layer ? std::string_view(layer->name) : std::string_view(),
                  app.icons);
    // The choices are shared with Draw, and Eraser has no shapes, so a shape left chosen there is
    // cleared. `last_shape` is not reset here.
    if (!draw) c.shape.reset();
    if (draw && c.shape) {
        draw_shape_row(c.shape, c.last_shape, c.fill, app.icons);
        // Edits the same value as the pen's Size below, so a change here also changes the pen,
        // though this slider ends at 200 and not 400.
        param_slider("Line width", c.pen.size, 1.0f, 200.0f, SliderDisplay::Whole);
    } else if (c.eraser) {
        param_slider("Size", c.eraser_size, 1.0f, 500.0f, SliderDisplay::Whole);
        param_slider("Hardness", c.eraser_hardness, 0.0f, 1.0f, SliderDisplay::Hundredths);
        // Leaves out the colour row, since the erasing brush takes no colour from the choices.
        return;
    } else {
        param_slider("Size", c.pen.size, 1.0f, 400.0f, SliderDisplay::Whole);
        param_slider("Opacity", c.pen.flow, 0.05f, 1.0f, SliderDisplay::Hundredths);
    }
    option_row_changed(c.pen.color);
}

// Draw's sheet grows by the shape row while a shape is chosen.
float draw_sheet_height(const App& app) { return app.tools.kept<DrawChoices>().shape ? 236 : 196; }

void draw_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    if (is_draw(app) && c.shape)
        paint_draw_shape_preview(painter, view, *c.shape, app.tools.working<DrawWorking>().shape_drag, c.pen.size, c.pen.color);
}

// Follows the same cases as `stroke_brush`, so the size under the pointer matches what a press
// would paint. A chosen shape gives zero, because a press then starts a drag and not a stroke.
std::optional<float> draw_cursor_size(const App& app) {
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    if (!is_draw(app)) return c.eraser_size;
    if (c.shape) return 0.0f;
    return c.eraser ? c.eraser_size : c.pen.size;
}

// --run: on the selected layer only, a wave of the pen along the bottom, then a filled star, an
// arrow and an outlined ellipse; the sheet shows Shapes with the star.
void draw_run(App& app) {
    Layer* layer = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    if (!layer || !layer->bitmap) return;
    DrawChoices& c = app.tools.kept<DrawChoices>();
    const ScriptCanvas k = script_canvas(app);
    const float ox = float(layer->x), oy = float(layer->y);
    c.pen.size = 14.0f;
    RgbaBitmap& pixels = bitmap_make_mut(layer->bitmap);
    layer->text.reset();
    // A local stroke, not `active_stroke`, so the pointer path and its steps play no part in the
    // script.
    BrushStroke stroke(pixels, c.pen, nullptr);
    // 61 samples run from 0.3 to 0.7 of the width over about one full sine turn: at i = 15 the
    // sine is near -1 and y is 0.65 of the height, and at i = 45 it is 0.85.
    for (int i = 0; i <= 60; ++i) {
        const float t = float(i) / 60.0f;
        const float x = (0.3f + 0.4f * t) * k.W, y = (0.75f + 0.1f * std::sin(-6.28f * t)) * k.H;
        draw_brush_stroke(stroke, x - ox, y - oy, pixels);
    }
    // Takes canvas positions and subtracts the layer's offset, as the pen wave above does.
    auto shape = [&](ShapeKind kind, ShapePoint a, ShapePoint b, float width, Rgba colour, bool fill) {
        draw_shape(pixels, kind, {a[0] - ox, a[1] - oy}, {b[0] - ox, b[1] - oy}, width, colour, fill);
    };
    // Never thinner than 3: a `k.m` of 1000 gives 12, while 200 gives 2.4, which is raised to 3.
    const float width = std::max(0.012f * k.m, 3.0f);
    shape(ShapeKind::Star, {0.62f * k.W, 0.12f * k.H}, {0.62f * k.W + 0.26f * k.m, 0.12f * k.H + 0.26f * k.m}, width,
          Rgba{224, 170, 69, 255}, true);
    shape(ShapeKind::Arrow, {0.18f * k.W, 0.2f * k.H}, {0.5f * k.W, 0.42f * k.H}, width, Rgba{255, 255, 255, 255}, false);
    shape(ShapeKind::Ellipse, {0.08f * k.W, 0.55f * k.H}, {0.3f * k.W, 0.7f * k.H}, std::max(0.01f * k.m, 3.0f),
          Rgba{62, 108, 242, 255}, false);
    c.shape = ShapeKind::Star;
    c.last_shape = ShapeKind::Star;
    app.needs_render = true;
}

}  // namespace

// The height is a function here because it changes with the chosen shape.
constinit const ToolHooks kDrawHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                     .start = start_draw,
                                     .sheet = {.draw = draw_sheet, .height_now = draw_sheet_height},
                                     .canvas = {.dispatch = CanvasDispatch::First,
                                                .pointer = draw_pointer,
                                                .stop = draw_stop,
                                                .overlay = draw_overlay,
                                                .cursor_size = draw_cursor_size},
                                     .scripted = {.run = draw_run, .begin_stroke = begin_brush_stroke}};
// Reuses Draw's handlers but leaves out the overlay, which would paint nothing for this tool, and
// the scripted run.
constinit const ToolHooks kEraserHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                       .start = start_eraser,
                                       .sheet = {.draw = draw_sheet},
                                       .canvas = {.dispatch = CanvasDispatch::First,
                                                  .pointer = draw_pointer,
                                                  .stop = draw_stop,
                                                  .cursor_size = draw_cursor_size},
                                       .scripted = {.begin_stroke = begin_brush_stroke}};

}  // namespace vx
