// The Effects catalogue: every entry's columns against the values the program must show and
// write, the display and chip orders, the dispatch (copies, setting clamp, strength mixing,
// damaged kinds), thread-count independence of every entry, the edge map, alpha times a mask,
// and golden pictures of the seeded entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

using C = EffectCategory;

// One expected entry. The kind doubles as the index into the label and category arrays, and a
// setting of "" stands for no setting, never a null pointer, because the test reads its first
// character.
struct Row {
    int kind;
    const char* label;
    const char* variant;
    EffectCategory category;
    const char* setting;  // "" = none
};

// Typed from the catalogue as the interface shows it and edit records carry it.
const Row kExpected[] = {
    {0, "Original", "None", C::Basic, ""},
    {1, "B&W", "BlackWhite", C::Basic, ""},
    {2, "Noir", "Noir", C::Basic, ""},
    {3, "Sepia", "Sepia", C::Film, ""},
    {4, "Vintage", "Vintage", C::Film, ""},
    {5, "Lomo", "Lomo", C::Film, ""},
    {6, "X-Process", "CrossProcess", C::Color, ""},
    {7, "Cinematic", "Cinematic", C::Color, ""},
    {8, "Warm", "Warm", C::Color, ""},
    {9, "Cool", "Cool", C::Color, ""},
    {10, "Fade", "Fade", C::Film, ""},
    {11, "Dramatic", "Dramatic", C::Basic, ""},
    {12, "Pop", "Pop", C::Color, ""},
    {13, "Polaroid", "Polaroid", C::Film, ""},
    {14, "HDR", "Hdr", C::Basic, ""},
    {15, "Duotone", "Duotone", C::Color, ""},
    {16, "Neon", "Neon", C::Artistic, ""},
    {17, "Sketch", "Sketch", C::Artistic, ""},
    {18, "Posterize", "Posterize", C::Artistic, ""},
    {19, "Pixelate", "Pixelate", C::Distort, ""},
    {20, "Halftone", "Halftone", C::Artistic, ""},
    {21, "Emboss", "Emboss", C::Artistic, ""},
    {22, "Invert", "Invert", C::Artistic, ""},
    {23, "Solarize", "Solarize", C::Artistic, ""},
    {24, "Glitch", "Glitch", C::Distort, ""},
    {25, "Blur", "Blur", C::Blur, ""},
    {26, "Motion", "MotionBlur", C::Blur, ""},
    {27, "Tilt-shift", "Tiltshift", C::Blur, ""},
    {28, "Vignette", "Vignette", C::Basic, ""},
    {29, "Grain", "Grain", C::Film, ""},
    {30, "Sunset", "Sunset", C::Color, ""},
    {31, "Mono", "Mono", C::Basic, ""},
    {32, "Dreamy", "Dreamy", C::Film, ""},
    {33, "Paint", "Oil", C::Artistic, ""},
    {34, "Fill Light", "FillLight", C::Light, "Position"},
    {35, "Heart Lights", "HeartBokeh", C::Light, "Size"},
    {36, "Window Light", "WindowShadow", C::Light, "Angle"},
    {37, "Light Leak", "LightLeak", C::Light, "Hue"},
    {38, "Light Rays", "Tyndall", C::Light, "Length"},
    {39, "Sparkle", "Sparkle", C::Light, "Density"},
    {40, "Long Exposure", "LongExposure", C::Light, "Angle"},
    {41, "Flash", "Flash", C::Light, "Power"},
    {42, "Digicam", "Digicam", C::Filters, "Glow"},
    {43, "Afterglow", "Afterglow", C::Light, "Warmth"},
    {44, "Blue Hour", "BlueHour", C::Light, "Depth"},
    {45, "Camcorder", "Camcorder", C::RetroGlitch, "Noise"},
    {46, "Chromatic", "Chromatic", C::RetroGlitch, "Amount"},
    {47, "VHS", "Vhs", C::RetroGlitch, "Tracking"},
    {48, "Lo-fi", "Lofi", C::RetroGlitch, "Grain"},
    {49, "Pixel Stretch", "PixelStretch", C::RetroGlitch, "Position"},
    {50, "Scanlines", "Scanlines", C::RetroGlitch, "Density"},
    {51, "Fisheye", "Fisheye", C::Lens, "Amount"},
    {52, "Defocus", "Defocus", C::Lens, "Radius"},
    {53, "Zoom Blur", "ZoomBlur", C::Lens, "Amount"},
    {54, "Prism", "Prism", C::Lens, "Facets"},
    {55, "Paper", "Paper", C::Texture, "Roughness"},
    {56, "Dust", "Dust", C::Texture, "Amount"},
    {57, "Canvas", "Canvas", C::Texture, "Weave"},
    {58, "Crumple", "Crumple", C::Texture, "Depth"},
    {59, "Film Stock", "FilmStock", C::Filters, "Warmth"},
    {60, "Nature", "Nature", C::Filters, "Greens"},
    {61, "Scenery", "Scenery", C::Filters, "Vivid"},
    {62, "Night", "Night", C::Filters, "Glow"},
    {63, "Dehaze", "Dehaze", C::Filters, "Strength"},
    {64, "Brilliance", "Brilliance", C::Filters, "Amount"},
    {65, "Mirror", "Mirror", C::Distort, "Side"},
    {66, "Water", "Ripple", C::Distort, "Wavelength"},
    {67, "Twirl", "Twirl", C::Distort, "Angle"},
};

