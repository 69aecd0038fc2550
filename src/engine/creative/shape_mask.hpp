// Shape Crop and Shape Mask: a crop shape placed in a rectangle of the canvas either cuts the
// picture out (transparent outside the shape, with an optional outline band along the inside of
// the edge) or covers what lies outside it (inside when inverted) with a colour, a blurred copy
// or a dot pattern.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/creative/crop_shapes.hpp"

namespace vx {

enum class ShapeMaskFill : std::uint8_t { Color, Blur, Dots };

// A picture of max(round(w), 1) x max(round(h), 1): the source under the rectangle where the shape
// covers it, transparent elsewhere; with outline_width > 0 a band of the outline colour (packed,
// R in the low byte) that wide runs along the inside of the edge. An empty or non-finite
// rectangle, or one whose picture would exceed the import limits, gives a transparent 1 x 1.
RgbaBitmap shape_crop(const RgbaBitmap& source, CropShape kind, const ShapeRect& rect, float outline_width,
                      std::uint32_t outline_colour);

// A canvas-sized overlay: the fill outside the shape (inside it when inverted), fading over the
// antialiased edge, transparent where the picture shows through. A fill code other than Color
// and Blur is Dots.
RgbaBitmap shape_mask(const RgbaBitmap& source, CropShape kind, const ShapeRect& rect, ShapeMaskFill fill,
                      std::uint32_t fill_colour, bool invert);

}  // namespace vx
