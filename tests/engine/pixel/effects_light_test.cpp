// The light effects: hand-worked pixels, where the light sits for a given setting, pictures the
// effects must leave alone, and the fast ray and streak loops against their literal forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/effects_light.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/core/cpu_levels.hpp"
#include "tests/engine/pixel/effects_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_picture;

// Each probe is outside on both axes: (-5, -9) clamps to (0, 0) and the second to (2, 1). The low
// 32 bits of 1ll << 40 are zero, so narrowing the coordinate before clamping would land on row 0
// and miss the last pixel.
TEST(LightEffects, PixelClamped) {
    RgbaBitmap b(3, 2);
    b.set_pixel(0, 0, {1, 2, 3, 4});
    b.set_pixel(2, 1, {9, 8, 7, 6});
    EXPECT_EQ(pixel_clamped(b, -5, -9), (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(pixel_clamped(b, 99, 1ll << 40), (std::array<float, 4>{9, 8, 7, 6}));
}

TEST(LightEffects, FillLightFollowsPosition) {
    const RgbaBitmap grey = RgbaBitmap::filled(200, 100, {100, 100, 100, 255});
    // At the light centre k = 0.55: each channel gains (1 - c)^0.6 (1 - c) k, red and green a
    // little more.
    const RgbaBitmap left = fx_fill_light(grey, 0.0f);
    // The light centre is at 0.15 of the width and 0.35 of the height. Blue by hand: 1 - 100 / 255
    // = 0.608, 0.608^0.6 = 0.742, and 0.742 * 0.608 * 0.55 = 0.248, which adds 63 levels to 100.
    EXPECT_EQ(left.pixel(30, 35), (Rgba{169, 166, 163, 255}));
    const RgbaBitmap right = fx_fill_light(grey, 1.0f);
    // Column 170 mirrors column 30 across the 200 px width, so equal values show that moving the
    // light does not change its strength.
    EXPECT_EQ(right.pixel(170, 35), (Rgba{169, 166, 163, 255}));
    // Beyond 0.75 of the longer side (150 px) from the centre nothing changes.
    EXPECT_EQ(left.pixel(199, 99), (Rgba{100, 100, 100, 255}));
    // From (170, 35) this corner is about 182 px away, past the 150 px reach.
    EXPECT_EQ(right.pixel(0, 99), (Rgba{100, 100, 100, 255}));
}

TEST(LightEffects, WindowLightStripesAreVerticalAtHalf) {
    const RgbaBitmap src = RgbaBitmap::filled(120, 40, {150, 120, 90, 255});
    const RgbaBitmap out = fx_window_light(src, 0.5f);
    // Comparing whole rows covers alpha too. Stripes with any slant would shift columns between
    // rows and fail here.
    for (std::uint32_t y = 1; y < out.height; ++y) ASSERT_EQ(0, std::memcmp(out.row(y), out.row(0), out.stride())) << y;
    // Lit and shaded columns both occur.
    std::uint8_t lo = 255, hi = 0;
    for (std::uint32_t x = 0; x < out.width; ++x) {
        lo = std::min(lo, out.pixel(x, 0)[0]);
        hi = std::max(hi, out.pixel(x, 0)[0]);
    }
    // The source is one flat colour, so the whole spread in red comes from the light.
    EXPECT_GT(hi - lo, 40);
}

TEST(LightEffects, LightLeakColourAndPlace) {
    // On black the output shows the added light by itself, with no picture colour mixed into the
    // channel ratios below.
    const RgbaBitmap black = RgbaBitmap::filled(100, 80, {0, 0, 0, 255});
    const RgbaBitmap out = fx_light_leak(black, 0.0f);
    // Hue 0.02: red with a little green, no blue; strongest off the top right.
    const Rgba tr = out.pixel(99, 12);
    EXPECT_GT(tr[0], 150);
    EXPECT_GT(tr[1], 0);
    // At full saturation a hue of 0.02 puts green at 6 * 0.02 = 0.12 of red, so a quarter is a
    // loose upper bound.
    EXPECT_LT(tr[1], tr[0] / 4);
    EXPECT_EQ(tr[2], 0);
    EXPECT_GT(out.pixel(0, 72)[0], 60);                  // the second spot, bottom left
    EXPECT_EQ(out.pixel(50, 40), (Rgba{0, 0, 0, 255}));  // the middle stays dark
}

TEST(LightEffects, PicturesLeftAlone) {
    // Black has zero luminance, so the highlight mask is zero everywhere and the screen blend with
    // zero rays gives back the source.
    const RgbaBitmap black = RgbaBitmap::filled(64, 48, {0, 0, 0, 255});
    EXPECT_EQ(fx_light_rays(black, 0.5f), black);
    // Nothing bright enough to sparkle on.
    const RgbaBitmap dim = noise_picture(64, 48, 4);
    RgbaBitmap dimmer = dim;
    // Halving caps each colour byte at 127, a luminance of at most about 0.5. Alpha keeps its
    // noise, so the equality below also checks that it passes through.
    for (std::size_t i = 0; i < dimmer.pixel_count(); ++i)
        for (int c = 0; c < 3; ++c) dimmer.pixels[i * 4 + c] /= 2;
    EXPECT_EQ(fx_sparkle(dimmer, 1.0f), dimmer);
    // Sparkle on a white picture does find spots, and only brightens.
    const RgbaBitmap light = RgbaBitmap::filled(64, 48, {220, 220, 220, 255});
    const RgbaBitmap sparkled = fx_sparkle(light, 1.0f);
    EXPECT_NE(sparkled, light);
    // The loop runs over all bytes, so alpha may not drop either. The inequality test before it is
    // needed because an unchanged picture would satisfy this one.
    for (std::size_t i = 0; i < light.byte_size(); ++i) ASSERT_GE(sparkled.pixels[i], light.pixels[i]);
}

// The streaks of Long Exposure as written: 24 bilinear samples along the angle, per pixel.
RgbaBitmap literal_long_exposure(const RgbaBitmap& src, float p) {
    // Starting from a copy carries alpha over, since only the three colour channels are written
    // below.
    RgbaBitmap out = src;
    // The factor turns degrees into radians: p = 0 is horizontal, p = 0.5 is 90 degrees and
    // vertical, p = 1 is horizontal again with the samples taken in reverse.
    const float a = 180.0f * p * 0.017453292f;
    const float cs = std::cos(a), sn = std::sin(a);
    const float length = 0.06f * float(std::max(src.width, src.height));
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x) {
            float sum[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
            for (int k = 0; k < 24; ++k) {
                // Samples are centred on the pixel: k = 0 gives -length / 2 and k = 23 gives
                // +length / 2, both ends included.
                float t = (float(k) / 23.0f - 0.5f) * length;
                float sx = float(x) + t * cs, sy = float(y) + t * sn;
                float x0 = std::floor(sx), y0 = std::floor(sy);
                float fx = sx - x0, fy = sy - y0;
                // Near a border part of the streak lies outside the picture, and clamping repeats
                // the edge pixel there. Flooring comes first, so -0.3 becomes -1 with a fraction
                // of 0.7 instead of 0 with a negative one.
                auto at = [&](float xx, float yy) { return pixel_clamped(src, std::int64_t(xx), std::int64_t(yy)); };
                auto p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
                for (int c = 0; c < 3; ++c) {
                    float v = ((1 - fx) * p00[c] + fx * p10[c]) * (1 - fy) + ((1 - fx) * p01[c] + fx * p11[c]) * fy;
                    sum[c] += v;
                    mx[c] = std::max(mx[c], v);
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The maximum keeps small lights visible as trails: one sample of 240 among 23
                // black ones gives 0.4 * 240 + 0.6 * 10 = 102, where the mean alone would give 10.
                float o = std::min(255.0f, 0.4f * mx[c] + 0.6f * (sum[c] / 24.0f));
                // The conversion truncates where the rays below use float_to_byte. The comparison
                // is exact, so rounding here would break it.
                out.at(x, y)[c] = std::uint8_t(std::clamp(o, 0.0f, 255.0f));
            }
        }
    return out;
}

// The rays of Light Rays as written, after the light search and the highlight mask.
RgbaBitmap literal_light_rays(const RgbaBitmap& src, float p) {
    const std::uint32_t w = src.width, h = src.height;
    // The light search runs on an eighth-size blurred copy, so a broad bright area wins over a
    // lone bright pixel. The floor of 1 keeps sides under 8 px from becoming zero.
    RgbaBitmap small = blur(resize_area(src, std::max(w / 8, 1u), std::max(h / 8, 1u)), 2.0f);
    // Top-row scores cannot be negative, so the first pixel already beats -1 and a position is
    // found even on black.
    float best = -1;
    std::uint32_t bx = 0, by = 0;
    for (std::uint32_t y = 0; y < small.height; ++y)
        for (std::uint32_t x = 0; x < small.width; ++x) {
            Rgba q = small.pixel(x, y);
            // Height is favoured: with 6 small rows, row 3 loses 80 * 3 / 6 = 40 points. The
            // strict comparison below keeps the first of equal scores in row order, which decides
            // where the light sits on flat pictures.
            float s = float(q[0] + q[1] + q[2]) - 80.0f * (float(y) / float(small.height));
            if (s > best) best = s, bx = x, by = y;
        }
    // This maps the small pixel back to the middle of its 8 x 8 block, for example bx = 2 to
    // column 20.
    const float lx = float(8 * bx + 4), ly = float(8 * by + 4);
    RgbaBitmap mask = src;
    for (std::size_t i = 0; i < src.pixel_count(); ++i) {
        float r = src.pixels[i * 4] / 255.0f, g = src.pixels[i * 4 + 1] / 255.0f, b = src.pixels[i * 4 + 2] / 255.0f;
        // The mask ramps from 0 at luminance 0.62 to 1 at full white; 0.81 gives 0.5.
        float m = std::clamp((0.2126f * r + 0.7152f * g + 0.0722f * b - 0.62f) / 0.38f, 0.0f, 1.0f);
        // The per-channel floors of 0.9, 0.85 and 0.7 give the light a warm cast even where the
        // highlight itself is coloured. Multiplying by m afterwards keeps dark pixels at zero.
        mask.pixels[i * 4] = float_to_byte(std::max(r, 0.9f) * m);
        mask.pixels[i * 4 + 1] = float_to_byte(std::max(g, 0.85f) * m);
        mask.pixels[i * 4 + 2] = float_to_byte(std::max(b, 0.7f) * m);
    }
    // Decay per step: after 40 steps the weight is about 0.015 at p = 0 and 0.45 at p = 1, so
    // higher settings draw longer rays.
    const float d = 0.9f + 0.08f * p;
    RgbaBitmap out = src;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Forty steps cover 90% of the way to the light. A pixel 80 columns away moves 1.8 per
            // step and stops 72 columns along.
            float stx = 0.9f * (lx - float(x)) / 40.0f, sty = 0.9f * (ly - float(y)) / 40.0f;
            float px = float(x), py = float(y), acc[3] = {0, 0, 0}, wgt = 1.0f;
            for (int k = 1; k <= 40; ++k) {
                // The position is built up by repeated addition. Computing x + k * stx would round
                // differently and could pick another pixel after truncation, which an exact
                // comparison would show.
                px += stx;
                py += sty;
                auto m = pixel_clamped(mask, std::int64_t(std::trunc(px)), std::int64_t(std::trunc(py)));
                // The weight is applied before it decays, so the first sample counts in full.
                for (int c = 0; c < 3; ++c) acc[c] += m[c] / 255.0f * wgt;
                wgt *= d;
            }
            Rgba s = src.pixel(x, y);
            float ray[3];
            // With a fully lit mask at d = 0.9 the weights sum to about 9.85, so the ray is 2.2 *
            // 9.85 / 40 = 0.54. It is then screened over the source, which leaves white white.
            for (int c = 0; c < 3; ++c) ray[c] = 2.2f * acc[c] / 40.0f;
            ray[2] *= 0.9f;
            for (int c = 0; c < 3; ++c)
                out.at(x, y)[c] = float_to_byte(1.0f - (1.0f - ray[c]) * (1.0f - s[c] / 255.0f));
        }
    return out;
}

TEST(LightEffects, FastLoopsMatchLiteralForms) {
    // The sizes cover sides not divisible by 8, an even case, and a width of 9 whose search
    // picture is a single column.
    for (auto [w, h] : {std::pair{37u, 23u}, std::pair{64u, 48u}, std::pair{9u, 40u}}) {
        RgbaBitmap src = noise_picture(w, h, w * h);
        // A bright patch so the rays have a source.
        for (std::uint32_t y = h / 4; y < h / 2; ++y)
            for (std::uint32_t x = w / 2; x < w * 3 / 4; ++x) src.set_pixel(x, y, {250, 245, 240, 255});
        // Both forms are computed inside the callback, so each level is compared with a literal
        // result made under that same level. Equality is exact and includes the noisy alpha.
        cpu_levels::on_every_cpu_level([&](CpuLevel) {
            for (float p : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f}) {
                EXPECT_EQ(fx_long_exposure(src, p), literal_long_exposure(src, p)) << w << " p " << p;
                EXPECT_EQ(fx_light_rays(src, p), literal_light_rays(src, p)) << w << " p " << p;
            }
        });
    }
}

// Row y has red 8 * y, so direction shows in red alone. The vertical streak is 0.06 * 60 = 3.6 px
// long: at row 15 the mean stays near 120 while the maximum reaches about 134, giving roughly 125.
TEST(LightEffects, LongExposureDirection) {
    // Rows of one colour each: a horizontal streak keeps them (within the truncation).
    RgbaBitmap rows(60, 30);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 60; ++x) rows.set_pixel(x, y, {std::uint8_t(y * 8), 90, 200, 255});
    const RgbaBitmap h = fx_long_exposure(rows, 0.0f);
    // Samples along one row are equal, but the weighted sum can fall just under the whole number
    // and truncate one level lower.
    for (std::size_t i = 0; i < rows.byte_size(); ++i) ASSERT_LE(std::abs(int(h.pixels[i]) - int(rows.pixels[i])), 1);
    // A vertical streak mixes the rows instead.
    EXPECT_GT(fx_long_exposure(rows, 0.5f).pixel(30, 15)[0], rows.pixel(30, 15)[0] + 1);
}

