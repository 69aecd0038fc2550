#include "engine/document/layer_cache.hpp"

#include <algorithm>

#include "engine/core/assert.hpp"
#include "engine/core/sparse_copy.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

namespace {
// Below this a reduction is a heap block: there is nothing to leave unfaulted.
constexpr std::size_t kCompactFrom = std::size_t(1) << 20;
}  // namespace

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

SharedBitmap reduce_layer_pixels(const RgbaBitmap& source, std::uint32_t k) {
    RgbaBitmap dense = downsample_box(source, k);
    if (dense.byte_size() < kCompactFrom) return share_bitmap(std::move(dense));
    // Reduced in a scratch buffer (the block cache hands the same one back next time), then
    // kept in one whose transparent pages are never faulted in.
    RgbaBitmap kept = RgbaBitmap::uninitialized(dense.width, dense.height);
    copy_into_new_buffer(kept.pixels.data(), dense.pixels.data(), dense.pixels.size());
    return share_bitmap(std::move(kept));
}

namespace {

// The entry that serves the layer at k (its bitmap's sample hash given), or none.
const ReducedLayerEntry* serving_entry(const ReducedLayerCache& cache, const Layer& layer, std::uint32_t k,
                                       std::uint64_t hash) {
    const auto it = cache.find(layer.id);
    if (it == cache.end()) return nullptr;
    const ReducedLayerEntry& e = it->second;
    const bool same_source =
        !e.source.owner_before(layer.bitmap) && !layer.bitmap.owner_before(e.source) && !e.source.expired();
    if (same_source && e.k == k && e.stamp == layer.bitmap->stamp.value && e.hash == hash && e.reduced) return &e;
    return nullptr;
}

}  // namespace

SharedBitmap downsize_layer(ReducedLayerCache& cache, const Layer& layer, std::uint32_t k) {
    if (!layer.bitmap) return share_bitmap(RgbaBitmap());
    if (k <= 1) return layer.bitmap;
    const std::uint64_t hash = sample_hash(*layer.bitmap);
    if (const ReducedLayerEntry* e = serving_entry(cache, layer, k, hash)) return e->reduced;
    SharedBitmap reduced = reduce_layer_pixels(*layer.bitmap, k);
    cache[layer.id] = ReducedLayerEntry{layer.bitmap, k, hash, layer.bitmap->stamp.value, reduced};
    return reduced;
}

bool reduction_kept(const ReducedLayerCache& cache, const Layer& layer, std::uint32_t k) {
    if (!layer.bitmap || k <= 1) return true;
    return serving_entry(cache, layer, k, sample_hash(*layer.bitmap)) != nullptr;
}

void prune_reduced_layer_cache(ReducedLayerCache& cache, const Document& doc) {
    std::erase_if(cache, [&](const auto& kv) {
        return std::none_of(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == kv.first; });
    });
}

}  // namespace vx
