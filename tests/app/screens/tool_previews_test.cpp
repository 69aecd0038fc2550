// The Home feed's tool cards: size and opacity, which sample each starts from, what each tool
// does to it, the texture names, and the cache that the first Home frame fills once.
#include "app/screens/tool_previews.hpp"

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/screens/samples.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/app/shell/shell_env.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

using fixture::fully_opaque;

RgbaBitmap sample_card(std::string_view name) { return placeholder_image(name, 480, 320); }

TEST(ToolPreviews, EveryCardIsAnOpaque480x320Picture) {
    for (std::uint8_t code = 0; code < kToolCount; ++code) {
        const Tool tool = Tool(code);
        const RgbaBitmap card = tool_preview_image(tool);
        ASSERT_EQ(card.width, 480u) << tool_label(tool);
        ASSERT_EQ(card.height, 320u) << tool_label(tool);
        EXPECT_TRUE(fully_opaque(card)) << tool_label(tool);
        // A tool without a card of its own shows the hero photo unchanged.
        if (tool_preview_sample(tool) == "hero") {
            EXPECT_EQ(card.pixels, sample_card("hero").pixels) << tool_label(tool);
        }
    }
    EXPECT_EQ(tool_preview_sample(Tool::Crop), "hero");
    EXPECT_EQ(tool_preview_sample(Tool::Markup), "hero");
    EXPECT_EQ(tool_preview_sample(Tool(200)), "hero");  // a code past the catalogue
}

TEST(ToolPreviews, EachCardStartsFromItsSampleAndShowsItsTool) {
    // Effects: the photo mixed 62 % of the way towards its "Cinematic" copy.
    {
        const RgbaBitmap photo = sample_card("mountains");
        EXPECT_EQ(filter_variant_name(7), "Cinematic");
        EXPECT_EQ(tool_preview_image(Tool::Effects).pixels,
                  mix_images(photo, apply_filter(photo, 7, 0.5f), 0.62f).pixels);
    }
    // Masks and Lens Flare lay a texture over the photo in Screen mode: nothing gets darker and
    // something gets brighter.
    for (auto [tool, sample] : {std::pair{Tool::Masks, "forest"}, std::pair{Tool::LensFlare, "beach"}}) {
        const RgbaBitmap photo = sample_card(sample);
        const RgbaBitmap card = tool_preview_image(tool);
        bool darker = false, brighter = false;
        for (std::size_t i = 0; i < card.pixels.size(); ++i) {
            if (i % 4 == 3) continue;
            darker |= card.pixels[i] + 1 < photo.pixels[i];  // one level of rounding either way
            brighter |= card.pixels[i] > photo.pixels[i] + 8;
        }
        EXPECT_FALSE(darker) << tool_label(tool);
        EXPECT_TRUE(brighter) << tool_label(tool);
    }
    // Lens Flare: the light sits at (326.4, 134.4), near white.
    {
        const Rgba core = tool_preview_image(Tool::LensFlare).pixel(326, 134);
        EXPECT_GT(int(core[0]) + core[1] + core[2], 3 * 230);
    }
    // Tilt Shift: the band through y = 0.62 stays sharp, the top edge is blurred.
    {
        const RgbaBitmap photo = sample_card("city");
        const RgbaBitmap card = tool_preview_image(Tool::TiltShift);
        const auto row = [](const RgbaBitmap& b, std::uint32_t y) {
            return std::vector<std::uint8_t>(b.pixels.begin() + std::ptrdiff_t(y) * 480 * 4,
                                             b.pixels.begin() + std::ptrdiff_t(y + 1) * 480 * 4);
        };
        EXPECT_EQ(row(card, 198), row(photo, 198));
        EXPECT_NE(row(card, 2), row(photo, 2));
    }
    // Dispersion: pieces of the box x 140..279, y 60..249 fly right; the left of the photo stays.
    {
        const RgbaBitmap photo = sample_card("dog");
        const RgbaBitmap card = tool_preview_image(Tool::Dispersion);
        EXPECT_NE(card.pixels, photo.pixels);
        for (std::uint32_t y = 0; y < 320; y += 7)
            for (std::uint32_t x = 0; x < 120; x += 7) ASSERT_EQ(card.pixel(x, y), photo.pixel(x, y)) << x << "," << y;
    }
}

