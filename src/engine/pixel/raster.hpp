// Raster helpers every image operation is built from: byte/float conversion, the box-pass blur
// (on float buffers and on bitmaps), unsharp mask, mixing, box downsampling, trimming of
// transparent borders, the parallel chunked copy, the reduced layer copies the canvas renderer
// keeps per layer, and the enlarged drop-shadow and outline images of the layer effects.
//
// Everything but downsize_layer is a pure function: inputs are never changed and results do not
// depend on the number of worker threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "engine/bitmap.hpp"

namespace vx {

struct Layer;
struct Document;

// ---- byte <-> float

inline float byte_to_float(std::uint8_t b) { return float(b) / 255.0f; }

// clamp to 0..1, scale, add one half, truncate (rounds half up); not-a-number gives 0.
// Written without branches (maxss/minss in this operand order map NaN to 0 as well): colour
// passes run it three times a pixel on data whose branches do not predict.
inline std::uint8_t float_to_byte(float v) {
    return static_cast<std::uint8_t>(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}

HugeVec<float> bytes_to_floats(std::span<const std::uint8_t> bytes);
HugeVec<std::uint8_t> floats_to_bytes(std::span<const float> values);
// The same into a caller's buffer of the same length.
void floats_to_bytes_into(std::span<const float> values, std::span<std::uint8_t> out);

// ---- box-pass blur

// Box radius that three box passes per direction use for a Gaussian of this sigma; 0 means no
// blur at all (sigma below 0.3, or not a number).
std::uint32_t box_blur_radius(float sigma);

// One running-sum box pass of radius r over a width x height x channels buffer, samples beyond
// the edges repeating the edge sample. src and dst must not overlap.
void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t channels, std::uint32_t radius,
                   bool horizontal);

// Three horizontal and three vertical box passes, alternating (H, V, H, V, H, V). A copy when the
// buffer is empty or sigma < 0.3.
HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width,
                               std::uint32_t height, std::uint32_t channels, float sigma);
// The same, writing the result over the buffer itself.
void box_blur_passes_in_place(std::span<float> buffer, std::uint32_t width, std::uint32_t height,
                              std::uint32_t channels, float sigma);

// Gaussian-like blur on premultiplied colour; pixels that end fully transparent are (0, 0, 0, 0).
RgbaBitmap blur(const RgbaBitmap& src, float sigma);

// v + (v - blur) * amount on R, G, B where |v - blur| / 255 >= threshold, clamped and truncated.
RgbaBitmap unsharp_mask(const RgbaBitmap& src, float radius, float amount, float threshold);

// a + (b - a) * t on R, G, B, rounded half away from zero; alpha and size stay those of a.
RgbaBitmap mix_images(const RgbaBitmap& a, const RgbaBitmap& b, float t);

// ---- reductions and crops

// Alpha-weighted average over k x k blocks (smaller at the right and bottom edges); a copy when
// k <= 1.
RgbaBitmap downsample_box(const RgbaBitmap& src, std::uint32_t k);

// The smallest crop holding every pixel of alpha >= 25, widened by margin; a copy when none has.
RgbaBitmap trim_transparent(const RgbaBitmap& src, std::uint32_t margin);

// Copies src into dst (same length) in consecutive chunks spread over the pool.
void par_copy_chunks(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src,
                     std::size_t chunk);
inline constexpr std::size_t kCopyChunk = std::size_t(1) << 20;

// ---- reduced layer copies of the canvas renderer

// FNV-1a 64 over the size and 97 pixels spread over the bitmap.
std::uint64_t sample_hash(const RgbaBitmap& bitmap);

struct ReducedLayerEntry {
    // The bitmap the reduction was made from, compared by identity only. A weak handle: a raw
    // address could be reused by a new bitmap after the old one is freed.
    std::weak_ptr<const RgbaBitmap> source;
    std::uint32_t k = 0;
    std::uint64_t hash = 0;
    SharedBitmap reduced;
};

// Layer id -> its last reduction. Owned by the application, used on the interface thread only.
using ReducedLayerCache = std::unordered_map<std::uint64_t, ReducedLayerEntry>;

// The layer's bitmap reduced by k (downsample_box); the layer's own bitmap for k <= 1. Reuses and
// fills the cache only while the bitmap is shared (any edit then makes a new bitmap object).
SharedBitmap downsize_layer(ReducedLayerCache& cache, const Layer& layer, std::uint32_t k);

// Drops the entries of layers that are no longer in the document.
void prune_reduced_layer_cache(ReducedLayerCache& cache, const Document& doc);

// ---- drop shadow and outline

struct ShadowImage {
    RgbaBitmap bitmap;
    std::uint32_t offset_x = 0;  // where the source's top-left corner sits in the bitmap
    std::uint32_t offset_y = 0;
};

// The source over a blurred, offset copy of its alpha in (12, 8, 16), enlarged on every side.
ShadowImage drop_shadow_image(const RgbaBitmap& src, float sigma, float dx, float dy,
                              float opacity);

// The source over an anti-aliased ring of the given width around its opaque shape; the source
// sits at (outline_padding(width) + 2, outline_padding(width) + 2).
RgbaBitmap outline_image(const RgbaBitmap& src, float width, Rgba colour);
std::uint32_t outline_padding(float width);

}  // namespace vx
