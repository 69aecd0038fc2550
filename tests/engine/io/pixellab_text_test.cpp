// PixelLab text objects as TextSpec records and the names of their layers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/pixellab_text.hpp"

namespace vx {
namespace {

// JSON objects are turned into TextSpec records with a scale factor and a font resolver, and the
// fields of the record are compared one by one or as a list of runs. The Resolver stands in for
// the font lookup: it answers by the start of the reference and logs what it was asked, so tests
// can check both the chosen font and the number of lookups. Later tests read the interval sets
// directly, since their order decides which interval becomes the base style. json reports text
// that does not parse and returns an empty value.
JsonValue json(std::string_view text) {
    auto v = parse_json_value(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? std::move(*v) : JsonValue();
}

// A resolver that answers "font:" + reference for references starting with "ok", and logs calls.
struct Resolver {
    // References in the order they were asked for, repeats included.
    std::vector<std::string> calls;
    // The returned function holds a pointer to this object, so the Resolver must outlive it.
    PixellabFontResolver fn() {
        return [this](std::string_view ref) -> std::optional<std::string> {
            calls.emplace_back(ref);
            // The view is copied into a string because the reference may not outlive the call.
            if (ref.starts_with("ok")) return "font:" + std::string(ref);
            return std::nullopt;
        };
    }
};

TEST(PixellabText, AnObjectWithOnlyItsTextTakesTheDefaults) {
    Resolver r;
    const TextSpec s = pixellab_text_spec(r.fn(), json(R"({"textTextString":"Hi"})"), 1.5f);
    EXPECT_EQ(s.text, "Hi");
    EXPECT_EQ(s.size, 30.0f);
    EXPECT_EQ(s.align, TextAlign::Left);
    EXPECT_EQ(s.color, (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(s.font_name, "Roboto");
    EXPECT_EQ(s.font, 0u);
    EXPECT_EQ(s.outline, 0.0f);
    EXPECT_EQ(s.outline_color, (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(s.runs.empty());
    EXPECT_FALSE(s.max_width);
    EXPECT_FALSE(s.shadow);
    EXPECT_FALSE(s.background);
    EXPECT_TRUE(s.font_padding);
    EXPECT_EQ(s.line_height, 1.0f);
    EXPECT_EQ(s.curve, 0.0f);
    // An object without a font still asks the resolver once, with an empty reference. It gets no
    // answer, and so the name falls back to Roboto.
    EXPECT_EQ(r.calls, std::vector<std::string>{""});
    // A number where text is expected gives empty text, not the digit.
    EXPECT_EQ(pixellab_text_spec(r.fn(), json(R"({"textTextString":5})"), 1.0f).text, "");
}

TEST(PixellabText, AlignmentSizeAndSpacingFollowTheirRules) {
    // The expected values follow from the low three bits of the whole number: 17 & 7 = 1 is
    // centre, 5 is right, 3 is left, and -3 & 7 = 5 is right again. 1.9 is cut to 1, and text that
    // is no number falls back to left.
    const struct {
        const char* align;
        TextAlign expected;
    } aligns[] = {{"17", TextAlign::Center}, {"5", TextAlign::Right},  {"3", TextAlign::Left},
                  {"0", TextAlign::Left},    {"-3", TextAlign::Right}, {"\"x\"", TextAlign::Left},
                  {"1.9", TextAlign::Center}};
    Resolver r;
    // The value is pasted into the JSON as it stands, which is why the text case carries its own
    // quotes.
    for (const auto& a : aligns)
        EXPECT_EQ(pixellab_text_spec(
                      r.fn(), json(std::string(R"({"textTextString":"","textAlignment":)") + a.align + "}"), 1.0f)
                      .align,
                  a.expected)
            << a.align;
    // A size of 1 is raised to the lower limit of 2.
    EXPECT_EQ(pixellab_text_spec(r.fn(), json(R"({"textTextSize":1})"), 1.0f).size, 2.0f);
    EXPECT_EQ(pixellab_text_spec(r.fn(), json(R"({"textTextSize":" 12 "})"), 1.0f).size, 12.0f);

    // One object is read twice, first with the built-in factors and then with factors from the
    // environment, so differences come from the variables alone.
    const JsonValue o = json(R"({"textTextSize":10,"textLetterSpacing":30,"textLineSpacing":4,"textMaxWidth":50,)"
                             R"("textStrokeEnabled":false,"textStrokeWidth":8,"textStrokeColor":-16711936})");
    TextSpec s = pixellab_text_spec(r.fn(), o, 2.0f);
    // Letter spacing is in hundredths of the scaled size: the size is 10 * 2 = 20, and 30 * 0.01 *
    // 20 = 6.
    EXPECT_EQ(s.letter_spacing, 30.0f * 0.01f * 20.0f);
    EXPECT_EQ(s.line_extra, 8.0f);
    EXPECT_EQ(s.max_width, 100.0f);
    // A disabled stroke gets width 0, but its colour is still read.
    EXPECT_EQ(s.outline, 0.0f);
    EXPECT_EQ(s.outline_color, (Rgba{0, 255, 0, 255}));
    // The stroke stays 8 at scale 2, unlike line spacing and maximum width, which double in the
    // checks above.
    EXPECT_EQ(pixellab_text_spec(r.fn(), json(R"({"textStrokeEnabled":1,"textStrokeWidth":8})"), 2.0f).outline, 8.0f);
    // A width of 0 means no limit, not a limit of zero.
    EXPECT_FALSE(pixellab_text_spec(r.fn(), json(R"({"textMaxWidth":0})"), 2.0f).max_width);

    // VX_LSK replaces the 0.01 of the letter spacing, and VX_LNK halves the line spacing: 4 * 2 *
    // 0.5 = 4. VX_TK is not a number, so it is ignored and the size stays 20.
    setenv("VX_LSK", "0.02", 1);
    setenv("VX_TK", "big", 1);
    setenv("VX_LNK", "0.5", 1);
    s = pixellab_text_spec(r.fn(), o, 2.0f);
    unsetenv("VX_LSK");
    unsetenv("VX_TK");
    unsetenv("VX_LNK");
    EXPECT_EQ(s.size, 20.0f);
    EXPECT_EQ(s.letter_spacing, 30.0f * 0.02f * 20.0f);
    EXPECT_EQ(s.line_extra, 4.0f);
}

TEST(PixellabText, IntervalsBecomeTheBaseStyleAndRuns) {
    Resolver r;
    const JsonValue o =
        json(R"({"textTextString":"0123456789",)"
             R"("textTextColor":{"a":{"textsIntervalsStart":0,"textsIntervalsEnd":5,"textsIntervalsColor":-65536},)"
             R"("b":{"textsIntervalsStart":5,"textsIntervalsEnd":20,"textsIntervalsColor":-16776961},)"
             R"("c":{"textsIntervalsStart":12,"textsIntervalsEnd":14}},)"
             R"("textTextFont":{"x":{"textsIntervalsStart":3,"textsIntervalsEnd":100,"textsIntervalsFont":"okBase"},)"
             R"("y":{"textsIntervalsStart":-4,"textsIntervalsEnd":2,"textsIntervalsFont":"missing"},)"
             R"("z":{"textsIntervalsStart":1,"textsIntervalsEnd":2,"textsIntervalsFont":"okBase"}},)"
             R"("textBold":{"a":{"textsIntervalsStart":1,"textsIntervalsEnd":3,"bold":false}},)"
             R"("textUnder":{"a":{"textsIntervalsStart":"2","textsIntervalsEnd":4}}})");
    const TextSpec s = pixellab_text_spec(r.fn(), o, 1.0f);
    // The longest interval gives the base colour. Interval b, from 5 to 20, wins over a, from 0 to
    // 5; even cut at the text's end it would tie at 5 and win as the later one.
    EXPECT_EQ(s.color, (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(s.font_name, "font:okBase");
    // okBase is named by two intervals but looked up once, so answers are reused within one
    // object.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"okBase", "missing"}));
    // Runs come grouped by kind: colours, fonts, bold, underline. Intervals that would repeat the
    // base, colour b and fonts x and z, give no run. The unresolved font becomes Roboto, its start
    // of -4 is raised to 0, and the bold interval makes a bold run even though its own field says
    // false.
    const std::vector<TextRun> expected = {
        TextRun{0, 5, std::nullopt, Rgba{255, 0, 0, 255}, false, false},
        TextRun{12, 10, std::nullopt, std::nullopt, false, false},
        TextRun{0, 2, std::string("Roboto"), std::nullopt, false, false},
        TextRun{1, 3, std::nullopt, std::nullopt, true, false},
        TextRun{2, 4, std::nullopt, std::nullopt, false, true},
    };
    EXPECT_EQ(s.runs, expected);
}

TEST(PixellabText, IntervalSetsSortStablyAndStopAtTheirCap) {
    // A set that is an array and not an object yields no intervals.
    EXPECT_TRUE(pixellab_text_runs(json(R"({"k":[1]})"), "k").empty());
    std::string big = R"({"k":{)";
    // Starts run down from 3000 to 1 while the names run up, so the order of the members is the
    // reverse of the sorted order.
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        // Zero-padded names make name order equal to the order of writing.
        std::snprintf(name, sizeof name, "m%04d", i);
        big +=
            std::string(i ? "," : "") + "\"" + name + "\":{\"textsIntervalsStart\":" + std::to_string(3000 - i) + "}";
    }
    big += "}}";
    const JsonValue o = json(big);
    const std::vector<TextInterval> runs = pixellab_text_runs(o, "k");
    ASSERT_EQ(runs.size(), 2048u);
    // The cap is applied before sorting: the first 2048 members, with starts 3000 down to 953, are
    // kept and then sorted. Sorting first would have put 1 at the front.
    EXPECT_EQ(runs.front().start, 3000u - 2047u);
    EXPECT_EQ(runs.back().start, 3000u);
    const JsonValue ties =
        json(R"({"k":{"b":{"textsIntervalsStart":1,"n":2},"a":{"textsIntervalsStart":1,"n":1},"c":{}}})");
    const std::vector<TextInterval> t = pixellab_text_runs(ties, "k");
    ASSERT_EQ(t.size(), 3u);
    // Member c has no start and sorts first, as 0. For the tie at 1, a comes before b although b
    // is written first: members are taken in name order and the sort keeps that order.
    EXPECT_EQ(json_f32(*t[1].object, "n"), 1.0);
    EXPECT_EQ(json_f32(*t[2].object, "n"), 2.0);
    // Equal spans: the later one in sorted order sets the base colour.
    Resolver r;
    const JsonValue equal =
        json(R"({"textTextColor":{"b":{"textsIntervalsStart":0,"textsIntervalsEnd":2,"textsIntervalsColor":255},)"
             R"("a":{"textsIntervalsStart":0,"textsIntervalsEnd":2,"textsIntervalsColor":65280}}})");
    // 255 is 0x000000FF: blue with nothing in the alpha byte, hence alpha 0.
    EXPECT_EQ(pixellab_text_spec(r.fn(), equal, 1.0f).color, (Rgba{0, 0, 255, 0}));
}

TEST(PixellabText, PrintablePrefixSkipsControlCharactersUncounted) {
    // Leading blanks count: 2 blanks and the 22 letters a to v make 24.
    EXPECT_EQ(printable_prefix("  abcdefghijklmnopqrstuvwxyz0123", 24), "  abcdefghijklmnopqrstuv");
    // The newline, 0x7F and the two-byte control U+0085 are dropped without using up the limit, so
    // five letters fit and the accented one is the sixth.
    EXPECT_EQ(printable_prefix("ab\ncd\x7f\xc2\x85"
                               "e\xc3\xa9",
                               5),
              "abcde");
    // The limit counts code points, not bytes or joined letters: the three-byte consonant is kept
    // whole, and the vowel sign after it is a second character.
    EXPECT_EQ(printable_prefix("\xe0\xa6\x95\xe0\xa6\xbe", 1), "\xe0\xa6\x95");
    EXPECT_EQ(printable_prefix("\t\n", 24), "");
}

}  // namespace
}  // namespace vx
