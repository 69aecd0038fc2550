// Rich text: runs and their styles, per-character font fallback over the base fonts, the text
// block's metrics and placement, curve, line feeds and CRLF, bounds on damaged specs, and the
// "app:N" and registered fonts reaching the renderer.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/rich_text.hpp"
#include "engine/text/text_bounds.hpp"
#include "engine/text/unicode_text.hpp"

namespace vx {
namespace {

TextSpec rich(std::string text, std::string font = "Roboto") {
    TextSpec s = default_text_spec();
    s.text = std::move(text);
    s.font_name = std::move(font);
    s.shadow = false;
    s.size = 40.0f;
    return s;
}

struct Styled {
    std::vector<FontEntry> fonts = list_fonts();
    std::vector<ParsedFont> parsed = parse_font_list(fonts);
    RichTextRequest req;
    std::vector<CharStyle> of(const std::u32string& text, const std::string& main, std::vector<TextRun> runs = {}) {
        req.main_font = *resolve_font(fonts, main);
        req.color = {1, 1, 1, 255};
        req.runs = resolve_text_runs(runs, fonts);
        parsed = parse_font_list(fonts);
        return text_styles(text, req, parsed);
    }
};

TEST(RichText, RunsStyleCharacters) {
    Styled s;
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const auto st =
        s.of(U"abcdefgh", "Roboto",
             {TextRun{1, 5, std::nullopt, red, true, false}, TextRun{3, 7, std::string("app:2"), blue, false, true},
              TextRun{6, 2, std::string("app:4"), red, true, true},
              TextRun{40, UINT64_MAX, std::string("app:4"), red, true, true}});
    const std::size_t serif = *resolve_font(s.fonts, "app:2");
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Rgba want = i >= 3 && i < 7 ? blue : i >= 1 && i < 5 ? red : Rgba{1, 1, 1, 255};
        EXPECT_EQ(st[i].color, want);
        EXPECT_EQ(st[i].bold, i >= 1 && i < 5);
        EXPECT_EQ(st[i].underline, i >= 3 && i < 7);
        EXPECT_EQ(st[i].font, i >= 3 && i < 7 ? serif : kBaseRoboto);
    }
    // A run whose font resolves to nothing leaves the font alone.
    const auto unknown =
        s.of(U"ab", "Roboto", {TextRun{0, 2, std::string("No Such Font"), std::nullopt, false, false}});
    EXPECT_EQ(unknown[0].font, kBaseRoboto);
}

TEST(RichText, FallbackPerCharacterOverTheBaseFonts) {
    Styled s;
    // Latin, Bengali and Arabic in one line of a Latin-only face.
    const auto mixed = s.of(U"a \u0995\u09be \u0645", "app:5");
    const std::size_t inter = mixed[0].font;
    EXPECT_EQ(mixed[1].font, inter);  // whitespace keeps its font
    EXPECT_EQ(mixed[2].font, kBaseBengali);
    EXPECT_EQ(mixed[3].font, kBaseBengali);  // the vowel sign follows its consonant
    EXPECT_EQ(mixed[5].font, kBaseArabic);
    // A vowel sign in another colour still stays with its consonant's font.
    const auto recoloured =
        s.of(U"\u0995\u09be", "app:5", {TextRun{1, 2, std::nullopt, Rgba{9, 9, 9, 255}, false, false}});
    EXPECT_EQ(recoloured[1].font, kBaseBengali);
    // Hebrew is not in Roboto but in DejaVu Sans; a CJK ideograph is in none of the four and
    // stays with the candidate, Roboto.
    const auto other = s.of(U"\u05d0\u4e2d", "Roboto");
    EXPECT_EQ(other[0].font, kBaseDejaVu);
    EXPECT_EQ(other[1].font, kBaseRoboto);
    // A mark at the very start goes through the ordinary rules.
    EXPECT_EQ(s.of(U"\u09be", "app:5")[0].font, kBaseBengali);
}

TEST(RichText, IndicAndThaiScriptsFallBackToTheirFaces) {
    // Devanagari, Thai and Tamil words in a Latin face: every character (vowel signs, viramas
    // and tone marks included) is drawn with the script's face, and the shaper finds a glyph
    // for each of them instead of the missing-glyph box.
    struct Case {
        std::u32string text;
        std::size_t face;
    };
    for (const Case& c : {Case{U"\u0928\u092e\u0938\u094d\u0924\u0947", kBaseDevanagari},
                          Case{U"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35", kBaseThai},
                          Case{U"\u0bb5\u0ba3\u0b95\u0bcd\u0b95\u0bae\u0bcd", kBaseTamil}}) {
        SCOPED_TRACE(c.face);
        Styled s;
        const std::u32string text = U"Hi " + c.text;
        const std::vector<CharStyle> st = s.of(text, "app:1");
        for (std::size_t i = 3; i < text.size(); ++i) EXPECT_EQ(st[i].font, c.face) << i;
        const ParagraphContext ctx{text, st, s.parsed, 40.0f, 0.0f, std::nullopt};
        std::vector<LayoutLine> lines;
        layout_paragraph(ctx, 0, text.size(), lines);
        ASSERT_EQ(lines.size(), 1u);
        std::size_t glyphs = 0;
        for (const LayoutWord& w : lines[0].words)
            for (const PlacedGlyph& g : w.glyphs) {
                EXPECT_NE(g.glyph, 0) << "missing glyph in font " << g.font;
                ++glyphs;
            }
        EXPECT_GT(glyphs, 4u);
    }
}

TEST(RichText, BlockMetricsAndLines) {
    TextSpec spec = rich("One\nTwo\nThree");
    const RichTextImage three = render_text(spec);
    EXPECT_EQ(three.lines, 3u);
    auto fonts = list_fonts();
    const auto parsed = parse_font_list(fonts);
    const LineMetrics m = line_metrics(parsed, kBaseRoboto, em_of_size(*parsed[kBaseRoboto].face, 40.0f));
    const float ad = m.ascent + m.descent;
    EXPECT_NEAR(ad, 40.0f, 1e-3f);  // the size is the main font's ascender-to-descender height
    EXPECT_FLOAT_EQ(three.block_height, ad + 2.0f * (ad * 1.2f));
    // The block sits inside the insets: 0.25 S + 2, rounded up, without shadow or box.
    EXPECT_FLOAT_EQ(three.block_left, 12.0f);
    EXPECT_FLOAT_EQ(three.block_top, 12.0f);
    EXPECT_EQ(three.bitmap.width, std::uint32_t(std::ceil(three.block_width + 24.0f)));

    // A line feed at the end adds one line step; two in a row leave an empty line.
    spec.text = "One\n";
    EXPECT_FLOAT_EQ(render_text(spec).block_height, ad + ad * 1.2f);
    spec.text = "One\n\nTwo";
    EXPECT_EQ(render_text(spec).lines, 3u);
    // Line extra is added to every step; font padding reserves the font's bounding box.
    spec.text = "One\nTwo";
    spec.line_extra = 7.0f;
    EXPECT_FLOAT_EQ(render_text(spec).block_height, ad + ad * 1.2f + 7.0f);
    spec.line_extra = 0.0f;
    spec.font_padding = true;
    EXPECT_FLOAT_EQ(render_text(spec).block_height,
                    (m.box_top - m.ascent) + ad + (m.box_bottom - m.descent) + ad * 1.2f);
}

// The box of the pixels at least half covered: left, top, right, bottom (exclusive).
std::array<int, 4> ink_box(const RgbaBitmap& b) {
    std::array<int, 4> box{INT32_MAX, INT32_MAX, -1, -1};
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x)
            if (b.pixel(x, y)[3] >= 128) {
                box[0] = std::min(box[0], int(x));
                box[1] = std::min(box[1], int(y));
                box[2] = std::max(box[2], int(x) + 1);
                box[3] = std::max(box[3], int(y) + 1);
            }
    return box;
}

