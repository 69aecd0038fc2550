// The plain text path: its sizes and margins, line splitting (CRLF line ends included), pair
// kerning, alignment, the outline's disc, the four paint layers, compositing, the choice of the
// rich path, bounds on damaged specs and independence from the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/parallel.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/text_bounds.hpp"

namespace vx {
namespace {

TextSpec plain(std::string text, std::uint64_t font = 1) {
    TextSpec s = default_text_spec();
    s.text = std::move(text);
    s.font = font;
    return s;
}

PlainTextLayout layout_of(const TextSpec& spec) {
    auto face = FontFace::parse(embedded_face(spec.font).bytes);
    return layout_plain_text(spec, *face);
}

// Leftmost column of row band [y0, y1) holding any alpha, or -1.
int first_inked_column(const RgbaBitmap& b, std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t x = 0; x < b.width; ++x)
        for (std::uint32_t y = y0; y < y1 && y < b.height; ++y)
            if (b.pixel(x, y)[3] > 0) return int(x);
    return -1;
}

TEST(PlainText, DefaultSpecSizes) {
    const TextSpec spec = default_text_spec();
    const PlainTextLayout lay = layout_of(spec);
    EXPECT_FLOAT_EQ(lay.s, 96.0f);
    EXPECT_FLOAT_EQ(lay.step, 115.2f);
    EXPECT_FLOAT_EQ(lay.margin, 16.0f);
    EXPECT_FLOAT_EQ(lay.k, 96.0f / 2384.0f);
    EXPECT_EQ(lay.height, 148u);
    EXPECT_EQ(lay.width, std::uint32_t(std::ceil(lay.max_width + 32.0f)));
    const RgbaBitmap b = render_text_layer(spec);
    EXPECT_EQ(b.width, lay.width);
    EXPECT_EQ(b.height, 148u);
}

TEST(PlainText, EmptyTextIsOneSpaceWide) {
    TextSpec spec = plain("");
    spec.letter_spacing = 3.0f;
    const PlainTextLayout lay = layout_of(spec);
    auto face = FontFace::parse(embedded_face(1).bytes);
    const float space = float(face->advance(face->glyph_index(U' '))) * lay.k + 3.0f;
    EXPECT_EQ(lay.width, std::uint32_t(std::ceil(std::max(space, 1.0f) + 2.0f * lay.margin)));
    EXPECT_EQ(lay.height, std::uint32_t(std::ceil(lay.step + 2.0f * lay.margin)));
}

TEST(PlainText, LineBreaksAndCarriageReturns) {
    const PlainTextLayout one = layout_of(plain("ab")), trailing = layout_of(plain("ab\n"));
    EXPECT_EQ(trailing.lines.size(), 2u);
    EXPECT_EQ(trailing.height, std::uint32_t(std::ceil(2.0f * one.step + 2.0f * one.margin)));
    const PlainTextLayout gap = layout_of(plain("ab\n\ncd"));
    ASSERT_EQ(gap.lines.size(), 3u);
    EXPECT_TRUE(gap.lines[1].empty());
    EXPECT_EQ(gap.widths[1], 0.0f);

    // A CR ending a line belongs to the line break: no missing-glyph box is drawn for it.
    EXPECT_EQ(render_text_layer(plain("ab\r\ncd")), render_text_layer(plain("ab\ncd")));
    EXPECT_EQ(render_text_layer(plain("ab\r")), render_text_layer(plain("ab")));
    // Any other CR is looked up like any character (face 1 has no glyph for it).
    const PlainTextLayout inner = layout_of(plain("a\rb"));
    ASSERT_EQ(inner.lines[0].size(), 3u);
    EXPECT_EQ(inner.lines[0][1].glyph, 0u);
}

TEST(PlainText, PairKerningFromTheLegacyTable) {
    const PlainTextLayout sans = layout_of(plain("AV", 0));
    ASSERT_EQ(sans.lines[0].size(), 2u);
    EXPECT_EQ(sans.lines[0][0].kern, 0.0f);
    EXPECT_NEAR(sans.lines[0][1].kern, -5.275f, 0.01f);
    EXPECT_FLOAT_EQ(sans.widths[0], sans.lines[0][0].advance + sans.lines[0][1].kern + sans.lines[0][1].advance);
    // No kerning across faces 3, 4 and 5.
    for (std::uint64_t f : {3u, 4u, 5u}) EXPECT_EQ(layout_of(plain("AV", f)).lines[0][1].kern, 0.0f) << f;
    // Letter spacing follows every character, the last one included.
    TextSpec spaced = plain("AV", 0);
    spaced.letter_spacing = -2.5f;
    EXPECT_FLOAT_EQ(layout_of(spaced).widths[0], sans.widths[0] - 5.0f);
}

TEST(PlainText, FontIndexPastTheTableDrawsInter) {
    EXPECT_EQ(render_text_layer(plain("Hello", 9)), render_text_layer(plain("Hello", 5)));
}

TEST(PlainText, TinySizesDrawGlyphsAtFourButKeepTheirMargins) {
    TextSpec spec = plain("Hi");
    spec.size = 2.0f;
    const PlainTextLayout lay = layout_of(spec);
    EXPECT_FLOAT_EQ(lay.s, 4.0f);
    EXPECT_FLOAT_EQ(lay.step, 4.8f);
    EXPECT_FLOAT_EQ(lay.margin, std::ceil(0.12f * 2.0f + 4.0f));
    spec.size = 4.0f;
    EXPECT_FLOAT_EQ(layout_of(spec).widths[0], lay.widths[0]);
}

TEST(PlainText, AlignmentPlacesShorterLines) {
    TextSpec spec = plain("WWWW\nWW");
    spec.shadow = false;
    const PlainTextLayout lay = layout_of(spec);
    const float gap = lay.widths[0] - lay.widths[1];
    const std::uint32_t second = std::uint32_t(lay.margin + lay.step + 10.0f);
    int left_x = 0;
    for (TextAlign a : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
        spec.align = a;
        const RgbaBitmap b = render_text_layer(spec);
        const int x = first_inked_column(b, second, second + 40);
        if (a == TextAlign::Left) left_x = x;
        const float want = a == TextAlign::Left ? 0.0f : a == TextAlign::Center ? gap / 2.0f : gap;
        EXPECT_NEAR(float(x - left_x), want, 1.0f);
    }
}

TEST(PlainText, OutlineTakesTheDiscOfItsWidth) {
    // One lit pixel in the middle of a 9 x 9 mask: the outline covers the disc around it.
    std::vector<float> mask(81, 0.0f);
    mask[4 * 9 + 4] = 0.8f;
    const HugeVec<float> d = outline_coverage(mask, 9, 9, 2.5f);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const int dx = x - 4, dy = y - 4;
            EXPECT_EQ(d[std::size_t(y * 9 + x)], dx * dx + dy * dy <= 6 ? 0.8f : 0.0f) << dx << "," << dy;
        }
    // Near the border the disc is cut; nothing wraps to the other side.
    std::vector<float> corner(81, 0.0f);
    corner[0] = 1.0f;
    const HugeVec<float> c = outline_coverage(corner, 9, 9, 1.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[9], 1.0f);
    EXPECT_EQ(c[10], 0.0f);
    EXPECT_EQ(c[8], 0.0f);
    EXPECT_EQ(c[80], 0.0f);

