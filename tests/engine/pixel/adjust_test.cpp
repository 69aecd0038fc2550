// The adjustment pipeline: every slider and the four tone curves as single-pixel cases worked
// out from the formulas, the curve tables, the folded fast pass against the literal per-pixel
// pass, vignette and grain, clarity and sharpen, and damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/core/parallel.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/core/cpu_levels.hpp"
#include "tests/engine/pixel/effects_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_picture;

Rgba adjust_one(Rgba px, const AdjustParams& p) {
    RgbaBitmap b = RgbaBitmap::filled(1, 1, px);
    return apply_adjustments(b, p).pixel(0, 0);
}

struct SliderCase {
    const char* slider;
    float value;
    Rgba in;
    Rgba out;
};

float AdjustParams::*slider_field(const std::string& name) {
    for (const AdjustSliderField& s : kAdjustSliderFields)
        if (name == s.name) return s.field;
    ADD_FAILURE() << "no slider " << name;
    return &AdjustParams::brightness;
}

TEST(Adjust, EachSliderOnOnePixel) {
    // Worked out step by step from the colour pass in single precision; alpha 77 must survive.
    const SliderCase cases[] = {
        {"brightness", 0.5f, {100, 150, 200, 77}, {145, 195, 245, 77}},
        {"brightness", -0.4f, {100, 150, 200, 77}, {64, 114, 164, 77}},
        {"contrast", 0.5f, {100, 150, 200, 77}, {79, 167, 254, 77}},
        {"contrast", -0.5f, {100, 150, 200, 77}, {112, 140, 167, 77}},
        {"contrast", -1.0f, {0, 128, 255, 77}, {115, 128, 140, 77}},  // slope 0.1, not 0
        {"contrast", 1.0f, {0, 100, 160, 77}, {0, 59, 209, 77}},      // slope 2.5
        {"saturation", 0.6f, {200, 100, 50, 77}, {249, 89, 9, 77}},
        {"saturation", -1.0f, {200, 100, 50, 77}, {118, 118, 118, 77}},
        {"exposure", 1.0f, {100, 200, 20, 77}, {200, 255, 40, 77}},
        {"exposure", -1.0f, {100, 200, 20, 77}, {50, 100, 10, 77}},
        {"warmth", 0.5f, {100, 100, 100, 77}, {115, 103, 85, 77}},
        {"tint", -0.5f, {100, 100, 100, 77}, {94, 113, 94, 77}},
        {"highlights", 0.3f, {200, 200, 200, 77}, {221, 221, 221, 77}},
        {"highlights", -0.8f, {200, 200, 200, 77}, {144, 144, 144, 77}},
        {"shadows", 0.8f, {40, 40, 40, 77}, {105, 105, 105, 77}},
        {"shadows", -0.8f, {40, 60, 80, 77}, {0, 5, 25, 77}},
        {"hue", 120.0f, {255, 0, 0, 77}, {0, 255, 0, 77}},
        {"hue", -120.0f, {255, 0, 0, 77}, {0, 0, 255, 77}},
        {"hue", 360.0f, {200, 100, 50, 77}, {200, 100, 50, 77}},
        {"hue", 45.0f, {200, 100, 50, 77}, {155, 166, 29, 77}},
        {"fade", 0.5f, {0, 128, 255, 77}, {15, 121, 226, 77}},
        {"fade", -0.5f, {0, 128, 255, 77}, {0, 128, 255, 77}},  // only positive fade acts
        // Neighbourhood steps on one flat pixel change nothing; negative sharpen and grain
        // are neutral, and a single pixel sits at the vignette's corner distance.
        {"clarity", 1.0f, {90, 140, 33, 77}, {90, 140, 33, 77}},
        {"clarity", -1.0f, {90, 140, 33, 77}, {90, 140, 33, 77}},
        {"sharpen", 1.0f, {90, 140, 33, 77}, {90, 140, 33, 77}},
        {"sharpen", -0.5f, {90, 140, 33, 77}, {90, 140, 33, 77}},
        {"grain", -1.0f, {90, 140, 33, 77}, {90, 140, 33, 77}},
    };
    for (const SliderCase& c : cases) {
        AdjustParams p;
        p.*slider_field(c.slider) = c.value;
        EXPECT_EQ(adjust_one(c.in, p), c.out) << c.slider << " = " << c.value;
    }
}

struct CurveCase {
    const char* what;
    Curve ToneCurves::*channel;
    Curve points;
    Rgba in;
    Rgba out;
};

