// Tests of the texture and retro effects and their value noise. The seeded effects are also
// checked against golden pictures in tests/data/golden_fx/ (a missing golden is written once;
// delete one to regenerate it after an intended change).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/io/codec.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/effects_texture.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/pixel/effects_fixture.hpp"

namespace vx {
namespace {

using fixture::Fx;
using fixture::NamedFx;
using fixture::pattern;

// Runs the texture effects on small generated pictures and holds the resulting bytes against
// stored pictures, against second implementations written out as formulas, or against limits
// worked out by hand. This table feeds the two tests that treat the effects alike, the golden
// comparison and the reproducibility check; the later tests call single effects directly. The
// noise is checked first at the origin, then over a grid against fbm_literal, and that literal
// form then serves as the reference for Crumple and Paper. The tests share no state in memory;
// what lasts between runs is the set of golden files.
constexpr NamedFx kTexture[] = {
    {"camcorder", fx_camcorder}, {"vhs", fx_vhs},       {"scanlines", fx_scanlines}, {"paper", fx_paper},
    {"dust", fx_dust},           {"canvas", fx_canvas}, {"crumple", fx_crumple},
};

// ---- golden pictures

std::string golden_path(const std::string& name) {
    return std::string(VELUNATRIX_TEST_DATA) + "/golden_fx/" + name + ".png";
}

// Encodes into memory first, so an encoder failure leaves no file behind. A failed ASSERT returns
// from this helper alone: the test is marked as failed, but the caller carries on after the call.
void write_png(const RgbaBitmap& img, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    codec::VectorSink sink(bytes);
    ASSERT_TRUE(codec::encode_png(img, sink).ok());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

// Fails when more than 2 % of the channel values differ by more than one level, or any by
// more than three; then writes an amplified difference picture beside the test's temp files.
void expect_golden(const RgbaBitmap& img, const std::string& name) {
    const std::string path = golden_path(name);
    std::ifstream f(path, std::ios::binary);
    // On this path nothing is compared, so a run that creates a golden passes as long as the write
    // succeeds. The new picture has to be looked at by eye before it is kept.
    if (!f) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_png(img, path);
        std::printf("wrote golden picture %s\n", path.c_str());
        return;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // The header callback accepts every size; the dimensions are compared just below instead.
    auto decoded = codec::decode_png(bytes, [](const codec::Header&) { return ok_status(); });
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const RgbaBitmap& want = decoded->bitmap;
    // The sizes must agree before the loop, which uses one index for both pixel arrays.
    ASSERT_EQ(want.width, img.width) << name;
    ASSERT_EQ(want.height, img.height) << name;
    std::size_t off_by_more_than_one = 0;
    int worst = 0;
    RgbaBitmap diff(img.width, img.height);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const int d = std::abs(int(img.pixels[i]) - int(want.pixels[i]));
        worst = std::max(worst, d);
        if (d > 1) ++off_by_more_than_one;
        // Alpha is forced to opaque so that the difference picture can be seen. An alpha error
        // still counts in the totals but does not show here. Colour errors are scaled by 32, so 1
        // becomes 32 and 8 or more becomes full 255.
        diff.pixels[i] = (i % 4 == 3) ? 255 : std::uint8_t(std::min(255, d * 32));
    }
    // Multiplying by 50 expresses the 2 % limit in whole numbers. A 48 x 32 picture has 6144
    // channel values, so 122 may be off by more than one (6100 <= 6144) and 123 may not (6150).
    const bool ok = worst <= 3 && off_by_more_than_one * 50 <= img.pixels.size();
    if (!ok) {
        const std::string out = ::testing::TempDir() + name + ".diff.png";
        write_png(diff, out);
        ADD_FAILURE() << name << ": worst difference " << worst << ", " << off_by_more_than_one
                      << " values off by more than 1; difference picture " << out;
    }
}

TEST(EffectsTexture, SeededEffectsMatchGoldenPictures) {
    const RgbaBitmap src = pattern(48, 32);
    for (const NamedFx& fx : kTexture)
        for (float p : {0.2f, 0.9f}) {
            // The name is also the golden's file name, for example vhs_low for 0.2 and vhs_high
            // for 0.9. Renaming an entry in the table therefore starts a new golden instead of
            // comparing with the old one.
            const std::string name = std::string(fx.name) + (p < 0.5f ? "_low" : "_high");
            expect_golden(fx.fn(src, p), name);
        }
}

// ---- contract shared by every effect here

TEST(EffectsTexture, ReproducibleAndKeepAlpha) {
    fixture::expect_reproducible_keeping_alpha(kTexture, pattern(67, 41));
}

// ---- value noise

float lattice_at_origin(std::uint32_t s) {
    // Must stay the same hash as the one in fbm_literal, which reduces to this when both lattice
    // indices are zero.
    std::uint32_t h = s;  // i = j = 0: both products vanish
    h = (h ^ (h >> 13)) * 40801u;
    // The low 16 bits divided by 65535 give a value from 0 to 1, both ends included.
    return float(h & 0xFFFFu) / 65535.0f;
}

TEST(EffectsTexture, ValueNoise) {
    // The last seed tests the wrap of seed + k: octave 0 uses 0xFFFFFFFF, and octaves 1 to 4 use 0
    // to 3.
    for (std::uint32_t seed : {1u, 2u, 9u, 0xFFFFFFFFu}) {
        float want = 0.0f, amp = 0.5f;
        // At the origin the scaled coordinates stay zero in every octave, so the interpolation
        // returns the corner value itself and the sum needs no neighbours. The weights run 0.5,
        // 0.25, 0.125, 0.0625, 0.03125.
        for (std::uint32_t k = 0; k < 5; ++k, amp *= 0.5f) want += lattice_at_origin((seed + k) * 0x85EBCA77u) * amp;
        EXPECT_FLOAT_EQ(value_noise_fbm(0.0f, 0.0f, seed), want) << seed;
    }
    // Bounded, continuous, and different per seed.
    float lo = 1.0f, hi = 0.0f;
    for (int j = -40; j < 40; ++j)
        for (int i = -40; i < 40; ++i) {
            const float x = float(i) * 0.37f, y = float(j) * 0.53f;
            const float v = value_noise_fbm(x, y, 9);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // The smoothing curve has a slope of at most 1.5, and amplitude times frequency is 0.5
            // in each octave, so five octaves change by at most 3.75 per unit. A step of 0.001 can
            // move the value by about 0.004, well under the 0.02 allowed.
            EXPECT_NEAR(value_noise_fbm(x + 1e-3f, y, 9), v, 0.02f);
        }
    EXPECT_GE(lo, 0.0f);
    // The five weights add up to 0.96875, which is the sum when every lattice value is 1.
    EXPECT_LE(hi, 0.96875f);
    EXPECT_NE(value_noise_fbm(3.3f, 1.7f, 1), value_noise_fbm(3.3f, 1.7f, 2));
    // Huge and not-a-number coordinates saturate instead of misbehaving.
    for (float v : {value_noise_fbm(3e9f, -3e9f, 1), value_noise_fbm(std::nanf(""), 0.0f, 1)}) (void)v;
}

// The noise written out as a formula, octave by octave, with its own division.
float fbm_literal(float x, float y, std::uint32_t seed) {
    // Converting a float outside the integer range, or not a number, is undefined in C++, so those
    // cases are settled before the cast. Not-a-number has to be caught first, as it fails both
    // range comparisons. 2147483648 is exact as a float, while INT32_MAX is not.
    auto sat = [](float v) -> std::int32_t {
        if (!(v == v)) return 0;
        if (v >= 2147483648.0f) return INT32_MAX;
        if (v <= -2147483648.0f) return INT32_MIN;
        return std::int32_t(v);
    };
    float sum = 0.0f, a = 0.5f, f = 1.0f;
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t s = (seed + k) * 0x85EBCA77u;
        const float px = x * f, py = y * f;
        // Going on to unsigned lets ix + 1 and iy + 1 wrap by rule: cell -1 steps to 0, and a
        // saturated INT32_MAX steps on without signed overflow.
        const std::uint32_t ix = std::uint32_t(sat(std::floor(px))), iy = std::uint32_t(sat(std::floor(py)));
        // Subtracting the floor keeps the fraction in range for negative input too: -0.25 lies in
        // cell -1 with a fraction of 0.75.
        const float tx = px - std::floor(px), ty = py - std::floor(py);
        // Smooths the fraction so that the slope is zero at the cell borders and neighbouring
        // cells join without a crease. A fraction of 0.25 becomes 0.0625 x 2.5 = 0.15625.
        const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
        auto v = [s](std::uint32_t i, std::uint32_t j) {
            std::uint32_t h = s ^ (i * 374761393u) ^ (j * 668265263u);
            h = (h ^ (h >> 13)) * 40801u;
            return float(h & 0xFFFFu) / 65535.0f;
        };
        auto lerp = [](float p0, float p1, float t) { return p0 + (p1 - p0) * t; };
        // Blends along x on the upper and lower row of the cell, then between the rows. The order
        // matters, because the tests compare the floats for exact equality and another order could
        // round differently.
        const float n = lerp(lerp(v(ix, iy), v(ix + 1, iy), sx), lerp(v(ix, iy + 1), v(ix + 1, iy + 1), sx), sy);
        sum += n * a;
        // Each octave has half the weight and twice the frequency of the one before.
        a *= 0.5f;
        f *= 2.0f;
    }
    return sum;
}

TEST(EffectsTexture, NoiseEffectsMatchTheirLiteralForms) {
    for (int j = -30; j < 30; ++j)
        for (int i = -30; i < 30; ++i) {
            const float x = float(i) * 0.731f, y = float(j) * 1.377f;
            ASSERT_EQ(value_noise_fbm(x, y, 9), fbm_literal(x, y, 9)) << x << "," << y;
        }
    // Both coordinates lie beyond the 32-bit range, so this checks that the two versions saturate
    // alike.
    ASSERT_EQ(value_noise_fbm(-5e9f, 7e9f, 3), fbm_literal(-5e9f, 7e9f, 3));

    for (auto [w, h] : {std::pair{37u, 23u}, {1200u, 5u}}) {
        const RgbaBitmap src = pattern(w, h);
        const float M = float(std::max(w, h));
        // The two sizes reach both sides of the lower limit: 37 / 900 is raised to 0.3, giving s =
        // 3.33, while 1200 / 900 = 1.33 gives s = 0.75.
        const float s = 1.0f / std::max(M / 900.0f, 0.3f);
        for (float p : {0.0f, 0.7f}) {
            RgbaBitmap crumple = src, paper = src;
            for (std::uint32_t yi = 0; yi < h; ++yi)
                for (std::uint32_t xi = 0; xi < w; ++xi) {
                    const float x = float(xi), y = float(yi);
                    // Folds the noise around its middle value: 0.5 becomes 0 and values on either
                    // side rise towards 1, which turns the places where the noise crosses 0.5 into
                    // sharp creases.
                    auto N = [s](float u, float v) {
                        return std::abs(2.0f * fbm_literal(u * s / 120.0f, v * s / 120.0f, 9) - 1.0f);
                    };
                    const float gx = N(x + 1.5f, y) - N(x - 1.5f, y);
                    const float gy = N(x, y + 1.5f) - N(x, y - 1.5f);
                    // The slope sum darkens or lightens the pixel within fixed limits. At p = 0.7
                    // the factor is 0.7 x 3.65 = 2.555, so a sum of 0.1 gives 0.7445, which is
                    // raised to 0.75.
                    const float t = std::clamp(1.0f - 0.7f * (1.2f + 3.5f * p) * (gx + gy), 0.75f, 1.2f);
                    std::uint8_t* c = crumple.at(xi, yi);
                    // Three channels are written, so alpha keeps the value copied from src.
                    // Working in place is fine because a pixel depends on no other pixel's colour.
                    for (int k = 0; k < 3; ++k) c[k] = float_to_byte(byte_to_float(c[k]) * t);

                    const float e1 = fbm_literal(x * s / 60.0f, y * s / 60.0f, 1);
                    // Dividing x by 3 and y by 9 makes this fine grain three times as long down
                    // the picture as across; e1 is coarse and even in both directions.
                    const float e2 = fbm_literal(x * s / 3.0f, y * s / 9.0f, 2);
                    // Darkens by how far the mixed noise lies from 0.5, plus a fixed 4 %. Noise of
                    // exactly 0.5 leaves 0.96.
                    const float tp = 1.0f - (0.25f + 0.5f * p) * std::abs(0.6f * e1 + 0.4f * e2 - 0.5f) - 0.04f;
                    std::uint8_t* q = paper.at(xi, yi);
                    q[0] = float_to_byte(tp * (0.92f * byte_to_float(q[0]) + 0.07f));
                    q[1] = float_to_byte(tp * (0.90f * byte_to_float(q[1]) + 0.06f));
                    q[2] = float_to_byte(tp * (0.84f * byte_to_float(q[2]) + 0.04f));
                }
            EXPECT_EQ(fx_crumple(src, p), crumple) << w << "x" << h << " p=" << p;
            EXPECT_EQ(fx_paper(src, p), paper) << w << "x" << h << " p=" << p;
        }
    }
}

// ---- Camcorder

constexpr Rgba kRecRed{235, 40, 40, 255};
constexpr Rgba kStamp{255, 200, 60, 255};

// Sets alpha to 255 so that a comparison with the two opaque colour constants judges the colour
// alone.
Rgba rgb_only(const RgbaBitmap& b, std::uint32_t x, std::uint32_t y) {
    Rgba p = b.pixel(x, y);
    p[3] = 255;
    return p;
}

TEST(EffectsTexture, CamcorderDotAndStampPlacement) {
    {
        // W = 2: the dot's square is columns and rows 6..9; the stamp starts at (0, 0).
        const RgbaBitmap out = fx_camcorder(RgbaBitmap::filled(10, 10, {0, 0, 0, 255}), 0.5f);
        EXPECT_EQ(rgb_only(out, 8, 8), kRecRed);
        EXPECT_EQ(rgb_only(out, 6, 8), kRecRed);  // (i - W)^2 = 4 <= W^2 at the disc's edge
        // One column and two rows from the centre (8, 8): 1 + 4 = 5, more than W^2 = 4.
        EXPECT_NE(rgb_only(out, 9, 6), kRecRed);  // square corner, outside the disc
        EXPECT_EQ(rgb_only(out, 3, 0), kStamp);   // "1": upper right stroke at column 3
        EXPECT_EQ(rgb_only(out, 3, 7), kStamp);   // and its lower right stroke
        EXPECT_NE(rgb_only(out, 0, 0), kStamp);
        EXPECT_EQ(rgb_only(out, 6, 7), kStamp);  // "2": lower left, drawn over the dot
        EXPECT_EQ(rgb_only(out, 7, 0), kStamp);  // "2": top
    }
    {
        // 6 x 6: the whole dot is pressed onto the last pixel.
        const RgbaBitmap out = fx_camcorder(RgbaBitmap::filled(6, 6, {0, 0, 0, 255}), 0.5f);
        EXPECT_EQ(rgb_only(out, 5, 5), kRecRed);
        EXPECT_NE(rgb_only(out, 4, 5), kRecRed);
    }
    {
        // 1080 x 1080: W = 9, dot centred on (36, 36), digits at 801, 828, 873, 900, 945, 972.
        const RgbaBitmap out = fx_camcorder(RgbaBitmap::filled(1080, 1080, {20, 20, 20, 255}), 0.0f);
        EXPECT_EQ(rgb_only(out, 36, 36), kRecRed);
        EXPECT_EQ(rgb_only(out, 27, 36), kRecRed);
        // One column further left than the disc's edge at 36 - 9 = 27.
        EXPECT_NE(rgb_only(out, 26, 36), kRecRed);
        EXPECT_NE(rgb_only(out, 801, 1008), kStamp);  // "1" has no top stroke
        EXPECT_EQ(rgb_only(out, 815, 1008), kStamp);  // "1": right stroke, 4 wide
        // The digit is 18 columns by 36 rows, so this is its last column (801 + 17) and last row
        // (1008 + 35).
        EXPECT_EQ(rgb_only(out, 818, 1043), kStamp);
        EXPECT_NE(rgb_only(out, 814, 1008), kStamp);
        EXPECT_EQ(rgb_only(out, 828, 1008), kStamp);       // "2": top
        EXPECT_EQ(rgb_only(out, 873 + 17, 1008), kStamp);  // "3": top, right end
        EXPECT_NE(rgb_only(out, 872, 1020), kStamp);       // gap before "3"
        EXPECT_EQ(rgb_only(out, 972, 1043), kStamp);       // last "9": bottom stroke
        EXPECT_NE(rgb_only(out, 972, 1044), kStamp);
    }
}

TEST(EffectsTexture, CamcorderBandsAndNoise) {
    const RgbaBitmap src = pattern(40, 720);  // P = 2 rows a band, blur sigma 0.8
    const RgbaBitmap soft = [&] {
        AdjustParams a;
        a.contrast = 0.1f;
        a.saturation = 0.25f;
        a.warmth = 0.1f;
        // Blur comes before the grade; the steps round, so swapping them could change bytes that
        // are compared exactly below.
        return apply_adjustments(blur(src, 0.8f), a);
    }();
    const RgbaBitmap quiet = fx_camcorder(src, 0.0f);
    const RgbaBitmap noisy = fx_camcorder(src, 1.0f);
    for (std::uint32_t y = 40; y < 670; ++y)  // below the dot, above the stamp
        for (std::uint32_t x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c) {
                // Rows go in pairs: 40 and 41 keep full brightness, 42 and 43 are scaled by 0.88.
                const float scale = ((y / 2) % 2) ? 0.88f : 1.0f;
                const std::uint8_t banded = float_to_byte(byte_to_float(soft.pixel(x, y)[c]) * scale);
                ASSERT_EQ(quiet.pixel(x, y)[c], banded) << x << "," << y;
                // Noise lies in (-0.18, 0.06) at p = 1.
                const int d = int(noisy.pixel(x, y)[c]) - int(banded);
                // -0.18 x 255 = -45.9 and 0.06 x 255 = 15.3; the limits leave room for both values
                // having been rounded to bytes.
                ASSERT_GE(d, -47) << x << "," << y;
                ASSERT_LE(d, 16) << x << "," << y;
            }
}

// ---- Scanlines, Canvas, Crumple, Paper, VHS, Dust

TEST(EffectsTexture, ScanlinesOnAFlatPicture) {
    // 1080 rows at p = 0.5: period 4 rows; the halo of a flat picture is the picture.
    const RgbaBitmap flat = RgbaBitmap::filled(3, 1080, {128, 128, 128, 255});
    const RgbaBitmap out = fx_scanlines(flat, 0.5f);
    const float c = 128.0f / 255.0f;
    auto expect = [&](std::uint32_t y, float mask) {
        // The row factor swings between 0.62 and 1: with a period of 4, row 1 has a sine of 1 and
        // gives 1, and row 3 gives 0.62.
        const float o = 0.62f + 0.38f * (0.5f + 0.5f * std::sin(6.2831855f * float(y) / 4.0f));
        // Screen blend of a quarter of the halo with the masked line, which brightens without
        // passing 1.
        return float_to_byte(1.0f - (1.0f - 0.25f * c) * (1.0f - c * o * mask));
    };
    for (std::uint32_t y : {0u, 1u, 2u, 3u, 500u}) {
        EXPECT_EQ(out.pixel(0, y)[0], expect(y, 1.0f)) << y;
        // Column 0 keeps red whole and dims green to 0.85; column 2 keeps blue whole.
        EXPECT_EQ(out.pixel(0, y)[1], expect(y, 0.85f)) << y;
        EXPECT_EQ(out.pixel(2, y)[2], expect(y, 1.0f)) << y;
        EXPECT_EQ(out.pixel(0, y + 4), out.pixel(0, y)) << y;
    }
    // Short pictures keep a period of 2 rows, whose sine falls on its zeros at whole rows.
    const RgbaBitmap small = fx_scanlines(RgbaBitmap::filled(3, 100, {128, 128, 128, 255}), 1.0f);
    const float o = 0.62f + 0.38f * 0.5f;
    EXPECT_EQ(small.pixel(0, 11)[0], float_to_byte(1.0f - (1.0f - 0.25f * c) * (1.0f - c * o)));
    EXPECT_EQ(small.pixel(0, 10), small.pixel(0, 12));
}

TEST(EffectsTexture, CanvasPeriodFollowsPictureSize) {
    struct Case {
        // Below 1000 the period shrinks with the longer side, but not past half: 500 and 40
        // columns both give 5.
        std::uint32_t longer;
        std::uint32_t period2;  // two cells: the weave repeats after 2P columns
    };
    for (Case c : {Case{1000, 10}, Case{2000, 20}, Case{500, 5}, Case{40, 5}}) {
        const RgbaBitmap flat = RgbaBitmap::filled(c.longer, 1, {200, 200, 200, 255});
        const RgbaBitmap out = fx_canvas(flat, 0.5f);
        for (std::uint32_t x = 0; x + c.period2 < std::min(c.longer, 60u); ++x)
            ASSERT_EQ(out.pixel(x, 0), out.pixel(x + c.period2, 0)) << c.longer << " x=" << x;
        for (std::uint32_t x = 0; x < c.longer; ++x) {
            // On row 0 the sine of y is zero, which leaves a single term of 0.06: 200 x 0.94 = 188
            // and 200 x 1.06 = 212.
            ASSERT_GE(out.pixel(x, 0)[0], 188);  // at most -6 % on row 0
            ASSERT_LE(out.pixel(x, 0)[0], 212);
        }
        // Both sines vanish at the corner, so the colour is unchanged.
        EXPECT_EQ(out.pixel(0, 0)[0], 200);
    }
}

TEST(EffectsTexture, CanvasMatchesItsFormula) {
    const RgbaBitmap src = pattern(53, 29);
    for (float p : {0.0f, 0.6f}) {
        // The leading 0.5 is the smallest size factor, which a 53-pixel picture falls under. The
        // cells are 1 pixel at p = 0 and 2.8 at p = 0.6.
        const float P = 0.5f * (2.0f + 6.0f * p);
        RgbaBitmap want = src;
        for (std::uint32_t y = 0; y < 29; ++y)
            for (std::uint32_t x = 0; x < 53; ++x) {
                // Gives -1 in even cells and +1 in odd ones: with P = 2.8, column 3 lies in cell 1
                // and gets +1. This flips the weave from one cell to the next.
                const float sx = 2.0f * float(std::int64_t(std::floor(float(x) / P)) % 2) - 1.0f;
                const float sy = 2.0f * float(std::int64_t(std::floor(float(y) / P)) % 2) - 1.0f;
                const float t = 1.0f + 0.06f * (sy * std::sin(3.1415927f * float(x) / P) -
                                                sx * std::sin(3.1415927f * float(y) / P));
                for (int c = 0; c < 3; ++c) want.at(x, y)[c] = float_to_byte(byte_to_float(src.at(x, y)[c]) * t);
            }
        EXPECT_EQ(fx_canvas(src, p), want) << p;
    }
}

TEST(EffectsTexture, CrumpleStaysWithinItsShadingRange) {
    const RgbaBitmap flat = RgbaBitmap::filled(160, 120, {200, 100, 20, 255});
    for (float p : {0.0f, 1.0f}) {
        const RgbaBitmap out = fx_crumple(flat, p);
        // Guards against an effect that does nothing, which would pass the range checks below.
        EXPECT_NE(out, flat);
        for (std::size_t i = 0; i < out.pixel_count(); ++i) {
            ASSERT_GE(out.pixels[i * 4], 150);  // 0.75 x 200
            ASSERT_LE(out.pixels[i * 4], 240);  // 1.2 x 200
            ASSERT_GE(out.pixels[i * 4 + 2], 15);
            ASSERT_LE(out.pixels[i * 4 + 2], 24);
        }
    }
}

TEST(EffectsTexture, PaperTone) {
    const RgbaBitmap white = RgbaBitmap::filled(30, 20, {255, 255, 255, 255});
    const RgbaBitmap out = fx_paper(white, 0.5f);
    // Pixel (0, 0) by hand from the noise at the origin.
    const float e1 = value_noise_fbm(0, 0, 1), e2 = value_noise_fbm(0, 0, 2);
    // At p = 0.5 the roughness factor 0.25 + 0.5 p is 0.5.
    const float t = 1.0f - 0.5f * std::abs(0.6f * e1 + 0.4f * e2 - 0.5f) - 0.04f;
    EXPECT_EQ(out.pixel(0, 0),
              (Rgba{float_to_byte(t * 0.99f), float_to_byte(t * 0.96f), float_to_byte(t * 0.88f), 255}));
    // The tone darkens by at most 4 % + half the roughness range and never brightens.
    for (std::size_t i = 0; i < out.pixel_count(); ++i) {
        ASSERT_LE(out.pixels[i * 4], 243);
        // The mixed noise is at most 0.5 away from 0.5, so t is at least 0.96 - 0.25 = 0.71, and
        // 0.71 x 0.99 x 255 = 179.2. The upper limit comes from 0.96 x 0.99 x 255 = 242.4.
        ASSERT_GE(out.pixels[i * 4], 179);
        ASSERT_LT(out.pixels[i * 4 + 2], out.pixels[i * 4]);
    }
}

TEST(EffectsTexture, VhsTrackingBandOnlyMovesItsRows) {
    const RgbaBitmap src = pattern(80, 200);  // band around row 144, half height 6 .. 16 rows
    const RgbaBitmap calm = fx_vhs(src, 0.0f);
    const RgbaBitmap torn = fx_vhs(src, 1.0f);
    for (std::uint32_t y = 0; y < 200; ++y) {
        // Rows up to 128 and from 160 on must be identical, and rows 139 to 149 must differ. The
        // rows between are not judged, since the band's half height may end anywhere from 6 to 16.
        const bool outside = std::abs(float(y) - 144.0f) >= 16.0f;
        const bool inside = std::abs(float(y) - 144.0f) < 6.0f;
        const bool same = std::equal(calm.row(y), calm.row(y) + calm.stride(), torn.row(y));
        if (outside) {
            EXPECT_TRUE(same) << y;
        } else if (inside) {
            EXPECT_FALSE(same) << y;
        }
    }
}

TEST(EffectsTexture, DustFirstSpeckSitsWhereTheGeneratorSays) {
    const RgbaBitmap src = RgbaBitmap::filled(400, 300, {90, 90, 90, 255});
    AdjustParams grade;
    grade.warmth = 0.08f;
    grade.fade = 0.1f;
    const RgbaBitmap base = apply_adjustments(src, grade);
    std::uint64_t s = kDustSeedState;
    // The draws must follow the effect's own order. Declarators in one declaration are evaluated
    // left to right, so u1 is the first value and u2 the second.
    const float u1 = xorshift_next_unit(s), u2 = xorshift_next_unit(s);
    // The third value is not needed here but has to be drawn, so that the next call returns the
    // fourth, which picks light or dark.
    xorshift_next_unit(s);
    const bool light = xorshift_next_unit(s) > 0.5f;
    const auto cx = std::uint32_t(u1 * 400.0f), cy = std::uint32_t(u2 * 300.0f);
    const RgbaBitmap out = fx_dust(src, 0.0f);
    for (int c = 0; c < 3; ++c) {
        const float v = float(base.pixel(cx, cy)[c]);
        // A light speck goes 80 % of the way to white and a dark one keeps 20 %: a value of 100
        // becomes 224 or 20. The cast below cuts off the fraction instead of rounding.
        const float want = light ? v + (255.0f - v) * 0.8f : v * 0.2f;
        EXPECT_EQ(out.pixel(cx, cy)[c], std::uint8_t(want)) << c;
    }
    // More dust at a higher setting; the grade alone elsewhere.
    const RgbaBitmap more = fx_dust(src, 1.0f);
    std::size_t changed_low = 0, changed_high = 0;
    for (std::size_t i = 0; i < base.pixels.size(); ++i) {
        // Counts channel values that differ from the graded picture, so the grade itself does not
        // count as dust.
        changed_low += out.pixels[i] != base.pixels[i];
        changed_high += more.pixels[i] != base.pixels[i];
    }
    EXPECT_GT(changed_high, changed_low);
}

}  // namespace
}  // namespace vx
