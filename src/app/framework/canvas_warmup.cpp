// Reduced copies made on a job, handed to the canvas's reduced-layer cache.
#include "app/framework/canvas_warmup.hpp"

#include "app/framework/editor_context.hpp"
#include "engine/document/layer_cache.hpp"

namespace vx {

SharedBitmap reduce_for_canvas(const RgbaBitmap& bitmap, std::uint32_t k) {
    if (k <= 1 || bitmap.empty()) return nullptr;
    return reduce_layer_pixels(bitmap, k);
}

void adopt_reduced_copy(EditorContext& app, const Layer& layer, std::uint32_t k, SharedBitmap reduced) {
    if (!reduced || !layer.bitmap || k <= 1 || app.canvas.preview_factor != k) return;
    app.canvas.reduced_layers[layer.id] =
        ReducedLayerEntry{layer.bitmap, k, sample_hash(*layer.bitmap), layer.bitmap->stamp.value, std::move(reduced)};
}

}  // namespace vx
