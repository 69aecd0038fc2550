// The classic filters: colour maps on known pixels, the preset records, the quantisers, the
// glitch bands, the running-sum motion blur against the literal one, and the multi-step
// operations on pictures whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "engine/pixel/adjust.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/filters_classic.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/pixel/effects_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_picture;

using MapFn = RgbaBitmap (*)(const RgbaBitmap&);

// Checks the classic filters by three means: tables of inputs with expected bytes or settings, a
// plain reimplementation for the motion blur, and properties that must hold on seeded noise or
// flat pictures. Each row here pairs a filter, reached through a function pointer, with one input
// colour and the colour it must give. Expected pictures are mostly compared byte for byte, so a
// change in rounding shows up as a failure. Each test builds its own pictures and generator state,
// so the tests can run in any order.
struct PixelCase {
    const char* filter;
    // Holds filters that take the picture alone; those with a further argument, such as
    // filter_neon, need their own test.
    MapFn fn;
    Rgba in;
    Rgba out;
};

TEST(ClassicFilters, ColourMapsOnKnownPixels) {
    // The alphas of 200, 7, 9, 40 and 1 show that alpha passes through unchanged. The Solarize
    // rows fit a slope of 1.6 that turns round at the middle: 64 x 1.6 = 102.4 gives 102, and (255
    // - 200) x 1.6 = 88.
    const PixelCase cases[] = {
        {"B&W red", filter_bw, {255, 0, 0, 200}, {54, 54, 54, 200}},
        {"B&W green", filter_bw, {0, 255, 0, 200}, {182, 182, 182, 200}},
        {"B&W blue", filter_bw, {0, 0, 255, 200}, {18, 18, 18, 200}},
        {"B&W white", filter_bw, {255, 255, 255, 7}, {255, 255, 255, 7}},
        {"Sepia white", filter_sepia, {255, 255, 255, 255}, {255, 255, 239, 255}},
        {"Sepia black", filter_sepia, {0, 0, 0, 9}, {0, 0, 0, 9}},
        {"Duotone black", filter_duotone, {0, 0, 0, 255}, {27, 55, 136, 255}},
        {"Cinematic grade black", filter_cinematic_grade, {0, 0, 0, 255}, {0, 0, 26, 255}},
        {"Invert", filter_invert, {0, 100, 255, 40}, {255, 155, 0, 40}},
        {"Solarize low", filter_solarize, {0, 64, 127, 1}, {0, 102, 203, 1}},
        {"Solarize high", filter_solarize, {128, 255, 200, 1}, {203, 0, 88, 1}},
    };
    for (const PixelCase& c : cases) {
        RgbaBitmap b = RgbaBitmap::filled(2, 2, c.in);
        EXPECT_EQ(c.fn(b).pixel(1, 1), c.out) << c.filter;
    }
}

TEST(ClassicFilters, Quantisers) {
    RgbaBitmap ramp(256, 1);
    for (int i = 0; i < 256; ++i)
        ramp.set_pixel(std::uint32_t(i), 0, {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255});
    const RgbaBitmap post = filter_posterize(ramp);
    for (int i = 0; i < 256; ++i) {
        // Five levels spaced 63.75 apart, each input going to the nearest: 31 / 63.75 = 0.49 falls
        // to 0, while 32 / 63.75 = 0.50 just passes the half and gives 64.
        const int want = i < 32 ? 0 : i < 96 ? 64 : i < 160 ? 128 : i < 224 ? 191 : 255;
        EXPECT_EQ(post.pixel(std::uint32_t(i), 0)[0], want) << i;
    }
    const RgbaBitmap paint = filter_paint_quantize(ramp);
    // Nine levels spaced 255 / 8 = 31.875 apart and rounded, which is why the step from 128 to 159
    // is 31 and not 32.
    const std::set<int> allowed{0, 32, 64, 96, 128, 159, 191, 223, 255};
    std::set<int> seen;
    for (int i = 0; i < 256; ++i) seen.insert(paint.pixel(std::uint32_t(i), 0)[0]);
    // Comparing the sets checks both directions: no other level appears and none of the nine is
    // left out.
    EXPECT_EQ(seen, allowed);
    const RgbaBitmap src = noise_picture(31, 17, 5);
    EXPECT_EQ(filter_invert(filter_invert(src)), src);
}

