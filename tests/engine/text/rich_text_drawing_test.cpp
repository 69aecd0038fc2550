// Drawing laid-out rich text: synthetic bold, the shadow's colour and offset, the background
// box's corners, mixing of semi-transparent colours, glyphs (bold ones too) laid from cached
// masks against their path drawing, and the glyph path sink's rules.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/font_registry.hpp"
#include "engine/text/rich_text.hpp"
#include "engine/text/rich_text_drawing.hpp"
#include "engine/text/text_lanes.hpp"

namespace vx {
namespace {

class Drawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { parsed_ = new std::vector<ParsedFont>(parse_font_list(rich_text_fonts())); }
    static void TearDownTestSuite() { delete parsed_; }
    static const FontFace& face(std::size_t i) { return *(*parsed_)[i].face; }
    static RichTextDrawing canvas(std::uint32_t w, std::uint32_t h, float size) {
        RichTextDrawing d;
        d.width = w;
        d.height = h;
        d.size = size;
        return d;
    }
    static std::vector<ParsedFont>* parsed_;
};
std::vector<ParsedFont>* Drawing::parsed_ = nullptr;

TEST_F(Drawing, BoldMovesEveryEdgeOutByHalfItsStroke) {
    // Roboto's "l" is a straight stem; place its left edge on pixel column 20 at S = 56, where
    // the bold stroke is 2 px wide.
    const std::uint16_t l = std::uint16_t(face(kBaseRoboto).glyph_index(U'l'));
    const GlyphBox box = FontFace::outline_box(face(kBaseRoboto).load_outline(l));
    const float scale = 56.0f / float(face(kBaseRoboto).units_per_em());
    RichTextDrawing d = canvas(60, 80, 56.0f);
    d.glyphs = {DrawGlyph{kBaseRoboto, l, 20.0f - float(box.x_min) * scale, 70.0f, {255, 255, 255, 255}, false}};
    const RgbaBitmap regular = draw_rich_text(d, *parsed_);
    d.glyphs[0].bold = true;
    const RgbaBitmap bold = draw_rich_text(d, *parsed_);
    EXPECT_EQ(regular.pixel(19, 50)[3], 0);
    EXPECT_EQ(regular.pixel(20, 50)[3], 255);
    EXPECT_EQ(bold.pixel(19, 50)[3], 255);
    EXPECT_EQ(bold.pixel(18, 50)[3], 0);
    // An outline on bold text still shows its width beyond the emboldened glyph.
    d.outline = DrawOutline{3.0f, {0, 0, 255, 255}};
    const RgbaBitmap outlined = draw_rich_text(d, *parsed_);
    EXPECT_EQ(outlined.pixel(17, 50), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(outlined.pixel(15, 50)[3], 0);
    EXPECT_EQ(outlined.pixel(20, 50), (Rgba{255, 255, 255, 255}));
}

TEST_F(Drawing, ShadowTakesItsColourAsIs) {
    // A full block (DejaVu Sans U+2588) and a shadow 30 px down and right, barely blurred.
    const std::uint16_t block = std::uint16_t(face(kBaseDejaVu).glyph_index(U'\u2588'));
    ASSERT_NE(block, 0);
    RichTextDrawing d = canvas(140, 160, 80.0f);
    d.glyphs = {DrawGlyph{kBaseDejaVu, block, 10.0f, 90.0f, {255, 255, 255, 255}, false}};
    d.shadow = DrawShadow{30.0f, 30.0f, 1.0f, {0, 0, 0, 153}};
    const RgbaBitmap b = draw_rich_text(d, *parsed_);
    EXPECT_EQ(b.pixel(40, 50), (Rgba{255, 255, 255, 255}));  // the glyph over its shadow
    const GlyphBox box = FontFace::outline_box(face(kBaseDejaVu).load_outline(block));
    const float scale = 80.0f / 2048.0f;
    const std::uint32_t right = std::uint32_t(10.0f + float(box.x_max) * scale);
    EXPECT_EQ(b.pixel(right + 10, 90), (Rgba{0, 0, 0, 153}));
    EXPECT_EQ(b.pixel(5, 5), (Rgba{0, 0, 0, 0}));
    // The underline has no shadow.
    d.glyphs.clear();
    d.underlines = {UnderlineRect{10.0f, 10.0f, 100.0f, 20.0f, {255, 0, 0, 255}}};
    const RgbaBitmap u = draw_rich_text(d, *parsed_);
    EXPECT_EQ(u.pixel(50, 15), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(u.pixel(60, 45)[3], 0);
}

// The shadow's alpha as the rule gives it, in exact integers: the coverage summed by three box
// passes of radius r each way (each pass taking its own edge sample beyond the canvas's edges),
// S, and alpha = floor(S x a / ((2r + 1)^6 x 255)), moved by the offset.
std::vector<std::uint8_t> exact_shadow_alpha(const RgbaBitmap& coverage, std::uint32_t r, int ox, int oy,
                                             std::uint32_t a) {
    const int W = int(coverage.width), H = int(coverage.height);
    std::vector<std::uint64_t> v(std::size_t(W) * std::size_t(H)), t(v.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) v[std::size_t(y) * W + x] = coverage.pixel(std::uint32_t(x), std::uint32_t(y))[3];
    auto pass = [&](bool horizontal) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint64_t sum = 0;
                for (int k = -int(r); k <= int(r); ++k) {
                    const int sx = horizontal ? std::clamp(x + k, 0, W - 1) : x,
                              sy = horizontal ? y : std::clamp(y + k, 0, H - 1);
                    sum += v[std::size_t(sy) * W + sx];
                }
                t[std::size_t(y) * W + x] = sum;
            }
        v.swap(t);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    const std::uint64_t side = (2 * r + 1) * (2 * r + 1) * (2 * r + 1), D = side * side * 255;
    std::vector<std::uint8_t> out(v.size(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = x - ox, sy = y - oy;
            if (sx >= 0 && sy >= 0 && sx < W && sy < H)
                out[std::size_t(y) * W + x] =
                    std::uint8_t(std::min<std::uint64_t>(v[std::size_t(sy) * W + sx] * a / D, 255));
        }
    return out;
}

TEST_F(Drawing, ShadowIsTheExactBlurOfTheGlyphCoverage) {
    // Glyphs drawn in a transparent colour leave the shadow alone on the canvas, so the
    // picture's alpha is the shadow's; the same glyphs in opaque black without a shadow give
    // the coverage it is made from. Some glyphs run off the canvas's edges, where the passes
    // repeat the edge samples.
    const FontFace& roboto = face(kBaseRoboto);
    const std::uint16_t block = std::uint16_t(face(kBaseDejaVu).glyph_index(U'\u2588'));
    const std::u32string text = U"Shadows, exactly: Qgjy@&%";
    RichTextDrawing base = canvas(431, 150, 38.0f);
    for (std::size_t i = 0; i < 2 * text.size(); ++i)
        base.glyphs.push_back({kBaseRoboto,
                               std::uint16_t(roboto.glyph_index(text[i % text.size()])),
                               14.0f + float(i % text.size()) * 16.625f,
                               48.0f + float(i / text.size()) * 60.375f,
                               {0, 0, 0, 0},
                               false});
    base.glyphs.push_back({kBaseDejaVu, block, -6.0f, 30.0f, {0, 0, 0, 0}, false});    // over the left and top edges
    base.glyphs.push_back({kBaseDejaVu, block, 410.0f, 160.0f, {0, 0, 0, 0}, false});  // over the right and bottom ones
    RichTextDrawing black = base;
    for (DrawGlyph& g : black.glyphs) g.color = {0, 0, 0, 255};
    const RgbaBitmap coverage = draw_rich_text(black, *parsed_);
    struct Case {
        DrawShadow shadow;
        std::uint32_t radius;  // of the box passes, for sigma = blur / 2
    };
    const Case cases[] = {{{2.8f, 2.8f, 2.25f, {0, 0, 0, 153}}, 1},   {{-3.0f, 4.0f, 5.0f, {200, 40, 90, 255}}, 2},
                          {{0.5f, -1.5f, 1.0f, {10, 250, 30, 7}}, 1}, {{4.0f, 1.0f, 3.9f, {0, 0, 0, 200}}, 2},
                          {{-2.5f, -2.5f, 2.0f, {0, 0, 0, 255}}, 1},  {{1.0f, 3.0f, 3.0f, {90, 90, 250, 170}}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadow.blur);
        RichTextDrawing d = base;
        d.shadow = c.shadow;
        const RgbaBitmap b = draw_rich_text(d, *parsed_);
        const std::vector<std::uint8_t> want = exact_shadow_alpha(coverage, c.radius, int(std::round(c.shadow.dx)),
                                                                  int(std::round(c.shadow.dy)), c.shadow.color[3]);
        int wrong = 0;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x)
                if (b.pixel(x, y)[3] != want[std::size_t(y) * b.width + x] && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << int(b.pixel(x, y)[3]) << " for "
                                  << int(want[std::size_t(y) * b.width + x]);
        EXPECT_EQ(wrong, 0);
        // The same bytes on one thread, and on narrower lanes down to one pixel at a time.
        RgbaBitmap one;
        with_thread_limit(1, [&] { one = draw_rich_text(d, *parsed_); });
        EXPECT_EQ(one, b);
        // Laid over a transparent background rather than written on the bare canvas: the same.
        RichTextDrawing under = d;
        under.background = DrawBackground{0.0f, 0.0f, 431.0f, 150.0f, 0.0f, {0, 0, 0, 0}};
        EXPECT_EQ(draw_rich_text(under, *parsed_), b);
        for (CpuLevel level : {CpuLevel::Avx2, CpuLevel::Baseline}) {
            CpuLevelLimit narrower(level);
            EXPECT_EQ(draw_rich_text(d, *parsed_), b) << "level " << int(level);
            EXPECT_EQ(draw_rich_text(under, *parsed_), b) << "level " << int(level);
        }
    }
}

TEST_F(Drawing, WideAndNoBlurShadowsStayWithinOneOfTheExactRule) {
    // Box radii from 3 up are blurred in floats by the box passes, and a sigma below 0.3 is no
    // blur at all (the coverage times the alpha in floats): within one of the exact rule.
    const FontFace& roboto = face(kBaseRoboto);
    const std::u32string text = U"Wide shadows: Qgjy@&%";
    RichTextDrawing base = canvas(330, 90, 36.0f);
    for (std::size_t i = 0; i < text.size(); ++i)
        base.glyphs.push_back({kBaseRoboto,
                               std::uint16_t(roboto.glyph_index(text[i])),
                               6.0f + float(i) * 15.5f,
                               50.0f,
                               {0, 0, 0, 0},
                               false});
    RichTextDrawing black = base;
    for (DrawGlyph& g : black.glyphs) g.color = {0, 0, 0, 255};
    const RgbaBitmap coverage = draw_rich_text(black, *parsed_);
    const std::pair<DrawShadow, std::uint32_t> cases[] = {{{3.0f, 3.0f, 7.0f, {0, 0, 0, 153}}, 3},
                                                          {{-2.0f, 5.0f, 12.0f, {0, 0, 0, 255}}, 6},
                                                          {{1.0f, 1.0f, 0.5f, {0, 0, 0, 77}}, 0}};
    for (const auto& [shadow, radius] : cases) {
        SCOPED_TRACE(shadow.blur);
        RichTextDrawing d = base;
        d.shadow = shadow;
        const RgbaBitmap b = draw_rich_text(d, *parsed_);
        const std::vector<std::uint8_t> want = exact_shadow_alpha(coverage, radius, int(std::round(shadow.dx)),
                                                                  int(std::round(shadow.dy)), shadow.color[3]);
        int worst = 0, shaded = 0;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x) {
                const int w = want[std::size_t(y) * b.width + x];
                worst = std::max(worst, std::abs(int(b.pixel(x, y)[3]) - w));
                shaded += w > 0;
            }
        EXPECT_LE(worst, 1);
        EXPECT_GT(shaded, 1000);
    }
}

TEST_F(Drawing, VectorPassesGiveTheOnePixelBytes) {
    if (cpu_detected_level() < CpuLevel::Avx2) GTEST_SKIP() << "no AVX2 here";
    // Glyph masks in opaque and half-transparent colours over a half-transparent box, with
    // shadows of several colours and opacities, on a canvas whose width leaves a part group of
    // eight at the end of each row.
    const RichTextDrawing base = [] {
        RichTextDrawing d = canvas(203, 90, 40.0f);
        const char* text = "Shadow gq";
        float x = 4.0f;
        for (const char* c = text; *c; ++c, x += 21.375f)
            d.glyphs.push_back(
                DrawGlyph{kBaseRoboto,
                          std::uint16_t(face(kBaseRoboto).glyph_index(char32_t(*c))),
                          x,
                          55.0f,
                          {std::uint8_t(40 * (x > 100.0f)), 200, 90, std::uint8_t(x > 60.0f ? 255 : 140)},
                          *c == 'g'});
        d.background = DrawBackground{30.0f, 10.0f, 170.0f, 70.0f, 6.0f, {250, 240, 10, 77}};
        return d;
    }();
    const DrawShadow shadows[] = {{2.0f, 2.0f, 1.6f, {0, 0, 0, 153}},
                                  {-3.0f, 4.0f, 6.0f, {200, 40, 90, 255}},
                                  {5.0f, -1.0f, 3.0f, {10, 250, 30, 7}}};
    for (const DrawShadow& sh : shadows) {
        RichTextDrawing d = base;
        d.shadow = sh;
        RgbaBitmap one_pixel;
        {
            CpuLevelLimit baseline(CpuLevel::Baseline);
            one_pixel = draw_rich_text(d, *parsed_);
        }
        for (CpuLevel level : kCpuLevels) {
            if (level == CpuLevel::Baseline || level > cpu_detected_level()) continue;
            CpuLevelLimit held(level);
            EXPECT_EQ(draw_rich_text(d, *parsed_), one_pixel)
                << "shadow alpha " << int(sh.color[3]) << ", " << cpu_level_name(level);
        }
    }
}

TEST(DrawingLanes, StraightAlphaOfEveryColourAndAlpha) {
    // Every alpha with every colour byte in each channel, in colours and in greys, against
    // c x 255 / a + 0.5 in floats, clamped and truncated (alpha 255 keeps the colour, alpha 0
    // gives all zero), on each lane width the processor has. The row is 253 words: what a
    // kernel leaves past its count (the caller's part) stays as it was.
    struct Kernel {
        CpuLevel level;
        std::size_t (*run)(std::uint32_t*, std::size_t);
    };
    const Kernel kernels[] = {{CpuLevel::Avx2, text_lanes::unpremultiply_row_avx2},
                              {CpuLevel::Avx512, text_lanes::unpremultiply_row_avx512}};
    int tried = 0;
    for (const Kernel& k : kernels) {
        if (cpu_detected_level() < k.level) continue;
        ++tried;
        SCOPED_TRACE(cpu_level_name(k.level));
        for (std::uint32_t pass = 0; pass < 512; ++pass) {
            const bool grey = pass >= 256;
            const std::uint32_t a = pass & 255;
            std::vector<std::uint32_t> words(256);
            for (std::uint32_t c = 0; c < 256; ++c)
                words[c] = a << 24 | c << 16 | (grey ? c : (c * 37) & 0xFF) << 8 | (grey ? c : 255 - c);
            const std::vector<std::uint32_t> given = words;
            const std::size_t done = k.run(words.data(), 253);
            ASSERT_GE(done, 248u);
            ASSERT_LE(done, 253u);
            for (std::uint32_t c = 0; c < 256; ++c) {
                auto straight = [&](std::uint32_t v) {
                    if (a == 0) return 0u;
                    if (a == 255) return v;
                    return std::uint32_t(std::min(255.0f, std::max(0.0f, float(v) * 255.0f / float(a) + 0.5f)));
                };
                const std::uint32_t w = given[c];
                const std::uint32_t want = c >= done ? w
                                           : a == 0  ? 0u
                                                     : straight((w >> 16) & 0xFF) | straight((w >> 8) & 0xFF) << 8 |
                                                          straight(w & 0xFF) << 16 | a << 24;
                ASSERT_EQ(words[c], want) << "alpha " << a << ", word " << std::hex << w;
            }
        }
    }
    if (tried == 0) GTEST_SKIP() << "no AVX2 here";
}

// a x b / 255 rounded at `bias`, as the drawing's one-pixel passes take it.
std::uint32_t div255(std::uint32_t a, std::uint32_t b, std::uint32_t bias) {
    const std::uint32_t t = a * b + bias;
    return ((t >> 8) + t) >> 8;
}

TEST(DrawingLanes, MaskAndShadowRowsGiveTheOnePixelBytes) {
    // The row kernels of glyph masks and of the shadow against the one-pixel rules, on rows of
    // every coverage (or shadow alpha) byte over words of many kinds, at lengths that end in a
    // part step: a mask in an opaque colour (Cairo's interpolation, rounded at 0x7f, 255 the
    // colour itself), in a transparent one (pixman's colour in coverage over the word), the
    // shadow's alpha in black and in a colour over transparent words, and coverage over an
    // alpha-only canvas, a row at a time and a glyph's rows at once. A kernel leaves what is past
    // its count as it was.
    if (cpu_detected_level() < CpuLevel::Avx2) GTEST_SKIP() << "no AVX2 here";
    const bool wide = cpu_detected_level() >= CpuLevel::Avx512;
    std::vector<std::uint8_t> cover(256 * 3);
    std::vector<std::uint32_t> under(cover.size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
        // Runs of 0 and 255 among the rest, so that whole steps of each occur.
        cover[i] = std::uint8_t(i < 256 ? i : i < 288 ? 0 : i < 336 ? 255 : (i * 97) & 0xFF);
        const std::uint32_t a = std::uint32_t((i * 53) & 0xFF) | (i % 9 == 0 ? 0xFF : 0);
        under[i] = i % 5 == 0
                       ? 0u
                       : a << 24 | std::min<std::uint32_t>((i * 29) & 0xFF, a) << 16 | (a / 3) << 8 | (a * (i % 4)) / 4;
    }
    for (const std::size_t n : {cover.size(), cover.size() - 5, std::size_t(13)}) {
        SCOPED_TRACE(n);
        for (const std::uint32_t colour : {0xFFFFFFFFu, 0xFF2060A0u, 0x8C6E1F50u, 0x00000000u}) {
            std::vector<std::uint32_t> want = under;
            const std::uint32_t s[4] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24};
            auto rule = [&](std::uint32_t c, std::uint32_t d) {
                if (c == 0) return d;
                if (s[3] == 255 && c == 255) return colour;
                std::uint32_t out = 0;
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t dk = (d >> (8 * k)) & 0xFF;
                    const std::uint32_t v = s[3] == 255
                                                ? div255(s[k], c, 0x7f) + div255(dk, 255 - c, 0x7f)
                                                : div255(s[k], c, 0x80) + div255(dk, 255 - div255(s[3], c, 0x80), 0x80);
                    out |= std::min<std::uint32_t>(v, 255) << (8 * k);
                }
                return out;
            };
            for (std::size_t x = 0; x < n; ++x) want[x] = rule(cover[x], under[x]);
            std::vector<std::uint32_t> eight = under;
            const std::size_t done = text_lanes::lay_mask_row_avx2(cover.data(), eight.data(), n, n, colour);
            for (std::size_t x = 0; x < cover.size(); ++x)
                ASSERT_EQ(eight[x], x < done ? want[x] : under[x])
                    << "AVX2, colour " << std::hex << colour << ", at " << std::dec << x;
            {
                // A glyph's rows at once on AVX2: each row its own coverage over its own words,
                // rows of n / 4 columns apart by strides wider than a row, with room for the
                // last part step (the words between rows read and written back as they were).
                const std::size_t cols = n / 4, rows = 3, cover_stride = cols + 5, row_stride = cols + 3;
                std::vector<std::uint32_t> block = under, block_want = under;
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t x = 0; x < cols; ++x)
                        block_want[r * row_stride + x] = rule(cover[r * cover_stride + x], under[r * row_stride + x]);
                for (const std::size_t room : {cols, row_stride}) {
                    std::vector<std::uint32_t> got = under;
                    const std::size_t did = text_lanes::lay_mask_rows_avx2(cover.data(), cover_stride, got.data(),
                                                                           row_stride, cols, room, rows, colour);
                    ASSERT_LE(did, cols);
                    ASSERT_GT(did + 8, cols);
                    for (std::size_t x = 0; x < got.size(); ++x)
                        ASSERT_EQ(got[x], x % row_stride < did && x / row_stride < rows ? block_want[x] : under[x])
                            << "AVX2 rows, colour " << std::hex << colour << ", room " << std::dec << room << ", at "
                            << x;
                }
            }
            if (wide) {
                std::vector<std::uint32_t> sixteen = under;
                ASSERT_EQ(text_lanes::lay_mask_row_avx512(cover.data(), sixteen.data(), n, colour), n);
                for (std::size_t x = 0; x < cover.size(); ++x)
                    ASSERT_EQ(sixteen[x], want[x])
                        << "AVX-512, colour " << std::hex << colour << ", at " << std::dec << x;
                // A glyph's rows at once: each row its own coverage (the table from further on)
                // over its own words, rows of n / 4 columns apart by strides wider than a row,
                // and the words between rows left as they were.
                const std::size_t cols = n / 4, rows = 3, cover_stride = cols + 5, row_stride = cols + 3;
                std::vector<std::uint32_t> block = under, block_want = under;
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t x = 0; x < cols; ++x)
                        block_want[r * row_stride + x] = rule(cover[r * cover_stride + x], under[r * row_stride + x]);
                ASSERT_EQ(text_lanes::lay_mask_rows_avx512(cover.data(), cover_stride, block.data(), row_stride, cols,
                                                           rows, colour),
                          cols);
                for (std::size_t x = 0; x < block.size(); ++x)
                    ASSERT_EQ(block[x], block_want[x])
                        << "AVX-512 rows, colour " << std::hex << colour << ", at " << std::dec << x;
            }
        }
        for (const std::array<std::uint32_t, 3> sc : {std::array<std::uint32_t, 3>{0, 0, 0}, {90, 250, 30}}) {
            std::vector<std::uint32_t> want(cover.size(), 0xDEADBEEFu);
            for (std::size_t x = 0; x < n; ++x) {
                const std::uint32_t a = cover[x];
                want[x] = div255(sc[0], a, 0x80) | div255(sc[1], a, 0x80) << 8 | div255(sc[2], a, 0x80) << 16 | a << 24;
            }
            std::vector<std::uint32_t> eight(cover.size(), 0xDEADBEEFu), sixteen = eight;
            const std::size_t done = text_lanes::store_shadow_alpha_row_avx2(cover.data(), eight.data(), n, sc.data());
            for (std::size_t x = 0; x < cover.size(); ++x)
                ASSERT_EQ(eight[x], x < done ? want[x] : 0xDEADBEEFu) << "AVX2 shadow at " << x;
            if (wide) {
                ASSERT_EQ(text_lanes::store_shadow_alpha_row_avx512(cover.data(), sixteen.data(), n, sc.data()), n);
                EXPECT_EQ(sixteen, want) << "AVX-512 shadow";
            }
        }
        {
            std::vector<std::uint8_t> row(cover.size()), want(cover.size());
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = x % 3 == 0 ? 0 : std::uint8_t(under[x] >> 24);
            // Whole steps of bare canvas too, where the coverage is copied.
            std::fill(row.begin() + 64, row.begin() + 128, std::uint8_t(0));
            want = row;
            for (std::size_t x = 0; x < n; ++x) {
                const std::uint32_t c = cover[x];
                if (c != 0) want[x] = std::uint8_t(c == 255 ? 255 : c + div255(row[x], 255 - c, 0x7f));
            }
            const std::vector<std::uint8_t> bare = row;
            std::vector<std::uint8_t> eight = bare;
            const std::size_t done = text_lanes::lay_cover_row_avx2(cover.data(), eight.data(), n);
            ASSERT_GE(done + 16, n + 1);
            ASSERT_LE(done, n);
            for (std::size_t x = 0; x < cover.size(); ++x)
                ASSERT_EQ(eight[x], x < done ? want[x] : bare[x]) << "AVX2 coverage at " << x;
            // Several rows at once, each whole, on AVX2 (as for the masks above).
            {
                const std::size_t cols = n / 4, rows = 3, cover_stride = cols + 5, row_stride = cols + 3;
                std::vector<std::uint8_t> block = bare, block_want = bare;
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t x = 0; x < cols; ++x) {
                        const std::uint32_t c = cover[r * cover_stride + x];
                        std::uint8_t& w = block_want[r * row_stride + x];
                        if (c != 0) w = std::uint8_t(c == 255 ? 255 : c + div255(w, 255 - c, 0x7f));
                    }
                ASSERT_EQ(
                    text_lanes::lay_cover_rows_avx2(cover.data(), cover_stride, block.data(), row_stride, cols, rows),
                    cols);
                EXPECT_EQ(block, block_want) << "AVX2 coverage rows";
            }
            if (!wide) continue;
            ASSERT_EQ(text_lanes::lay_cover_row_avx512(cover.data(), row.data(), n), n);
            EXPECT_EQ(row, want) << "AVX-512 coverage";
            // Several rows at once, as for the masks above.
            const std::size_t cols = n / 4, rows = 3, cover_stride = cols + 5, row_stride = cols + 3;
            std::vector<std::uint8_t> block = bare, block_want = bare;
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t x = 0; x < cols; ++x) {
                    const std::uint32_t c = cover[r * cover_stride + x];
                    std::uint8_t& w = block_want[r * row_stride + x];
                    if (c != 0) w = std::uint8_t(c == 255 ? 255 : c + div255(w, 255 - c, 0x7f));
                }
            ASSERT_EQ(
                text_lanes::lay_cover_rows_avx512(cover.data(), cover_stride, block.data(), row_stride, cols, rows),
                cols);
            EXPECT_EQ(block, block_want) << "AVX-512 coverage rows";
        }
    }
}

