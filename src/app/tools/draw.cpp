// Draw: sketch freehand or drag out shapes on a Drawing layer (the pen, pen.hpp); its overlay
// shows the shape being dragged.
#include <algorithm>
#include <cmath>

#include "app/framework/editor_context.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/tools/brush_stroke.hpp"
#include "app/tools/pen.hpp"
#include "app/tools/shape_preview.hpp"
#include "engine/draw/shape.hpp"

namespace vx {
namespace {

// Draw keeps a selected Drawing layer, else paints on a new transparent one of its own.
void start_draw(EditorContext& app) {
    const Layer* sel = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    if (!sel || sel->kind != LayerKind::Drawing) {
        Layer layer = new_layer_from_image("Drawing", LayerKind::Drawing,
                                           transparent_bitmap(app.document.width, app.document.height), 0, 0);
        app.selected_layer = layer.id;
        app.document.layers.push_back(std::move(layer));
    }
}

// Draw's sheet grows by the shape row while a shape is chosen.
float draw_sheet_height(const EditorContext& app) { return app.tools.kept<DrawChoices>().shape ? 236 : 196; }

void draw_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    if (c.shape)
        paint_draw_shape_preview(painter, view, *c.shape, app.tools.working<DrawWorking>().shape_drag, c.pen.size,
                                 c.pen.color);
}

// --run: on the selected layer only, a wave of the pen along the bottom, then a filled star, an
// arrow and an outlined ellipse; the sheet shows Shapes with the star.
void draw_run(EditorContext& app) {
    Layer* layer = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    if (!layer || !layer->bitmap) return;
    DrawChoices& c = app.tools.kept<DrawChoices>();
    const ScriptCanvas k = script_canvas(app);
    const float ox = float(layer->x), oy = float(layer->y);
    c.pen.size = 14.0f;
    RgbaBitmap& pixels = bitmap_make_mut(layer->bitmap);
    layer->text.reset();
    BrushStroke stroke(pixels, c.pen, nullptr);
    for (int i = 0; i <= 60; ++i) {
        const float t = float(i) / 60.0f;
        const float x = (0.3f + 0.4f * t) * k.W, y = (0.75f + 0.1f * std::sin(-6.28f * t)) * k.H;
        draw_brush_stroke(stroke, x - ox, y - oy, pixels);
    }
    auto shape = [&](ShapeKind kind, ShapePoint a, ShapePoint b, float width, Rgba colour, bool fill) {
        draw_shape(pixels, kind, {a[0] - ox, a[1] - oy}, {b[0] - ox, b[1] - oy}, width, colour, fill);
    };
    const float width = std::max(0.012f * k.m, 3.0f);
    shape(ShapeKind::Star, {0.62f * k.W, 0.12f * k.H}, {0.62f * k.W + 0.26f * k.m, 0.12f * k.H + 0.26f * k.m}, width,
          Rgba{224, 170, 69, 255}, true);
    shape(ShapeKind::Arrow, {0.18f * k.W, 0.2f * k.H}, {0.5f * k.W, 0.42f * k.H}, width, Rgba{255, 255, 255, 255},
          false);
    shape(ShapeKind::Ellipse, {0.08f * k.W, 0.55f * k.H}, {0.3f * k.W, 0.7f * k.H}, std::max(0.01f * k.m, 3.0f),
          Rgba{62, 108, 242, 255}, false);
    c.shape = ShapeKind::Star;
    c.last_shape = ShapeKind::Star;
    app.needs_render = true;
}

}  // namespace

constinit const ToolHooks kDrawHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                     .start = start_draw,
                                     .sheet = {.draw = pen_sheet, .height_now = draw_sheet_height},
                                     .canvas = {.dispatch = CanvasDispatch::First,
                                                .pointer = pen_pointer,
                                                .stop = pen_stop,
                                                .overlay = draw_overlay,
                                                .cursor_size = pen_cursor_size},
                                     .scripted = {.run = draw_run, .begin_stroke = begin_brush_stroke}};

}  // namespace vx