TEST(Adjust, ToneCurvesOnOnePixel) {
    const Curve invert{{0.0f, 1.0f}, {1.0f, 0.0f}};
    const CurveCase cases[] = {
        {"master invert", &ToneCurves::master, invert, {100, 0, 255, 9}, {155, 255, 0, 9}},
        {"red invert", &ToneCurves::red, invert, {100, 50, 200, 9}, {155, 50, 200, 9}},
        {"green flat", &ToneCurves::green, {{0.0f, 0.5f}, {1.0f, 0.5f}}, {1, 2, 3, 9}, {1, 128, 3, 9}},
        {"blue lifted", &ToneCurves::blue, {{0.0f, 0.12f}, {1.0f, 0.85f}}, {0, 0, 0, 9}, {0, 0, 31, 9}},
        {"blue lowered", &ToneCurves::blue, {{0.0f, 0.12f}, {1.0f, 0.85f}}, {255, 255, 255, 9}, {255, 255, 217, 9}},
        {"held flat below first point",
         &ToneCurves::master,
         {{0.1f, 0.2f}, {1.0f, 1.0f}},
         {10, 20, 0, 9},
         {51, 51, 51, 9}},
        {"single point is identity", &ToneCurves::master, {{0.5f, 0.2f}}, {10, 128, 250, 9}, {10, 128, 250, 9}},
        {"coincident points are identity",
         &ToneCurves::red,
         {{0.5f, 0.0f}, {0.50005f, 1.0f}},
         {10, 128, 250, 9},
         {10, 128, 250, 9}},
    };
    for (const CurveCase& c : cases) {
        AdjustParams p;
        p.curves.*c.channel = c.points;
        EXPECT_EQ(adjust_one(c.in, p), c.out) << c.what;
    }
    // Master first, then the channel curve on its result: inverting both gives red back.
    AdjustParams both;
    both.curves.master = invert;
    both.curves.red = invert;
    EXPECT_EQ(adjust_one({100, 100, 100, 255}, both), (Rgba{100, 155, 155, 255}));
}

TEST(Adjust, CurveTableShape) {
    // Knots placed on table entries are met exactly; between them the table never falls.
    const Curve pts{{1.0f, 1.0f}, {153.0f / 255.0f, 0.3f}, {0.0f, 0.05f}, {51.0f / 255.0f, 0.25f}};
    const CurveLut t = build_curve_lut(pts);  // unsorted on purpose
    EXPECT_EQ(t[0], 0.05f);
    EXPECT_EQ(t[51], 0.25f);
    EXPECT_EQ(t[153], 0.3f);
    EXPECT_EQ(t[255], 1.0f);
    for (int k = 1; k < 256; ++k) EXPECT_GE(t[k], t[k - 1]) << k;

    const CurveLut id = build_curve_lut({});
    for (int k = 0; k < 256; ++k) EXPECT_EQ(id[k], float(k) / 255.0f);

    // Points that are not numbers (a damaged file) are left out, not sorted into the curve.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CurveLut with_nan = build_curve_lut({{0.0f, 1.0f}, {nan, 0.5f}, {1.0f, 0.0f}, {0.3f, nan}});
    const CurveLut plain = build_curve_lut({{0.0f, 1.0f}, {1.0f, 0.0f}});
    EXPECT_EQ(with_nan, plain);

    // Values beyond 0..1 are clamped.
    const CurveLut steep = build_curve_lut({{0.0f, 0.0f}, {0.5f, 1.0f}, {0.52f, 0.0f}, {1.0f, 1.0f}});
    for (float v : steep) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(Adjust, IdentityChecks) {
    AdjustParams p;
    EXPECT_TRUE(adjust_is_identity(p));
    EXPECT_TRUE(curves_are_default(p));
    p.curves.green = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};  // same line, more points
    EXPECT_FALSE(curves_are_default(p));
    p = AdjustParams{};
    p.grain = -1.0f;
    EXPECT_FALSE(adjust_is_identity(p));

    const RgbaBitmap src = noise_picture(37, 23, 1);
    EXPECT_EQ(apply_adjustments(src, AdjustParams{}), src);
    // The colour pass with neutral values reproduces every byte.
    for (float AdjustParams::*f : {&AdjustParams::sharpen, &AdjustParams::grain, &AdjustParams::fade}) {
        AdjustParams q;
        q.*f = -0.5f;
        EXPECT_EQ(apply_adjustments(src, q), src);
    }
}

// The literal colour pass, pixel by pixel.
RgbaBitmap literal_colour_pass(const RgbaBitmap& src, const AdjustParams& p) {
    RgbaBitmap out = src;
    const AdjustPixelPass pass = AdjustPixelPass::from_params(p);
    for (std::size_t i = 0; i < out.pixel_count(); ++i) adjust_pixel(pass, out.pixels.data() + i * 4);
    return out;
}

