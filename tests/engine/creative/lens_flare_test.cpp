// Lens flare: every style at the light's centre and far from it, opacity, hue wrapping, the
// smallest size, ghosts on the centre, and the same picture on one thread.
#include <gtest/gtest.h>

#include "engine/creative/lens_flare.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

bool any_light(const RgbaBitmap& b, std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const Rgba p = b.pixel(x, y);
            if (p[0] | p[1] | p[2]) return true;
        }
    return false;
}

TEST(LensFlare, EveryStyleAtTheLightAndFarFromIt) {
    struct Case {
        FlareStyle style;
        bool ghosts;
    };
    const Case cases[] = {{FlareStyle::Classic, true}, {FlareStyle::Sun, false}, {FlareStyle::Streak, true},
                          {FlareStyle::Halo, true},    {FlareStyle::Spark, false}, {FlareStyle::Orbs, true}};
    ASSERT_EQ(std::size(cases), kFlareStyleCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kFlareStyles[std::size_t(c.style)].label));
        EXPECT_EQ(kFlareStyles[std::size_t(c.style)].ghosts, c.ghosts);
        // Light on the centre of pixel (20, 20) of a picture whose centre is far away: size 4
        // puts everything from column 100 on beyond 20 sizes of the light.
        const RgbaBitmap b = render_lens_flare(600, 200, 20.5f, 20.5f, 4.0f, c.style, 0.0f);
        for (std::size_t k = 0; k < b.pixel_count(); ++k) ASSERT_EQ(b.pixels[k * 4 + 3], 255);
        const Rgba core = b.pixel(20, 20);
        if (c.style == FlareStyle::Orbs) {
            // 0.8 + 0.4 T with T = (1, 0.45, 0.45) for hue 0: red clips, the others 249 before ghosts.
            EXPECT_EQ(core[0], 255);
            EXPECT_GE(core[1], 249);
        } else {
            EXPECT_EQ(core, Rgba({255, 255, 255, 255}));
        }
        EXPECT_EQ(any_light(b, 100, 600), c.ghosts && c.style != FlareStyle::Sun);
    }
}

TEST(LensFlare, HueWrapsSizeHasAFloorAndCentredGhostsMeet) {
    const RgbaBitmap a = render_lens_flare(120, 90, 30.0f, 20.0f, 25.0f, FlareStyle::Classic, 0.0f);
    EXPECT_EQ(a, render_lens_flare(120, 90, 30.0f, 20.0f, 25.0f, FlareStyle::Classic, 360.0f));
    EXPECT_EQ(render_lens_flare(120, 90, 30.0f, 20.0f, 25.0f, FlareStyle::Halo, -30.0f),
              render_lens_flare(120, 90, 30.0f, 20.0f, 25.0f, FlareStyle::Halo, 330.0f));
    EXPECT_EQ(render_lens_flare(80, 60, 10.0f, 10.0f, 0.0f, FlareStyle::Spark, 50.0f),
              render_lens_flare(80, 60, 10.0f, 10.0f, 4.0f, FlareStyle::Spark, 50.0f));
    // A light off the canvas still throws its ghosts onto it.
    EXPECT_TRUE(any_light(render_lens_flare(200, 100, -400.0f, -300.0f, 10.0f, FlareStyle::Orbs, 90.0f), 0, 200));
    // With the light on the centre every ghost sits there too: the picture is symmetric.
    const RgbaBitmap c = render_lens_flare(101, 81, 50.5f, 40.5f, 3.0f, FlareStyle::Orbs, 200.0f);
    EXPECT_EQ(c.pixel(10, 40), c.pixel(90, 40));
    EXPECT_EQ(c.pixel(50, 5), c.pixel(50, 75));
}

TEST(LensFlare, SameOnOneThread) {
    for (const FlareStyleInfo& info : kFlareStyles)
        EXPECT_TRUE(creative_fixture::same_on_one_thread(
            [&] { return render_lens_flare(257, 131, 90.0f, 40.0f, 30.0f, info.style, 123.0f); }));
}

}  // namespace
}  // namespace vx