    TextSpec spec = plain("o");
    spec.shadow = false;
    spec.outline = 2.5f;
    EXPECT_FLOAT_EQ(layout_of(spec).margin, 9.0f);
}

// The largest mask value over the disc, by visiting every offset.
std::vector<float> disc_maximum(const std::vector<float>& mask, int W, int H, float outline) {
    const int reach = int(std::ceil(outline));
    const float limit = outline * outline + 0.5f;
    std::vector<float> out(mask.size(), 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= W || sy >= H || float(dx * dx + dy * dy) > limit) continue;
                    out[std::size_t(y * W + x)] = std::max(out[std::size_t(y * W + x)], mask[std::size_t(sy * W + sx)]);
                }
    return out;
}

TEST(PlainText, OutlineIsTheDiscMaximumOfAnyCoverage) {
    // Masks like text coverage (full shapes with partial edges, a stray partial pixel, an
    // overlap summed to full) and one made mostly of partial values (glyphs a few pixels
    // high), each against the maximum over every offset of the disc, for narrow and wide
    // outlines, some wider than the mask.
    const int W = 97, H = 71;
    std::vector<float> shapes(std::size_t(W * H), 0.0f), speckled(std::size_t(W * H), 0.0f);
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFF; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float& m = shapes[std::size_t(y * W + x)];
            const float dx = float(x) - 30.5f, dy = float(y) - 35.5f;
            m = std::clamp(14.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);       // a disc with soft edges
            if (x >= 60 && x < 80 && y >= 20 && y < 50) m = x == 60 ? 0.3f : 1.0f;  // a bar with a partial edge
            speckled[std::size_t(y * W + x)] = float(next() % 3 == 0 ? next() : 0) / 255.0f;
        }
    shapes[std::size_t(5 * W + 90)] = 0.6f;
    shapes[std::size_t(66 * W + 8)] = std::min(0.4f + 0.6f, 1.0f);
    for (float outline : {1.0f, 2.5f, 3.0f, 7.5f, 16.0f, 40.0f}) {
        SCOPED_TRACE(outline);
        for (const std::vector<float>* mask : {&shapes, &speckled}) {
            const HugeVec<float> got = outline_coverage(*mask, W, H, outline);
            const std::vector<float> want = disc_maximum(*mask, W, H, outline);
            ASSERT_EQ(got.size(), want.size());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < want.size(); ++i) wrong += got[i] != want[i];
            EXPECT_EQ(wrong, 0u) << (mask == &shapes ? "shapes" : "speckled");
        }
    }
}