TEST(LightEffects, FlashCornersAtFiftyFivePercent) {
    const RgbaBitmap src = noise_picture(80, 60, 2);
    const RgbaBitmap base = apply_adjustments(src, with_sliders({{&AdjustParams::contrast, 0.35f},
                                                                 {&AdjustParams::saturation, 0.1f},
                                                                 {&AdjustParams::highlights, 0.2f}}));
    const RgbaBitmap out = fx_flash(src, 0.5f);
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{79u, 0u}, std::pair{0u, 59u}, std::pair{79u, 59u}}) {
        Rgba b = base.pixel(x, y), o = out.pixel(x, y);
        // The factor applies to the adjusted picture, not the source, so the base must use the
        // same three sliders as the effect. An adjusted 200 becomes 110.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(o[c], float_to_byte(b[c] / 255.0f * 0.55f)) << x << "," << y;
        EXPECT_EQ(o[3], src.pixel(x, y)[3]);
    }
}

TEST(LightEffects, DigicamGrainIsSmallAndRepeats) {
    // A dark flat picture has no highlights, so no halo: what remains is the base plus grain.
    const RgbaBitmap dark = RgbaBitmap::filled(50, 40, {60, 70, 80, 255});
    const RgbaBitmap base = apply_adjustments(dark, with_sliders({{&AdjustParams::contrast, 0.2f},
                                                                  {&AdjustParams::saturation, 0.15f},
                                                                  {&AdjustParams::warmth, -0.25f},
                                                                  {&AdjustParams::tint, 0.05f},
                                                                  {&AdjustParams::highlights, 0.15f},
                                                                  {&AdjustParams::sharpen, 0.5f}}));
    const RgbaBitmap out = fx_digicam(dark, 0.5f);
    EXPECT_EQ(out, fx_digicam(dark, 0.5f));
    int moved = 0;
    for (std::size_t i = 0; i < out.pixel_count(); ++i)
        for (int c = 0; c < 3; ++c) {
            int d = int(out.pixels[i * 4 + c]) - int(base.pixels[i * 4 + c]);
            // The base already contains the sharpening and colour sliders, so this difference is
            // grain alone, held to 7 levels either way.
            ASSERT_LE(std::abs(d), 7);
            moved += d != 0;
        }
    // There are 50 * 40 * 3 = 6000 colour values; requiring over 1000 to move stops a picture
    // without grain from passing the bound above.
    EXPECT_GT(moved, 1000);
}

