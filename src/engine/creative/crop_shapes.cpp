/*
 * Turns a shape code and a canvas rectangle into antialiased coverage. ShapeRaster's constructor
 * clips the rectangle to the canvas and fixes the pixel scale; its coverage then maps a pixel
 * centre into the [-1, 1] box, takes the distance from shape_sdf and ramps it to 0..1. The simple
 * shapes are worked out inside shape_sdf, the others in helpers. Nothing here changes shared
 * state, so rasterize_shape_mask can fill bands of rows in parallel from one const raster.
 */
#include "engine/creative/crop_shapes.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/parallel.hpp"

namespace vx {

namespace {

constexpr float kHalfPi = 1.5707964f;

// sqrt(max(qx, 0)^2 + max(qy, 0)^2) + min(max(qx, qy), 0)
float box_distance(float qx, float qy) {
    const float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
    return std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0f);
}

// Mirrored in x and flipped so that py grows upward from the tip. Past px + py = 1 the edge is a
// lobe circle around (0.25, 0.75); below that line the nearer of the notch (0, 1) and the diagonal
// px = py counts, negative while px < py. The factor 1.7 roughly undoes the 0.62 and 0.56 scaling.
float heart_sdf(float x, float y) {
    const float px = std::fabs(0.62f * x);
    const float py = 0.56f * (1.0f - y) - 0.02f;
    float d0;
    if (px + py > 1.0f) {
        const float ax = px - 0.25f, ay = py - 0.75f;
        d0 = std::sqrt(ax * ax + ay * ay) - 0.35355338f;
    } else {
        const float t = 0.5f * std::max(px + py, 0.0f);
        const float a = std::sqrt(px * px + (py - 1.0f) * (py - 1.0f));
        const float b = std::sqrt((px - t) * (px - t) + (py - t) * (py - t));
        const float s = std::signbit(px - py) ? -1.0f : 1.0f;
        d0 = s * std::min(a, b);
    }
    return 1.7f * d0;
}

float star_sdf(float x, float y) {
    const float yy = 1.05f * y - 0.05f;
    const float v = star_sector_position(x, yy, 1.2566371f);
    // Five sectors of 2 pi / 5: v is 1 at a point and 0 midway between two, so the radius runs
    // from 1 down to 0.45.
    const float r = 0.45f + 0.55f * std::pow(v, 1.6f);
    return 0.8f * (std::sqrt(x * x + yy * yy) - r);
}

float triangle_sdf(float x, float y) {
    const float k = 1.7320508f;
    float px = std::fabs(x) - 1.0f;
    float py = (0.289f - 0.866f * y) + 0.57735026f;
    // Folds the slanted side onto the base, so one distance to the segment px = -2..0 serves all
    // three sides. The box centre starts as (-1, 0.866), folds to (-1.25, 0.433) and gives about
    // -0.433.
    if (px + k * py > 0.0f) {
        const float nx = (px - k * py) / 2.0f;
        const float ny = (-k * px - py) / 2.0f;
        px = nx;
        py = ny;
    }
    px = px - std::clamp(px, -2.0f, 0.0f);
    const float s = std::signbit(py) ? -1.0f : 1.0f;
    return -std::sqrt(px * px + py * py) * s;
}

float burst_sdf(float x, float y) {
    const float v = star_sector_position(x, y, 0.3926991f);
    const float r = 0.78f + (1.0f - 0.78f) * std::pow(v, 1.6f);
    return 0.8f * (std::sqrt(x * x + y * y) - r);
}

}  // namespace

float star_sector_position(float x, float y, float m) {
    // With y downward, straight up is atan2 = -pi/2, so the added quarter turn makes it angle 0.
    // fmod keeps the sign, hence the correction for the upper left quadrant.
    float a = std::fmod(std::atan2(y, x) + kHalfPi, m);
    if (a < 0.0f) a = a + m;
    return (2.0f * std::fabs(a / m - 0.5f) - 1.0f) + 1.0f;
}

std::array<CropShape, kCropShapeCount> crop_shape_display_order() {
    std::array<CropShape, kCropShapeCount> order{};
    // The table's positions must be 1 to 12, each used once: a repeated one would leave another
    // slot at Circle, and 0 would index outside the array.
    for (const CropShapeInfo& info : kCropShapes) order[info.display_position - 1] = info.kind;
    return order;
}