TEST(PlainText, PaintLayersInOrder) {
    TextSpec spec = plain("I");
    spec.size = 80.0f;
    spec.background = Rgba{10, 20, 30, 200};
    spec.color = {250, 0, 0, 255};
    spec.outline = 3.0f;
    spec.outline_color = {0, 0, 250, 255};
    const RgbaBitmap b = render_text_layer(spec);
    const std::uint32_t mid = b.width / 2;
    // The box is set (not blended), its edge one pixel inside the bitmap.
    EXPECT_EQ(b.pixel(mid, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(b.pixel(mid, 1), (Rgba{10, 20, 30, 200}));
    EXPECT_EQ(b.pixel(0, 0), (Rgba{0, 0, 0, 0}));
    // The fill lies over the outline, the outline over shadow and box.
    EXPECT_EQ(b.pixel(mid, b.height / 2), (Rgba{250, 0, 0, 255}));
    int x = int(mid);
    while (x > 0 && b.pixel(std::uint32_t(x), b.height / 2)[0] > 0) --x;
    EXPECT_EQ(b.pixel(std::uint32_t(x - 1), b.height / 2), (Rgba{0, 0, 250, 255}));
}

TEST(PlainText, ShadowFallsDownAndRight) {
    TextSpec spec = plain("l");
    spec.size = 100.0f;
    spec.color = {255, 255, 255, 255};
    const RgbaBitmap b = render_text_layer(spec);
    spec.shadow = false;
    const RgbaBitmap flat = render_text_layer(spec);
    ASSERT_NE(b.width, flat.width);  // the shadow widens the margin by 0.12 x size
    // Below the stem's foot, offset 5 px down and right, only the shadow is drawn: black, at
    // most 0.6 opaque.
    std::uint32_t darkest = 0;
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const Rgba p = b.pixel(x, y);
            if (p[3] > 0 && p[0] == 0) darkest = std::max<std::uint32_t>(darkest, p[3]);
        }
    EXPECT_GT(darkest, 100u);
    EXPECT_LE(darkest, 153u);
    // Beside the stem the shadow is denser on the right than on the left, and below the
    // glyph's foot denser than above its top.
    const std::uint32_t mid = b.height / 2;
    std::uint32_t left = 0, right = b.width - 1;
    while (left < b.width && b.pixel(left, mid)[0] < 255) ++left;
    while (right > 0 && b.pixel(right, mid)[0] < 255) --right;
    EXPECT_GT(b.pixel(right + 3, mid)[3], b.pixel(left - 3, mid)[3]);
    const std::uint32_t cx = (left + right) / 2;
    std::uint32_t top = 0, bottom = b.height - 1;
    while (top < b.height && b.pixel(cx, top)[0] < 255) ++top;
    while (bottom > 0 && b.pixel(cx, bottom)[0] < 255) --bottom;
    EXPECT_GT(b.pixel(cx + 3, bottom + 3)[3], b.pixel(cx, top - 3)[3]);
}

TEST(PlainText, CompositeOverStraightAlpha) {
    struct Case {
        Rgba pixel;
        Rgba color;
        float a;
        Rgba want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {200, 100, 50, 255}, 1.0f, {200, 100, 50, 255}},
        {{0, 0, 0, 0}, {200, 100, 50, 255}, 0.5f, {200, 100, 50, 128}},
        {{255, 255, 255, 255}, {0, 0, 0, 255}, 0.5f, {128, 128, 128, 255}},
        {{90, 90, 90, 0}, {1, 2, 3, 255}, 0.0f, {0, 0, 0, 0}},
        {{100, 0, 0, 128}, {0, 0, 100, 255}, 0.5f, {33, 0, 67, 192}},
    };
    for (const Case& c : cases) {
        Rgba p = c.pixel;
        composite_over(p.data(), c.color, c.a);
        EXPECT_EQ(p, c.want) << c.a;
    }
    // Every shortcut agrees with the rule written out.
    auto literal = [](Rgba p, const Rgba& c, float a) {
        const float alpha = float(p[3]) / 255.0f, out = a + (1.0f - a) * alpha;
        if (out <= 0.0f) return Rgba{0, 0, 0, 0};
        for (int i = 0; i < 3; ++i)
            p[i] = std::uint8_t(
                std::clamp(std::round((a * float(c[i]) + (1.0f - a) * alpha * float(p[i])) / out), 0.0f, 255.0f));
        p[3] = std::uint8_t(std::clamp(std::round(out * 255.0f), 0.0f, 255.0f));
        return p;
    };
    for (int step = 0; step <= 1000; ++step) {
        const float a = float(step) / 1000.0f;
        for (std::uint8_t alpha : {0, 1, 77, 128, 254, 255})
            for (std::uint8_t v : {0, 3, 128, 201, 255}) {
                const Rgba pixel{v, std::uint8_t(255 - v), 90, alpha}, color{std::uint8_t(v / 2 + 60), 7, 250, 255};
                Rgba p = pixel;
                composite_over(p.data(), color, a);
                ASSERT_EQ(p, literal(pixel, color, a)) << a << " " << int(alpha) << " " << int(v);
            }
    }
}