TEST(LightEffects, AfterglowWarmsHighlightsAndCoolsShadows) {
    RgbaBitmap src(2, 1);
    src.set_pixel(0, 0, {230, 230, 230, 255});
    src.set_pixel(1, 0, {30, 30, 30, 255});
    // Comparing with this base separates the toning from the contrast and fade changes, which
    // shift both pixels on their own.
    const RgbaBitmap base =
        apply_adjustments(src, with_sliders({{&AdjustParams::contrast, -0.05f}, {&AdjustParams::fade, 0.2f}}));
    const RgbaBitmap out = fx_afterglow(src, 1.0f);
    const Rgba hi = out.pixel(0, 0), lo = out.pixel(1, 0), bh = base.pixel(0, 0), bl = base.pixel(1, 0);
    EXPECT_GE(hi[0], bh[0]);
    EXPECT_LT(hi[2], bh[2]);  // blue factor 0.52 at full warmth
    EXPECT_LT(lo[1], bl[1]);  // green 0.45 in the shadows
    // This compares channels within the output pixel, because the violet cast is a relation
    // between blue and red and not a change from the base.
    EXPECT_GT(lo[2], lo[0]);  // violet
}

TEST(LightEffects, HeartLightsStayTintedByThePicture) {
    const RgbaBitmap blue = RgbaBitmap::filled(120, 90, {10, 20, 200, 255});
    const RgbaBitmap out = fx_heart_lights(blue, 1.0f);
    // An unchanged picture would pass the loop below, so this first makes sure that some lights
    // were drawn.
    ASSERT_NE(out, blue);
    for (std::size_t i = 0; i < out.pixel_count(); ++i)
        for (int c = 0; c < 3; ++c) ASSERT_GE(out.pixels[i * 4 + c], blue.pixels[i * 4 + c]);
}

}  // namespace
}  // namespace vx
