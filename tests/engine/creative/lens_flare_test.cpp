// Lens flare: every style at the light's centre and far from it, opacity, hue wrapping, the
// smallest size, ghosts on the centre, the ghosts against their rule at every pixel, the vector
// rows of every vector level against the rule, and the same picture on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/lens_flare_lanes.hpp"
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
    const Case cases[] = {{FlareStyle::Classic, true}, {FlareStyle::Sun, false},   {FlareStyle::Streak, true},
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

// Orbs as its rule reads, every ghost computed at every pixel: the shortcut that leaves out the
// ghosts' far pixels must give the same bytes.
RgbaBitmap literal_orbs(std::uint32_t W, std::uint32_t H, float lx, float ly, float s, float hue) {
    RgbaBitmap out(W, H);
    const std::array<float, 3> pure = hue_colour(hue);
    std::array<float, 3> T;
    for (int c = 0; c < 3; ++c) T[c] = 0.45f + 0.55f * pure[c];
    const float t[6] = {0.45f, 0.75f, 1.15f, 1.45f, 1.8f, -0.3f},
                radius[6] = {0.10f, 0.05f, 0.16f, 0.07f, 0.24f, 0.06f};
    const float offset[6] = {40.0f, 180.0f, 90.0f, -40.0f, 220.0f, 0.0f},
                intensity[6] = {0.18f, 0.25f, 0.12f, 0.22f, 0.08f, 0.15f};
    auto gauss = [](float q) { return q > 104.0f ? 0.0f : std::exp(-q); };
    for (std::uint32_t py = 0; py < H; ++py)
        for (std::uint32_t px = 0; px < W; ++px) {
            const float pcx = float(px) + 0.5f, pcy = float(py) + 0.5f, dx = pcx - lx, dy = pcy - ly;
            const float r = std::sqrt(dx * dx + dy * dy), rs = r / s, rc = r / (0.18f * s);
            const float u = gauss(2.0f * (rs * rs)), w = gauss(rc * rc);
            std::array<float, 3> col;
            for (int c = 0; c < 3; ++c) col[c] = 0.8f * w + T[c] * 0.4f * u;
            for (int i = 0; i < 6; ++i) {
                const float cx = lx + 2.0f * t[i] * (float(W) / 2.0f - lx),
                            cy = ly + 2.0f * t[i] * (float(H) / 2.0f - ly);
                const float J = radius[i] * float(std::min(W, H)) * 1.6f;
                const std::array<float, 3> gc = i == 5 ? T : hue_colour(hue + offset[i]);
                const float ex = pcx - cx, ey = pcy - cy, d = std::sqrt(ex * ex + ey * ey);
                const float a = std::clamp((d - 0.85f * J) / (J - 0.85f * J), 0.0f, 1.0f);
                const float D = 1.0f - a * a * (3.0f - 2.0f * a);
                const float b = (d - 0.92f * J) / (0.06f * J + 1.0f);
                const float v = (0.5f * gauss(b * b) + 0.6f * D) * intensity[i];
                if (v == 0.0f) continue;
                for (int c = 0; c < 3; ++c) col[c] += v * gc[c];
            }
            for (int c = 0; c < 3; ++c) out.pixels[(std::size_t(py) * W + px) * 4 + c] = trunc_to_byte(col[c] * 255.0f);
            out.pixels[(std::size_t(py) * W + px) * 4 + 3] = 255;
        }
    return out;
}

TEST(LensFlare, GhostsSameAsEveryGhostAtEveryPixel) {
    // Lights inside, at the edge and outside; ghosts large and small against the picture.
    struct Case {
        std::uint32_t w, h;
        float x, y, size, hue;
    } cases[] = {{240, 160, 60.0f, 40.0f, 30.0f, 20.0f},
                 {300, 90, 300.0f, 0.0f, 12.0f, 200.0f},
                 {120, 200, -80.0f, 250.0f, 40.0f, 330.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(render_lens_flare(c.w, c.h, c.x, c.y, c.size, FlareStyle::Orbs, c.hue),
                  literal_orbs(c.w, c.h, c.x, c.y, c.size, c.hue))
            << c.w << "x" << c.h;
}

TEST(LensFlare, VectorRowsGiveTheRuleBytes) {
    // Lights inside (one on a pixel centre), near a corner and outside; sizes from the smallest
    // (the sharpest rays) to large; widths that leave part groups of eight and of four.
    struct Case {
        std::uint32_t w, h;
        float x, y, size, hue;
    } cases[] = {{333, 157, 100.5f, 50.5f, 60.0f, 0.0f},
                 {256, 256, 20.0f, 230.0f, 200.0f, 123.0f},
                 {401, 89, -150.0f, 40.0f, 9.0f, 300.0f},
                 {163, 300, 80.0f, 150.0f, 4.0f, 45.0f},
                 {7, 40, 3.0f, 20.0f, 6.0f, 90.0f}};
    bool tried = false;
    for (const CpuLevel level : {CpuLevel::Avx2, CpuLevel::Avx512}) {
        if (cpu_detected_level() < level) continue;
        tried = true;
        for (const Case& c : cases)
            for (const FlareStyleInfo& info : kFlareStyles) {
                RgbaBitmap lanes;
                {
                    CpuLevelLimit limit(level);
                    lanes = render_lens_flare(c.w, c.h, c.x, c.y, c.size, info.style, c.hue);
                }
                CpuLevelLimit rule(CpuLevel::Baseline);
                EXPECT_EQ(render_lens_flare(c.w, c.h, c.x, c.y, c.size, info.style, c.hue), lanes)
                    << cpu_level_name(level) << " " << info.label << " " << c.w << "x" << c.h;
            }
    }
    if (!tried) GTEST_SKIP() << "no vector level here";
}

// The AVX2 row kernel takes every whole group of four of a row and leaves only a few pixels,
// those whose byte lies too near an edge, to the rule.
TEST(LensFlare, AvxTwoRowsTakeTheirPixels) {
    if (cpu_detected_level() < CpuLevel::Avx2) GTEST_SKIP() << "no AVX2 here";
    flare_lanes::Scene sc;
    sc.s = 300.0f;
    sc.W = 1001.0f;
    sc.lx = 400.0f;
    sc.ly = 300.0f;
    sc.T = {0.9f, 0.7f, 0.5f};
    sc.ring = {0.2f, 0.9f, 0.4f};
    sc.sun = {1.0f, 0.8f, 0.4f};
    sc.streak = {0.4f, 0.6f, 1.0f};
    ASSERT_TRUE(flare_lanes::scene_fits(sc));
    std::vector<double> columns(3 * 1001);
    flare_lanes::column_terms(sc, 1001, columns.data(), columns.data() + 1001, columns.data() + 2002);
    sc.column_glow = columns.data();
    sc.column_core = columns.data() + 1001;
    sc.column_streak = columns.data() + 2002;
    std::vector<std::uint8_t> out(1001 * 4), unsure(1001);
    for (const FlareStyleInfo& info : kFlareStyles) {
        sc.style = info.style;
        std::size_t left = 0;
        for (std::uint32_t py = 0; py < 600; py += 37) {
            ASSERT_EQ(flare_lanes::row_avx2(sc, py, 1001, nullptr, out.data(), unsure.data()), 1000u) << info.label;
            left += std::size_t(std::count(unsure.begin(), unsure.begin() + 1000, std::uint8_t(1)));
        }
        EXPECT_LT(left, 17u * 1000u / 10u) << info.label;  // under a tenth of the pixels
    }
}

TEST(LensFlare, SameOnOneThread) {
    for (const FlareStyleInfo& info : kFlareStyles)
        EXPECT_TRUE(creative_fixture::same_on_one_thread(
            [&] { return render_lens_flare(257, 131, 90.0f, 40.0f, 30.0f, info.style, 123.0f); }));
}

}  // namespace
}  // namespace vx
