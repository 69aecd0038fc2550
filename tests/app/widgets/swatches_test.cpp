// Tests of the colour swatch maths (which swatch is current, the picker's premultiplied copy and
// the way back), of the effect thumbnails' order and pixels, and of the sticker thumbnails.
#include <gtest/gtest.h>

#include <algorithm>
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
        ASSERT_TRUE(textures.textures.count(thumbs[i].second)) << names[i];
        EXPECT_EQ(textures.textures.at(thumbs[i].second), render_sticker(names[i], 128)) << names[i];
    }
    EXPECT_EQ(textures.textures.at(thumbs[2].second), textures.textures.at(thumbs[1].second));  // the heart stands in
    EXPECT_EQ(sticker_thumbnails(sticker_names()).size(), 28u);
}

}  // namespace
}  // namespace vx
