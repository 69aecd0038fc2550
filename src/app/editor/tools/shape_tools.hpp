// Shape Crop and Shape Mask: the picture of Shape Crop's dimmed outside, which the canvas shows
// under the shape frame until the first Apply cuts the document.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/creative/crop_shapes.hpp"

namespace vx {

// Everything outside the shape in its frame (canvas pixels) dimmed, over a canvas of W x H made
// at most 700 pixels on its longer side: with k = max(max(W, H) / 700, 1) the picture is
// (W / k) x (H / k), each truncated and at least 1, the frame divided by k.
RgbaBitmap shape_dim_overlay(std::uint32_t canvas_w, std::uint32_t canvas_h, CropShape shape,
                             const std::array<float, 4>& frame);

}  // namespace vx