float cloud_sdf(float x, float y) {
    float d = FLT_MAX;
    for (const ShapeCircle& c : kCloudCircles) {
        const float dx = x - c.x, dy = y - c.y;
        d = std::min(d, std::sqrt(dx * dx + dy * dy) - c.radius);
    }
    return d;
}

float shape_sdf(CropShape kind, float x, float y) {
    switch (kind) {
        case CropShape::Square: return box_distance(std::fabs(x) - 1.0f, std::fabs(y) - 1.0f);
        // Shrinking the box by 0.32 and then growing the distance by the same amount rounds the
        // corners: (1, 1) gives about 0.13, outside.
        case CropShape::Rounded: return box_distance(std::fabs(x) - 1.0f + 0.32f, std::fabs(y) - 1.0f + 0.32f) - 0.32f;
        case CropShape::Heart: return heart_sdf(x, y);
        case CropShape::Star: return star_sdf(x, y);
        case CropShape::Hexagon: return std::max(0.866f * std::fabs(x) + 0.5f * std::fabs(y), std::fabs(y)) - 0.95f;
        case CropShape::Triangle: return triangle_sdf(x, y);
        case CropShape::Diamond: return 0.707f * (std::fabs(x) + std::fabs(y) - 1.0f);
        case CropShape::Cloud: return cloud_sdf(x, y);
        case CropShape::Flower: {
            const float r = 0.72f + 0.26f * std::cos(6.0f * std::atan2(y, x));
            return 0.8f * (std::sqrt(x * x + y * y) - r);
        }
        case CropShape::Burst: return burst_sdf(x, y);
        case CropShape::Arch:
            if (y < 0.0f) return std::sqrt(x * x + y * y) - 1.0f;
            return box_distance(std::fabs(x) - 1.0f, std::fabs(y - 0.5f) - 0.5f);
        case CropShape::Circle:
        default: return std::sqrt(x * x + y * y) - 1.0f;
    }
}

bool ShapeRect::usable() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0.0f && h > 0.0f;
}

ShapeRaster::ShapeRaster(CropShape k, std::uint32_t width, std::uint32_t height, const ShapeRect& r)
    : kind(k), rect(r) {
    // The ranges keep their zero defaults here, so empty() is true and coverage never divides by a
    // bad width or height.
    if (!rect.usable()) return;
    c0 = saturating_u32(std::floor(rect.x));
    c1 = std::min(saturating_u32(std::ceil(rect.x + rect.w)), width);
    r0 = saturating_u32(std::floor(rect.y));
    r1 = std::min(saturating_u32(std::ceil(rect.y + rect.h)), height);
    // Box units per pixel of the shorter side: 100 pixels give 0.02, so a distance of 0.01 is half
    // a pixel outside and has coverage 0.
    scale = 2.0f / std::max(std::min(rect.w, rect.h), 1.0f);
}

void ShapeRaster::coverage_row(std::uint32_t py, std::uint32_t width, float* out) const {
    // The whole row is cleared first, so rows outside the shape are valid output too. width must
    // not be below c1.
    std::fill(out, out + width, 0.0f);
    if (empty() || py < r0 || py >= r1) return;
    for (std::uint32_t px = c0; px < c1; ++px) out[px] = coverage(px, py);
}

FloatMask rasterize_shape_mask(CropShape kind, std::uint32_t width, std::uint32_t height, const ShapeRect& rect) {
    FloatMask mask(width, height);
    const ShapeRaster raster(kind, width, height, rect);
    if (raster.empty()) return mask;
    parallel_rows(raster.r1 - raster.r0, [&](std::size_t i0, std::size_t i1) {
        // Bands count from 0, so r0 is added back to reach canvas rows.
        for (std::size_t py = raster.r0 + i0; py < raster.r0 + i1; ++py) {
            float* row = mask.data.data() + py * width;
            for (std::uint32_t px = raster.c0; px < raster.c1; ++px) row[px] = raster.coverage(px, std::uint32_t(py));
        }
    });
    return mask;
}

}  // namespace vx
