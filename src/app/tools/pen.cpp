// What Draw and Eraser share: brush strokes into the selected layer's pixels and (Draw) shapes
// dragged out into them, each one step of the tool's own undo; their sheet sets the brush, the
// eraser and the shape; the cursor shows the brush's size under the pointer.
#include "app/tools/pen.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/framework/brush_cursor.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/tools/brush_stroke.hpp"
#include "app/tools/shape_preview.hpp"
#include "app/widgets/draw_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/draw/shape.hpp"

namespace vx {
namespace {

bool is_draw(const EditorContext& app) { return app.tool == Tool::Draw; }

}  // namespace

// The Eraser tool erases whatever draw.eraser says, while Draw erases only when that switch is on.
// The erasing brush takes its size and hardness from the eraser's own fields, so the pen's
// settings survive a change of mode.
BrushParams stroke_brush(const DrawChoices& draw, bool eraser_tool) {
    if (!eraser_tool && !draw.eraser) return draw.pen;
    return BrushParams{.size = draw.eraser_size,
                       .hardness = draw.eraser_hardness,
                       .flow = 1.0f,
                       .color = {0, 0, 0, 0},
                       .mode = BrushMode::Erase};
}

// Paints the active stroke on to q, given in canvas pixels. Without a stroke, a selected layer or
// its bitmap, nothing happens.
void paint_stroke_to(EditorContext& app, ScreenPoint q) {
    if (!app.tools.active_stroke || !app.selected_layer) return;
    Layer* layer = app.document.layer_by_id(*app.selected_layer);
    if (!layer || !layer->bitmap) return;
    BrushStroke& stroke = *app.tools.active_stroke;
    // The stroke carries the size of the layer it belongs to; if the selected layer's size
    // differs, the stroke must not be painted into it.
    if (layer->width() != stroke.width || layer->height() != stroke.height) return;
    RgbaBitmap& pixels = bitmap_make_mut(layer->bitmap);
    // Strokes work in the layer's own pixels: with the layer at x = 100, a pointer at canvas x =
    // 130 paints at 30. The returned rectangle limits the update to what changed.
    const PixelRect dirty = draw_brush_stroke(stroke, q[0] - float(layer->x), q[1] - float(layer->y), pixels);
    mark_dirty_rect(app, layer->id, dirty);
}

namespace {

// A shape drag of more than 4 screen points draws the shape into the picked layer's pixels.
void finish_shape(EditorContext& app, const ShapeDrag& drag, ShapeKind kind) {
    const float dx = drag.end[0] - drag.start[0], dy = drag.end[1] - drag.start[1];
    // The length is measured on screen, so zoom counts: a drag of 3 canvas pixels draws at zoom 2
    // (6 points) but not at zoom 1. The negated test also turns away a NaN length.
    if (!(std::hypot(dx, dy) * app.zoom > 4.0f)) return;
    const std::optional<std::uint64_t> id = pick_active_layer(app.selected_layer, app);
    if (!id) return;
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    // The pixel change and the loss of the text record happen inside one step, so they belong
    // together in the tool's undo.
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

}  // namespace

// Shapes and strokes take different paths. A shape drag only records its two ends until release,
// when finish_shape draws it; a stroke changes the layer's pixels from the press onwards.
PointerAnswer pen_pointer(EditorContext& app, const CanvasFrame& f) {
    const PointerSample& s = f.sample;
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    if (is_draw(app) && c.shape) {
        ShapeDrag& d = app.tools.working<DrawWorking>().shape_drag;
        if (s.press) {
            // The shape starts where the press began, if that point is known, because the pointer
            // may have moved on to s.q by now.
            const ScreenPoint start = s.press_origin ? screen_to_image(app, f.area, *s.press_origin) : s.q;
            d = {true, start, s.q};
            return PointerAnswer::Taken;
        }
        // A drag with no recorded press falls through and is passed on.
        if (s.drag && d.active) {
            d.end = s.q;
            return PointerAnswer::Taken;
        }
        if (s.release) {
            // The drag is cleared before drawing, so the finished one lives only in this copy and
            // cannot be drawn twice.
            const ShapeDrag done = std::exchange(d, ShapeDrag{});
            if (done.active) finish_shape(app, done, *c.shape);
            return PointerAnswer::Taken;
        }
        return PointerAnswer::PassThrough;
    }
    if (s.press) {
        // A stroke still open from an earlier press is ended first, so two presses never share
        // one.
        if (app.tools.active_stroke) end_brush_stroke(app);
        begin_brush_stroke(app);
        // The step is opened only if a stroke really began, and before the first paint below
        // changes any pixels.
        if (app.tools.active_stroke && app.selected_layer) begin_tiled_step(app, *app.selected_layer);
    }
    // Painting on the press as well lets a click without a drag leave a mark. The order also
    // handles a press and release in the same sample.
    if (s.press || s.drag) paint_stroke_to(app, s.q);
    if (s.release) end_brush_stroke(app);
    return (s.press || s.drag || s.release) ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

// Drops an unfinished shape without drawing it.
void pen_stop(EditorContext& app) { app.tools.working<DrawWorking>().shape_drag = {}; }

void pen_sheet(EditorContext& app) {
    DrawChoices& c = app.tools.kept<DrawChoices>();
    const bool draw = is_draw(app);
    const Layer* layer = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    draw_mode_row(c.eraser, c.shape, c.last_shape, draw, layer ? std::string_view(layer->name) : std::string_view(),
                  app.icons);
    // Eraser has no shapes, so the choice is cleared here; last_shape is left alone by this line.
    if (!draw) c.shape.reset();
    if (draw && c.shape) {
        draw_shape_row(c.shape, c.last_shape, c.fill, app.icons);
        // This is the same value as the pen's Size below, so changing one changes the other.
        param_slider("Line width", c.pen.size, 1.0f, 200.0f, SliderDisplay::Whole);
    } else if (c.eraser) {
        param_slider("Size", c.eraser_size, 1.0f, 500.0f, SliderDisplay::Whole);
        param_slider("Hardness", c.eraser_hardness, 0.0f, 1.0f, SliderDisplay::Hundredths);
        // Returns before the colour row, since erasing does not use the pen's colour.
        return;
    } else {
        param_slider("Size", c.pen.size, 1.0f, 400.0f, SliderDisplay::Whole);
        // The slider sets the brush's flow, with 0.05 as its lower end.
        param_slider("Opacity", c.pen.flow, 0.05f, 1.0f, SliderDisplay::Hundredths);
    }
    option_row_changed(c.pen.color);
}

// Shape is tested before eraser, the same precedence as in pen_pointer. A chosen shape gives size
// 0, as no brush is painting.
std::optional<float> pen_cursor_size(const EditorContext& app) {
    const DrawChoices& c = app.tools.kept<DrawChoices>();
    if (!is_draw(app)) return c.eraser_size;
    if (c.shape) return 0.0f;
    return c.eraser ? c.eraser_size : c.pen.size;
}

}  // namespace vx