TEST_F(Drawing, BackgroundCorners) {
    RichTextDrawing d = canvas(100, 40, 20.0f);
    d.background = DrawBackground{0.0f, 0.0f, 100.0f, 40.0f, 0.5f, {10, 20, 30, 255}};
    EXPECT_EQ(draw_rich_text(d, *parsed_).pixel(0, 0), (Rgba{10, 20, 30, 255}));
    d.background->radius = 30.0f;  // more than half the height: round ends
    const RgbaBitmap round = draw_rich_text(d, *parsed_);
    EXPECT_EQ(round.pixel(0, 0)[3], 0);
    EXPECT_EQ(round.pixel(1, 20)[3], 255);
    EXPECT_EQ(round.pixel(50, 0), (Rgba{10, 20, 30, 255}));
    // A box that is not a rectangle is skipped.
    d.background = DrawBackground{50.0f, 0.0f, 10.0f, 40.0f, 0.0f, {10, 20, 30, 255}};
    for (std::uint8_t v : draw_rich_text(d, *parsed_).pixels) EXPECT_EQ(v, 0);
    d.background = DrawBackground{0.0f, 0.0f, NAN, 40.0f, 0.0f, {10, 20, 30, 255}};
    for (std::uint8_t v : draw_rich_text(d, *parsed_).pixels) EXPECT_EQ(v, 0);
}

