// Brush strokes: the dab's fall-off and box, dab spacing along a segment, the 64 x 64 saved and
// coverage tiles, each mode recomputed from the pre-stroke pixels, the coverage mask and the
// Heal colour grid.
#include "engine/draw/brush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/parallel.hpp"

namespace vx {
namespace {

BrushParams brush(float size, float hardness, float flow, BrushMode mode, Rgba color = {0, 0, 0, 255}) {
    BrushParams p;
    p.size = size;
    p.hardness = hardness;
    p.flow = flow;
    p.mode = mode;
    p.color = color;
    return p;
}

float coverage_at(const BrushStroke& s, std::uint32_t x, std::uint32_t y) {
    const CoverageTile* t = s.coverage_tile(x, y);
    return t ? (*t)[(y % 64) * 64 + x % 64] : 0.0f;
}

// One minus the smoothstep of the fall-off, as a dab defines it.
float falloff(float d, float radius, float hardness) {
    const float hard = std::min(std::max(hardness, 0.0f), 0.99f) * radius;
    if (d > radius) return 0.0f;
    if (d <= hard) return 1.0f;
    const float t = (d - hard) / std::max(radius - hard, 0.001f);
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}

TEST(BrushDab, FallOffBoxAndSmallestRadius) {
    struct Case {
        float cx, cy, radius, hardness;
        PixelRect box;
    };
    const Case cases[] = {
        {20.0f, 20.0f, 8.0f, 0.0f, {12, 12, 28, 28}}, {20.5f, 20.5f, 8.0f, 0.5f, {12, 12, 29, 29}},
        {20.0f, 20.0f, 8.0f, 1.0f, {12, 12, 28, 28}},  // hardness 1 works as 0.99
        {2.0f, 3.0f, 8.0f, 0.3f, {0, 0, 10, 11}},      // clipped at the top-left
        {20.5f, 20.5f, 0.2f, 0.0f, {20, 20, 21, 21}},  // radius below 0.5 is 0.5
    };
    RgbaBitmap bmp(40, 40);
    for (const Case& c : cases) {
        BrushStroke s(bmp, brush(1, 0, 1, BrushMode::Paint));
        EXPECT_EQ(s.stamp_dab(c.cx, c.cy, c.radius, c.hardness), c.box) << c.cx << "," << c.radius;
        const float r = std::max(c.radius, 0.5f);
        for (std::uint32_t y = 0; y < 40; ++y)
            for (std::uint32_t x = 0; x < 40; ++x) {
                const float d = std::hypot(float(x) + 0.5f - c.cx, float(y) + 0.5f - c.cy);
                ASSERT_NEAR(coverage_at(s, x, y), falloff(d, r, c.hardness), 1e-5f) << x << "," << y;
            }
    }
    // With hardness 1 the outermost 1 % of the radius still fades: a pixel centre 7.95 from
    // the centre lies beyond 0.99 x 8.
    BrushStroke s(bmp, brush(1, 0, 1, BrushMode::Paint));
    s.stamp_dab(19.55f, 20.5f, 8.0f, 1.0f);
    EXPECT_EQ(coverage_at(s, 26, 20), 1.0f);
    EXPECT_GT(coverage_at(s, 27, 20), 0.5f);
    EXPECT_LT(coverage_at(s, 27, 20), 0.8f);
}

TEST(BrushDab, CoverageOnlyRisesAndTilesAppearOnlyWhereTheDiscReaches) {
    RgbaBitmap bmp(200, 130);
    BrushStroke s(bmp, brush(1, 0, 1, BrushMode::Paint));
    EXPECT_EQ(s.tiles_x, 4u);
    EXPECT_EQ(s.coverage.size(), 12u);
    // A disc centred just left of the tile corner (64, 64) whose box reaches into the tile to
    // the lower right only with its corner, outside the disc.
    s.stamp_dab(60.0f, 60.0f, 5.0f, 0.0f);
    EXPECT_TRUE(s.coverage[0]);
    EXPECT_TRUE(s.coverage[1]);
    EXPECT_TRUE(s.coverage[4]);
    EXPECT_FALSE(s.coverage[5]);
    const float before = coverage_at(s, 60, 60);
    s.stamp_dab(63.0f, 60.0f, 5.0f, 0.0f);
    EXPECT_GE(coverage_at(s, 60, 60), before);
    // Dabs wholly outside create nothing.
    EXPECT_TRUE(s.stamp_dab(-50.0f, 10.0f, 5.0f, 0.0f).empty());
    EXPECT_TRUE(s.stamp_dab(10.0f, 500.0f, 5.0f, 0.0f).empty());
    for (std::size_t t : {2u, 3u, 8u, 11u}) EXPECT_FALSE(s.coverage[t]) << t;
}

TEST(BrushStroke, SegmentsPlaceDabsAQuarterRadiusApart) {
    RgbaBitmap bmp(100, 60);
    // Size 8: radius 4, spacing 1; from (10, 20) to (30, 20) 21 dabs, one a pixel.
    BrushStroke s(bmp, brush(8, 0.0f, 1, BrushMode::Paint));
    const PixelRect down = draw_brush_stroke(s, 10.0f, 20.0f, bmp);
    EXPECT_EQ(down, (PixelRect{6, 16, 14, 24}));  // pointer down: the dab's box
    const PixelRect seg = draw_brush_stroke(s, 30.0f, 20.0f, bmp);
    EXPECT_EQ(seg, (PixelRect{6, 16, 34, 24}));
    ASSERT_TRUE(s.last);
    EXPECT_EQ((*s.last)[0], 30.0f);
    // Dabs one pixel apart along the row y = 20: the row's top (y = 16, centre 16.5) is covered
    // by the dab whose centre is nearest, 3.5 away, everywhere between the ends.
    for (std::uint32_t x = 10; x < 30; ++x) EXPECT_NEAR(coverage_at(s, x, 16), falloff(3.5f, 4.0f, 0.0f), 0.02f) << x;
    // A spacing of a quarter radius, at least half a pixel: size 1 steps 0.5 pixel.
    // (Dabs a whole pixel apart would all fall on pixel edges and leave these at 0.)
    BrushStroke fine(bmp, brush(1, 0.0f, 1, BrushMode::Paint));
    draw_brush_stroke(fine, 40.0f, 40.5f, bmp);
    draw_brush_stroke(fine, 50.0f, 40.5f, bmp);
    for (std::uint32_t x = 40; x < 50; ++x) EXPECT_EQ(coverage_at(fine, x, 40), 1.0f) << x;
}

TEST(BrushStroke, SavedTilesHoldThePreStrokePixels) {
    RgbaBitmap bmp = RgbaBitmap::filled(100, 70, {10, 20, 30, 255});
    bmp.set_pixel(70, 66, {1, 2, 3, 4});
    BrushStroke s(bmp, brush(10, 0.9f, 1, BrushMode::Paint, {255, 0, 0, 255}));
    draw_brush_stroke(s, 70.0f, 66.0f, bmp);
    // Only the touched blocks have tiles, and only with coverage.
    ASSERT_EQ(s.saved.size(), 4u);
    EXPECT_FALSE(s.saved[0]);
    EXPECT_TRUE(s.saved[1] && s.saved[3] && s.coverage[1] && s.coverage[3]);
    EXPECT_FALSE(s.saved[2]);
    // The edge tile's part outside the bitmap is zero; inside, the pre-stroke pixels.
    const SavedTile& t = *s.saved[3];
    EXPECT_EQ(t[(2 * 64 + 6) * 4 + 3], 4);
    EXPECT_EQ(t[(2 * 64 + 40) * 4], 0);  // column 104 lies outside the 100-wide bitmap
    EXPECT_EQ(s.original_pixel(bmp, 70, 66), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(bmp.pixel(70, 66), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(s.original_pixel(bmp, 5, 5), (Rgba{10, 20, 30, 255}));  // no tile: the bitmap's pixel
}

TEST(BrushStroke, PaintAndEraseRules) {
    struct Case {
        BrushMode mode;
        Rgba before, color;
        float flow;
        Rgba after;
    };
    const Case cases[] = {
        {BrushMode::Paint, {0, 0, 0, 0}, {200, 100, 50, 255}, 1.0f, {200, 100, 50, 255}},
        {BrushMode::Paint, {0, 0, 0, 0}, {200, 100, 50, 255}, 0.5f, {200, 100, 50, 128}},  // 127.5 rounds up
        {BrushMode::Paint, {255, 255, 255, 255}, {255, 0, 0, 128}, 1.0f, {255, 127, 127, 255}},
        {BrushMode::Paint, {0, 0, 0, 0}, {9, 9, 9, 0}, 1.0f, {0, 0, 0, 0}},  // nothing laid on nothing
        {BrushMode::Erase, {40, 50, 60, 255}, {0, 0, 0, 0}, 1.0f, {40, 50, 60, 0}},
        {BrushMode::Erase, {40, 50, 60, 200}, {0, 0, 0, 0}, 0.25f, {40, 50, 60, 150}},
    };
    for (const Case& c : cases) {
        RgbaBitmap bmp = RgbaBitmap::filled(32, 32, c.before);
        BrushStroke s(bmp, brush(12, 0.9f, c.flow, c.mode, c.color));
        draw_brush_stroke(s, 16.0f, 16.0f, bmp);
        EXPECT_EQ(bmp.pixel(16, 16), c.after) << int(c.mode) << " flow " << c.flow;
        EXPECT_EQ(bmp.pixel(0, 0), c.before);
    }
}

TEST(BrushStroke, CrossingPassesDoNotBuildUp) {
    RgbaBitmap bmp(80, 80);
    BrushStroke s(bmp, brush(10, 0.9f, 0.5f, BrushMode::Paint, {0, 0, 255, 255}));
    draw_brush_stroke(s, 5.0f, 40.0f, bmp);
    draw_brush_stroke(s, 75.0f, 40.0f, bmp);
    draw_brush_stroke(s, 40.0f, 5.0f, bmp);
    draw_brush_stroke(s, 40.0f, 75.0f, bmp);
    draw_brush_stroke(s, 40.0f, 40.0f, bmp);  // and once more over the crossing
    EXPECT_EQ(bmp.pixel(40, 40), bmp.pixel(20, 40));
    EXPECT_EQ(bmp.pixel(40, 40), (Rgba{0, 0, 255, 128}));
}

TEST(BrushStroke, RestoreMovesTowardTheSourceAndNeverReadsBeyondIt) {
    RgbaBitmap bmp = RgbaBitmap::filled(40, 20, {100, 100, 100, 255});
    // Without a source: the pre-stroke pixels come back unchanged.
    {
        RgbaBitmap copy = bmp;
        BrushStroke s(copy, brush(30, 0.5f, 1, BrushMode::Restore));
        draw_brush_stroke(s, 5.0f, 10.0f, copy);
        draw_brush_stroke(s, 35.0f, 10.0f, copy);
        EXPECT_EQ(copy, bmp);
    }
    // A source of 20 x 20 over a 40 x 20 bitmap: beyond it the source counts as transparent.
    auto src = share_bitmap(RgbaBitmap::filled(20, 20, {0, 200, 0, 255}));
    BrushStroke s(bmp, brush(80, 0.9f, 1, BrushMode::Restore), src);
    draw_brush_stroke(s, 20.0f, 10.0f, bmp);
    EXPECT_EQ(bmp.pixel(10, 10), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(bmp.pixel(30, 10), (Rgba{0, 0, 0, 0}));
    // Half strength: halfway, rounded.
    RgbaBitmap half = RgbaBitmap::filled(20, 20, {100, 100, 100, 255});
    BrushStroke h(half, brush(80, 0.9f, 0.5f, BrushMode::Restore), src);
    draw_brush_stroke(h, 10.0f, 10.0f, half);
    EXPECT_EQ(half.pixel(10, 10), (Rgba{50, 150, 50, 255}));
}

// Restore from pixels of another alpha than the source's: the colour is weighted by alpha, so a
// transparent pixel (a Markup layer over a photo) takes the source's colour with no dark rim and
// a pixel fading toward a transparent source keeps its own; pixels of the source's alpha (an
// opaque layer) blend as a plain lerp.
TEST(BrushStroke, RestoreOverTransparentPixelsTakesTheSourceColour) {
    const struct {
        Rgba old, source;
        float flow;
        Rgba stored;
    } cases[] = {
        {{0, 0, 0, 0}, {188, 60, 92, 255}, 136.0f / 255.0f, {188, 60, 92, 136}},
        {{0, 0, 0, 0}, {188, 60, 92, 255}, 0.1f, {188, 60, 92, 26}},
        {{0, 0, 0, 0}, {188, 60, 92, 255}, 1.0f, {188, 60, 92, 255}},
        {{100, 100, 100, 128}, {0, 200, 0, 255}, 0.5f, {33, 167, 33, 192}},
        {{100, 100, 100, 255}, {0, 200, 0, 255}, 0.5f, {50, 150, 50, 255}},
        {{10, 20, 30, 255}, {200, 201, 202, 255}, 0.3f, {67, 74, 82, 255}},
        {{90, 80, 70, 255}, {0, 0, 0, 0}, 0.5f, {90, 80, 70, 128}},
        {{90, 80, 70, 255}, {0, 0, 0, 0}, 1.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        RgbaBitmap bmp = RgbaBitmap::filled(20, 20, c.old);
        BrushStroke s(bmp, brush(40, 0.9f, c.flow, BrushMode::Restore),
                      share_bitmap(RgbaBitmap::filled(20, 20, c.source)));
        draw_brush_stroke(s, 10.0f, 10.0f, bmp);
        EXPECT_EQ(bmp.pixel(10, 10), c.stored) << c.flow << " " << int(c.old[3]);
    }
}

// A 64 x 32 bitmap: left half red, right half blue, a green column at x = 40.
RgbaBitmap two_halves() {
    RgbaBitmap b(64, 32);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            b.set_pixel(x, y, x == 40 ? Rgba{0, 255, 0, 255} : x < 32 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255});
    return b;
}

TEST(BrushStroke, CloneCopiesFromTheOffsetAndStaysInsideTheBitmap) {
    RgbaBitmap bmp = two_halves();
    const RgbaBitmap before = bmp;
    BrushStroke s(bmp, brush(200, 0.9f, 1, BrushMode::Clone));
    s.offset = {32, 0};
    draw_brush_stroke(s, 32.0f, 16.0f, bmp);
    // Left pixels take the right half's colours, the green column lands at x = 8; pixels whose
    // source lies beyond the right edge stay as they were.
    EXPECT_EQ(bmp.pixel(8, 5), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(bmp.pixel(3, 5), (Rgba{0, 0, 255, 255}));
    // Cloning reads the pixels from before the stroke: x = 8 copies from x = 40, not from the
    // value written at x = 40 (which itself came from x = 72, outside, so it stays green).
    EXPECT_EQ(bmp.pixel(40, 5), (Rgba{0, 255, 0, 255}));
    for (std::uint32_t x = 32; x < 64; ++x) EXPECT_EQ(bmp.pixel(x, 20), before.pixel(x, 20)) << x;
    // With a source smaller than the bitmap, offset points beyond the source are left alone.
    RgbaBitmap b2 = two_halves();
    BrushStroke c(b2, brush(200, 0.9f, 1, BrushMode::Clone), share_bitmap(RgbaBitmap::filled(36, 32, {9, 9, 9, 255})));
    c.offset = {4, 0};
    draw_brush_stroke(c, 32.0f, 16.0f, b2);
    EXPECT_EQ(b2.pixel(31, 3), (Rgba{9, 9, 9, 255}));
    EXPECT_EQ(b2.pixel(32, 3), (Rgba{0, 0, 255, 255}));  // would read x = 36, outside the source
}

TEST(BrushStroke, HealKeepsTheLocalColour) {
    // Two flat areas far apart: healing the left from the right keeps the left's colour.
    RgbaBitmap bmp(256, 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            bmp.set_pixel(x, y, x < 128 ? Rgba{200, 60, 40, 255} : Rgba{20, 90, 180, 255});
    const RgbaBitmap before = bmp;
    BrushStroke s(bmp, brush(16, 0.9f, 1, BrushMode::Heal));
    s.offset = {150, 0};
    // No grid: nothing changes.
    draw_brush_stroke(s, 30.0f, 32.0f, bmp);
    EXPECT_EQ(bmp, before);
    BrushStroke h(bmp, brush(16, 0.9f, 1, BrushMode::Heal));
    h.offset = {150, 0};
    h.heal = build_heal_grid(bmp, 6.0f);
    draw_brush_stroke(h, 30.0f, 32.0f, bmp);
    draw_brush_stroke(h, 40.0f, 32.0f, bmp);
    EXPECT_EQ(bmp.pixel(35, 32), (Rgba{200, 60, 40, 255}));
    // A textured source: its detail arrives, shifted to the destination's mean.
    RgbaBitmap tex = before;
    for (std::uint32_t y = 0; y < 64; ++y) tex.set_pixel(185, y, {60, 130, 220, 255});  // a lighter line at 185
    const HealGrid g = build_heal_grid(tex, 6.0f);
    BrushStroke t(tex, brush(16, 0.9f, 1, BrushMode::Heal));
    t.offset = {150, 0};
    t.heal = g;
    draw_brush_stroke(t, 35.0f, 32.0f, tex);
    const Rgba line = tex.pixel(35, 32), plain = tex.pixel(32, 32);
    EXPECT_GT(line[0], plain[0]);
    EXPECT_GT(line[2], plain[2]);
    EXPECT_NEAR(plain[0], 200, 12);
}

// A long stroke of wide dabs over a textured bitmap paints the same bytes and the same coverage
// on one thread as on the whole pool, in every mode (Clone reading pre-stroke pixels of blocks
// other threads repaint).
TEST(BrushStroke, TheThreadCountChangesNoPixel) {
    RgbaBitmap photo(700, 450);
    std::uint32_t h = 7;
    for (std::size_t i = 0; i < photo.pixels.size(); ++i) {
        h = h * 1664525u + 1013904223u;
        photo.pixels[i] = std::uint8_t(h >> 24);
    }
    const auto source = share_bitmap(RgbaBitmap::filled(700, 450, {30, 200, 90, 180}));
    const struct {
        BrushMode mode;
        bool with_source;
    } cases[] = {{BrushMode::Paint, false}, {BrushMode::Erase, false}, {BrushMode::Restore, true},
                 {BrushMode::Clone, false}, {BrushMode::Clone, true},  {BrushMode::Heal, false}};
    for (const auto& c : cases) {
        auto paint = [&] {
            RgbaBitmap bmp = photo;
            BrushStroke s(bmp, brush(150, 0.4f, 0.8f, c.mode, {250, 20, 40, 200}), c.with_source ? source : nullptr);
            s.offset = {-37, 21};
            if (c.mode == BrushMode::Heal) s.heal = build_heal_grid(photo, 90.0f);
            for (const auto& p : {std::array<float, 2>{40, 60}, {380, 300}, {650, 90}, {200, 420}, {210, 410}})
                draw_brush_stroke(s, p[0], p[1], bmp);
            return std::pair(bmp, s.coverage_mask().data);
        };
        std::pair<RgbaBitmap, std::vector<std::uint8_t>> one;
        with_thread_limit(1, [&] { one = paint(); });
        const auto all = paint();
        EXPECT_NE(one.first, photo) << int(c.mode);
        EXPECT_EQ(one.first, all.first) << int(c.mode) << " " << c.with_source;
        EXPECT_EQ(one.second, all.second) << int(c.mode);
    }
}

TEST(BrushStroke, FlowZeroCollectsCoverageOnly) {
    RgbaBitmap bmp = RgbaBitmap::filled(70, 40, {5, 6, 7, 255});
    const RgbaBitmap before = bmp;
    BrushStroke s(bmp, brush(10, 0.5f, 0.0f, BrushMode::Paint, {255, 255, 255, 255}));
    EXPECT_FALSE(draw_brush_stroke(s, 10.0f, 20.0f, bmp).empty());
    draw_brush_stroke(s, 60.0f, 20.0f, bmp);
    EXPECT_EQ(bmp, before);
    const GrayMask m = s.coverage_mask();
    ASSERT_EQ(m.width, 70u);
    ASSERT_EQ(m.height, 40u);
    EXPECT_EQ(m.data[20 * 70 + 30], 255);
    EXPECT_EQ(m.data[5 * 70 + 30], 0);
    // Bytes are truncated: 0.5 gives 127, 0.999 gives 254.
    (*s.coverage[0])[0] = 0.5f;
    (*s.coverage[0])[1] = 0.999f;
    const GrayMask t = mask_tiles_to_gray(s);
    EXPECT_EQ(t.data[0], 127);
    EXPECT_EQ(t.data[1], 254);
}

TEST(BrushStroke, BadPointsAndOutsideDabsPaintNothing) {
    RgbaBitmap bmp = RgbaBitmap::filled(50, 50, {1, 1, 1, 255});
    const RgbaBitmap before = bmp;
    BrushStroke s(bmp, brush(10, 0.5f, 1, BrushMode::Paint, {255, 0, 0, 255}));
    EXPECT_TRUE(draw_brush_stroke(s, std::nanf(""), 10.0f, bmp).empty());
    EXPECT_FALSE(s.last);
    EXPECT_TRUE(draw_brush_stroke(s, -100.0f, -100.0f, bmp).empty());
    EXPECT_TRUE(draw_brush_stroke(s, -100.0f, 1.0e30f, bmp).empty());  // far away: still ends
    EXPECT_EQ(bmp, before);
    // A segment from outside through the bitmap paints only its part inside.
    BrushStroke t(bmp, brush(10, 0.5f, 1, BrushMode::Paint, {255, 0, 0, 255}));
    EXPECT_TRUE(draw_brush_stroke(t, 25.0f, -60.0f, bmp).empty());
    EXPECT_EQ(draw_brush_stroke(t, 25.0f, 110.0f, bmp), (PixelRect{20, 0, 30, 50}));
    EXPECT_EQ(bmp.pixel(25, 25), (Rgba{255, 0, 0, 255}));
    // An absurdly long one ends too, inside the bitmap.
    BrushStroke u(bmp, brush(10, 0.5f, 1, BrushMode::Paint, {255, 0, 0, 255}));
    draw_brush_stroke(u, 10.0f, -1.0e12f, bmp);
    const PixelRect far = draw_brush_stroke(u, 10.0f, 1.0e12f, bmp);
    EXPECT_LE(far.x1, 50u);
    EXPECT_LE(far.y1, 50u);
}

TEST(HealGrid, CellsRowsAndInterpolation) {
    const HealGrid g = build_heal_grid(RgbaBitmap::filled(100, 50, {10, 20, 30, 255}), 4.0f);
    EXPECT_NEAR(g.cell, 4.0f / 3.0f, 1e-6f);
    EXPECT_EQ(g.columns, 75u);
    EXPECT_EQ(g.rows, 38u);
    const auto m = sample_heal_grid(g, 40.0f, 20.0f);
    EXPECT_NEAR(m[0], 10.0f, 1e-3f);
    EXPECT_NEAR(m[3], 255.0f, 1e-3f);

    // Left half black, right half white, span small: the mean crosses from 0 to 255 around the
    // border and is flat far from it.
    RgbaBitmap b(256, 8);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 128; x < 256; ++x) b.set_pixel(x, y, {255, 255, 255, 255});
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 128; ++x) b.set_pixel(x, y, {0, 0, 0, 255});
    const HealGrid h = build_heal_grid(b, 12.0f);
    EXPECT_EQ(h.cell, 4.0f);
    EXPECT_EQ(h.columns, 64u);
    EXPECT_EQ(h.rows, 2u);
    EXPECT_NEAR(sample_heal_grid(h, 2.0f, 3.0f)[0], 0.0f, 0.5f);
    EXPECT_NEAR(sample_heal_grid(h, 250.0f, 3.0f)[0], 255.0f, 0.5f);
    EXPECT_NEAR(sample_heal_grid(h, 127.5f, 3.0f)[0], 127.5f, 1.0f);
    float prev = -1.0f;
    for (float x = 100.0f; x < 160.0f; x += 1.0f) {
        const float v = sample_heal_grid(h, x, 3.0f)[0];
        EXPECT_GE(v, prev);
        prev = v;
    }
}

}  // namespace
}  // namespace vx
