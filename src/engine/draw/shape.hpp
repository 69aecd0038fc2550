// Shape layers: rectangles, ellipses, lines, arrows, stars and hearts drawn from two points and
// a stroke width. build_shape_path gives each kind's vector outline, draw_shape rasterises it
// (Cairo: non-zero fill, or a stroke with round caps and joins) into an existing bitmap over
// what is there, render_shape_layer makes the pixels of a shape layer from its ShapeSpec, and
// flatten_path turns the outline into polylines for the canvas overlays.
//
// No state: every call works on its arguments alone, on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

using ShapePoint = std::array<float, 2>;

// A vector path: verbs with their points (Move and Line one, Quad two, Cubic three, Close none).
struct ShapePath {
    enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };
    std::vector<Verb> verbs;
    std::vector<ShapePoint> points;

    void move_to(ShapePoint p);
    void line_to(ShapePoint p);
    void cubic_to(ShapePoint c1, ShapePoint c2, ShapePoint end);
    void close();
};

// The outline of a shape of this kind between a and b; nothing when it cannot form one
// (coordinates that are not finite, or a box side that overflows).
std::optional<ShapePath> build_shape_path(ShapeKind kind, ShapePoint a, ShapePoint b, float width);

// The outline as polylines of at least two points each (12 steps per quadratic, 16 per cubic,
// closed subpaths ending on their start); empty when there is no path.
std::vector<std::vector<ShapePoint>> flatten_path(ShapeKind kind, ShapePoint a, ShapePoint b, float width);

// How far beyond the rectangle spanned by a and b a shape may draw: 3 x width + 4, and for an
// arrow at least its head's half-width plus the stroke, so the head is drawn whole.
float shape_pad(ShapeKind kind, ShapePoint a, ShapePoint b, float width);

// The whole-pixel margin render_shape_layer leaves right of and below the points (the editor
// places the layer's top-left this far above and left of the points' smaller corner).
std::uint32_t shape_margin(const ShapeSpec& spec);

// Draws the shape into the bitmap over what is there (straight-alpha source-over with the
// colour's opacity); parts outside the bitmap are dropped. Line and Arrow are always stroked.
void draw_shape(RgbaBitmap& bitmap, ShapeKind kind, ShapePoint a, ShapePoint b, float width, Rgba color, bool fill);

// The pixels of a shape layer: max(ceil(max(a.x, b.x) + margin), 2) x max(ceil(max(a.y, b.y) +
// margin), 2), transparent, with the shape drawn. A size beyond the import limits gives a
// transparent 2 x 2 picture.
RgbaBitmap render_shape_layer(const ShapeSpec& spec);

}  // namespace vx