TEST(FilterCatalogue, EveryEntryAsShownAndRecorded) {
    // An entry added to the catalogue without a row typed here stops the build, so the loop below
    // cannot quietly miss it.
    static_assert(std::size(kExpected) == kFilterCount);
    for (const Row& r : kExpected) {
        const FilterKind k = FilterKind(r.kind);
        EXPECT_EQ(filter_label(k), r.label) << r.kind;
        EXPECT_EQ(filter_variant_name(k), r.variant) << r.kind;
        EXPECT_EQ(filter_category(k), r.category) << r.kind;
        const auto setting = effect_slider_label(k);
        // The first character decides the branch: for "" the function must return no value at all,
        // not an empty label. The ASSERT comes before the dereference because reading an empty
        // optional is undefined.
        if (*r.setting) {
            ASSERT_TRUE(setting.has_value()) << r.kind;
            EXPECT_EQ(*setting, r.setting) << r.kind;
        } else {
            EXPECT_FALSE(setting.has_value()) << r.kind;
        }
        // The way back from name to kind. Two kinds sharing a variant name would fail here for one
        // of them, since a name can return only one kind.
        EXPECT_EQ(filter_kind_from_variant(r.variant), std::optional<FilterKind>(k));
    }
    // Values past the table: no label, no setting, no variant.
    for (int k : {68, 100, 255}) {
        EXPECT_EQ(filter_label(FilterKind(k)), "");
        EXPECT_EQ(filter_variant_name(FilterKind(k)), "");
        EXPECT_FALSE(effect_slider_label(FilterKind(k)).has_value());
    }
    EXPECT_FALSE(filter_kind_from_variant("Original").has_value());  // a label, not a variant
    const auto labels = filter_labels();
    const auto cats = filter_categories();
    for (const Row& r : kExpected) {
        // Both arrays are indexed by the kind's number, not by its place on screen. Mono is read
        // at 31, although it is displayed at position 3.
        EXPECT_EQ(labels[r.kind], r.label);
        EXPECT_EQ(cats[r.kind], r.category);
    }
}

TEST(FilterCatalogue, DisplayAndChipOrders) {
    // Position i holds the kind shown there. The sequence is not numeric: kind 31 sits between 2
    // and 3, and kinds 59 to 62, 42, 63 and 64 come before 34. A new kind needs a place here as
    // well as a row in kExpected; left out, the array's last element would be filled with 0 and
    // the comparison would fail.
    const std::array<int, kFilterCount> order = {0,  1,  2,  31, 3,  4,  5,  6,  7,  8,  9,  30, 10, 11, 12, 13, 14,
                                                 15, 32, 16, 17, 33, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                 59, 60, 61, 62, 42, 63, 64, 34, 35, 36, 37, 38, 39, 40, 41, 43, 44,
                                                 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 65, 66, 67};
    const auto got = filter_display_order();
    for (int i = 0; i < kFilterCount; ++i) EXPECT_EQ(int(got[i]), order[i]) << "position " << i;

    const char* chips[] = {"Basic", "Filters", "Light",    "Retro & Glitch", "Color",  "Film",
                           "Lens",  "Texture", "Artistic", "Blur",           "Distort"};
    // The chip order is a list of its own, checked through the labels. The loop runs to the
    // category count, so a new category needs its label in chips too.
    for (int i = 0; i < kEffectCategoryCount; ++i)
        EXPECT_EQ(effect_category_label(kEffectCategoryChipOrder[i]), chips[i]);
    EXPECT_EQ(effect_category_label(C::Basic), "Basic");
    EXPECT_EQ(effect_category_label(C::Filters), "Filters");
}