TEST(ClassicFilters, PresetRecords) {
    // The member pointer lets a table row name the field it sets, so one loop can build the
    // expected record for every preset.
    struct Slider {
        float AdjustParams::*field;
        float value;
    };
    struct Preset {
        const char* name;
        AdjustParams (*make)();
        std::vector<Slider> sliders;
        // Null means that the preset leaves the tone curves at their defaults; points is then not
        // read.
        Curve ToneCurves::*curve = nullptr;
        Curve points{};
    };
    using A = AdjustParams;
    const Preset presets[] = {
        {"noir", preset_noir_tone, {{&A::contrast, 0.55f}, {&A::vignette, 0.6f}, {&A::grain, 0.1f}}},
        {"vintage",
         preset_vintage,
         {{&A::saturation, -0.35f}, {&A::warmth, 0.35f}, {&A::fade, 0.5f}, {&A::vignette, 0.5f}, {&A::grain, 0.12f}},
         &ToneCurves::blue,
         {{0.0f, 0.12f}, {1.0f, 0.85f}}},
        {"lomo",
         preset_lomo,
         {{&A::contrast, 0.4f}, {&A::saturation, 0.45f}, {&A::vignette, 0.9f}},
         &ToneCurves::master,
         {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}}},
        {"cinematic", preset_cinematic_tone, {{&A::contrast, 0.25f}, {&A::saturation, -0.1f}}},
        {"warm", preset_warm, {{&A::saturation, 0.1f}, {&A::warmth, 0.6f}}},
        {"cool", preset_cool, {{&A::warmth, -0.6f}, {&A::tint, -0.1f}}},
        {"fade", preset_fade, {{&A::contrast, -0.2f}, {&A::saturation, -0.2f}, {&A::fade, 0.8f}}},
        {"dramatic",
         preset_dramatic,
         {{&A::contrast, 0.5f},
          {&A::saturation, -0.25f},
          {&A::shadows, -0.2f},
          {&A::clarity, 0.7f},
          {&A::vignette, 0.5f}}},
        {"pop", preset_pop, {{&A::contrast, 0.3f}, {&A::saturation, 0.8f}, {&A::clarity, 0.2f}}},
        {"polaroid",
         preset_polaroid,
         {{&A::saturation, -0.1f}, {&A::warmth, 0.2f}, {&A::tint, 0.1f}, {&A::fade, 0.35f}},
         &ToneCurves::blue,
         {{0.0f, 0.1f}, {1.0f, 0.92f}}},
        {"hdr",
         preset_hdr,
         {{&A::saturation, 0.3f},
          {&A::highlights, -0.45f},
          {&A::shadows, 0.5f},
          {&A::clarity, 1.0f},
          {&A::sharpen, 0.3f}}},
        {"tilt-shift", preset_tilt_shift_tone, {{&A::contrast, 0.1f}, {&A::saturation, 0.3f}}},
        {"vignette", preset_vignette, {{&A::vignette, 1.0f}}},
        {"grain", preset_grain, {{&A::contrast, 0.05f}, {&A::grain, 0.5f}}},
        {"sunset",
         preset_sunset,
         {{&A::contrast, 0.15f}, {&A::saturation, 0.25f}, {&A::warmth, 0.8f}, {&A::tint, 0.3f}, {&A::vignette, 0.3f}}},
        {"mono", preset_mono_tone, {{&A::contrast, -0.1f}, {&A::fade, 0.4f}}},
        {"dreamy", preset_dreamy_tone, {{&A::warmth, 0.15f}, {&A::fade, 0.15f}}},
    };
    for (const Preset& p : presets) {
        AdjustParams want;
        // The expected record starts from the defaults, and whole records are compared. A preset
        // that also changed a field missing from its row would therefore fail.
        for (const Slider& s : p.sliders) want.*s.field = s.value;
        if (p.curve) want.curves.*p.curve = p.points;
        EXPECT_EQ(p.make(), want) << p.name;
    }
    // A cross-processed look bends three curves at once.
    const AdjustParams x = preset_cross_process();
    EXPECT_EQ(x.saturation, 0.2f);
    EXPECT_EQ(x.curves.red, (Curve{{0.0f, 0.0f}, {0.25f, 0.15f}, {0.75f, 0.88f}, {1.0f, 1.0f}}));
    EXPECT_EQ(x.curves.green, (Curve{{0.0f, 0.0f}, {0.3f, 0.25f}, {0.7f, 0.82f}, {1.0f, 1.0f}}));
    EXPECT_EQ(x.curves.blue, (Curve{{0.0f, 0.2f}, {1.0f, 0.8f}}));
    // The master curve must stay at its default while the three colour curves change.
    EXPECT_EQ(x.curves.master, default_curves().master);
}

