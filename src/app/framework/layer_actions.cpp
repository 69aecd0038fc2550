// Shared layer operations of the editor views.
#include "app/framework/layer_actions.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/draw/shape.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

// Holds the layer rules and helpers that the editor views share: which layers may be moved or
// deleted, how a drawn shape becomes a layer, and how thumbnails are sized and cached. The
// covering test here feeds tool_can_edit_layer, which refuses to move a bottom layer that fills
// the canvas. Deletion goes through commit_step, while add_shape_layer changes the document
// directly and leaves any step to its caller. Thumbnails are rebuilt when a layer's bitmap pointer
// changes.
bool layer_covers_canvas(const Document& document, std::size_t index) {
    if (index != 0 || index >= document.layers.size()) return false;
    const Layer& l = document.layers[index];
    if (std::fabs(l.sx - 1.0f) > 0.0001f || std::fabs(l.sy - 1.0f) > 0.0001f || std::fabs(l.rotation) > 0.001f)
        return false;
    if (l.x > 0 || l.y > 0) return false;
    const std::int64_t right = std::int64_t(l.x) + l.width(), bottom = std::int64_t(l.y) + l.height();
    return right >= std::int64_t(document.width) && bottom >= std::int64_t(document.height);
}

bool layer_covers_canvas(const EditorContext& app, std::size_t index) {
    return layer_covers_canvas(app.document, index);
}

std::uint64_t add_shape_layer(Document& document, ShapeKind kind, std::array<float, 2> p1, std::array<float, 2> p2,
                              Rgba colour) {
    // The stroke is 0.9% of the longer side but at least 2: a canvas 100 wide and high would give
    // 0.9, so it gets 2, and the margin below is 3 x 2 + 4 = 10.
    const float sw = std::max(0.009f * float(std::max(document.width, document.height)), 2.0f);
    const float margin = std::ceil(3.0f * sw + 4.0f);
    // The layer's corner in document space. With margin 10, points (50, 60) and (20, 90) give (10,
    // 50), so a becomes (40, 10) and b (10, 40); their order is kept, which an arrow's direction
    // depends on.
    const std::array<float, 2> o{std::min(p1[0], p2[0]) - margin, std::min(p1[1], p2[1]) - margin};
    ShapeSpec spec;
    spec.kind = kind;
    spec.color = colour;
    spec.width = sw;
    spec.fill = false;
    spec.a = {p1[0] - o[0], p1[1] - o[1]};
    spec.b = {p2[0] - o[0], p2[1] - o[1]};
    const char* name = kind == ShapeKind::Ellipse ? "Circle"
                       : kind == ShapeKind::Line  ? "Line"
                       : kind == ShapeKind::Arrow ? "Arrow"
                                                  : "Rectangle";
    Layer layer =
        new_layer_from_image(name, LayerKind::Shape, render_shape_layer(spec), floor_i32(o[0]), floor_i32(o[1]));
    layer.shape = spec;
    // Read before the move below gives the layer away.
    const std::uint64_t id = layer.id;
    document.layers.push_back(std::move(layer));
    return id;
}

bool delete_layer(EditorContext& app, std::uint64_t id) {
    const Layer* layer = app.document.layer_by_id(id);
    if (layer && layer->locked) app.set_status("Unlock the layer to delete it");
    // The last remaining layer cannot be deleted, so a document keeps at least one; only the
    // locked case sets a status.
    if (!layer || layer->locked || app.document.layers.size() < 2) return false;
    commit_step(app, "Delete layer", [&] { app.document.remove_layer(id); });
    return true;
}

bool tool_can_edit_layer(const EditorContext& app) {
    // A tool without this hook does not move layers.
    const auto moves_layers = tool_hooks(app.tool).canvas.moves_layers;
    if (!moves_layers || !moves_layers(app)) return false;
    // Any awaited job blocks moving, whichever tool started it.
    if (app.job) return false;
    if (!app.selected_layer) return false;
    const auto index = app.document.layer_index(*app.selected_layer);
    // The selected id may name a layer that is no longer in the document.
    if (!index) return false;
    const Layer& l = app.document.layers[*index];
    if (!l.visible || l.locked) return false;
    return !layer_covers_canvas(app.document, *index);
}

std::array<std::uint32_t, 2> layer_thumbnail_size(std::uint32_t width, std::uint32_t height) {
    // At least 1, so an empty bitmap does not divide by zero.
    const float m = float(std::max(std::max(width, height), 1u));
    // The longer side becomes 56, enlarging small pictures too: 112 x 28 gives 56 x 14, and 28 x
    // 14 gives 56 x 28.
    const float s = 56.0f / m;
    auto side = [](float v) -> std::uint32_t {
        // Written as a negation so that NaN lands here as well. A 7168 x 64 strip would be 0.5
        // high and gets 1.
        if (!(v >= 1.0f)) return 1;
        // Converting a float beyond the integer's range is undefined, so it is capped first.
        if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
        return std::uint32_t(v);
    };
    return {side(float(width) * s), side(float(height) * s)};
}

std::optional<TextureId> layer_thumbnail(LayerThumbCache& cache, const Document& document, std::uint64_t id,
                                         bool live_drag) {
    const Layer* layer = document.layer_by_id(id);
    if (!layer) return std::nullopt;
    const RgbaBitmap* identity = layer->bitmap.get();
    // The bitmap's address tells whether the thumbnail is current. During a live drag an existing
    // one is used even if the bitmap changed, which saves a resize and a new texture on each
    // change.
    if (auto it = cache.entries.find(id); it != cache.entries.end() && (it->second.source == identity || live_drag))
        return it->second.texture.id();
    // A layer without a bitmap gets a 1 x 1 thumbnail, cached under a null source.
    const RgbaBitmap empty;
    const RgbaBitmap& src = layer->bitmap ? *layer->bitmap : empty;
    const auto [tw, th] = layer_thumbnail_size(src.width, src.height);
    RgbaBitmap small = resize_area(src, tw, th);
    LayerThumb& thumb = cache.entries[id];
    thumb = LayerThumb{identity, create_texture("thumb-" + std::to_string(id), small, AlphaMode::Straight, true)};
    return thumb.texture.id();
}

}  // namespace vx