RgbaBitmap test_picture(std::uint32_t w, std::uint32_t h) {
    // Gradients, a textured band, a bright patch and a half-transparent corner: enough for
    // every entry to do something visible and for the seeded ones to find bright spots.
    RgbaBitmap b = RgbaBitmap::uninitialized(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The divisor is at least 1, so a picture one pixel wide or high does not divide by
            // zero. At width 40, column 0 gives red 0 and column 39 gives 39 * 255 / 39 = 255.
            // Blue is cut to its low eight bits, which makes it wrap and form the texture.
            Rgba p{std::uint8_t(x * 255 / std::max(w - 1, 1u)), std::uint8_t(y * 255 / std::max(h - 1, 1u)),
                   std::uint8_t((x * y * 7 + x * 3) & 0xFF), 255};
            // Integer bounds: at 40 x 30 the bright patch covers columns 25 to 34 and rows 3 to
            // 10.
            if (x >= w * 5 / 8 && x < w * 7 / 8 && y >= h / 8 && y < h * 3 / 8) p = {250, 240, 230, 255};
            // At 40 x 30 this is columns 0 to 5 and rows 22 to 29. The two areas do not meet, so
            // the patch stays opaque.
            if (x < w / 6 && y >= h * 3 / 4) p[3] = 128;
            b.set_pixel(x, y, p);
        }
    return b;
}

TEST(FilterDispatch, CopiesAndDamagedKinds) {
    const RgbaBitmap src = test_picture(40, 30);
    EXPECT_EQ(apply_filter(src, 0, 0.7f), src);
    // Kind 0 stays an exact copy at each of these strengths, even at 7, which lies far outside the
    // range 0 to 1.
    for (float strength : {0.0f, 0.5f, 1.0f, 7.0f}) EXPECT_EQ(apply_filter_mixed(src, 0, strength, 0.3f), src);
    // Zero and negative strength must both return the source bit for bit, for plain entries, for
    // seeded ones and for the last kind in the table.
    for (int k : {1, 24, 39, 67}) {
        EXPECT_EQ(apply_filter_mixed(src, FilterKind(k), 0.0f, 0.5f), src) << k;
        EXPECT_EQ(apply_filter_mixed(src, FilterKind(k), -1.0f, 0.5f), src) << k;
    }
    // Kinds beyond the table (only from a damaged project) give a copy, never a wild read.
    for (int k : {68, 99, 255}) {
        EXPECT_EQ(apply_filter(src, FilterKind(k), 0.5f), src);
        EXPECT_EQ(apply_filter_mixed(src, FilterKind(k), 1.0f, 0.5f), src);
    }
}