TEST_F(Drawing, SemiTransparentColoursMix) {
    RichTextDrawing d = canvas(40, 40, 20.0f);
    d.background = DrawBackground{0.0f, 0.0f, 40.0f, 20.0f, 0.0f, {0, 0, 255, 255}};
    d.underlines = {UnderlineRect{0.0f, 10.0f, 40.0f, 30.0f, {255, 0, 0, 128}}};
    const RgbaBitmap b = draw_rich_text(d, *parsed_);
    const Rgba over = b.pixel(20, 15), alone = b.pixel(20, 25);
    EXPECT_EQ(over[3], 255);
    EXPECT_NEAR(over[0], 128, 1);
    EXPECT_NEAR(over[2], 127, 1);
    EXPECT_EQ(alone[0], 255);
    EXPECT_EQ(alone[3], 128);
    EXPECT_EQ(b.pixel(20, 35), (Rgba{0, 0, 0, 0}));
}

TEST_F(Drawing, GlyphMasksCoverWhatPathFillsCover) {
    // Glyph fills laid from the mask cache against every glyph filled as a path: plain, bold
    // and semi-transparent glyphs at many positions on the 1/8-pixel grid (and some off it,
    // which are drawn as paths), with shadow, outline and background, and glyphs overlapping
    // each other under a shadow, give the same picture, from a cold cache and from a warm one.
    const FontFace& roboto = face(kBaseRoboto);
    const std::u32string text = U"Rich text, drawn from masks: Qgjy@&%";
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        RichTextDrawing d = canvas(720, 260, 37.0f);
        const float step = variant == 3 ? 9.5f : 19.375f;
        for (std::size_t i = 0; i < 3 * text.size(); ++i) {
            const char32_t c = text[i % text.size()];
            float x = 8.0f + float(i % text.size()) * step + float(i / text.size()) * 0.125f;
            const float y = 60.0f + float(i / text.size()) * 71.625f;
            if (i % 11 == 4) x += 0.01f;
            const Rgba colour = i % 5 == 0 ? Rgba{200, 30, 90, 140} : Rgba{250, 250, 250, 255};
            d.glyphs.push_back({kBaseRoboto, std::uint16_t(roboto.glyph_index(c)), x, y, colour, i % 7 == 3});
        }
        if (variant >= 1) d.shadow = DrawShadow{2.0f, 2.0f, 3.0f, {0, 0, 0, 153}};
        if (variant == 2) {
            d.outline = DrawOutline{2.5f, {20, 40, 220, 255}};
            d.background = DrawBackground{4.0f, 4.0f, 700.0f, 250.0f, 9.0f, {250, 220, 0, 128}};
        }
        RichTextDrawing by_paths = d;
        by_paths.glyph_masks = false;
        const RgbaBitmap exact = draw_rich_text(by_paths, *parsed_);
        EXPECT_EQ(draw_rich_text(d, *parsed_), exact);
        EXPECT_EQ(draw_rich_text(d, *parsed_), exact);
    }
}

