// One paragraph of rich text: words, greedy breaking with its tolerance, letter spacing and the
// scripts it skips, underline spans, and the visual order of right-to-left words and segments.
#include <gtest/gtest.h>

#include "engine/text/font_registry.hpp"
#include "engine/text/paragraph_layout.hpp"
#include "engine/text/rich_text.hpp"
#include "engine/text/unicode_text.hpp"

namespace vx {
namespace {

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};

class Paragraph : public ::testing::Test {
protected:
    static void SetUpTestSuite() { parsed_ = new std::vector<ParsedFont>(parse_font_list(rich_text_fonts())); }
    static void TearDownTestSuite() { delete parsed_; }

    // Lays the text out in Roboto (or the font given) at 40 px; `recolour` gives characters
    // [a, b) another colour.
    std::vector<LayoutLine> lay(std::u32string text, std::optional<float> max_width = std::nullopt,
                                float spacing = 0.0f, std::pair<std::size_t, std::size_t> recolour = {0, 0},
                                bool underline = false) {
        chars_ = std::move(text);
        styles_.assign(chars_.size(), CharStyle{kBaseRoboto, kWhite, false, underline});
        for (std::size_t i = recolour.first; i < recolour.second; ++i) styles_[i].color = kRed;
        for (std::size_t i = 0; i < chars_.size(); ++i) {
            const char32_t c = chars_[i];
            if (c >= 0x0590 && c <= 0x05FF) styles_[i].font = kBaseDejaVu;
            if (c >= 0x0600 && c <= 0x06FF) styles_[i].font = kBaseArabic;
        }
        const ParagraphContext ctx{chars_, styles_, *parsed_, 40.0f, spacing, max_width};
        std::vector<LayoutLine> lines;
        layout_paragraph(ctx, 0, chars_.size(), lines);
        return lines;
    }
    static std::vector<std::uint16_t> ids(const LayoutWord& w) {
        std::vector<std::uint16_t> out;
        for (const PlacedGlyph& g : w.glyphs) out.push_back(g.glyph);
        return out;
    }
    static std::vector<ParsedFont>* parsed_;
    std::u32string chars_;
    std::vector<CharStyle> styles_;
};
std::vector<ParsedFont>* Paragraph::parsed_ = nullptr;

TEST_F(Paragraph, WordsAreRunsOfWhitespaceOrNot) {
    const auto lines = lay(U"Hello  big world");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].words.size(), 5u);
    EXPECT_TRUE(lines[0].words[1].is_space);
    EXPECT_EQ(lines[0].words[1].glyphs.size(), 2u);
    float sum = 0.0f;
    for (const LayoutWord& w : lines[0].words) sum += w.width;
    EXPECT_FLOAT_EQ(lines[0].width, sum);
    // An empty paragraph is one empty line.
    const auto empty = lay(U"");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].words.empty());
    EXPECT_EQ(empty[0].width, 0.0f);
}

TEST_F(Paragraph, GreedyBreakingWithHalfAPixelOfTolerance) {
    const auto one = lay(U"aaa bb");
    const float a = one[0].words[0].width, s = one[0].words[1].width, b = one[0].words[2].width;
    EXPECT_EQ(lay(U"aaa bb", a + s + b - 0.4f).size(), 1u);
    const auto two = lay(U"aaa bb", a + s + b - 0.6f);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].words.size(), 1u);  // the space before the break is dropped
    EXPECT_FLOAT_EQ(two[0].width, a);
    EXPECT_FLOAT_EQ(two[1].width, b);
}

