// Layer-stack operations: the limits of transform baking. Layer pixels are written through
// bitmap_make_mut (bitmap.hpp), the one copy-on-write gate. The operations themselves are members of Document and Layer (declared in document.hpp,
// defined in layer_ops.cpp): lookups and hit tests, adding, removing, reordering, duplicating and
// merging layers, and baking a layer's scale and rotation into its pixels.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// The largest picture a bake may produce; a layer that would grow beyond it keeps its
// transform (it still composites correctly) instead of exhausting memory.
inline constexpr std::uint32_t kMaxBakeSide = 32768;
inline constexpr std::uint64_t kMaxBakePixels = 120'000'000;

// Whether Layer::bake_transform would produce a picture within those limits.
bool bake_fits(const Layer& layer);

// Whether the layer's geometry can be drawn and hit: it has pixels, its scales are non-zero and
// finite and its rotation finite. Flattening, hit tests and the canvas handles skip other layers.
bool layer_geometry_usable(const Layer& layer);

}  // namespace vx
