// Tests of the colour swatch maths (which swatch is current, the picker's premultiplied copy and
// the way back), of the effect thumbnails' order and pixels, of the sticker thumbnails and of
// the crop-shape chip outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/shell/texture.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/pixel/filters.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

TEST(Swatches, CurrentSwatch) {
    EXPECT_EQ(swatch_index_of({255, 255, 255, 255}), 0);
    EXPECT_EQ(swatch_index_of({0x2D, 0x5B, 0xE3, 255}), 2);
    EXPECT_EQ(swatch_index_of({0xFF, 0x69, 0xB4, 255}), 11);
    // All four bytes count: a translucent white is no swatch.
    EXPECT_EQ(swatch_index_of({255, 255, 255, 128}), -1);
    EXPECT_EQ(swatch_index_of({1, 2, 3, 255}), -1);
}

TEST(Swatches, PickerRoundTrip) {
    struct Case {
        Rgba straight, premultiplied;
    };
    const Case cases[] = {
        {{200, 100, 50, 255}, {200, 100, 50, 255}},
        {{200, 100, 50, 0}, {0, 0, 0, 0}},
        {{200, 100, 50, 128}, {100, 50, 25, 128}},
        {{255, 255, 255, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(premultiplied_for_picker(c.straight), c.premultiplied);
    // Back from the picker: channel x 255 / alpha + 0.5, truncated, at most 255.
    EXPECT_EQ(straight_from_picker({100, 50, 25, 128}), (Rgba{199, 100, 50, 128}));
    EXPECT_EQ(straight_from_picker({200, 10, 0, 100}), (Rgba{255, 26, 0, 100}));
    EXPECT_EQ(straight_from_picker({9, 9, 9, 0}), (Rgba{9, 9, 9, 0}));
    EXPECT_EQ(straight_from_picker({9, 9, 9, 255}), (Rgba{9, 9, 9, 255}));
}

TEST(EffectThumbnails, OrderAndPixels) {
    const auto order = effect_thumbnail_order();
    ASSERT_EQ(order.size(), 68u);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 68u);
    EXPECT_EQ(*std::max_element(order.begin(), order.end()), 67);
    const auto engine_order = filter_display_order();
    EXPECT_TRUE(std::equal(order.begin(), order.end(), engine_order.begin()));

    RgbaBitmap base(84, 84);
    for (std::uint32_t y = 0; y < 84; ++y)
        for (std::uint32_t x = 0; x < 84; ++x) {
            std::uint8_t* p = base.pixels.data() + (std::size_t(y) * 84 + x) * 4;
            p[0] = std::uint8_t(x * 3), p[1] = std::uint8_t(y * 3), p[2] = 90, p[3] = 255;
        }
    EXPECT_EQ(effect_thumbnail_pixels(base, 0).pixels, base.pixels);
    const RgbaBitmap bw = effect_thumbnail_pixels(base, 1);
    EXPECT_EQ(bw.pixels, apply_filter(base, FilterKind(1), 0.5f).pixels);
    EXPECT_NE(bw.pixels, base.pixels);
}

TEST(StickerThumbnails, OneTextureOfEachStickerAt128InTheOrderGiven) {
    testing_support::MemoryTextures textures;
    set_texture_backend(&textures);
    const std::vector<std::string_view> names{"Cat", "Heart", "no such sticker"};
    const auto thumbs = sticker_thumbnails(names);
    set_texture_backend(nullptr);
    ASSERT_EQ(thumbs.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(thumbs[i].first, names[i]);
        ASSERT_TRUE(textures.textures.count(thumbs[i].second.id())) << names[i];
        EXPECT_EQ(textures.textures.at(thumbs[i].second.id()), render_sticker(names[i], 128)) << names[i];
    }
    EXPECT_EQ(textures.textures.at(thumbs[2].second.id()),
              textures.textures.at(thumbs[1].second.id()));  // the heart stands in
    EXPECT_EQ(sticker_thumbnails(sticker_names()).size(), 28u);
}

}  // namespace
}  // namespace vx

TEST(ShapeOutlinePoints, BoundaryRadiiAlongTheRays) {
    // Sixty-four rays about the centre; the circle's boundary lies at radius 1 in box units.
    const auto circle = vx::shape_outline_points(vx::CropShape::Circle, {100.0f, 50.0f}, 17.0f, 0, 63);
    ASSERT_EQ(circle.size(), 64u);
    for (const auto& p : circle) {
        const float r = std::hypot(p[0] - 100.0f, p[1] - 50.0f) / 17.0f;
        EXPECT_LE(r, 1.0f + 1e-5f);
        EXPECT_GT(r, 1.0f - 0.4f / 4096.0f - 1e-5f);
    }
    EXPECT_NEAR(circle[0][0], 117.0f, 0.01f);  // ray 0 points right
    EXPECT_NEAR(circle[16][1], 67.0f, 0.01f);  // ray 16 points down the screen

    // The square's corner ray needs the outermost bracket; each point stays inside the shape.
    const auto corner = vx::shape_outline_points(vx::CropShape::Square, {0.0f, 0.0f}, 1.0f, 8, 8);
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_GT(std::hypot(corner[0][0], corner[0][1]), 1.41f);
    EXPECT_LT(vx::shape_sdf(vx::CropShape::Square, corner[0][0], corner[0][1]), 0.0f);

    // A sub-range gives only its rays, in order; an empty range gives nothing.
    const auto part = vx::shape_outline_points(vx::CropShape::Circle, {100.0f, 50.0f}, 17.0f, 16, 17);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0], circle[16]);
    EXPECT_EQ(part[1], circle[17]);
    EXPECT_TRUE(vx::shape_outline_points(vx::CropShape::Heart, {0.0f, 0.0f}, 1.0f, 5, 4).empty());
}
