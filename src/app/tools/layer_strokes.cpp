// The strokes the layer brushes share.
#include "app/tools/layer_strokes.hpp"

#include <algorithm>
#include <cmath>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_target.hpp"

namespace vx {

// Begins undo steps for brush strokes and paints strokes into a layer's bitmap, mapping canvas
// points to layer points on the way.
void stroke_step(EditorContext& app) {
    commit_step(app, tool_label(app.tool), [] {});
}
// The step comes first, so the tiles saved afterwards belong to it.
void tiled_stroke_step(EditorContext& app, std::uint64_t layer_id) {
    stroke_step(app);
    begin_tiled_step(app, layer_id);
}

PixelRect pixel_rect(const DirtyRect& r) {
    if (r.empty()) return {};
    return {r.x0, r.y0, r.x1, r.y1};
}

void paint_stroke_to(EditorContext& app, Layer& layer, ScreenPoint q) {
    // A stroke must be in progress, as active_stroke is read unchecked.
    BrushStroke& stroke = *app.tools.active_stroke;
    const auto p = layer_point(layer, q);
    RgbaBitmap& bitmap = bitmap_make_mut(layer.bitmap);
    // A stroke made for another bitmap size paints nothing.
    if (bitmap.width != stroke.width || bitmap.height != stroke.height) return;
    mark_dirty_rect(app, layer.id, draw_brush_stroke(stroke, p[0], p[1], bitmap));
}

// Clamping would let NaN through, so non-finite sizes become 40; 0 becomes 1.
float usable_size(float size) { return std::isfinite(size) ? std::clamp(size, 1.0f, 4000.0f) : 40.0f; }

void script_stroke(EditorContext& app, Layer& layer, BrushStroke& stroke, int points,
                   const std::function<std::array<float, 2>(int)>& at) {
    RgbaBitmap& bitmap = bitmap_make_mut(layer.bitmap);
    for (int k = 0; k < points; ++k) {
        const auto p = layer_point(layer, at(k));
        draw_brush_stroke(stroke, p[0], p[1], bitmap);
    }
    // The painted pixels no longer match the text.
    layer.text.reset();
}

}  // namespace vx
