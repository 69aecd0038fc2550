// The twelve crop shapes as signed distance functions over the box [-1, 1] x [-1, 1] (x to the
// right, y downward), the one table of their labels and chip order, and the coverage mask a shape
// gives inside a rectangle of the canvas. Shape Crop, Shape Mask, the decorative brushes, the
// callout and the overlay textures all derive their shapes from shape_sdf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

enum class CropShape : std::uint8_t {
    Circle,
    Square,
    Rounded,
    Heart,
    Star,
    Hexagon,
    Triangle,
    Diamond,
    Cloud,
    Flower,
    Burst,
    Arch,
};
inline constexpr std::size_t kCropShapeCount = 12;

struct CropShapeInfo {
    CropShape kind;
    std::string_view label;
    std::uint8_t display_position;  // 1 = the first chip of the option sheet
};

// In code order.
inline constexpr std::array<CropShapeInfo, kCropShapeCount> kCropShapes{{
    {CropShape::Circle, "Circle", 1},
    {CropShape::Square, "Square", 4},
    {CropShape::Rounded, "Rounded", 5},
    {CropShape::Heart, "Heart", 2},
    {CropShape::Star, "Star", 3},
    {CropShape::Hexagon, "Hexagon", 6},
    {CropShape::Triangle, "Triangle", 7},
    {CropShape::Diamond, "Diamond", 8},
    {CropShape::Cloud, "Cloud", 9},
    {CropShape::Flower, "Flower", 10},
    {CropShape::Burst, "Burst", 11},
    {CropShape::Arch, "Arch", 12},
}};

// The shapes in chip order (display position 1 first).
std::array<CropShape, kCropShapeCount> crop_shape_display_order();

// One circle of the Cloud shape, in box units.
struct ShapeCircle {
    float x, y, radius;
};
// The six circles whose union is the Cloud (the thought bubble reuses them).
inline constexpr std::array<ShapeCircle, 6> kCloudCircles{{
    {-0.5f, 0.25f, 0.48f},
    {0.0f, -0.15f, 0.62f},
    {0.5f, 0.2f, 0.5f},
    {0.05f, 0.35f, 0.55f},
    {-0.75f, 0.45f, 0.3f},
    {0.75f, 0.45f, 0.3f},
}};

// Distance of (x, y) to the nearest Cloud circle's edge (negative inside), in box units.
float cloud_sdf(float x, float y);

// Where the direction of (x, y) lies within its sector of angle m counted from straight up: 0 in
// the middle of a sector, 1 at its borders (the points of the star and burst shapes).
float star_sector_position(float x, float y, float m);

// Negative inside the shape, positive outside, about the distance to the edge in box units.
// A code above 11 is treated as the Circle.
float shape_sdf(CropShape kind, float x, float y);

// A rectangle in canvas pixels: top-left corner and size.
struct ShapeRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    // Width and height are finite and above zero (anything else covers nothing).
    bool usable() const;
};

// The coverage of a shape stretched over a rectangle of a W x H canvas, pixel by pixel: the
// columns and rows the rectangle touches (clipped; empty for an unusable rectangle) and the value
// clamp(0.5 - d / s, 0, 1) there, s turning box units into pixels of the shorter side.
struct ShapeRaster {
    ShapeRaster(CropShape kind, std::uint32_t width, std::uint32_t height, const ShapeRect& rect);
    CropShape kind;
    ShapeRect rect;
    std::uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;  // ends exclusive
    float scale = 1.0f;
    bool empty() const { return c0 >= c1 || r0 >= r1; }
    // Coverage of the pixel (px, py) inside the ranges.
    float coverage(std::uint32_t px, std::uint32_t py) const {
        const float u = (float(px) + 0.5f - rect.x) / rect.w * 2.0f - 1.0f;
        const float v = (float(py) + 0.5f - rect.y) / rect.h * 2.0f - 1.0f;
        const float d = shape_sdf(kind, u, v);
        const float m = 0.5f - d / scale;
        return m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
    }
    // Coverage of one canvas row into out[0 .. width), zero outside the rectangle.
    void coverage_row(std::uint32_t py, std::uint32_t width, float* out) const;
};

// W x H coverage of the shape stretched over the rectangle, antialiased over one pixel of the
// rectangle's shorter side; zero outside the rectangle. An empty or non-finite rectangle gives an
// all-zero mask.
FloatMask rasterize_shape_mask(CropShape kind, std::uint32_t width, std::uint32_t height, const ShapeRect& rect);

// ---- small numeric rules the creative tools share

// float -> u32 toward zero, saturating: negative values and not-a-number give 0.
inline std::uint32_t saturating_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return UINT32_MAX;
    return std::uint32_t(v);
}

// Rounded half away from zero.
inline float round_half_away(float v) {
    const float a = v < 0.0f ? -v : v;
    if (!(a < 8388608.0f)) return v;  // already whole (or not a number)
    const float t = float(std::int64_t(a));
    const float r = a - t >= 0.5f ? t + 1.0f : t;
    return v < 0.0f ? -r : r;
}

}  // namespace vx
