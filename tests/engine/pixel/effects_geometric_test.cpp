// Tests of the geometric and lens effects, the bilinear sampler, the row loops and the disc
// blur of Defocus (checked against the literal per-offset sum).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/parallel.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/effects_geometric.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/pixel/effects_fixture.hpp"

namespace vx {
namespace {

using fixture::Fx;
using fixture::max_channel_diff;
using fixture::NamedFx;
using fixture::on_one_and_many_threads;
using fixture::pattern;

constexpr NamedFx kGeometric[] = {
    {"chromatic", fx_chromatic}, {"pixel_stretch", fx_pixel_stretch},
    {"fisheye", fx_fisheye},     {"defocus", fx_defocus},
    {"zoom_blur", fx_zoom_blur}, {"prism", fx_prism},
    {"mirror", fx_mirror},       {"water", fx_water},
    {"twirl", fx_twirl},
};

TEST(EffectsGeometric, SampleBilinear) {
    RgbaBitmap b(2, 2);
    b.set_pixel(0, 0, {0, 0, 0, 0});
    b.set_pixel(1, 0, {100, 200, 40, 255});
    b.set_pixel(0, 1, {50, 0, 0, 255});
    b.set_pixel(1, 1, {150, 100, 0, 55});
    // Integer points are the pixels themselves.
    EXPECT_EQ(sample_bilinear(b, 1, 0), (std::array<float, 4>{100, 200, 40, 255}));
    // Centre of the four: plain average, alpha interpolated independently of colour.
    EXPECT_EQ(sample_bilinear(b, 0.5f, 0.5f), (std::array<float, 4>{75, 75, 10, 141.25f}));
    // Quarter steps: top = 25, bottom = 75 at tx = 0.25; then ty = 0.75 gives 62.5.
    EXPECT_FLOAT_EQ(sample_bilinear(b, 0.25f, 0.75f)[0], 62.5f);
    // Outside repeats the edges: (-0.5, y) is column 0, far points are corners.
    EXPECT_EQ(sample_bilinear(b, -0.5f, 1.0f), (std::array<float, 4>{50, 0, 0, 255}));
    EXPECT_EQ(sample_bilinear(b, 1e30f, -1e30f), (std::array<float, 4>{100, 200, 40, 255}));
    // Not-a-number coordinates must not read out of bounds.
    (void)sample_bilinear(b, std::nanf(""), std::nanf(""));
}

TEST(EffectsGeometric, RemapIdentityIsExactAndRowLoopsSkipEmpty) {
    const RgbaBitmap src = pattern(17, 9);
    EXPECT_EQ(remap_rows(src, [](float u, float v) { return std::array<float, 2>{u, v}; }), src);
    const RgbaBitmap empty;
    for (const NamedFx& fx : kGeometric) EXPECT_TRUE(fx.fn(empty, 0.5f).empty()) << fx.name;
    // A one-pixel picture survives every effect.
    const RgbaBitmap one = RgbaBitmap::filled(1, 1, {9, 99, 199, 255});
    for (const NamedFx& fx : kGeometric) EXPECT_EQ(fx.fn(one, 0.7f).width, 1u) << fx.name;
}

TEST(EffectsGeometric, ResultsDoNotDependOnThreadCount) {
    const RgbaBitmap src = pattern(61, 37);
    for (const NamedFx& fx : kGeometric)
        for (float p : {0.0f, 0.5f, 1.0f}) {
            const auto [one, many] = on_one_and_many_threads(fx.fn, src, p);
            EXPECT_EQ(one, many) << fx.name << " p=" << p;
            EXPECT_EQ(one.width, src.width);
            EXPECT_EQ(one.height, src.height);
        }
}

TEST(EffectsGeometric, TwirlNeutralAtHalfAndOutsideRadius) {
    const RgbaBitmap src = pattern(40, 30);
    EXPECT_EQ(fx_twirl(src, 0.5f), src);
    // R = 0.48 * 30 = 14.4 around (20, 15): the corners lie outside at every angle.
    for (float p : {0.0f, 1.0f}) {
        const RgbaBitmap out = fx_twirl(src, p);
        EXPECT_NE(out, src);
        for (auto [x, y] : {std::pair{0u, 0u}, {39u, 29u}, {0u, 29u}, {39u, 0u}, {3u, 15u}})
            EXPECT_EQ(out.pixel(x, y), src.pixel(x, y)) << x << "," << y;
    }
}

TEST(EffectsGeometric, MirrorSides) {
    const RgbaBitmap src = pattern(9, 7);  // odd: the centre column and row stay
    struct Case {
        float p;
        int side;
    };
    for (Case c : {Case{0.0f, 0}, Case{0.3f, 1}, Case{0.5f, 1}, Case{0.6f, 2}, Case{1.0f, 3}}) {
        const RgbaBitmap out = fx_mirror(src, c.p);
        for (std::uint32_t y = 0; y < 7; ++y)
            for (std::uint32_t x = 0; x < 9; ++x) {
                std::uint32_t sx = x, sy = y;
                if (c.side == 0 && x > 4) sx = 8 - x;
                if (c.side == 1 && x < 4) sx = 8 - x;
                if (c.side == 2 && y > 3) sy = 6 - y;
                if (c.side == 3 && y < 3) sy = 6 - y;
                ASSERT_EQ(out.pixel(x, y), src.pixel(sx, sy)) << "p=" << c.p << " at " << x << "," << y;
            }
    }
}

TEST(EffectsGeometric, PixelStretchSmearsFromTheCut) {
    RgbaBitmap src = pattern(100, 3);
    src.set_pixel(54, 1, {10, 20, 31, 100});
    src.set_pixel(55, 1, {20, 41, 30, 201});
    const RgbaBitmap out = fx_pixel_stretch(src, 0.5f);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 55; ++x) ASSERT_EQ(out.pixel(x, y), src.pixel(x, y));
        for (std::uint32_t x = 55; x < 100; ++x)
            for (int c = 0; c < 4; ++c) {
                const float mean = (float(src.pixel(54, y)[c]) + float(src.pixel(55, y)[c])) * 0.5f;
                ASSERT_EQ(out.pixel(x, y)[c], std::uint8_t(std::round(mean)));
            }
    }
    // Halves round away from zero, alpha included.
    EXPECT_EQ(out.pixel(80, 1), (Rgba{15, 31, 31, 151}));
}