TEST_F(Drawing, RichParagraphFromMasksIsThePathDrawing) {
    // A paragraph as layout hands it over (origins on eighths, lines crossing the 64-row
    // bands): bold, coloured and underlined runs under a shadow, laid from the mask cache,
    // cold and warm, against every glyph drawn as a path. Sizes where the bold stroke is under
    // a pixel and over two, the shadow blurred exactly and in floats.
    struct Case {
        float size, blur;
    };
    const Case cases[] = {{48.0f, 2.25f}, {17.0f, 1.0f}, {75.0f, 9.0f}};
    const FontFace& roboto = face(kBaseRoboto);
    const std::u32string text =
        U"Morning light over the quiet harbour, warm stones and windows; a street photo of evening colour, "
        U"Quartz & jagged @glyphs (x2).";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const float scale = c.size / float(roboto.units_per_em());
        RichTextDrawing d = canvas(900, 1, c.size);
        d.shadow = DrawShadow{c.size / 16.0f, c.size / 16.0f, c.blur, {0, 0, 0, 153}};
        float x = 10.0f, y = std::round(c.size * 1.3f * 8.0f) / 8.0f;
        int word = 0;
        float word_start = x;
        for (const char32_t ch : text) {
            const bool bold = word % 3 == 1, underlined = word == 4 || word == 5;
            const Rgba colour = word % 4 == 2   ? Rgba{255, 170, 60, 255}
                                : word % 5 == 3 ? Rgba{40, 90, 250, 160}
                                                : Rgba{250, 250, 250, 255};
            const std::uint16_t g = std::uint16_t(roboto.glyph_index(ch));
            const float advance = float(roboto.advance(g)) * scale;
            if (ch == U' ') {
                if (underlined)
                    d.underlines.push_back(
                        {word_start, y + 0.12f * c.size, x, y + 0.12f * c.size + c.size / 16.0f, colour});
                ++word;
                if (x > 800.0f - 6.0f * c.size) x = 10.0f, y += std::round(c.size * 1.17f * 8.0f) / 8.0f;
                else x += advance;
                word_start = x;
                continue;
            }
            d.glyphs.push_back({kBaseRoboto, g, std::round(x * 8.0f) / 8.0f, y, colour, bold});
            x += advance;
        }
        d.height = std::uint32_t(y + c.size * 0.6f);  // the last line's descenders and shadow
        RichTextDrawing by_paths = d;
        by_paths.glyph_masks = false;
        const RgbaBitmap exact = draw_rich_text(by_paths, *parsed_);
        EXPECT_EQ(draw_rich_text(d, *parsed_), exact);
        EXPECT_EQ(draw_rich_text(d, *parsed_), exact);
    }
}

