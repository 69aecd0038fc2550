// The JSON reader's messages and positions, the depth limit, the float and string forms of the
// writer, and both layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/io/json.hpp"

namespace vx::json {
namespace {

// Plain notation covers the listed magnitudes from 1e-6 up to 1e12, while 1e13 and 1.5e-7 fall
// outside it and take an exponent. A whole number in plain form gains ".0", so it still reads as a
// floating point value, and negative zero keeps its sign.
TEST(JsonFloat, ShortestFormsWithThePlainAndExponentRule) {
    struct Case {
        float v;
        const char* text;
    };
    for (Case c : {Case{96.0f, "96.0"}, Case{0.5f, "0.5"}, Case{0.1f, "0.1"}, Case{1e-6f, "0.000001"},
                   Case{1e12f, "1000000000000.0"}, Case{1e13f, "1e13"}, Case{1.5e-7f, "1.5e-7"}, Case{0.0f, "0.0"},
                   Case{-0.0f, "-0.0"}, Case{-2.25f, "-2.25"}, Case{1.2f, "1.2"}, Case{3.4028235e38f, "3.4028235e38"},
                   Case{1e-45f, "1e-45"}, Case{123456.79f, "123456.79"}}) {
        EXPECT_EQ(format_f32(c.v), c.text) << c.text;
    }
    // JSON has no spelling for NaN or infinity, so both become null. They do not survive a round
    // trip, because read_f32 refuses null.
    EXPECT_EQ(format_f32(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(format_f32(-std::numeric_limits<float>::infinity()), "null");

    // Every written form reads back to the same float.
    for (float v : {0.1f, 1e-6f, 9.999999e12f, 1e13f, 7.0e-39f, 16777217.0f, 0.3f}) {
        // Zero is not among the values tried, so a callback that never stored anything would fail
        // the comparison.
        float back = 0;
        // The values sit at the edges: 9.999999e12 is just below the switch to exponent form and
        // 1e13 is on it, 7.0e-39 is subnormal, and 16777217 already rounds to 16777216 when it
        // becomes a float.
        ASSERT_TRUE(Reader::parse(format_f32(v), [&](Reader& r) { back = r.read_f32(); }).ok());
        EXPECT_EQ(back, v);
    }
}

TEST(JsonString, EscapesOnlyWhatJsonNeeds) {
    std::string out;
    append_escaped(out, "a\tb\"c\\d\x1b/\u09ac\u09be\n");
    EXPECT_EQ(out, "\"a\\tb\\\"c\\\\d\\u001b/\u09ac\u09be\\n\"");
    std::string back;
    ASSERT_TRUE(Reader::parse(out, [&](Reader& r) { back = r.read_string(); }).ok());
    EXPECT_EQ(back, "a\tb\"c\\d\x1b/\u09ac\u09be\n");
    // A surrogate pair must join into one code point: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600.
    ASSERT_TRUE(Reader::parse("\"\\ud83d\\ude00\"", [&](Reader& r) { back = r.read_string(); }).ok());
    EXPECT_EQ(back, "\U0001F600");
}

// One sequence of calls drives both layouts, so only whitespace may differ. An empty array stays
// "[]" even when pretty, while a colour is spread over one line per channel.
TEST(JsonLayout, CompactAndPretty) {
    for (Layout layout : {Layout::Compact, Layout::Pretty}) {
        Writer w(layout);
        w.begin_object();
        w.key("c");
        w.color({1, 2, 3, 4});
        w.key("e");
        w.begin_array();
        w.end_array();
        w.key("n");
        w.null();
        w.end_object();
        if (layout == Layout::Compact) EXPECT_EQ(w.str(), "{\"c\":[1,2,3,4],\"e\":[],\"n\":null}");
        else EXPECT_EQ(w.str(), "{\n  \"c\": [\n    1,\n    2,\n    3,\n    4\n  ],\n  \"e\": [],\n  \"n\": null\n}");
    }
}

// Success is folded into the text "ok", so one table can hold accepted and refused input alike.
// Values read by fn are dropped; only the status counts.
std::string read_error(const std::string& text, const std::function<void(Reader&)>& fn) {
    Status s = Reader::parse(text, fn);
    return s.ok() ? "ok" : s.error();
}

// Columns count from one and name the last character the reader had taken. A bad number is
// reported at its final digit (256 gives column 3), but a sequence or map at its opening bracket,
// before its contents are read. Empty input gives column 0.
TEST(JsonReader, MessagesCarryTheirPosition) {
    auto u8 = [](Reader& r) { (void)r.read_u8(); };
    auto f32 = [](Reader& r) { (void)r.read_f32(); };
    auto str = [](Reader& r) { (void)r.read_string(); };
    auto b = [](Reader& r) { (void)r.read_bool(); };
    auto u64 = [](Reader& r) { (void)r.read_u64(); };
    auto color = [](Reader& r) { (void)r.read_color(); };
    auto point = [](Reader& r) { (void)r.read_point(); };
    struct Case {
        std::string text;
        std::function<void(Reader&)> fn;
        std::string message;
    };
    // The largest u64 is accepted, but 1e3 is refused as a floating point number although it is
    // whole. A fifth colour element is reported where it stands, at column 10, whereas a short
    // array is reported at its closing bracket.
    std::vector<Case> cases = {
        {"256", u8, "invalid value: integer `256`, expected u8 at line 1 column 3"},
        {"-1", u8, "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"1.5", u8, "invalid type: floating point `1.5`, expected u8 at line 1 column 3"},
        {"\"x\"", f32, "invalid type: string \"x\", expected f32 at line 1 column 3"},
        {"null", f32, "invalid type: null, expected f32 at line 1 column 4"},
        {"[1]", str, "invalid type: sequence, expected a string at line 1 column 1"},
        {"{}", b, "invalid type: map, expected a boolean at line 1 column 1"},
        {"0", b, "invalid type: integer `0`, expected a boolean at line 1 column 1"},
        {"true", u64, "invalid type: boolean `true`, expected u64 at line 1 column 4"},
        {"1e3", u64, "invalid type: floating point `1000.0`, expected u64 at line 1 column 3"},
        {"18446744073709551615", u64, "ok"},
        {"[1,2,3]", color, "invalid length 3, expected an array of length 4 at line 1 column 7"},
        {"[1,2,3,4,5]", color, "trailing characters at line 1 column 10"},
        {"[1]", point, "invalid length 1, expected a tuple of size 2 at line 1 column 3"},
        {"\n  7 x", u8, "trailing characters at line 2 column 5"},
        {"", u8, "EOF while parsing a value at line 1 column 0"},
        {"\"abc", str, "EOF while parsing a string at line 1 column 4"},
        {"1e999", f32, "number out of range at line 1 column 5"},
        {"[1,2,]", color, "trailing comma at line 1 column 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text, c.fn), c.message) << c.text;
}

// The object form may leave out b and c and may carry unknown keys, whose nested values are
// skipped. The array form goes by position and needs all three elements, optional ones included.
TEST(JsonReader, RecordsInBothFormsWithDefaultsAndDuplicates) {
    constexpr FieldSpec fields[] = {{"a", true}, {"b", false}, {"c", false, true}};
    // The defaults differ from the values the checked inputs give, so a field that was left alone
    // can be told from one that was read.
    struct Got {
        int a = -1, b = 7, c = 9;
    };
    auto read = [&](const std::string& text) {
        Got g;
        Status s = Reader::parse(text, [&](Reader& r) {
            // The index passed to the callback is the position in fields, whichever form the
            // record has. For an absent field the callback is not called, which is how the default
            // survives.
            r.read_record("Rec", fields, [&](std::size_t i) {
                int v = int(r.read_u8());
                (i == 0 ? g.a : i == 1 ? g.b : g.c) = v;
            });
        });
        return std::make_pair(s.ok() ? std::string("ok") : s.error(), g);
    };
    EXPECT_EQ(read("{\"a\":1,\"zz\":{\"deep\":[1,{}]}}").first, "ok");
    EXPECT_EQ(read("{\"a\":1}").second.b, 7);
    EXPECT_EQ(read("{\"b\":1}").first, "missing field `a` at line 1 column 7");
    // Column 10 is the closing quote of the second key, so the duplicate is refused before its
    // value is read.
    EXPECT_EQ(read("{\"a\":1,\"a\":2}").first, "duplicate field `a` at line 1 column 10");
    EXPECT_EQ(read("[1,2,3]").second.c, 3);
    EXPECT_EQ(read("[1,2]").first, "invalid length 2, expected struct Rec with 3 elements at line 1 column 5");
    EXPECT_EQ(read("[1,2,3,4]").first, "trailing characters at line 1 column 8");
    EXPECT_EQ(read("\"x\"").first, "invalid type: string \"x\", expected struct Rec at line 1 column 3");
    EXPECT_EQ(read("{\"a\" 1}").first, "expected `:` at line 1 column 6");
    EXPECT_EQ(read("{\"a\":1 \"b\":2}").first, "expected `,` or `}` at line 1 column 8");
}

TEST(JsonReader, VariantsByExactName) {
    constexpr std::string_view names[] = {"Left", "Center", "Right"};
    auto read = [&](const std::string& text) {
        // 99 lies outside the three valid indices, so a success that stored nothing would show up
        // as "99".
        std::size_t v = 99;
        Status s = Reader::parse(text, [&](Reader& r) { v = r.read_variant(names); });
        return s.ok() ? std::to_string(v) : s.error();
    };
    EXPECT_EQ(read("\"Center\""), "1");
    // A variant may also be written as a map with one key and a null payload.
    EXPECT_EQ(read("{\"Right\":null}"), "2");
    EXPECT_EQ(read("\"center\""),
              "unknown variant `center`, expected one of `Left`, `Center`, `Right` at line 1 column 8");
    // A number or null is neither accepted form and fails at its first character. This differs
    // from read_f32, which reports null at column 4.
    EXPECT_EQ(read("3"), "expected value at line 1 column 1");
    EXPECT_EQ(read("null"), "expected value at line 1 column 1");
}

TEST(JsonReader, DepthLimitAt128) {
    // The brackets balance, so depth is the one thing that can fail. Each opening bracket takes
    // one column, which puts the 128th at column 128.
    auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    auto skip = [](Reader& r) { r.skip_value(); };
    EXPECT_EQ(read_error(nested(127), skip), "ok");
    EXPECT_EQ(read_error(nested(128), skip), "recursion limit exceeded at line 1 column 128");
    // Nothing deep costs stack: a very deep document fails at the same place.
    EXPECT_EQ(read_error(nested(100000), skip), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, NodeBudgetFollowsTheTextLength) {
    EXPECT_EQ(node_budget_for(0), kMinNodeBudget);
    // The budget grows by one value for eight bytes of text: 800,000 / 8 = 100,000 above the
    // minimum.
    EXPECT_EQ(node_budget_for(800'000), kMinNodeBudget + 100'000);
    EXPECT_EQ(node_budget_for(std::size_t(16) << 20), kMaxNodeBudget);
    auto skip = [](Reader& r) { r.skip_value(); };
    // For n of at least one the text is 2n + 1 bytes long: n digits, n - 1 commas and two
    // brackets.
    auto zeros = [](std::size_t n) {
        std::string s = "[";
        for (std::size_t i = 0; i < n; ++i) s += i ? ",0" : "0";
        return s + "]";
    };
    // Elements and members count alike, at every depth.
    for (const char* text : {"[1,2,3]", "{\"a\":1,\"b\":[2]}", "[[],[[]]]"}) {
        // Each text holds three values below its root, which is not counted itself: the second has
        // a, b and the 2 inside b. A budget of three therefore passes and two fails.
        EXPECT_TRUE(Reader::parse(text, 3, skip).ok()) << text;
        EXPECT_EQ(Reader::parse(text, 2, skip).error().rfind("too many values at line 1 column ", 0), 0u) << text;
    }
    // A 16 MiB array of zeros, as dense as JSON gets, stops at the ceiling rather than holding
    // eight million values.
    const std::string dense = zeros((std::size_t(8) << 20) - 1);
    ASSERT_LE(dense.size(), std::size_t(16) << 20);
    // The k-th zero stands at column 2k, so the first one over the ceiling, number kMaxNodeBudget
    // + 1, is at 2 * kMaxNodeBudget + 2.
    EXPECT_EQ(read_error(dense, skip), "too many values at line 1 column " + std::to_string(2 * kMaxNodeBudget + 2));
    // Below the ceiling the budget follows the length: 100,000 values in 200 KB are too many,
    // in 800 KB (padded) they fit.
    const std::string some = zeros(100'000);
    EXPECT_EQ(read_error(some, skip).rfind("too many values at line 1 column ", 0), 0u);
    // Trailing spaces add no values but count as length: 800,001 bytes earn 100,000 values above
    // the minimum, against 25,000 for the 200,001 bytes alone.
    EXPECT_EQ(read_error(some + std::string(600'000, ' '), skip), "ok");
}

}  // namespace
}  // namespace vx::json