TEST(EffectsGeometric, PrismFacetsAndSeams) {
    const RgbaBitmap grey = RgbaBitmap::filled(60, 4, {200, 200, 200, 255});
    struct Case {
        float p;
        int facets;
    };
    for (Case c : {Case{0.5f, 4}, Case{0.125f, 3}, Case{0.0f, 2}, Case{1.0f, 6}}) {
        const RgbaBitmap out = fx_prism(grey, c.p);
        for (std::uint32_t x = 0; x < 60; ++x) {
            const bool seam = (x * std::uint32_t(c.facets)) % 60 == 0;
            // 200 / 255 * 0.85 -> 170 at a seam; full value a facet's 1/30 away from it.
            if (seam) EXPECT_EQ(out.pixel(x, 0)[0], 170) << c.p << " x=" << x;
            else EXPECT_GT(out.pixel(x, 0)[0], 170) << c.p << " x=" << x;
            EXPECT_EQ(out.pixel(x, 0)[3], 255);
        }
    }
    // Facets alternate: the first shows columns w/4 .. 3w/4 forwards, the second mirrored.
    RgbaBitmap ramp(40, 1);
    for (std::uint32_t x = 0; x < 40; ++x) ramp.set_pixel(x, 0, {std::uint8_t(x * 6), 0, 0, 255});
    const RgbaBitmap out = fx_prism(ramp, 0.5f);  // 4 facets of 10 columns
    EXPECT_LT(out.pixel(2, 0)[0], out.pixel(7, 0)[0]);
    EXPECT_GT(out.pixel(12, 0)[0], out.pixel(17, 0)[0]);
}