TEST(ToolPreviews, ShapeCropCardIsAnOutlinedHeartOnPlum) {
    const RgbaBitmap photo = sample_card("flower");
    const RgbaBitmap card = tool_preview_image(Tool::ShapeCrop);
    const Rgba plum{42, 30, 46, 255};
    // Outside the heart (its 220 x 220 box is placed at 130, 50): the plum canvas.
    for (auto [x, y] :
         {std::pair{0u, 0u}, {479u, 319u}, {129u, 160u}, {351u, 160u}, {240u, 49u}, {240u, 271u}, {135u, 55u}})
        EXPECT_EQ(card.pixel(x, y), plum) << x << "," << y;
    // Inside: the photo, taken 10 px right of and 10 px above where it is shown.
    for (auto [x, y] : {std::pair{240u, 160u}, {200u, 140u}, {270u, 190u}})
        EXPECT_EQ(card.pixel(x, y), photo.pixel(x + 10, y - 10)) << x << "," << y;
    // The outline: white just inside the heart's bottom tip.
    bool white = false;
    for (std::uint32_t y = 250; y < 272 && !white; ++y) white = card.pixel(240, y) == Rgba{255, 255, 255, 255};
    EXPECT_TRUE(white);
}

TEST(ToolPreviews, TextureNamesUseTheToolsVariantNames) {
    struct Case {
        Tool tool;
        const char* name;
    } cases[] = {{Tool::Effects, "card-Effects"},     {Tool::LensFlare, "card-LensFlare"},
                 {Tool::ShapeCrop, "card-ShapeCrop"}, {Tool::Dispersion, "card-Dispersion"},
                 {Tool::Masks, "card-Masks"},         {Tool::TiltShift, "card-TiltShift"},
                 {Tool::RemoveBg, "card-RemoveBg"},   {Tool::Transform, "card-Transform"}};
    for (const Case& c : cases) EXPECT_EQ(tool_preview_texture_name(c.tool), c.name);
}

class ToolPreviewCache : public test::ShellTest {};

// The program's six cards lead the feed in this order; a tool added with a card of its own joins
// them, and the cache holds one texture per card of the catalogue.
TEST_F(ToolPreviewCache, FirstHomeFrameBuildsTheCardsOnceAndDroppingThemFreesThem) {
    HeadlessHarness h(parse_arguments({}).options);
    App& app = h.app();
    h.run_frames(1);
    const std::size_t cards = kHomePreviewTools.size();
    ASSERT_EQ(app.tool_previews.size(), cards);
    ASSERT_GE(cards, 6u);
    const Tool order[] = {Tool::Effects,    Tool::LensFlare, Tool::ShapeCrop,
                          Tool::Dispersion, Tool::Masks,     Tool::TiltShift};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(app.tool_previews[i].tool, order[i]);
    std::vector<TextureId> first;
    for (std::size_t i = 0; i < cards; ++i) {
        EXPECT_EQ(app.tool_previews[i].tool, kHomePreviewTools[i]);
        EXPECT_TRUE(app.tool_previews[i].texture);
        first.push_back(app.tool_previews[i].texture.id());
    }
    h.run_frames(5);
    for (std::size_t i = 0; i < cards; ++i) EXPECT_EQ(app.tool_previews[i].texture.id(), first[i]);  // reused
    const std::size_t live = h.live_textures();
    app.tool_previews.clear();
    EXPECT_EQ(h.live_textures(), live - cards);
}

}  // namespace
}  // namespace vx
