// Shape Crop and Shape Mask: exact pixels of a square crop, output sizes and broken rectangles,
// the outline band, fills and inversion, the dot grid, the opaque blurred fill.
#include <gtest/gtest.h>

#include <limits>

#include "engine/creative/shape_mask.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

using creative_fixture::coordinate_bitmap;

TEST(ShapeCrop, SquareKeepsTheSourcePixelsAndIsTransparentOffThePicture) {
    RgbaBitmap src = fixture::noise_bitmap(40, 30, 3);
    // A square rectangle of a power-of-two side: the last pixel centre lies exactly half a pixel
    // inside (on a longer side, or with inexact fractions, the edge pixels are partly covered).
    const RgbaBitmap out = shape_crop(src, CropShape::Square, {30.0f, 10.0f, 16.0f, 16.0f}, 0.0f, 0);
    ASSERT_EQ(out.width, 16u);
    ASSERT_EQ(out.height, 16u);
    for (std::uint32_t j = 0; j < 16; ++j)
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(out.pixel(i, j), i < 10 ? src.pixel(30 + i, 10 + j) : Rgba({0, 0, 0, 0})) << i << "," << j;
    // Left of and above the picture: transparent too.
    const RgbaBitmap above = shape_crop(src, CropShape::Square, {-5.0f, -5.0f, 10.0f, 10.0f}, 0.0f, 0);
    EXPECT_EQ(above.pixel(2, 2), Rgba({0, 0, 0, 0}));
    EXPECT_EQ(above.pixel(7, 7), src.pixel(2, 2));
}

TEST(ShapeCrop, OutputSizesAndBrokenRectangles) {
    const RgbaBitmap src = coordinate_bitmap(64, 64);
    struct Case {
        ShapeRect r;
        std::uint32_t w, h;
        bool transparent;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{0, 0, 100.4f, 99.6f}, 100, 100, false}, {{0, 0, 0.3f, 0.3f}, 1, 1, false}, {{0, 0, 0.0f, 10.0f}, 1, 1, true},
        {{0, 0, -4.0f, 10.0f}, 1, 1, true},       {{nan, 0, 10, 10}, 1, 1, true},    {{0, 0, 1e9f, 1e9f}, 1, 1, true},
    };
    for (const Case& c : cases) {
        const RgbaBitmap out = shape_crop(src, CropShape::Heart, c.r, 3.0f, 0xFF0000FFu);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        if (c.transparent) {
            EXPECT_EQ(out.pixel(0, 0), Rgba({0, 0, 0, 0}));
        }
    }
}

TEST(ShapeCrop, OutlineBandAlongTheInsideOfTheEdge) {
    RgbaBitmap src = coordinate_bitmap(100, 100);
    src.set_pixel(50, 50, {9, 9, 9, 0});  // a transparent photo pixel deep inside
    const RgbaBitmap out = shape_crop(src, CropShape::Circle, {0.0f, 0.0f, 100.0f, 100.0f}, 5.0f, 0xFF0000FFu);
    EXPECT_EQ(out.pixel(50, 2), Rgba({255, 0, 0, 255}));  // 2 px inside the edge: the band
    EXPECT_EQ(out.pixel(50, 20), src.pixel(50, 20));      // deeper: the photo
    EXPECT_EQ(out.pixel(50, 50)[3], 0);                   // still transparent
    EXPECT_EQ(out.pixel(1, 1), Rgba({0, 0, 0, 0}));       // outside the circle
    EXPECT_EQ(out.pixel(50, 0)[0], 255);                  // the edge pixel, partly covered
    EXPECT_LT(out.pixel(50, 0)[3], 255);
}

TEST(ShapeMask, ColourFillOutsideTheShapeAndInversion) {
    const RgbaBitmap src = coordinate_bitmap(30, 20);
    const std::uint32_t fill = 0x80336699u;  // (0x99, 0x66, 0x33, 0x80)
    const ShapeRect nowhere{100.0f, 100.0f, 10.0f, 10.0f};
    const RgbaBitmap plain = shape_mask(src, CropShape::Star, nowhere, ShapeMaskFill::Color, fill, false);
    for (std::size_t k = 0; k < plain.pixel_count(); ++k)
        ASSERT_EQ(plain.pixel(k % 30, k / 30), Rgba({0x99, 0x66, 0x33, 0x80}));
    const RgbaBitmap inverted = shape_mask(src, CropShape::Star, nowhere, ShapeMaskFill::Color, fill, true);
    for (std::size_t k = 0; k < inverted.pixel_count(); ++k) ASSERT_EQ(inverted.pixels[k * 4 + 3], 0);
    // A full-canvas square: a hole over the whole picture, or the fill over all of it when inverted.
    const ShapeRect all{0.0f, 0.0f, 30.0f, 20.0f};
    EXPECT_EQ(shape_mask(src, CropShape::Square, all, ShapeMaskFill::Color, fill, false).pixel(15, 10)[3], 0);
    EXPECT_EQ(shape_mask(src, CropShape::Square, all, ShapeMaskFill::Color, fill, true).pixel(15, 10)[3], 0x80);
}

TEST(ShapeMask, DotGridAndBlurFill) {
    const RgbaBitmap src(240, 240);
    const ShapeRect nowhere{-100.0f, -100.0f, 10.0f, 10.0f};
    // Cells of 10 px, dots of radius 2.2 centred on (5, 5), (15, 5) ... at integer coordinates.
    const RgbaBitmap black = shape_mask(src, CropShape::Circle, nowhere, ShapeMaskFill::Dots, 0xFF000000u, false);
    EXPECT_EQ(black.pixel(5, 5), Rgba({255, 255, 255, 255}));
    EXPECT_EQ(black.pixel(15, 5), Rgba({255, 255, 255, 255}));
    EXPECT_EQ(black.pixel(0, 0), Rgba({0, 0, 0, 255}));
    EXPECT_EQ(black.pixel(10, 5), Rgba({0, 0, 0, 255}));
    const RgbaBitmap white = shape_mask(src, CropShape::Circle, nowhere, ShapeMaskFill::Dots, 0xFFFFFFFFu, false);
    EXPECT_EQ(white.pixel(25, 35), Rgba({170, 170, 170, 255}));
    // Any code above Blur is Dots.
    EXPECT_EQ(shape_mask(src, CropShape::Circle, nowhere, ShapeMaskFill(7), 0xFF000000u, false), black);
    // The blurred fill is opaque even over a transparent source.
    const RgbaBitmap blurred = shape_mask(src, CropShape::Circle, nowhere, ShapeMaskFill::Blur, 0, false);
    for (std::size_t k = 0; k < blurred.pixel_count(); ++k) ASSERT_EQ(blurred.pixels[k * 4 + 3], 255);
}

TEST(ShapeMask, SameOnOneThread) {
    const RgbaBitmap src = fixture::noise_bitmap(97, 61, 5);
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] {
        return shape_mask(src, CropShape::Flower, {5.0f, 3.0f, 70.0f, 50.0f}, ShapeMaskFill::Dots, 0xFF2040C0u, false);
    }));
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] {
        return shape_crop(src, CropShape::Cloud, {5.0f, 3.0f, 70.0f, 50.0f}, 4.0f, 0xFF2040C0u);
    }));
}

}  // namespace
}  // namespace vx
