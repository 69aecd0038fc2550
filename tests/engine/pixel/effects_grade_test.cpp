// Tests of the colour-grade effects: their adjustment records, their own per-pixel passes and
// Dehaze's dark-channel method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/parallel.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/effects_grade.hpp"
#include "engine/pixel/effects_light.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/pixel/effects_fixture.hpp"

namespace vx {
namespace {

using fixture::Fx;
using fixture::NamedFx;
using fixture::pattern;

constexpr NamedFx kGrade[] = {
    {"blue_hour", fx_blue_hour}, {"lofi", fx_lofi},   {"film_stock", fx_film_stock}, {"nature", fx_nature},
    {"scenery", fx_scenery},     {"night", fx_night}, {"dehaze", fx_dehaze},         {"brilliance", fx_brilliance},
};

TEST(EffectsGrade, ReproducibleAndKeepAlpha) { fixture::expect_reproducible_keeping_alpha(kGrade, pattern(53, 37)); }

TEST(EffectsGrade, AdjustmentRecords) {
    // The setting moves only the named sliders.
    EXPECT_FLOAT_EQ(blue_hour_params(0.5f).exposure, -0.125f);
    EXPECT_FLOAT_EQ(blue_hour_params(0.5f).warmth, -0.7f);
    EXPECT_FLOAT_EQ(film_stock_params(0.0f).warmth, 0.15f);
    EXPECT_FLOAT_EQ(film_stock_params(1.0f).warmth, 0.35f);
    EXPECT_EQ(film_stock_params(1.0f).curves.master, default_curves().master);
    EXPECT_EQ(film_stock_params(0.2f).curves.blue, (Curve{{0.0f, 0.08f}, {0.5f, 0.47f}, {1.0f, 0.90f}}));
    EXPECT_FLOAT_EQ(lofi_params(1.0f).grain, 0.6f);
    EXPECT_EQ(nature_params(0.0f), nature_params(1.0f));
    EXPECT_EQ(night_params(0.0f), night_params(1.0f));
    EXPECT_FLOAT_EQ(scenery_params(1.0f).saturation, 0.45f);
    EXPECT_FLOAT_EQ(brilliance_params(1.0f).highlights, -0.5f);
    EXPECT_FLOAT_EQ(brilliance_params(1.0f).shadows, 0.65f);
    // Film Stock and Brilliance are their adjustment alone.
    const RgbaBitmap src = pattern(40, 30);
    for (float p : {0.0f, 0.6f}) {
        EXPECT_EQ(fx_film_stock(src, p), apply_adjustments(src, film_stock_params(p)));
        EXPECT_EQ(fx_brilliance(src, p), apply_adjustments(src, brilliance_params(p)));
    }
    EXPECT_EQ(fx_lofi(src, 0.3f), fx_flash(apply_adjustments(src, lofi_params(0.3f)), 0.25f));
}

// Pixels the effect's own pass must leave as the adjustment made them, and the expected value
// of the others, over a picture with every kind of colour.
TEST(EffectsGrade, OwnPassesTouchOnlyTheirPixels) {
    RgbaBitmap src(64, 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            src.set_pixel(x, y, {std::uint8_t(x * 4), std::uint8_t(y * 4), std::uint8_t((x * 7 + y * 3) % 256), 255});
    struct Case {
        const char* name;
        Fx fx;
        AdjustParams (*params)(float);
        // Expected channels from the adjusted ones (0..1), or false when untouched.
        std::function<bool(const float*, float*)> expect;
    };
    const float p = 0.5f;
    const Case cases[] = {
        {"blue_hour", fx_blue_hour, blue_hour_params,
         [](const float* c, float* o) {
             const float t = std::clamp(4.0f * (0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2] - 0.75f), 0.0f, 1.0f);
             o[0] = c[0] + 0.18f * t, o[1] = c[1] + 0.08f * t, o[2] = c[2] - 0.05f * t;
             return t > 0.0f;
         }},
        {"nature", fx_nature, nature_params,
         [p](const float* c, float* o) {
             const float e = std::max(c[1] - std::max(c[0], c[2]), 0.0f), k = 0.4f + 0.8f * p;
             o[0] = c[0] - 0.2f * k * e, o[1] = c[1] + 0.5f * k * e, o[2] = c[2] - 0.1f * k * e;
             return e > 0.0f;
         }},
        {"scenery", fx_scenery, scenery_params,
         [](const float* c, float* o) {
             const float e = std::max(c[2] - c[0], 0.0f);
             o[0] = c[0] - 0.1f * e, o[1] = c[1], o[2] = c[2] + 0.25f * e;
             return e > 0.0f;
         }},
    };
    for (const Case& k : cases) {
        const RgbaBitmap adjusted = apply_adjustments(src, k.params(p));
        const RgbaBitmap out = k.fx(src, p);
        int touched = 0;
        for (std::size_t i = 0; i < out.pixel_count(); ++i) {
            const std::uint8_t* a = &adjusted.pixels[i * 4];
            const float c[3] = {byte_to_float(a[0]), byte_to_float(a[1]), byte_to_float(a[2])};
            float o[3];
            const bool changes = k.expect(c, o);
            touched += changes;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(out.pixels[i * 4 + ch], changes ? float_to_byte(o[ch]) : a[ch]) << k.name << " pixel " << i;
        }
        EXPECT_GT(touched, 0) << k.name;  // the picture exercises both branches
    }
}

TEST(EffectsGrade, NightHaloComesOnlyFromBrightParts) {
    // Nothing bright after the grade: the adjustment alone.
    const RgbaBitmap dim = RgbaBitmap::filled(50, 40, {60, 70, 80, 255});
    EXPECT_EQ(fx_night(dim, 0.7f), apply_adjustments(dim, night_params(0.7f)));
    // A bright spot lights up its dark surroundings, warmer in red than in blue.
    RgbaBitmap spot = dim;
    for (std::uint32_t y = 15; y < 25; ++y)
        for (std::uint32_t x = 20; x < 30; ++x) spot.set_pixel(x, y, {255, 255, 255, 255});
    const RgbaBitmap base = apply_adjustments(spot, night_params(1.0f));
    const RgbaBitmap out = fx_night(spot, 1.0f);
    const std::uint8_t* b = base.at(18, 20);
    const std::uint8_t* o = out.at(18, 20);
    EXPECT_GT(o[0], b[0]);
    EXPECT_GT(int(o[0]) - b[0], int(o[2]) - b[2]);
    EXPECT_EQ(out.pixel(0, 0), base.pixel(0, 0));
}

TEST(EffectsGrade, DehazeUniformPictures) {
    struct Case {
        std::uint8_t in;
        std::uint8_t out;
    };
    // 128: d = 0.50196, A = 0.6 (the floor), t = 0.39346 -> 89. Above 0.6 A is the pixel itself.
    for (Case c : {Case{128, 89}, Case{200, 200}, Case{0, 0}, Case{255, 255}}) {
        const RgbaBitmap flat = RgbaBitmap::filled(40, 30, {c.in, c.in, c.in, 255});
        const RgbaBitmap out = fx_dehaze(flat, 0.5f);
        EXPECT_EQ(out.pixel(7, 9), (Rgba{c.out, c.out, c.out, 255})) << int(c.in);
        EXPECT_EQ(out.pixel(39, 29), out.pixel(0, 0)) << int(c.in);
    }
}

TEST(EffectsGrade, AtmosphericLightMatchesFullSort) {
    std::uint64_t s = 0x1234567;
    for (std::size_t n : {1u, 7u, 999u, 1000u, 1001u, 5000u, 123457u}) {
        HugeVec<float> d(n);
        for (float& v : d) {
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            v = float(s >> 40) / 16777216.0f;
        }
        HugeVec<float> sorted = d;
        std::sort(sorted.begin(), sorted.end(), std::greater<float>());
        const float want = std::max(sorted[std::min(n / 1000, n - 1)], 0.6f);
        EXPECT_EQ(dehaze_atmospheric_light(d), want) << n;
    }
    // Fewer than 1000 pixels: the single largest value.
    HugeVec<float> few{0.1f, 0.95f, 0.7f};
    EXPECT_EQ(dehaze_atmospheric_light(few), 0.95f);
}

TEST(EffectsGrade, DehazeDeepensHazyPixelsMore) {
    // A hazy half (bright minimum channel) next to a clear half: the haze is pulled apart from
    // the atmospheric light, and a stronger setting pulls further.
    RgbaBitmap pic(60, 20);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 60; ++x)
            pic.set_pixel(x, y, x < 30 ? Rgba{150, 160, 170, 255} : Rgba{20, 120, 40, 255});
    const RgbaBitmap weak = fx_dehaze(pic, 0.0f);
    const RgbaBitmap strong = fx_dehaze(pic, 1.0f);
    EXPECT_LT(weak.pixel(5, 10)[0], 150);
    EXPECT_LT(strong.pixel(5, 10)[0], weak.pixel(5, 10)[0]);
}

}  // namespace
}  // namespace vx
