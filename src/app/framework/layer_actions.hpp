// Small layer operations several editor views share: one undo step per continuous gesture,
// whether the selected layer may be moved on the canvas, the background-layer test, and the
// layer thumbnails of the rail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

// True when the bottom layer fills the canvas untransformed (the background of the stack).
bool layer_covers_canvas(const Document& document, std::size_t index);
bool layer_covers_canvas(const EditorContext& app, std::size_t index);
// Appends a Shape layer (Rect, Ellipse, Line or Arrow) from p1 to p2 in canvas pixels, its stroke
// 0.009 of the canvas's longer side (at least 2) and its bitmap grown by a margin for it; named
// "Rectangle", "Circle", "Line" or "Arrow". Records nothing and selects nothing; its id.
std::uint64_t add_shape_layer(Document& document, ShapeKind kind, std::array<float, 2> p1, std::array<float, 2> p2,
                              Rgba colour);

// The one Delete of the editor (the Delete key, the gizmo's and the rail's buttons): records
// "Delete layer" and removes the layer, unless it is locked (the toast says to unlock it),
// missing or the only layer. The
// selection stays when its layer is still there, else moves to the top layer. Returns whether
// the layer went.
bool delete_layer(EditorContext& app, std::uint64_t id);

// Whether the open tool lets the canvas move and transform the selected layer.
bool tool_can_edit_layer(const EditorContext& app);

// Thumbnails of layers, remembered per layer id with the bitmap handle they were made from.
struct LayerThumb {
    const RgbaBitmap* source = nullptr;  // identity of the shared bitmap, never dereferenced
    Texture texture;
};
struct LayerThumbCache {
    std::unordered_map<std::uint64_t, LayerThumb> entries;
    void clear() { entries.clear(); }
};
// The thumbnail's size: the bitmap fitted into 56 x 56 (small bitmaps are enlarged).
std::array<std::uint32_t, 2> layer_thumbnail_size(std::uint32_t width, std::uint32_t height);
// The layer's thumbnail texture, made again when its bitmap handle changed (not while a live
// drag is shown); none when no layer has the id.
std::optional<TextureId> layer_thumbnail(LayerThumbCache& cache, const Document& document, std::uint64_t id,
                                         bool live_drag);

}  // namespace vx