TEST(ClassicFilters, PixelateCells) {
    // The results fit the longer side divided by 60 with the fraction cut off: 179 / 60 = 2.98
    // gives 2, 120 gives 2 whichever side it is, and 1800 gives 30.
    EXPECT_EQ(pixelate_cell(179, 100), 2u);
    EXPECT_EQ(pixelate_cell(100, 120), 2u);
    EXPECT_EQ(pixelate_cell(1800, 1200), 30u);
    // Every cell of the result holds one colour.
    const RgbaBitmap out = filter_pixelate(noise_picture(40, 30, 8));
    ASSERT_EQ(out.width, 40u);
    ASSERT_EQ(out.height, 30u);
    // The picture is 40 x 30, too small for 40 / 60 to give a usable cell, so the cells are 2
    // pixels and the loops step by 2. Both sides are even, which keeps x + 1 and y + 1 inside.
    for (std::uint32_t y = 0; y < 30; y += 2)
        for (std::uint32_t x = 0; x < 40; x += 2) {
            EXPECT_EQ(out.pixel(x + 1, y), out.pixel(x, y));
            EXPECT_EQ(out.pixel(x, y + 1), out.pixel(x, y));
        }
}

TEST(ClassicFilters, GlitchBands) {
    std::uint64_t s = kGlitchSeed;
    // Under 40 rows every band is empty: only the channel split remains.
    for (const GlitchBand& b : glitch_bands(s, 39, 2)) EXPECT_EQ(b.start, b.end);
    const RgbaBitmap src = noise_picture(100, 30, 3);
    const RgbaBitmap out = filter_glitch(src);
    const int shift = 2;  // max(0.012 x 100, 2)
    for (std::uint32_t y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            const Rgba o = out.pixel(std::uint32_t(x), y);
            // Red is read from two columns to the right and blue from two to the left, while green
            // and alpha stay. At the borders the edge column repeats: at x = 99 red comes from
            // column 99 itself.
            EXPECT_EQ(o[0], src.pixel(std::uint32_t(std::clamp(x + shift, 0, 99)), y)[0]);
            EXPECT_EQ(o[1], src.pixel(std::uint32_t(x), y)[1]);
            EXPECT_EQ(o[2], src.pixel(std::uint32_t(std::clamp(x - shift, 0, 99)), y)[2]);
            EXPECT_EQ(o[3], src.pixel(std::uint32_t(x), y)[3]);
        }
    // Taller pictures get bands of at most h / 20 - 1 rows, inside the picture, and offsets
    // that are whole multiples of nothing in particular but bounded by six shifts.
    for (std::uint32_t h : {40u, 100u, 1000u}) {
        // Starting again from the seed makes each height's bands independent of the heights tried
        // before it.
        std::uint64_t st = kGlitchSeed;
        bool any = false;
        for (const GlitchBand& b : glitch_bands(st, h, 5)) {
            EXPECT_LT(b.start, h);
            EXPECT_LE(b.end - b.start, h / 20 - 1);
            // Six shifts of 5 pixels make 30, in either direction.
            EXPECT_LE(std::abs(b.offset), 30);
            any |= b.end > b.start;
        }
        // Without this check, bands that were all empty would satisfy the limits above.
        EXPECT_TRUE(any) << h;
    }
    // Same size, same glitch; the generator restarts on every call.
    EXPECT_EQ(filter_glitch(noise_picture(64, 80, 1)), filter_glitch(noise_picture(64, 80, 1)));
}

// The horizontal box of Motion as written: 2r + 1 samples summed one by one.
RgbaBitmap literal_motion(const RgbaBitmap& src) {
    const int w = int(src.width);
    // The radius is at least 3 and loses its fraction: a width of 50 gives 1.5, raised to 3, and
    // 333 gives 9.99, cut to 9.
    const int r = int(std::trunc(std::max(0.03f * float(w), 3.0f)));
    RgbaBitmap out = src;
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                // Samples past a border repeat the edge pixel, so the divisor is 2r + 1
                // everywhere, even in a picture one pixel wide. The sums are whole numbers of at
                // most 19 x 255 = 4845 at the widths tested, which a float holds exactly, so a
                // running sum can match this one to the byte.
                for (int k = -r; k <= r; ++k) sum += float(src.pixel(std::uint32_t(std::clamp(x + k, 0, w - 1)), y)[c]);
                out.at(std::uint32_t(x), y)[c] = std::uint8_t(std::clamp(sum / float(2 * r + 1), 0.0f, 255.0f));
            }
    return out;
}

