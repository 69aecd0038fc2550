#include "engine/document/layer_cache.hpp"

#include <algorithm>

#include "engine/core/assert.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

std::uint64_t sample_hash(const RgbaBitmap& bitmap) {
    std::uint64_t h = 0xCBF29CE484222325ull ^ ((std::uint64_t(bitmap.width) << 32) | bitmap.height);
    const std::uint64_t n = bitmap.pixel_count();
    VX_ASSERT(bitmap.pixels.size() >= n * 4);
    if (n == 0 || bitmap.pixels.size() < n * 4) return h;
    for (std::uint64_t i = 0; i < 97; ++i) {
        const std::uint64_t p = (i * 2654435761ull) % n;
        const std::uint8_t* px = bitmap.pixels.data() + p * 4;
        for (int c = 0; c < 4; ++c) h = (h ^ px[c]) * 0x100000001B3ull;
    }
    return h;
}

SharedBitmap downsize_layer(ReducedLayerCache& cache, const Layer& layer, std::uint32_t k) {
    if (!layer.bitmap) return share_bitmap(RgbaBitmap());
    if (k <= 1) return layer.bitmap;
    const std::uint64_t hash = sample_hash(*layer.bitmap);
    const std::uint64_t stamp = layer.bitmap->stamp.value;
    if (auto it = cache.find(layer.id); it != cache.end()) {
        const ReducedLayerEntry& e = it->second;
        const bool same_source =
            !e.source.owner_before(layer.bitmap) && !layer.bitmap.owner_before(e.source) && !e.source.expired();
        if (same_source && e.k == k && e.stamp == stamp && e.hash == hash && e.reduced) return e.reduced;
    }
    SharedBitmap reduced = share_bitmap(downsample_box(*layer.bitmap, k));
    cache[layer.id] = ReducedLayerEntry{layer.bitmap, k, hash, stamp, reduced};
    return reduced;
}

void prune_reduced_layer_cache(ReducedLayerCache& cache, const Document& doc) {
    std::erase_if(cache, [&](const auto& kv) {
        return std::none_of(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == kv.first; });
    });
}

}  // namespace vx