TEST(RichText, SizeAndKerningMeanWhatThePlainPathMeans) {
    // A layer moving from the plain path to rich text (a font name, a run, a Hebrew letter)
    // keeps the size and the kerning of its glyphs, for every embedded face.
    for (std::uint64_t face = 0; face < kEmbeddedFontCount; ++face) {
        for (const char* text : {"HAVATAR", "Wave To", "Hx"}) {
            SCOPED_TRACE(std::to_string(face) + " " + text);
            TextSpec plain_spec = default_text_spec();
            plain_spec.text = text;
            plain_spec.font = face;
            plain_spec.shadow = false;
            plain_spec.size = 120.0f;
            ASSERT_FALSE(needs_rich_text(plain_spec));
            TextSpec rich_spec = plain_spec;
            rich_spec.font_name = "app:" + std::to_string(face);
            const std::array<int, 4> a = ink_box(render_text_layer(plain_spec));
            const std::array<int, 4> b = ink_box(render_text_layer(rich_spec));
            EXPECT_NEAR(a[2] - a[0], b[2] - b[0], 1) << "ink width";
            EXPECT_NEAR(a[3] - a[1], b[3] - b[1], 1) << "ink height";
        }
    }
}

TEST(RichText, MaximumWidthAndAlignment) {
    TextSpec spec = rich("Hi");
    spec.max_width = 300.0f;
    const RichTextImage left = [&] {
        spec.align = TextAlign::Left;
        return render_text(spec);
    }();
    EXPECT_FLOAT_EQ(left.block_width, 300.0f);
    spec.align = TextAlign::Center;
    const RichTextImage centre = render_text(spec);
    // The ink of a centred line starts (300 - line width) / 2 further right.
    auto first_ink = [](const RgbaBitmap& b) {
        for (std::uint32_t x = 0; x < b.width; ++x)
            for (std::uint32_t y = 0; y < b.height; ++y)
                if (b.pixel(x, y)[3] > 0) return int(x);
        return -1;
    };
    const float line = render_text(rich("Hi")).block_width;
    EXPECT_NEAR(float(first_ink(centre.bitmap) - first_ink(left.bitmap)), (300.0f - line) / 2.0f, 1.0f);
}