TEST(FilterDispatch, StrengthMixing) {
    RgbaBitmap src = test_picture(40, 30);
    // Motion averages alpha too, so whether alpha is the filter's or the source's shows.
    const FilterKind motion = 26;
    const RgbaBitmap full = apply_filter(src, motion, 0.5f);
    // If the filter left this picture unchanged, every comparison below would hold whatever the
    // mixing did, so the test stops here.
    ASSERT_NE(full, src);
    // From 0.999 upwards the filter's own output is returned, its alpha included. At 0.998 the
    // mixing path is taken instead, and that one keeps the source's alpha. The two strengths
    // therefore pin down both sides of the switch.
    EXPECT_EQ(apply_filter_mixed(src, motion, 0.999f, 0.5f), full);
    EXPECT_EQ(apply_filter_mixed(src, motion, 1.0f, 0.5f), full);
    const RgbaBitmap mixed = apply_filter_mixed(src, motion, 0.998f, 0.5f);
    EXPECT_EQ(mixed, mix_images(src, full, 0.998f));
    // Checked against the source directly, so the alpha rule does not rest on mix_images alone,
    // which the line above uses as its reference.
    for (std::size_t i = 0; i < src.pixel_count(); ++i) ASSERT_EQ(mixed.pixels[i * 4 + 3], src.pixels[i * 4 + 3]);
    // One entry without a setting and two with one. Mixing must equal filtering at full strength
    // first and blending afterwards, and the default call must mean a setting of 0.5.
    for (FilterKind k : {FilterKind(7), FilterKind(35), FilterKind(42)}) {
        EXPECT_EQ(apply_filter_mixed(src, k, 0.62f, 0.5f), mix_images(src, apply_filter(src, k, 0.5f), 0.62f));
        EXPECT_EQ(apply_filter_default(src, k, 0.4f), apply_filter_mixed(src, k, 0.4f, 0.5f));
    }
}

TEST(FilterDispatch, SettingIsClampedAndOnlyEffectsUseIt) {
    const RgbaBitmap src = test_picture(36, 24);
    // Starts at 1 because kind 0 is a plain copy, covered by the copy test. The result at setting
    // 0 is the reference for the checks that follow.
    for (int k = 1; k < kFilterCount; ++k) {
        const FilterKind kind = FilterKind(k);
        const RgbaBitmap at0 = apply_filter(src, kind, 0.0f);
        ASSERT_EQ(at0.width, src.width) << k;
        ASSERT_EQ(at0.height, src.height) << k;
        // Kinds below the first one with a setting must give the same bytes for 0.9 as for 0: the
        // argument is accepted but has no effect.
        if (k < kFirstSettingKind) {
            EXPECT_EQ(apply_filter(src, kind, 0.9f), at0) << k;
        } else {
            EXPECT_EQ(apply_filter(src, kind, -1.0f), at0) << k;
            // NaN needs a rule of its own, because every comparison with it is false and
            // std::clamp would hand it back unchanged. The expected rule is that it counts as 0,
            // like a negative setting.
            EXPECT_EQ(apply_filter(src, kind, std::numeric_limits<float>::quiet_NaN()), at0) << k;
            EXPECT_EQ(apply_filter(src, kind, 3.0f), apply_filter(src, kind, 1.0f)) << k;
        }
    }
}

TEST(FilterDispatch, EveryEntryIgnoresThreadCount) {
    // Neither 97 nor 61 is divisible by 8, so rows or columns shared out among eight threads
    // cannot come out even.
    const RgbaBitmap src = test_picture(97, 61);
    for (int k = 1; k < kFilterCount; ++k) {
        RgbaBitmap one, many;
        // The comparison is exact, so random numbers must depend on the seed and the position in
        // the picture, never on which thread does the work or in what order the parts finish.
        with_thread_limit(1, [&] { one = apply_filter(src, FilterKind(k), 0.5f); });
        with_thread_limit(8, [&] { many = apply_filter(src, FilterKind(k), 0.5f); });
        EXPECT_EQ(one, many) << filter_label(FilterKind(k));
    }
}

TEST(FilterDispatch, EmptyAndTinyPictures) {
    for (int k = 0; k < kFilterCount; ++k) {
        // Two pictures without pixels and three smaller than a 3 x 3 neighbourhood. Radii, centres
        // and divisions by width - 1 go wrong first at such sizes. Strength 0.7 sends each one
        // through both the filter and the mixing; only the size of the result is checked.
        for (auto [w, h] :
             {std::pair{0u, 0u}, std::pair{0u, 7u}, std::pair{1u, 1u}, std::pair{2u, 1u}, std::pair{1u, 3u}}) {
            const RgbaBitmap src = RgbaBitmap::filled(w, h, {200, 100, 50, 255});
            const RgbaBitmap out = apply_filter_mixed(src, FilterKind(k), 0.7f, 0.5f);
            EXPECT_EQ(out.width, w) << k;
            EXPECT_EQ(out.height, h) << k;
        }
    }
}

