// The reduced layer copies the canvas renderer keeps per layer, so that a zoomed-out canvas does
// not shrink every layer again each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// FNV-1a 64 over the size and 97 pixels spread over the bitmap.
std::uint64_t sample_hash(const RgbaBitmap& bitmap);

struct ReducedLayerEntry {
    // The bitmap the reduction was made from, compared by identity only. A weak handle: a raw
    // address could be reused by a new bitmap after the old one is freed.
    std::weak_ptr<const RgbaBitmap> source;
    std::uint32_t k = 0;
    std::uint64_t hash = 0;
    std::uint64_t stamp = 0;  // the source's write stamp when it was reduced
    SharedBitmap reduced;
};

// Layer id -> its last reduction. Owned by the application, used on the interface thread only.
using ReducedLayerCache = std::unordered_map<std::uint64_t, ReducedLayerEntry>;

// downsample_box(source, k), kept so that its transparent parts cost no memory: a canvas-sized
// Brushes or Drawing layer with a few strokes keeps resident only the pages its strokes reach
// (a 24-megapixel blank layer reduced by 6 would otherwise fault in 4 MiB). Any thread.
SharedBitmap reduce_layer_pixels(const RgbaBitmap& source, std::uint32_t k);

// The layer's bitmap reduced by k (reduce_layer_pixels); the layer's own bitmap for k <= 1. An entry
// serves the same bitmap object until it is written (its write stamp moves on, also for a bitmap
// the layer alone holds and edits in place).
SharedBitmap downsize_layer(ReducedLayerCache& cache, const Layer& layer, std::uint32_t k);

// Whether downsize_layer would hand out a kept reduction (or needs none: no bitmap, k <= 1)
// rather than reduce the layer afresh.
bool reduction_kept(const ReducedLayerCache& cache, const Layer& layer, std::uint32_t k);

// Drops the entries of layers that are no longer in the document.
void prune_reduced_layer_cache(ReducedLayerCache& cache, const Document& doc);

}  // namespace vx