TEST(ClassicFilters, MotionRunningSumMatchesLiteral) {
    // Widths 1 and 2 are narrower than the seven-sample window, 7 equals it, and 333 gives a
    // larger radius. The width also serves as the noise seed.
    for (std::uint32_t w : {1u, 2u, 7u, 50u, 333u}) {
        const RgbaBitmap src = noise_picture(w, 9, w);
        EXPECT_EQ(filter_motion(src), literal_motion(src)) << w;
    }
    // 50 pixels wide: r = 3, seven samples.
    RgbaBitmap spike = RgbaBitmap::filled(50, 1, {0, 0, 0, 0});
    spike.set_pixel(25, 0, {70, 140, 210, 255});
    const RgbaBitmap m = filter_motion(spike);
    // The spike at column 25 reaches 3 columns each way, from 22 to 28. Each result is a seventh
    // of it, with the fraction cut off: 70 / 7 = 10 and 255 / 7 = 36.4 gives 36. Column 21 is just
    // out of reach.
    EXPECT_EQ(m.pixel(22, 0), (Rgba{10, 20, 30, 36}));
    EXPECT_EQ(m.pixel(28, 0), (Rgba{10, 20, 30, 36}));
    EXPECT_EQ(m.pixel(21, 0), (Rgba{0, 0, 0, 0}));
}

TEST(ClassicFilters, EmbossHalftoneAndEdges) {
    RgbaBitmap e = RgbaBitmap::filled(3, 3, {50, 50, 50, 255});
    e.set_pixel(2, 2, {60, 70, 80, 255});
    EXPECT_EQ(filter_emboss(e).pixel(1, 1), (Rgba{165, 165, 165, 255}));
    // A flat picture has no relief, so any colour turns into the middle grey 128 while alpha stays
    // at 3.
    EXPECT_EQ(filter_emboss(RgbaBitmap::filled(4, 4, {9, 99, 199, 3})).pixel(2, 2), (Rgba{128, 128, 128, 3}));

    // Black is ink nearly everywhere, white paper nearly everywhere with faint dots.
    const Rgba ink{41, 31, 46, 255}, paper{245, 240, 230, 255};
    // Share of the pixels that match the colour exactly; blended pixels at the rim of a dot do not
    // count.
    auto share = [](const RgbaBitmap& b, Rgba c) {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x) n += b.pixel(x, y) == c;
        return double(n) / double(b.pixel_count());
    };
    const RgbaBitmap black = filter_halftone(RgbaBitmap::filled(120, 90, {0, 0, 0, 255}));
    const RgbaBitmap white = filter_halftone(RgbaBitmap::filled(120, 90, {255, 255, 255, 255}));
    EXPECT_GT(share(black, ink), 0.8);
    EXPECT_LT(share(black, ink), 1.0);
    EXPECT_GT(share(white, paper), 0.8);
    EXPECT_LT(share(white, paper), 1.0);
    // The dots on white must stay faint: their red never comes near the ink's 41.
    for (std::uint32_t y = 0; y < 90; ++y)
        for (std::uint32_t x = 0; x < 120; ++x) ASSERT_GE(white.pixel(x, y)[0], 140);

    // Without edges Neon is dark and Sketch is white paper.
    const RgbaBitmap flat = RgbaBitmap::filled(30, 20, {120, 60, 200, 99});
    EXPECT_EQ(filter_neon(flat, 0.25f), RgbaBitmap::filled(30, 20, {0, 0, 0, 99}));
    EXPECT_EQ(filter_sketch(flat, 0.25f), RgbaBitmap::filled(30, 20, {255, 255, 255, 99}));
}

TEST(ClassicFilters, TiltShiftKeepsTheMiddleSharp) {
    // Noise differs from pixel to pixel, so a blur that reached the middle rows would change their
    // bytes.
    const RgbaBitmap src = noise_picture(60, 100, 12);
    const RgbaBitmap out = filter_tilt_shift(src, size_scale(src));
    // The tone step alone is the reference: in the sharp band the full filter must add nothing to
    // it.
    const RgbaBitmap tone = filter_tilt_shift_tone(src);
    // |y / h - 0.5| <= 0.12: rows 38..62.
    for (std::uint32_t y = 38; y <= 62; ++y) EXPECT_EQ(0, std::memcmp(out.row(y), tone.row(y), out.stride())) << y;
    // Row 0 lies 0.5 from the middle, far outside the band, so the blur has to show there.
    EXPECT_NE(0, std::memcmp(out.row(0), tone.row(0), out.stride()));
    for (std::size_t i = 0; i < src.pixel_count(); ++i) ASSERT_EQ(out.pixels[i * 4 + 3], src.pixels[i * 4 + 3]);
}

}  // namespace
}  // namespace vx