TEST(EffectsGeometric, ChromaticMovesOnlyRedAndBlue) {
    const RgbaBitmap src = pattern(40, 20);
    const RgbaBitmap out = fx_chromatic(src, 1.0f);
    for (std::size_t i = 0; i < src.pixel_count(); ++i) {
        ASSERT_EQ(out.pixels[i * 4 + 1], src.pixels[i * 4 + 1]);
        ASSERT_EQ(out.pixels[i * 4 + 3], src.pixels[i * 4 + 3]);
    }
    EXPECT_EQ(out.pixel(20, 10), src.pixel(20, 10));
    // Hand-computed corner: k = 40 * 0.024 = 0.96, d = (-0.5, -0.5), r = 0.7071,
    // offset = 2 * -0.5 * 0.7071 * 0.96 = -0.6788 in both axes; red samples (-0.68, -0.68),
    // i.e. the clamped corner itself, blue samples (0.68, 0.68) between pixels 0 and 1.
    EXPECT_EQ(out.pixel(0, 0)[0], src.pixel(0, 0)[0]);
    const float o = 2.0f * 0.5f * std::sqrt(0.5f) * 0.96f;
    const float blue = sample_bilinear(src, o, o)[2];
    EXPECT_EQ(out.pixel(0, 0)[2], std::uint8_t(blue));
}

TEST(EffectsGeometric, FisheyeKeepsCentreAndFlatPictures) {
    const RgbaBitmap src = pattern(31, 21);
    const RgbaBitmap out = fx_fisheye(src, 0.5f);
    AdjustParams vignette;
    vignette.vignette = 0.35f;
    const RgbaBitmap vig = apply_adjustments(src, vignette);
    EXPECT_EQ(out.pixel(15, 10), vig.pixel(15, 10));
    // Without the vignette the warp alone: a uniform picture stays uniform.
    const RgbaBitmap flat = RgbaBitmap::filled(31, 21, {90, 120, 150, 255});
    EXPECT_EQ(fx_fisheye(flat, 0.8f), apply_adjustments(flat, vignette));
}

TEST(EffectsGeometric, ZoomBlurKeepsFlatAndSmearsAlpha) {
    const RgbaBitmap flat = RgbaBitmap::filled(23, 17, {37, 201, 99, 255});
    EXPECT_EQ(fx_zoom_blur(flat, 0.5f), flat);
    // Opaque content in a transparent frame: its alpha reaches into the frame.
    RgbaBitmap framed(40, 40);
    for (std::uint32_t y = 5; y < 35; ++y)
        for (std::uint32_t x = 5; x < 35; ++x) framed.set_pixel(x, y, {255, 255, 255, 255});
    const RgbaBitmap out = fx_zoom_blur(framed, 1.0f);
    EXPECT_GT(out.pixel(2, 20)[3], 0);
    EXPECT_LT(out.pixel(2, 20)[3], 255);
    EXPECT_EQ(out.pixel(20, 20), (Rgba{255, 255, 255, 255}));
}

TEST(EffectsGeometric, ZoomBlurMatchesTheLiteralSampleSum) {
    const RgbaBitmap src = pattern(45, 31);
    for (float p : {0.0f, 0.5f, 1.0f}) {
        const float a = 0.04f + 0.16f * p, cx = 22.5f, cy = 15.5f;
        RgbaBitmap want = src;
        for (std::uint32_t y = 0; y < 31; ++y)
            for (std::uint32_t x = 0; x < 45; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int j = 0; j < 20; ++j) {
                    const float s = 1.0f - float(j) * a / 20.0f;
                    const auto v = sample_bilinear(src, (float(x) - cx) * s + cx, (float(y) - cy) * s + cy);
                    for (int c = 0; c < 4; ++c) sum[c] += v[c];
                }
                for (int c = 0; c < 4; ++c) want.at(x, y)[c] = std::uint8_t(std::clamp(sum[c] / 20.0f, 0.0f, 255.0f));
            }
        EXPECT_EQ(fx_zoom_blur(src, p), want) << p;
    }
}

TEST(EffectsGeometric, WaterKeepsFlatPictures) {
    const RgbaBitmap flat = RgbaBitmap::filled(30, 20, {1, 2, 3, 255});
    EXPECT_EQ(fx_water(flat, 0.3f), flat);
    const RgbaBitmap src = pattern(30, 20);
    const RgbaBitmap out = fx_water(src, 0.5f);
    EXPECT_NE(out, src);
}