void check_folded_pass() {
    // 150 columns: groups of 64 pixels, then of 16, then single pixels; every byte value turns
    // up in every channel.
    const RgbaBitmap src = noise_picture(150, 24, 7);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Curve curves[] = {
        {{0.0f, 0.0f}, {1.0f, 1.0f}},
        {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}},
        {{0.0f, 0.12f}, {0.5f, 0.52f}, {1.0f, 0.92f}},
        {{0.0f, 1.0f}, {1.0f, 0.0f}},
    };
    for (int trial = 0; trial < 64; ++trial) {
        AdjustParams p;
        // Each trial switches a different subset of stages on.
        auto maybe = [&](int bit, float scale) { return (trial >> bit) & 1 ? u(rng) * scale : 0.0f; };
        p.brightness = u(rng) * 0.5f;
        p.contrast = u(rng);
        p.saturation = u(rng);
        p.exposure = u(rng) * 2.0f;
        p.warmth = maybe(0, 1.0f);
        p.tint = maybe(0, 1.0f);
        p.highlights = maybe(1, 1.0f);
        p.shadows = maybe(1, 1.0f);
        p.hue = maybe(2, 180.0f);
        p.fade = maybe(3, 1.0f);
        if ((trial >> 4) & 1) {
            p.curves.master = curves[trial % 4];
            p.curves.red = curves[(trial + 1) % 4];
            p.curves.blue = curves[(trial + 2) % 4];
        }
        if ((trial >> 5) & 1) p.curves.green = curves[(trial + 3) % 4];
        EXPECT_EQ(apply_adjustments(src, p), literal_colour_pass(src, p)) << "trial " << trial;
    }
}

void check_vignette_and_grain() {
    // Widths that leave 0..15 pixels after the last full vector group, with and without groups
    // of 64; odd and even heights (an even one has a middle row that is its own mirror row),
    // and one tall enough for four blocks of eight grain rows at once.
    for (std::uint32_t h : {27u, 16u, 70u}) {
        for (std::uint32_t w : {1u, 7u, 8u, 29u, 64u, 77u, 150u}) {
            const RgbaBitmap src = noise_picture(w, h, w + 100);
            for (float vignette : {0.0f, 0.8f, -0.6f}) {
                for (float grain : {0.0f, 0.7f}) {
                    if (vignette == 0.0f && grain == 0.0f) continue;
                    AdjustParams p;
                    p.vignette = vignette;
                    p.grain = grain;
                    p.contrast = 0.2f;
                    RgbaBitmap want = literal_colour_pass(src, p);
                    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
                    for (std::uint32_t y = 0; y < h; ++y)
                        vignette_grain_row(want.row(y), w, y, cx, cy, std::sqrt(cx * cx + cy * cy), vignette, grain);
                    RgbaBitmap got;
                    with_thread_limit(1, [&] { got = apply_adjustments(src, p); });
                    EXPECT_EQ(got, want) << w << "x" << h << " " << vignette << " " << grain;
                    EXPECT_EQ(apply_adjustments(src, p), want) << w << "x" << h << " " << vignette << " " << grain;
                    // The same after a neighbourhood step, where vignette and grain run as a
                    // pass of their own.
                    p.sharpen = 0.5f;
                    RgbaBitmap sharp = unsharp_mask(literal_colour_pass(src, p), 1.0f, 0.75f, 0.01f);
                    for (std::uint32_t y = 0; y < h; ++y)
                        vignette_grain_row(sharp.row(y), w, y, cx, cy, std::sqrt(cx * cx + cy * cy), vignette, grain);
                    EXPECT_EQ(apply_adjustments(src, p), sharp) << w << "x" << h << " sharpened";
                }
            }
        }
    }
}

TEST(Adjust, FoldedPassMatchesLiteralPass) {
    cpu_levels::on_every_cpu_level([](CpuLevel) { check_folded_pass(); });
}
TEST(Adjust, VectorVignetteAndGrainMatchRowPass) {
    cpu_levels::on_every_cpu_level([](CpuLevel) { check_vignette_and_grain(); });
}

TEST(Adjust, VignetteWeights) {
    const RgbaBitmap src = RgbaBitmap::filled(100, 50, {200, 200, 200, 255});
    AdjustParams p;
    p.vignette = 1.0f;
    const RgbaBitmap dark = apply_adjustments(src, p);
    EXPECT_EQ(dark.pixel(50, 25), (Rgba{200, 200, 200, 255}));
    EXPECT_EQ(dark.pixel(0, 0), (Rgba{32, 32, 32, 255}));
    EXPECT_EQ(dark.pixel(99, 49), (Rgba{35, 35, 35, 255}));
    p.vignette = -1.0f;
    const RgbaBitmap light = apply_adjustments(src, p);
    EXPECT_EQ(light.pixel(0, 0), (Rgba{246, 246, 246, 255}));
    EXPECT_EQ(light.pixel(50, 25), (Rgba{200, 200, 200, 255}));
}