TEST(RichText, EmptyRunsAndTextChangeNothing) {
    TextSpec base = rich("Plain words");
    base.runs = {TextRun{0, 0, std::nullopt, std::nullopt, false, false}};
    const RgbaBitmap want = render_text(base).bitmap;
    for (TextRun r : {TextRun{5, 2, std::nullopt, Rgba{255, 0, 0, 255}, true, true},
                      TextRun{11, 400, std::nullopt, Rgba{255, 0, 0, 255}, true, true},
                      TextRun{UINT64_MAX, UINT64_MAX, std::string("app:3"), std::nullopt, true, true}}) {
        TextSpec spec = rich("Plain words");
        spec.runs = {r};
        EXPECT_EQ(render_text(spec).bitmap, want) << r.start;
    }
    EXPECT_EQ(render_text(rich("")).bitmap, render_text(rich(" ")).bitmap);
}

TEST(RichText, CarriageReturnsEndingLinesAreDropped) {
    EXPECT_EQ(render_text(rich("ab\r\ncd\r")).bitmap, render_text(rich("ab\ncd")).bitmap);
    EXPECT_NE(render_text(rich("ab\rcd")).bitmap, render_text(rich("abcd")).bitmap);
}

TEST(RichText, SizeBelowTwoLaysOutAtTwo) {
    TextSpec one = rich("Tiny"), two = rich("Tiny");
    one.size = 1.0f;
    two.size = 2.0f;
    const RichTextImage a = render_text(one), b = render_text(two);
    EXPECT_FLOAT_EQ(a.block_width, b.block_width);
    EXPECT_EQ(a.bitmap, b.bitmap);
}

TEST(RichText, MainFontFallsBackToTheEmbeddedFace) {
    TextSpec named = rich("Face", "Nobody Registered This");
    named.font = 2;
    TextSpec app = rich("Face", "app:2");
    EXPECT_EQ(render_text(named).bitmap, render_text(app).bitmap);
    // Plain text of face 2 and rich text with its app: name lay out the same words.
    TextSpec out_of_range = rich("Face", "app:9");
    out_of_range.font = 7;
    EXPECT_EQ(render_text(out_of_range).bitmap, render_text(rich("Face", "app:5")).bitmap);
}

