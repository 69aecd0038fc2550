// Mask painting: the selection, removal, free-crop and subject brushes and lassos mark an area
// of a layer in a FloatMask (one coverage value 0..1 per bitmap pixel) with a round soft dab,
// a run of dabs along a pointer segment, or a filled polygon. A positive value marks, a
// negative one takes away. The operations keep no state and run on the caller's thread.
#pragma once

#include <array>
#include <span>

#include "engine/core/bitmap.hpp"
#include "engine/document/live.hpp"

namespace vx {

using MaskPoint = std::array<float, 2>;  // mask pixels; pixel (i, j) has its centre at (i + 0.5, j + 0.5)

// One round dab of strength value (-1..1): value >= 0 raises each pixel to at least the dab's
// value there, value < 0 lowers it by the dab's strength, never below 0. Returns the dab's box
// clipped to the mask (it may hold no changed pixel).
PixelRect stamp_mask_dab(FloatMask& mask, float cx, float cy, float radius, float hardness, float value);

// Dabs along the segment a quarter of the radius apart, both ends included; returns the union
// of their boxes.
PixelRect stamp_mask_segment(FloatMask& mask, MaskPoint from, MaskPoint to, float radius, float hardness, float value);

// Fills the inside of the closed polygon by the even-odd rule, sampling pixel centres:
// value >= 0 raises covered pixels to at least value, value < 0 clears them. Fewer than three
// points change nothing.
void fill_mask_polygon(FloatMask& mask, std::span<const MaskPoint> points, float value);

}  // namespace vx