TEST_F(Paragraph, BreakingEdgeCases) {
    // A word wider than the line stays whole on a line of its own.
    const auto wide = lay(U"a extraordinarily b", 30.0f);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1].words.size(), 1u);
    EXPECT_GT(wide[1].width, 30.0f);
    // Whitespace never starts a break, and a line of whitespace takes the next word.
    const auto lead = lay(U"   word", 1.0f);
    ASSERT_EQ(lead.size(), 1u);
    EXPECT_EQ(lead[0].words.size(), 2u);
    // Only lines ending in a break lose their trailing whitespace.
    const auto tail = lay(U"ab cd  ", 1.0f);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].words.size(), 1u);
    EXPECT_EQ(tail[1].words.size(), 2u);
    EXPECT_TRUE(tail[1].words[1].is_space);
    // A width of 0 puts every word but the first on a line of its own.
    const auto zero = lay(U"  x y z", 0.0f);
    ASSERT_EQ(zero.size(), 3u);
    EXPECT_EQ(zero[0].words.size(), 2u);
    // Without a maximum width a paragraph is one line.
    EXPECT_EQ(lay(U"many words that would never fit a narrow line").size(), 1u);
}

TEST_F(Paragraph, LetterSpacingFollowsClustersButSkipsJoinedScripts) {
    const float plain = lay(U"abc")[0].width;
    EXPECT_FLOAT_EQ(lay(U"abc", std::nullopt, 10.0f)[0].width, plain + 30.0f);
    const std::u32string arabic = U"\u0633\u0644\u0627\u0645";
    EXPECT_FLOAT_EQ(lay(arabic, std::nullopt, 10.0f)[0].width, lay(arabic)[0].width);
    const std::u32string bengali = U"\u09ac\u09be\u0982";
    chars_ = bengali;
    EXPECT_FLOAT_EQ(lay(bengali, std::nullopt, 10.0f)[0].width, lay(bengali)[0].width);
}

TEST_F(Paragraph, UnderlineSpansFollowSegments) {
    const auto lines = lay(U"under", std::nullopt, 2.0f, {0, 0}, true);
    const LayoutWord& w = lines[0].words[0];
    ASSERT_EQ(w.underlines.size(), 1u);
    EXPECT_EQ(w.underlines[0].x0, 0.0f);
    EXPECT_FLOAT_EQ(w.underlines[0].x1, w.width);
    // Two colours make two segments, each with its own span in its own colour.
    const auto split = lay(U"under", std::nullopt, 0.0f, {2, 5}, true);
    ASSERT_EQ(split[0].words[0].underlines.size(), 2u);
    EXPECT_EQ(split[0].words[0].underlines[1].color, kRed);
    EXPECT_FLOAT_EQ(split[0].words[0].underlines[0].x1, split[0].words[0].underlines[1].x0);
}

TEST_F(Paragraph, RightToLeftWordOrder) {
    const std::u32string first = U"\u05e9\u05dc\u05d5\u05dd", second = U"\u05e2\u05d5\u05dc\u05dd";
    const auto lines = lay(first + U" abc " + second);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].rtl);
    const auto& w = lines[0].words;
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(ids(w[0]), ids(lay(second)[0].words[0]));
    EXPECT_EQ(ids(w[2]), ids(lay(U"abc")[0].words[0]));
    EXPECT_EQ(ids(w[4]), ids(lay(first)[0].words[0]));
    EXPECT_EQ(w[0].direction, 1);
    EXPECT_EQ(w[2].direction, 0);

    // A neutral word between right-to-left words of a left-to-right paragraph goes with them;
    // at the end of the line it takes the paragraph's direction.
    const auto mixed = lay(U"abc \u05d0\u05d1 123 \u05d2\u05d3");
    EXPECT_FALSE(mixed[0].rtl);
    const auto& m = mixed[0].words;
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(ids(m[2]), ids(lay(U"\u05d2\u05d3")[0].words[0]));
    EXPECT_EQ(ids(m[4]), ids(lay(U"123")[0].words[0]));
    EXPECT_EQ(ids(m[6]), ids(lay(U"\u05d0\u05d1")[0].words[0]));
    const auto end = lay(U"abc \u05d0\u05d1 !?");
    EXPECT_EQ(ids(end[0].words[4]), ids(lay(U"!?")[0].words[0]));
    // Digits are no neutrals to the bidirectional algorithm: after Hebrew they stay with it.
    const auto digits = lay(U"abc \u05d0\u05d1 123");
    EXPECT_EQ(ids(digits[0].words[2]), ids(lay(U"123")[0].words[0]));
}