TEST(FilterHelpers, SizeScale) {
    // The three cases fit the longer side divided by 1000 with a floor of 0.25: 84 would give
    // 0.084 and is raised, 2000 gives 2 from the width, and 4000 gives 4 from the height.
    EXPECT_EQ(size_scale(RgbaBitmap(84, 84)), 0.25f);
    EXPECT_EQ(size_scale(RgbaBitmap(2000, 300)), 2.0f);
    EXPECT_EQ(size_scale(RgbaBitmap(300, 4000)), 4.0f);
}

TEST(FilterHelpers, EdgeMagnitude) {
    // A single pixel has no neighbours, yet the result still holds one value per pixel, here 0.
    EXPECT_EQ(edge_magnitude(RgbaBitmap::filled(1, 1, {9, 9, 9, 255})), HugeVec<float>(1, 0.0f));
    const HugeVec<float> flat = edge_magnitude(RgbaBitmap::filled(5, 4, {90, 20, 200, 255}));
    for (float v : flat) EXPECT_EQ(v, 0.0f);
    // Black columns 0..2, white 3..5: the columns either side of the step get 4.
    RgbaBitmap step = RgbaBitmap::filled(6, 3, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 3; x < 6; ++x) step.set_pixel(x, y, {255, 255, 255, 255});
    const HugeVec<float> e = edge_magnitude(step);
    for (std::uint32_t y = 0; y < 3; ++y) {
        // The value fits Sobel weights: at column 2 the right neighbours are white and the left
        // ones black, so 1 + 2 + 1 = 4. Rows 0 and 2 must reach 4 too. Were the row outside the
        // picture counted as black, they would get only 3.
        EXPECT_FLOAT_EQ(e[y * 6 + 2], 4.0f);
        EXPECT_FLOAT_EQ(e[y * 6 + 3], 4.0f);
        EXPECT_EQ(e[y * 6 + 0], 0.0f);
        // The outer columns have equal colours beside them and must stay at 0. Counting the
        // outside as black would make the white column 5 look like an edge.
        EXPECT_EQ(e[y * 6 + 5], 0.0f);
    }
    // Luma runs from 0 for black to 1 for white, one value per pixel, row by row. White is
    // compared with a tolerance because the channel weights may not add up to exactly 1 in float.
    const HugeVec<float> l = collect_luma(step);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_FLOAT_EQ(l[5], 1.0f);
}

TEST(FilterHelpers, MultiplyAlphaByMask) {
    RgbaBitmap src = RgbaBitmap::filled(3, 1, {10, 20, 30, 200});
    src.set_pixel(1, 0, {10, 20, 30, 255});
    GrayMask mask(3, 1);
    mask.data = {100, 128, 0};
    const RgbaBitmap out = multiply_alpha_by_mask(src, mask);
    // 200 * 100 / 255 = 78.4, stored as 78. The next pixel gives 255 * 128 / 255 = 128. Colour is
    // kept even where alpha drops to 0.
    EXPECT_EQ(out.pixel(0, 0), (Rgba{10, 20, 30, 78}));
    EXPECT_EQ(out.pixel(1, 0), (Rgba{10, 20, 30, 128}));
    EXPECT_EQ(out.pixel(2, 0), (Rgba{10, 20, 30, 0}));
    // A mask of another size pairs pixels in order over the shorter of the two.
    GrayMask short_mask(1, 1, 0);
    const RgbaBitmap part = multiply_alpha_by_mask(src, short_mask);
    EXPECT_EQ(part.pixel(0, 0)[3], 0);
    // The one-value mask reaches pixel 0 only; pixels beyond its end keep their own alpha.
    EXPECT_EQ(part.pixel(2, 0)[3], 200);
}

TEST(Xorshift, StepAndSeed) {
    std::uint64_t s = 1;
    xorshift64(s);
    EXPECT_EQ(s, 1082269761u);  // 1 ^ 1<<13 = 8193; ^ >>7 = 8257; ^ <<17
    EXPECT_EQ(xorshift_unit(0), 0.0f);
    // All 64 bits set must still map below 1. Turned into a float as a whole, that number rounds
    // up to 2^64 and the quotient would be exactly 1, so the conversion has to use fewer bits.
    EXPECT_LT(xorshift_unit(~0ull), 1.0f);
    // A state of 0 would stay 0 through every shift and xor, so seed 0 has to start from something
    // else. Both expected values fit seed * constant | 1, the form noise_bitmap in the raster
    // fixture uses as well.
    EXPECT_EQ(xorshift_seed_state(0), 1u);
    EXPECT_EQ(xorshift_seed_state(1), 0x9E3779B97F4A7C15ull);
}

