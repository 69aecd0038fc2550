// Crop shapes: every shape's inside and corner, the worked values of the distance functions,
// the catalogue's chip order, and the coverage mask inside clipped, tiny and broken rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "engine/creative/crop_shapes.hpp"

namespace vx {
namespace {

TEST(CropShapes, EveryShapeHoldsAPointBelowTheCentreAndLeavesTheTopRightCorner) {
    for (const CropShapeInfo& info : kCropShapes) {
        SCOPED_TRACE(std::string(info.label));
        EXPECT_LT(shape_sdf(info.kind, 0.0f, 0.3f), 0.0f);
        if (info.kind == CropShape::Square) EXPECT_EQ(shape_sdf(info.kind, 1.0f, -1.0f), 0.0f);
        else EXPECT_GT(shape_sdf(info.kind, 1.0f, -1.0f), 0.0f);
    }
}

TEST(CropShapes, WorkedDistances) {
    struct Case {
        CropShape kind;
        float x, y, d;
    };
    const Case cases[] = {
        {CropShape::Circle, 1.0f, 0.0f, 0.0f},
        {CropShape::Square, 0.5f, 0.5f, -0.5f},
        {CropShape::Rounded, 1.0f, 1.0f, std::sqrt(2.0f) * 0.32f - 0.32f},
        {CropShape::Diamond, 0.5f, 0.5f, 0.0f},
        {CropShape::Hexagon, 0.0f, 0.95f, 0.0f},
        {CropShape::Hexagon, 1.0f, 0.0f, -0.084f},
        {CropShape::Arch, 0.0f, -1.0f, 0.0f},
        {CropShape::Triangle, 0.0f, 1.0f, 0.0f},
    };
    // The triangle's constants are rounded (0.289, 0.866): its base is exact to 1e-3.
    for (const Case& c : cases) EXPECT_NEAR(shape_sdf(c.kind, c.x, c.y), c.d, 1e-3f) << int(c.kind);
}

TEST(CropShapes, ArchStarHeartAndBurstEdges) {
    EXPECT_GT(shape_sdf(CropShape::Arch, 0.9f, -0.9f), 0.0f);  // the rounded top
    EXPECT_LT(shape_sdf(CropShape::Arch, 0.9f, 0.9f), 0.0f);   // the square bottom
    // The upper point of the star against a valley at the same distance (36 degrees aside).
    EXPECT_LT(shape_sdf(CropShape::Star, 0.0f, -0.9f), 0.0f);
    const float a = 36.0f * 3.14159265f / 180.0f;
    EXPECT_GT(shape_sdf(CropShape::Star, 0.9f * std::sin(a), -0.9f * std::cos(a)), 0.0f);
    // The heart points down: its tip near y = 0.96 is inside, just below it outside.
    EXPECT_LT(shape_sdf(CropShape::Heart, 0.0f, 0.9f), 0.0f);
    EXPECT_GT(shape_sdf(CropShape::Heart, 0.0f, 1.0f), 0.0f);
    // Sixteen points: straight up is a point, 11.25 degrees aside a valley.
    EXPECT_LT(shape_sdf(CropShape::Burst, 0.0f, -0.95f), 0.0f);
    const float b = 11.25f * 3.14159265f / 180.0f;
    EXPECT_GT(shape_sdf(CropShape::Burst, 0.95f * std::sin(b), -0.95f * std::cos(b)), 0.0f);
}

TEST(CropShapes, CatalogueOrder) {
    const auto order = crop_shape_display_order();
    EXPECT_EQ(order[0], CropShape::Circle);
    EXPECT_EQ(order[1], CropShape::Heart);
    EXPECT_EQ(order[2], CropShape::Star);
    EXPECT_EQ(order[3], CropShape::Square);
    std::set<CropShape> seen(order.begin(), order.end());
    EXPECT_EQ(seen.size(), kCropShapeCount);
    for (std::size_t i = 0; i < kCropShapeCount; ++i) EXPECT_EQ(std::size_t(kCropShapes[i].kind), i);
}

TEST(RasterizeShapeMask, ClippedEllipseWithOnePixelEdge) {
    // A 100 x 50 ellipse placed so that pixel centres fall on its left and top ends: they get 0.5,
    // and the distance is scaled by 50 / 2, so one pixel further in is fully covered either way.
    const FloatMask m = rasterize_shape_mask(CropShape::Circle, 200, 100, {0.5f, 0.5f, 100.0f, 50.0f});
    EXPECT_NEAR(m.at(0, 25), 0.5f, 1e-4f);
    EXPECT_NEAR(m.at(50, 0), 0.5f, 1e-4f);
    EXPECT_NEAR(m.at(1, 25), 1.0f, 1e-3f);
    EXPECT_NEAR(m.at(50, 1), 1.0f, 1e-3f);
    EXPECT_EQ(m.at(0, 0), 0.0f);
    EXPECT_EQ(m.at(150, 25), 0.0f);
    // Partly off the canvas: only the part on it is filled.
    const FloatMask p = rasterize_shape_mask(CropShape::Square, 50, 50, {-20.0f, -20.0f, 40.0f, 40.0f});
    EXPECT_NEAR(p.at(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(p.at(19, 19), 1.0f, 1e-6f);
    EXPECT_EQ(p.at(20, 20), 0.0f);
}

TEST(RasterizeShapeMask, EmptyTinyAndBrokenRectangles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ShapeRect zero_area[] = {{10, 10, 0, 20},   {10, 10, 20, 0},   {10, 10, -5, 20},   {nan, 10, 20, 20},
                                   {10, 10, nan, 20}, {10, 10, inf, 20}, {500, 500, 20, 20}, {-90, 5, 20, 20}};
    for (const ShapeRect& r : zero_area) {
        const FloatMask m = rasterize_shape_mask(CropShape::Heart, 64, 64, r);
        for (float v : m.data) ASSERT_EQ(v, 0.0f) << r.x << " " << r.w << " " << r.h;
    }
    // Below one pixel the edge scale is that of a one-pixel box: the centre pixel is covered.
    const FloatMask tiny = rasterize_shape_mask(CropShape::Circle, 8, 8, {3.25f, 3.25f, 0.5f, 0.5f});
    EXPECT_GT(tiny.at(3, 3), 0.4f);
    EXPECT_EQ(tiny.at(4, 4), 0.0f);
}

}  // namespace
}  // namespace vx
