// Edit records of the colour tools: the exact texts of the three forms and their number rules.
#include "engine/io/edit_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/pixel/filters.hpp"

namespace vx {
namespace {

// The whole text is compared, so key order, the lack of spaces and the ".0" on whole numbers are
// all part of the format. Curves left alone are still written, each as its two end points.
TEST(EditRecords, AdjustWithExposureOnly) {
    AdjustParams p;
    p.exposure = 0.5f;
    EXPECT_EQ(adjust_edit_record(EditTool::Adjust, p),
              "{\"tool\":\"adjust\",\"params\":{\"brightness\":0.0,\"contrast\":0.0,\"saturation\":0.0,"
              "\"exposure\":0.5,\"warmth\":0.0,\"tint\":0.0,\"highlights\":0.0,\"shadows\":0.0,\"hue\":0.0,"
              "\"fade\":0.0,\"clarity\":0.0,\"sharpen\":0.0,\"vignette\":0.0,\"grain\":0.0,\"curves\":{"
              "\"master\":[[0.0,0.0],[1.0,1.0]],\"red\":[[0.0,0.0],[1.0,1.0]],\"green\":[[0.0,0.0],[1.0,1.0]],"
              "\"blue\":[[0.0,0.0],[1.0,1.0]]}}}");
}

TEST(EditRecords, CurvesKeepPointOrderAndToolWord) {
    AdjustParams p;
    p.curves.master = {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    // Negative zero compares equal to zero, so a writer that tests for zero by value would drop
    // the sign expected below.
    p.brightness = -0.0f;
    // The float nearest one third needs eight digits: 0.3333333 would read back as its lower
    // neighbour.
    p.contrast = 1.0f / 3.0f;
    const std::string text = adjust_edit_record(EditTool::Curves, p);
    // A search from the end limited to position 0 can match only at the start, so a result of 0
    // means the text begins with this prefix.
    EXPECT_EQ(text.rfind("{\"tool\":\"curves\",\"params\":{\"brightness\":-0.0,\"contrast\":0.33333334,", 0), 0u)
        << text;
    EXPECT_NE(text.find("\"master\":[[0.0,0.0],[0.25,0.18],[0.75,0.85],[1.0,1.0]],\"red\""), std::string::npos);
    EXPECT_EQ(text.find(' '), std::string::npos);
}

// JSON has no literal for NaN or infinity, so null keeps the record parseable and the key present.
TEST(EditRecords, NonFiniteSlidersAreNull) {
    AdjustParams p;
    p.grain = std::numeric_limits<float>::quiet_NaN();
    p.hue = std::numeric_limits<float>::infinity();
    const std::string text = adjust_params_json(p);
    EXPECT_NE(text.find("\"hue\":null"), std::string::npos);
    EXPECT_NE(text.find("\"grain\":null"), std::string::npos);
}

// Whole numbers here carry no ".0", unlike the adjust records: strength 1.0f gives 1. The effect
// is named by its variant, not its label, so "B&W" is recorded as BlackWhite.
TEST(EditRecords, EffectsUseVariantNamesAndPlainNumbers) {
    struct Case {
        std::string_view label;
        float strength, setting;
        const char* expected;
    };
    const Case cases[] = {
        {"Noir", 1.0f, 0.5f, "{\"tool\":\"effects\",\"effect\":\"Noir\",\"strength\":1,\"setting\":0.5}"},
        {"B&W", 0.25f, 0.0f, "{\"tool\":\"effects\",\"effect\":\"BlackWhite\",\"strength\":0.25,\"setting\":0}"},
        {"Original", 0.1f, 1e-7f, "{\"tool\":\"effects\",\"effect\":\"None\",\"strength\":0.1,\"setting\":0.0000001}"},
    };
    for (const Case& c : cases) {
        // Starting at -1 lets an unknown label stop the test before the cast below would turn it
        // into 255.
        int index = -1;
        for (int i = 0; i < kFilterCount; ++i)
            if (filter_label(FilterKind(i)) == c.label) index = i;
        ASSERT_GE(index, 0) << c.label;
        EXPECT_EQ(effect_edit_record(std::uint8_t(index), c.strength, c.setting), c.expected);
    }
}

// The shortest digits that read back to the same float, placed without an exponent: past 2^24
// the trailing digits are zeros, not the float's exact binary value.
TEST(EditRecords, PlainNumbers) {
    struct Case {
        float v;
        const char* text;
    };
    // For example, 1e20f is exactly 100000002004087734272, yet its text is a 1 and twenty zeros,
    // which is enough to read back the same float.
    for (Case c :
         {Case{1.0f, "1"}, Case{0.0f, "0"}, Case{-0.0f, "-0"}, Case{0.5f, "0.5"}, Case{0.35f, "0.35"},
          Case{-2.25f, "-2.25"}, Case{1e-7f, "0.0000001"}, Case{1.5e-7f, "0.00000015"}, Case{16777216.0f, "16777216"},
          Case{16777218.0f, "16777218"}, Case{3e10f, "30000000000"}, Case{1e20f, "100000000000000000000"},
          Case{123456.79f, "123456.79"}, Case{3.4028235e38f, "340282350000000000000000000000000000000"}}) {
        EXPECT_EQ(plain_f32(c.v), c.text) << c.text;
        float back = 0;
        std::from_chars(c.text, c.text + std::strlen(c.text), back);
        // Bits are compared because == would accept 0 for -0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.v)) << c.text;
    }
    EXPECT_EQ(plain_f32(std::nanf("")), "null");
}

}  // namespace
}  // namespace vx