TEST(Adjust, GrainIsMonochromeAndSeededPerRow) {
    AdjustParams p;
    p.grain = 1.0f;
    const RgbaBitmap grey = RgbaBitmap::filled(40, 30, {128, 128, 128, 200});
    const RgbaBitmap a = apply_adjustments(grey, p);
    EXPECT_EQ(a, apply_adjustments(grey, p));
    bool changed = false;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            Rgba px = a.pixel(x, y);
            ASSERT_EQ(px[0], px[1]);
            ASSERT_EQ(px[1], px[2]);
            ASSERT_EQ(px[3], 200);
            // 0.18 of full scale at most.
            ASSERT_LE(std::abs(int(px[0]) - 128), 47);
            changed |= px[0] != 128;
        }
    EXPECT_TRUE(changed);
    // A row's noise does not depend on how many rows follow it.
    const RgbaBitmap shorter = apply_adjustments(RgbaBitmap::filled(40, 10, {128, 128, 128, 200}), p);
    for (std::uint32_t y = 0; y < 10; ++y) EXPECT_EQ(0, std::memcmp(shorter.row(y), a.row(y), a.stride())) << y;
}

TEST(Adjust, ResultDoesNotDependOnThreadCount) {
    const RgbaBitmap src = noise_picture(301, 157, 3);
    AdjustParams p;
    p.brightness = 0.1f;
    p.contrast = 0.3f;
    p.highlights = -0.2f;
    p.hue = 30.0f;
    p.clarity = 0.6f;
    p.sharpen = 0.4f;
    p.vignette = 0.5f;
    p.grain = 0.4f;
    p.curves.master = {{0.0f, 0.0f}, {0.4f, 0.5f}, {1.0f, 1.0f}};
    RgbaBitmap one, many;
    with_thread_limit(1, [&] { one = apply_adjustments(src, p); });
    with_thread_limit(8, [&] { many = apply_adjustments(src, p); });
    EXPECT_EQ(one, many);
    // Fused (no neighbourhood steps) and separate vignette/grain passes agree too.
    p.clarity = 0.0f;
    p.sharpen = 0.0f;
    with_thread_limit(1, [&] { one = apply_adjustments(src, p); });
    with_thread_limit(8, [&] { many = apply_adjustments(src, p); });
    EXPECT_EQ(one, many);
}

TEST(Adjust, ClarityAndSharpenUseTheirRadii) {
    struct Case {
        std::uint32_t w, h;
        float radius;
    };
    for (const Case c : {Case{200, 100, 3.0f}, Case{1080, 4, 9.0f}, Case{2400, 6, 20.0f}, Case{4000, 3, 30.0f}}) {
        const RgbaBitmap src = noise_picture(c.w, c.h, c.w);
        AdjustParams p;
        p.clarity = 0.5f;
        EXPECT_EQ(apply_adjustments(src, p), unsharp_mask(src, c.radius, 0.4f, 0.0f)) << c.w;
        p.clarity = -1.0f;
        EXPECT_EQ(apply_adjustments(src, p), mix_images(src, blur(src, c.radius * 0.5f), 0.7f)) << c.w;
    }
    const RgbaBitmap src = noise_picture(50, 40, 5);
    AdjustParams p;
    p.sharpen = 0.6f;
    EXPECT_EQ(apply_adjustments(src, p), unsharp_mask(src, 1.0f, 1.5f * 0.6f, 0.01f));
}

TEST(Adjust, DamagedRecordsNeverCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const RgbaBitmap src = noise_picture(20, 10, 11);
    AdjustParams p;
    p.brightness = nan;
    p.clarity = nan;
    p.vignette = inf;
    p.grain = nan;
    // Values that are not numbers act as 0.
    EXPECT_EQ(apply_adjustments(src, p), src);
    // Extreme finite values saturate.
    AdjustParams q;
    q.exposure = 1e30f;
    const RgbaBitmap white = apply_adjustments(src, q);
    for (std::size_t i = 0; i < white.pixel_count(); ++i) {
        if (src.pixels[i * 4] != 0) {
            EXPECT_EQ(white.pixels[i * 4], 255);
        }
    }
    // Empty pictures stay empty.
    EXPECT_TRUE(apply_adjustments(RgbaBitmap(0, 5), q).empty());
}

}  // namespace
}  // namespace vx