TEST(RichText, CurveBendsAboveTheThreshold) {
    TextSpec spec = rich("Bend");
    const RgbaBitmap flat = render_text(spec).bitmap;
    spec.curve = 0.005f;
    EXPECT_EQ(render_text(spec).bitmap, flat);
    spec.curve = 0.02f;
    const RichTextImage bent = render_text(spec);
    EXPECT_NE(bent.bitmap.height, flat.height);
    EXPECT_FLOAT_EQ(bent.block_left, render_text(rich("Bend")).block_left);
}

TEST(RichText, LetterSpacingAndLineExtraKeepTheirPixels) {
    TextSpec spec = rich("abc");
    const float plain = render_text(spec).block_width;
    spec.letter_spacing = 10.0f;
    EXPECT_NEAR(render_text(spec).block_width, plain + 30.0f, 0.01f);
}

TEST(RichText, DamagedSpecsGiveBoundedPictures) {
    TextSpec spec = rich("a b c d e f g h");
    spec.max_width = 1e30f;
    spec.runs = {TextRun{3, UINT64_MAX, std::nullopt, Rgba{1, 2, 3, 4}, true, true}};
    const RichTextImage wide = render_text(spec);
    EXPECT_LE(wide.bitmap.width, kMaxTextPictureSide);
    EXPECT_FLOAT_EQ(wide.block_width, kMaxTextLineWidth);

    spec = rich("x");
    spec.size = 1e30f;
    spec.letter_spacing = -INFINITY;
    spec.line_height = NAN;
    const RichTextImage big = render_text(spec);
    EXPECT_LE(std::uint64_t(big.bitmap.width) * big.bitmap.height, kMaxTextPicturePixels);
    EXPECT_GE(big.bitmap.width, 1u);
}

TEST(RichText, RenderTextLayerPicksThePath) {
    TextSpec plain_spec = default_text_spec();
    plain_spec.text = "Plain";
    TextSpec arabic = plain_spec;
    arabic.text = "\u0645\u0631\u062d\u0628\u0627";
    EXPECT_EQ(render_text_layer(arabic), render_text(arabic).bitmap);
    TextSpec empty_name = plain_spec;
    empty_name.font_name = "";
    EXPECT_EQ(render_text_layer(empty_name), render_text(empty_name).bitmap);
    EXPECT_NE(render_text_layer(plain_spec), render_text(plain_spec).bitmap);
}

TEST(RichText, SameResultOnAnyThreadCount) {
    TextSpec spec = rich("Threads and bands\nof rows, wrapped at a narrow width over many lines");
    spec.size = 70.0f;
    spec.max_width = 400.0f;
    spec.shadow = true;
    spec.outline = 5.0f;
    spec.background = Rgba{200, 40, 40, 200};
    spec.runs = {TextRun{3, 20, std::nullopt, Rgba{0, 90, 255, 255}, true, true}};
    const RgbaBitmap many = render_text(spec).bitmap;
    RgbaBitmap one;
    with_thread_limit(1, [&] { one = render_text(spec).bitmap; });
    EXPECT_EQ(one, many);
}

TEST(RichText, RegisteredFontDrawsTheText) {
    // In a child process, so the name stays out of the other tests' registry.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TextSpec spec = rich("Registered", "Rich Custom Serif");
            const RgbaBitmap before = render_text(spec).bitmap;
            std::span<const std::uint8_t> serif = embedded_face(2).bytes;
            if (!register_font("Rich Custom Serif", std::vector<std::uint8_t>(serif.begin(), serif.end())))
                std::exit(1);
            const RgbaBitmap after = render_text(spec).bitmap;
            const bool same_as_app2 = after == render_text(rich("Registered", "app:2")).bitmap;
            std::exit(before != after && same_as_app2 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vx
