// Layer-stack operations: the copy-on-write gate of layer pixels and the limits of transform
// baking. The operations themselves are members of Document and Layer (declared in document.hpp,
// defined in layer_ops.cpp): lookups and hit tests, adding, removing, reordering, duplicating and
// merging layers, and baking a layer's scale and rotation into its pixels.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// Mutable pixels of a shared handle: in place when the handle is the only holder, otherwise
// the pixels are first copied into a bitmap only this handle holds, and every other holder
// (undo snapshots, a tool's opening snapshot, job inputs) keeps the old pixels.
RgbaBitmap& layer_make_mut(SharedBitmap& handle);

// The largest picture a bake may produce; a layer that would grow beyond it keeps its
// transform (it still composites correctly) instead of exhausting memory.
inline constexpr std::uint32_t kMaxBakeSide = 32768;
inline constexpr std::uint64_t kMaxBakePixels = 120'000'000;

// Whether Layer::bake_transform would produce a picture within those limits.
bool bake_fits(const Layer& layer);

}  // namespace vx