// ---- golden pictures of the seeded entries

std::string golden_dir() { return std::string(VELUNATRIX_TEST_DATA) + "/golden"; }

void write_png(const RgbaBitmap& b, const std::string& path) {
    auto bytes = encode_png(b);
    // ASSERT leaves only this function, so after a failed encoding the caller carries on with its
    // next line while the test is already marked as failed.
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

// Fails when over 2 % of the values differ by more than one level, or any by more than three;
// then writes the result and an amplified difference picture next to the test's temp files.
void expect_golden(const RgbaBitmap& got, const std::string& name) {
    const std::string path = golden_dir() + "/" + name + ".png";
    // A missing picture, or the variable set to any value, even an empty one, means the picture is
    // written and not compared. The test then reports as skipped, not passed, so such a run proves
    // nothing about the pixels.
    if (!std::filesystem::exists(path) || std::getenv("VELUNATRIX_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden_dir());
        write_png(got, path);
        GTEST_SKIP() << "wrote golden picture " << path;
    }
    auto want = load_image_file(path);
    ASSERT_TRUE(want.ok()) << want.error();
    // Both sizes are asserted before the loop, which uses one index for both pixel arrays.
    ASSERT_EQ(want->width, got.width);
    ASSERT_EQ(want->height, got.height);
    std::size_t over1 = 0;
    int worst = 0;
    RgbaBitmap diff = RgbaBitmap::filled(got.width, got.height, {0, 0, 0, 255});
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        int d = std::abs(int(got.pixels[i]) - int(want->pixels[i]));
        if (d > 1) ++over1;
        worst = std::max(worst, d);
        // The difference picture stays opaque, so an alpha difference is shown in red, sharing
        // that byte with the red difference; the larger of the two wins. Byte 7, the alpha of
        // pixel 1, lands on byte 4.
        std::uint8_t& dp = diff.pixels[(i / 4) * 4 + (i % 4 == 3 ? 0 : i % 4)];
        // Multiplied by 40 so that small errors can be seen: a difference of 1 becomes 40, and
        // from 7 upwards the value is capped at 255.
        dp = std::uint8_t(std::max<int>(dp, std::min(255, d * 40)));
    }
    // The 2 % limit in whole numbers. A 48 x 32 picture has 6144 values, so 122 may be off by more
    // than one level (6100 <= 6144) and 123 may not. Alpha values count as well.
    const bool ok = over1 * 50 <= got.pixels.size() && worst <= 3;
    if (!ok) {
        const std::string base = ::testing::TempDir() + "golden-" + name;
        write_png(got, base + "-actual.png");
        write_png(diff, base + "-diff.png");
        ADD_FAILURE() << name << ": " << over1 << " of " << got.pixels.size() << " values off by more than 1, worst "
                      << worst << "; wrote " << base << "-actual.png and -diff.png";
    }
}

class SeededGolden : public ::testing::TestWithParam<int> {};

TEST_P(SeededGolden, MatchesKeptPicture) {
    const FilterKind kind = FilterKind(GetParam());
    const RgbaBitmap got = apply_filter(test_picture(48, 32), kind, 0.5f);
    // The variant name is also the picture's file name. After a variant is renamed its old picture
    // is no longer found, and the next run writes a new one where it should have compared.
    std::string name(filter_variant_name(kind));
    expect_golden(got, name);
}

// Entries whose look comes from a seeded generator: Noir, Vintage and Grain (grain), Glitch,
// Heart Lights, Sparkle and Digicam.
INSTANTIATE_TEST_SUITE_P(Filters, SeededGolden, ::testing::Values(2, 4, 24, 29, 35, 39, 42),
                         [](const auto& info) { return std::string(filter_variant_name(FilterKind(info.param))); });

}  // namespace
}  // namespace vx