TEST_F(Drawing, OriginsOnEighthsStayWithinASixteenthPixelOfTheExactDrawing) {
    // Laid-out text places glyph origins on the 1/8-pixel grid: against the same glyphs drawn
    // at their exact positions, every pixel is within the coverage change of a 1/16-pixel
    // shift of an edge, and on average the pictures agree to well under one unit of alpha.
    const FontFace& roboto = face(kBaseRoboto);
    const std::u32string text = U"Placed to an eighth of a pixel: Wave, quartz, @&";
    RichTextDrawing exact = canvas(900, 200, 41.0f);
    exact.shadow = DrawShadow{2.0f, 2.0f, 3.0f, {0, 0, 0, 153}};
    for (std::size_t i = 0; i < 2 * text.size(); ++i) {
        const float x = 6.0f + float(i % text.size()) * 17.731f, y = 55.0f + float(i / text.size()) * 77.377f;
        exact.glyphs.push_back(
            {kBaseRoboto, std::uint16_t(roboto.glyph_index(text[i % text.size()])), x, y, {240, 240, 240, 255}, false});
    }
    exact.glyph_masks = false;
    RichTextDrawing rounded = exact;
    rounded.glyph_masks = true;
    for (DrawGlyph& g : rounded.glyphs) {
        g.x = std::round(g.x * 8.0f) / 8.0f;
        g.y = std::round(g.y * 8.0f) / 8.0f;
    }
    const RgbaBitmap a = draw_rich_text(exact, *parsed_), b = draw_rich_text(rounded, *parsed_);
    int worst = 0;
    double sum = 0.0;
    for (std::size_t i = 3; i < a.pixels.size(); i += 4) {
        const int d = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    EXPECT_LE(worst, 40);
    EXPECT_LT(sum / double(a.pixel_count()), 0.25);
}

TEST_F(Drawing, GlyphPathSinkRules) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    cairo_t* cr = cairo_create(s);
    glyph_path_sink sink;
    sink.path = cr;
    sink.x = 10.0f;
    sink.y = 20.0f;
    sink.scale = 0.5f;
    sink.close();  // on an empty path: dropped
    sink.move_to(0.0f, 0.0f);
    sink.move_to(4.0f, 2.0f);  // replaces the first
    sink.line_to(8.0f, 2.0f);
    sink.quad_to(8.0f, 6.0f, 4.0f, 6.0f);
    sink.close();
    sink.close();  // after a close: dropped
    cairo_path_t* path = cairo_copy_path(cr);
    std::vector<cairo_path_data_type_t> ops;
    std::vector<std::pair<double, double>> first;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        ops.push_back(path->data[i].header.type);
        if (ops.size() == 1) first.emplace_back(path->data[i + 1].point.x, path->data[i + 1].point.y);
    }
    EXPECT_EQ(ops, (std::vector<cairo_path_data_type_t>{CAIRO_PATH_MOVE_TO, CAIRO_PATH_LINE_TO, CAIRO_PATH_CURVE_TO,
                                                        CAIRO_PATH_CLOSE_PATH, CAIRO_PATH_MOVE_TO}));
    // Font units y up map to x + px * scale, y - py * scale.
    EXPECT_EQ(first[0], (std::pair<double, double>{12.0, 19.0}));
    cairo_path_destroy(path);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

}  // namespace
}  // namespace vx