TEST(EffectsGeometric, BokehKernelDisc) {
    EXPECT_EQ(bokeh_kernel(1.5f).size(), 9u);
    EXPECT_EQ(bokeh_kernel(2.0f).size(), 13u);
    const auto k = bokeh_kernel(2.0f);
    EXPECT_EQ(k.front(), (std::array<std::int32_t, 2>{0, -2}));
    EXPECT_EQ(k[1], (std::array<std::int32_t, 2>{-1, -1}));
    EXPECT_EQ(k.back(), (std::array<std::int32_t, 2>{0, 2}));
}

// The disc sum written out offset by offset, in kernel order.
RgbaBitmap defocus_literal(const RgbaBitmap& work, float r) {
    const auto kernel = bokeh_kernel(r);
    RgbaBitmap out = work;
    const std::int64_t ww = work.width, wh = work.height;
    for (std::int64_t y = 0; y < wh; ++y)
        for (std::int64_t x = 0; x < ww; ++x) {
            float sum[3] = {0, 0, 0};
            for (const auto& o : kernel) {
                const std::uint8_t* p = work.at(std::uint32_t(std::clamp<std::int64_t>(x + o[0], 0, ww - 1)),
                                                std::uint32_t(std::clamp<std::int64_t>(y + o[1], 0, wh - 1)));
                for (int c = 0; c < 3; ++c) sum[c] += std::pow(float(p[c]) / 255.0f, 3.0f);
            }
            for (int c = 0; c < 3; ++c)
                out.at(std::uint32_t(x), std::uint32_t(y))[c] =
                    float_to_byte(std::pow(sum[c] / float(kernel.size()), 0.33333334f));
        }
    return out;
}

TEST(EffectsGeometric, DefocusMatchesLiteralDiscSum) {
    for (auto [w, h] : {std::pair{37u, 23u}, {5u, 41u}, {120u, 3u}}) {
        const RgbaBitmap src = pattern(w, h);
        for (float p : {0.0f, 0.5f, 1.0f}) {
            const float m = float(std::max(w, h));
            const float r = std::max((0.004f + 0.018f * p) * m, 1.5f);
            const RgbaBitmap fast = fx_defocus(src, p);
            const RgbaBitmap slow = defocus_literal(src, r);
            // Summation order differs (row spans in double against one float sum), which can
            // move a value sitting exactly on a rounding edge by one level, never more.
            EXPECT_LE(max_channel_diff(fast, slow), 1) << w << "x" << h << " p=" << p;
        }
    }
    // Bright spots dominate: a single white pixel on black spreads at cube-root strength.
    RgbaBitmap dot = RgbaBitmap::filled(9, 9, {0, 0, 0, 255});
    dot.set_pixel(4, 4, {255, 255, 255, 255});
    const RgbaBitmap out = fx_defocus(dot, 0.0f);  // r = 1.5: the 3 x 3 square
    const std::uint8_t expect = float_to_byte(std::pow(1.0f / 9.0f, 0.33333334f));
    EXPECT_EQ(out.pixel(3, 3)[0], expect);
    EXPECT_EQ(out.pixel(5, 4)[1], expect);
    EXPECT_EQ(out.pixel(2, 4)[2], 0);
}

TEST(EffectsGeometric, DefocusReducesLargePictures) {
    // 1799 wide works at full size, 1800 at half size and is resized back; both keep a flat
    // picture flat and keep the size.
    for (std::uint32_t w : {1799u, 1800u, 2700u}) {
        const RgbaBitmap flat = RgbaBitmap::filled(w, 3, {180, 60, 20, 255});
        const RgbaBitmap out = fx_defocus(flat, 0.5f);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, 3u);
        EXPECT_EQ(out, flat) << w;
    }
    // At 1800 a sharp edge comes back blurred by the reduced radius but still in place.
    RgbaBitmap edge = RgbaBitmap::filled(1800, 2, {0, 0, 0, 255});
    for (std::uint32_t x = 900; x < 1800; ++x)
        for (std::uint32_t y = 0; y < 2; ++y) edge.set_pixel(x, y, {255, 255, 255, 255});
    const RgbaBitmap out = fx_defocus(edge, 0.5f);
    EXPECT_EQ(out.pixel(100, 0)[0], 0);
    EXPECT_EQ(out.pixel(1700, 1)[0], 255);
    EXPECT_GT(out.pixel(899, 0)[0], 0);
}

}  // namespace
}  // namespace vx
