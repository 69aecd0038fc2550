// Colour emoji on both text paths and in what is exported: the clusters that go to the emoji
// face (skin tones and joined sequences whole), their colour pictures where each glyph stands on
// the plain path, the rich path, a callout and an exported PNG, the shadow they cast, text
// without emoji laid out as before, and the colour row pass on every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/core/cpu.hpp"
#include "engine/creative/callout.hpp"
#include "engine/io/export.hpp"
#include "engine/io/image_io.hpp"
#include "engine/text/color_glyphs.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/emoji_font.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/rich_text.hpp"
#include "engine/text/unicode_text.hpp"

namespace vx {
namespace {

#define REQUIRE_EMOJI_FONT()                                                                               \
    if (!system_emoji_font())                                                                              \
    GTEST_SKIP() << "no colour emoji font is installed (Debian: fonts-noto-color-emoji); emoji are drawn " \
                    "with the embedded faces"

// A pixel that is plainly coloured: well covered, and its channels far apart (black or grey
// text, boxes and monochrome outlines never are).
bool coloured(const std::uint8_t* p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return p[3] >= 128 && hi - lo >= 64;
}

std::string utf8(std::u32string_view chars) {
    std::string out;
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

struct Span {
    int x0, x1;
};

// The runs of columns of the picture (within rows [y0, y1)) holding coloured pixels, left to right.
std::vector<Span> coloured_columns(const RgbaBitmap& b, std::uint32_t y0 = 0, std::uint32_t y1 = UINT32_MAX) {
    std::vector<Span> out;
    bool in = false;
    for (std::uint32_t x = 0; x < b.width; ++x) {
        bool any = false;
        for (std::uint32_t y = y0; y < std::min(y1, b.height) && !any; ++y) any = coloured(b.at(x, y));
        if (any && !in) out.push_back({int(x), int(x) + 1});
        if (any) out.back().x1 = int(x) + 1;
        in = any;
    }
    return out;
}

// Each of `count` emoji, set apart by spaces, stands where one glyph of about an em would.
void expect_emoji_glyphs(const RgbaBitmap& b, std::size_t count, float em, const std::string& what) {
    const std::vector<Span> spans = coloured_columns(b);
    ASSERT_EQ(spans.size(), count) << what;
    for (const Span& s : spans) {
        EXPECT_GT(float(s.x1 - s.x0), 0.4f * em) << what;
        EXPECT_LT(float(s.x1 - s.x0), 1.4f * em) << what;
    }
}

TEST(EmojiClusters, SequencesAreWholeAndTextPresentationStaysText) {
    struct Case {
        std::u32string text;
        std::vector<CharRange> clusters;
    };
    const Case cases[] = {
        {U"Hello", {}},
        {U"a😀b", {{1, 2}}},
        {U"😀🎉👍🏽🚀", {{0, 1}, {1, 2}, {2, 4}, {4, 5}}},
        {U"👨\u200D👩\u200D👧!", {{0, 5}}},                // a joined family is one cluster
        {U"\u00A9 \u00A9\uFE0F", {{2, 4}}},             // © is text unless asked for as emoji
        {U"1\uFE0F\u20E3", {{0, 3}}},                   // a keycap
        {U"\u263A\uFE0E \u263A\uFE0F", {{3, 5}}},       // text and emoji variation selectors
        {U"🇩🇪", {{0, 2}}},                              // a flag
        {U"\u0928\u092E\u0938\u094D\u0924\u0947", {}},  // Devanagari is never emoji
    };
    for (const Case& c : cases) EXPECT_EQ(emoji_clusters(c.text), c.clusters) << utf8(c.text);
}

// The four emoji of the report, apart, so that each glyph's columns can be told.
const std::string kEmoji = "😀 🎉 👍🏽 🚀";

TextSpec black_text(std::string text, float size) {
    TextSpec s = default_text_spec();
    s.text = std::move(text);
    s.size = size;
    s.color = {20, 20, 20, 255};
    return s;
}

// The em the plain path scales glyphs by for face 0 at `size`.
float plain_em(float size) {
    auto face = FontFace::parse(embedded_face(0).bytes);
    return size * float(face->units_per_em()) / float(face->ascender() - face->descender());
}

TEST(EmojiText, PlainPathDrawsEachEmojiInColour) {
    REQUIRE_EMOJI_FONT();
    for (float size : {24.0f, 96.0f, 300.0f}) {
        const TextSpec spec = black_text(kEmoji, size);
        ASSERT_FALSE(needs_rich_text(spec));
        expect_emoji_glyphs(render_text_layer(spec), 4, plain_em(size), "plain " + std::to_string(size));
    }
}

TEST(EmojiText, PlainLayoutShapesSkinTonesAndJoinedSequencesAsOneGlyph) {
    REQUIRE_EMOJI_FONT();
    auto face = FontFace::parse(embedded_face(0).bytes);
    const std::shared_ptr<FontFace> emoji = thread_emoji_face();
    ASSERT_TRUE(emoji);
    struct Case {
        std::string text;
        std::vector<bool> colour;  // per glyph laid out
    };
    const Case cases[] = {{"👍🏽", {true}},
                          {"👨‍👩‍👧", {true}},
                          {"👩🏽‍🚀", {true}},
                          {"😀🎉👍🏽🚀", {true, true, true, true}},
                          {"a🚀b", {false, true, false}}};
    for (const Case& c : cases) {
        const PlainTextLayout lay = layout_plain_text(black_text(c.text, 96.0f), *face, emoji.get());
        ASSERT_EQ(lay.lines.size(), 1u);
        std::vector<bool> got;
        for (const PlainGlyph& g : lay.lines[0]) got.push_back(g.color);
        EXPECT_EQ(got, c.colour) << c.text;
    }
    // A joined sequence with a skin tone (woman astronaut, medium skin tone) is one picture.
    expect_emoji_glyphs(render_text_layer(black_text("👩🏽‍🚀", 96.0f)), 1, plain_em(96.0f), "astronaut");
}

TEST(EmojiText, TextWithoutEmojiIsLaidOutAsWithoutTheEmojiFace) {
    REQUIRE_EMOJI_FONT();
    auto face = FontFace::parse(embedded_face(1).bytes);
    const std::shared_ptr<FontFace> emoji = thread_emoji_face();
    const TextSpec spec = black_text("Kerning AVA To\n\u00A9 2026 \u263A\uFE0E", 64.0f);
    const PlainTextLayout with = layout_plain_text(spec, *face, emoji.get());
    const PlainTextLayout without = layout_plain_text(spec, *face, nullptr);
    ASSERT_EQ(with.lines.size(), without.lines.size());
    for (std::size_t i = 0; i < with.lines.size(); ++i) {
        ASSERT_EQ(with.lines[i].size(), without.lines[i].size());
        for (std::size_t k = 0; k < with.lines[i].size(); ++k) {
            EXPECT_EQ(with.lines[i][k].glyph, without.lines[i][k].glyph);
            EXPECT_EQ(with.lines[i][k].advance, without.lines[i][k].advance);
            EXPECT_FALSE(with.lines[i][k].color);
        }
    }
    EXPECT_EQ(with.width, without.width);
}

TEST(EmojiText, RichPathDrawsEachEmojiInColourBesideOtherScripts) {
    REQUIRE_EMOJI_FONT();
    for (const std::string& name : {std::string("Roboto"), std::string("app:2")}) {
        TextSpec spec = black_text(kEmoji, 80.0f);
        spec.font_name = name;
        const RichTextImage img = render_text(spec);
        const std::vector<Span> spans = coloured_columns(img.bitmap);
        EXPECT_EQ(spans.size(), 4u) << name;
    }
    // Mixed with Devanagari, Thai and Tamil, and inside a wrapped paragraph.
    TextSpec spec = black_text("नमस्ते 🎉 สวัสดี 🚀 வணக்கம் 👍🏽", 60.0f);
    spec.max_width = 5000.0f;
    const RichTextImage img = render_text(spec);
    EXPECT_EQ(coloured_columns(img.bitmap).size(), 3u);
}

TEST(EmojiText, EmojiCastTheShadowAndKeepTheFillsOpacity) {
    REQUIRE_EMOJI_FONT();
    for (bool rich : {false, true}) {
        TextSpec spec = black_text("🚀", 120.0f);
        if (rich) spec.font_name = "Roboto";
        spec.shadow = true;
        const RgbaBitmap shadowed = render_text_layer(spec);
        spec.shadow = false;
        const RgbaBitmap plain = render_text_layer(spec);
        std::uint64_t more = 0, total_shadowed = 0, total_plain = 0;
        for (std::uint32_t y = 0; y < std::min(plain.height, shadowed.height); ++y)
            for (std::uint32_t x = 0; x < std::min(plain.width, shadowed.width); ++x) {
                total_shadowed += shadowed.at(x, y)[3];
                total_plain += plain.at(x, y)[3];
            }
        more = total_shadowed > total_plain ? total_shadowed - total_plain : 0;
        EXPECT_GT(more, 255u * 100u) << (rich ? "rich" : "plain");
        // At half the fill's opacity the emoji is half as covering.
        spec.color[3] = 128;
        const RgbaBitmap half = render_text_layer(spec);
        std::uint8_t top = 0;
        for (std::size_t i = 3; i < half.pixels.size(); i += 4) top = std::max(top, half.pixels[i]);
        EXPECT_GE(top, 120);
        EXPECT_LE(top, 136);
    }
}

// The outline goes round an emoji as round a letter, on both paths: a ring of the outline's
// colour on every side of the picture, no wider than the outline.
TEST(EmojiText, EmojiTakeTheOutlineOnBothPaths) {
    REQUIRE_EMOJI_FONT();
    const auto outline_coloured = [](const std::uint8_t* p) {
        return p[3] >= 200 && p[1] >= 200 && p[0] <= 40 && p[2] <= 40;
    };
    // The rocket has no green: a greenish pixel is the ring's, at its edges blended with the emoji.
    const auto greenish = [](const std::uint8_t* p) { return p[1] > p[0] + 30 && p[1] > p[2] + 30; };
    struct Case {
        const char* font_name;  // empty: the plain path
        float outline;
    };
    for (const Case& c : {Case{"", 6.0f}, Case{"Roboto", 6.0f}, Case{"Roboto", 2.5f}, Case{"app:2", 10.0f}}) {
        TextSpec spec = black_text("\xF0\x9F\x9A\x80", 120.0f);  // a rocket
        if (*c.font_name) spec.font_name = c.font_name;
        ASSERT_EQ(needs_rich_text(spec), *c.font_name != 0);
        spec.outline = c.outline;
        spec.outline_color = {0, 255, 0, 255};
        const RgbaBitmap b = render_text_layer(spec);
        const std::string what = std::string(*c.font_name ? c.font_name : "plain") + " " + std::to_string(c.outline);
        // The emoji's own pixels, and the ring's.
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x)
                if (coloured(b.at(x, y)) && !greenish(b.at(x, y))) {
                    x0 = std::min(x0, int(x)), y0 = std::min(y0, int(y));
                    x1 = std::max(x1, int(x)), y1 = std::max(y1, int(y));
                }
        ASSERT_GE(x1, x0) << what << ": no emoji drawn";
        int left = 0, right = 0, above = 0, below = 0, ring = 0, beyond = 0;
        const int reach = int(std::ceil(c.outline)) + 1;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x) {
                if (!outline_coloured(b.at(x, y))) continue;
                ++ring;
                const int ix = int(x), iy = int(y);
                left += ix<x0, right += ix> x1, above += iy<y0, below += iy> y1;
                beyond += ix < x0 - reach || ix > x1 + reach || iy < y0 - reach || iy > y1 + reach;
            }
        EXPECT_GT(ring, int(4.0f * c.outline * 60.0f)) << what;
        EXPECT_GT(left, 0) << what;
        EXPECT_GT(right, 0) << what;
        EXPECT_GT(above, 0) << what;
        EXPECT_GT(below, 0) << what;
        EXPECT_EQ(beyond, 0) << what;
    }
}

TEST(EmojiText, CalloutAndExportedPictureKeepTheColour) {
    REQUIRE_EMOJI_FONT();
    CalloutSpec callout;
    callout.text = kEmoji;
    callout.size = 64.0f;
    const RgbaBitmap bubble = render_callout(callout);
    expect_emoji_glyphs(bubble, 4, plain_em(64.0f), "callout");

    // A text layer on a white photo, exported as PNG and read back.
    Document doc = Document::new_filled(1400, 400, {255, 255, 255, 255});
    TextSpec spec = black_text(kEmoji, 90.0f);
    Layer text = new_layer_from_image("Text", LayerKind::Text, render_text_layer(spec), 40, 60);
    text.text = spec;
    doc.layers.push_back(std::move(text));
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "velunatrix-emoji-export.png";
    ASSERT_TRUE(export_image(doc, out.string(), ExportFormat::Png, 92).ok());
    auto back = load_image_file(out.string());
    std::filesystem::remove(out);
    ASSERT_TRUE(back.ok()) << back.error();
    expect_emoji_glyphs(*back, 4, plain_em(90.0f), "export");
}

TEST(EmojiText, ColourGlyphsAreCachedPerSize) {
    REQUIRE_EMOJI_FONT();
    const std::shared_ptr<FontFace> emoji = thread_emoji_face();
    const std::uint32_t glyph = emoji->glyph_index(U'🚀');
    const ColorGlyphRef a = color_glyph(*emoji, glyph, 40.0f), b = color_glyph(*emoji, glyph, 40.0f);
    EXPECT_EQ(a.get(), b.get());
    const ColorGlyphRef big = color_glyph(*emoji, glyph, 400.0f);
    EXPECT_NE(a.get(), big.get());
    EXPECT_NEAR(float(big->width), 10.0f * float(a->width), 2.0f);
    EXPECT_TRUE(color_glyph(*emoji, 0xFFFFFF, 40.0f)->words.empty());
}

TEST(ColourRows, EveryVectorLevelLaysTheSameBytes) {
    std::mt19937 rng(7);
    const std::size_t n = 203;
    std::vector<std::uint32_t> src(n), dst(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = rng() % 4 == 0 ? 0 : rng() % 256;
        auto c = [&] { return a == 0 ? 0u : std::uint32_t(rng() % (a + 1)); };
        src[i] = a << 24 | c() << 16 | c() << 8 | c();
        dst[i] = rng();
    }
    for (std::uint32_t opacity : {255u, 128u, 1u, 0u}) {
        std::vector<std::uint32_t> want = dst;
        {
            CpuLevelLimit hold(CpuLevel::Baseline);
            lay_color_row(src.data(), want.data(), n, opacity);
        }
        for (CpuLevel level : kCpuLevels) {
            CpuLevelLimit hold(level);
            std::vector<std::uint32_t> got = dst;
            lay_color_row(src.data(), got.data(), n, opacity);
            EXPECT_EQ(got, want) << int(level) << " " << opacity;
        }
    }
    // Opaque source words at full opacity replace the canvas; transparent ones keep it.
    std::vector<std::uint32_t> row = {0x11223344u, 0x55667788u};
    const std::uint32_t words[] = {0xFF102030u, 0u};
    lay_color_row(words, row.data(), 2, 255);
    EXPECT_EQ(row[0], 0xFF102030u);
    EXPECT_EQ(row[1], 0x55667788u);
}

}  // namespace
}  // namespace vx