TEST_F(Paragraph, NeutralsBetweenRunsOfOppositeDirection) {
    // Punctuation ending a word of the other direction takes its place by the bidirectional
    // algorithm: the "!" of a Hebrew word followed by Latin text in a left-to-right paragraph
    // is drawn right of the Hebrew letters; the "!" of a Latin word ending a right-to-left
    // paragraph is drawn left of the Latin letters.
    const std::uint16_t bang = std::uint16_t((*parsed_)[kBaseRoboto].face->glyph_index(U'!'));
    const std::uint16_t a = std::uint16_t((*parsed_)[kBaseRoboto].face->glyph_index(U'a'));
    struct Placed {
        float bang = -1.0f, hebrew_right = -1.0f, a = -1.0f;
    };
    auto place = [&](const std::u32string& text) {
        Placed p;
        const auto lines = lay(text);
        float x = 0.0f;
        for (const LayoutWord& w : lines[0].words) {
            for (const PlacedGlyph& g : w.glyphs) {
                if (g.font == kBaseDejaVu) p.hebrew_right = std::max(p.hebrew_right, x + g.x);
                if (g.font == kBaseRoboto && g.glyph == bang) p.bang = x + g.x;
                if (g.font == kBaseRoboto && g.glyph == a && p.a < 0.0f) p.a = x + g.x;
            }
            x += w.width;
        }
        return p;
    };
    const Placed ltr = place(U"Hello \u05e9\u05dc\u05d5\u05dd! world");
    ASSERT_GE(ltr.bang, 0.0f);
    EXPECT_GT(ltr.bang, ltr.hebrew_right);
    const Placed rtl = place(U"\u05e9\u05dc\u05d5\u05dd abc!");
    ASSERT_GE(rtl.bang, 0.0f);
    EXPECT_LT(rtl.bang, rtl.a);
    EXPECT_LT(rtl.a, rtl.hebrew_right);
}

TEST_F(Paragraph, RecolouringALetterKeepsARightToLeftWordInPlace) {
    const std::u32string word = U"\u05d0\u05d1\u05d2";
    const LayoutWord whole = lay(word)[0].words[0];
    const LayoutWord split = lay(word, std::nullopt, 0.0f, {2, 3})[0].words[0];
    ASSERT_EQ(split.glyphs.size(), whole.glyphs.size());
    for (std::size_t i = 0; i < whole.glyphs.size(); ++i) {
        EXPECT_EQ(split.glyphs[i].glyph, whole.glyphs[i].glyph) << i;
        EXPECT_FLOAT_EQ(split.glyphs[i].x, whole.glyphs[i].x) << i;
    }
    // The last letter, drawn leftmost, has the new colour.
    EXPECT_EQ(split.glyphs[0].color, kRed);
    EXPECT_EQ(split.glyphs[2].color, kWhite);
    EXPECT_FLOAT_EQ(split.width, whole.width);
}

TEST_F(Paragraph, ShapingStopsAtSegmentEdges) {
    // The middle letter of an Arabic word in another colour is shaped on its own, so its
    // neighbours take their unjoined forms.
    const std::u32string word = U"\u0633\u0644\u0645";
    const LayoutWord whole = lay(word)[0].words[0];
    const LayoutWord split = lay(word, std::nullopt, 0.0f, {1, 2})[0].words[0];
    ASSERT_EQ(whole.glyphs.size(), 3u);
    ASSERT_EQ(split.glyphs.size(), 3u);
    EXPECT_NE(ids(split), ids(whole));
}

}  // namespace
}  // namespace vx