TEST(PlainText, WhichSpecsNeedRichText) {
    struct Case {
        const char* text;
        bool rich;
    };
    const Case cases[] = {
        {"Hello", false},  {"caf\u00e9 \u00fcber", false},
        {"\u05d0", true},  {"\u0627", true},
        {"\u0e01", true},  {"\u109f", true},
        {"\u10a0", false}, {"\ufb1d", true},
        {"\ufdff", true},  {"\ufe70", true},
        {"\ufeff", true},  {"\uff01", false},
    };
    for (const Case& c : cases) EXPECT_EQ(needs_rich_text(plain(c.text)), c.rich) << c.text;
    TextSpec s = plain("Hello");
    s.font_name = "";
    EXPECT_TRUE(needs_rich_text(s));
    s = plain("Hello");
    s.max_width = 100.0f;
    EXPECT_TRUE(needs_rich_text(s));
    s = plain("Hello");
    s.runs.push_back(TextRun{});
    EXPECT_TRUE(needs_rich_text(s));
}

TEST(PlainText, SplitLines) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines("", U'\n'), V{""});
    EXPECT_EQ(split_lines("a", U'\n'), V{"a"});
    EXPECT_EQ(split_lines("a\nb\n", U'\n'), (V{"a", "b", ""}));
    EXPECT_EQ(split_lines("\n\n", U'\n'), (V{"", "", ""}));
    EXPECT_EQ(split_lines("a\r\nb", U'\n'), (V{"a\r", "b"}));
    EXPECT_EQ(split_lines("x;y;;z", U';'), (V{"x", "y", "", "z"}));
    EXPECT_EQ(split_lines("a\u00e9b\u00e9", U'\u00e9'), (V{"a", "b", ""}));
}

TEST(PlainText, DamagedSpecsGiveBoundedPictures) {
    TextSpec nan_size = plain("ok");
    nan_size.size = NAN;
    EXPECT_EQ(render_text_layer(nan_size), render_text_layer(plain("ok")));

    TextSpec huge = plain(".");
    huge.size = 1e30f;
    huge.shadow = false;
    const RgbaBitmap big = render_text_layer(huge);
    EXPECT_LE(big.height, std::uint32_t(std::ceil(kMaxTextSize * 1.2f + 16.0f)));

    TextSpec wide = plain("abcdefghijkl");
    wide.letter_spacing = INFINITY;
    wide.shadow = false;
    const RgbaBitmap w = render_text_layer(wide);
    EXPECT_EQ(w.width, kMaxTextPictureSide);
    EXPECT_LE(std::uint64_t(w.width) * w.height, kMaxTextPicturePixels);

    // Negative sizes and line heights give a picture without pixels, never a fault.
    TextSpec negative = plain("x");
    negative.size = -500.0f;
    negative.line_height = -3.0f;
    negative.shadow = false;
    EXPECT_EQ(render_text_layer(negative).pixel_count(), 0u);

    const TextSpec b = bounded_text_spec([] {
        TextSpec s;
        s.outline = 1e9f;
        s.max_width = NAN;
        s.curve = NAN;
        s.line_extra = -1e20f;
        s.line_height = INFINITY;
        return s;
    }());
    EXPECT_EQ(b.outline, kMaxTextOutline);
    EXPECT_FALSE(b.max_width);
    EXPECT_EQ(b.curve, 0.0f);
    EXPECT_EQ(b.line_extra, -kMaxTextSize);
    EXPECT_EQ(b.line_height, kMaxTextLineHeight);
}

TEST(PlainText, SameResultOnAnyThreadCount) {
    TextSpec spec = plain("Thread\ncount");
    spec.outline = 4.0f;
    spec.background = Rgba{1, 2, 3, 90};
    spec.curve = 0.4f;
    const RgbaBitmap many = render_text_layer(spec);
    RgbaBitmap one;
    with_thread_limit(1, [&] { one = render_text_layer(spec); });
    EXPECT_EQ(one, many);
}

}  // namespace
}  // namespace vx
