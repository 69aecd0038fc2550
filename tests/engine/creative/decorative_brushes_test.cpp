// Decorative brushes: every kind replays identically from its seed and differs for the next seed,
// stamp spacing across segments, the generator's draws per stamp, Neon's per-channel maximum,
// Hearts' coverage alpha, and broken sizes and points.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "engine/creative/decorative_brushes.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {
namespace {

// Draws a stamp takes from the generator: three (jitter x, jitter y, angle) plus the kind's own.
int draws_per_stamp(BrushKind kind) {
    // The tests below turn generator states into stamp counts through this table, so it must match
    // the engine draw for draw. Hearts, Stars and Sparkle share the default, and a kind added
    // later would silently get 4 too.
    switch (kind) {
        case BrushKind::Neon: return 3;
        case BrushKind::Dots:
        case BrushKind::Confetti: return 5;
        default: return 4;
    }
}

// The state comes in by value, so the caller's copy stays put while this one steps ahead. Tests
// can then predict `s.rng` without knowing what the drawn numbers were used for.
std::uint64_t advanced(std::uint64_t state, int draws) {
    for (int i = 0; i < draws; ++i) xorshift64(state);
    return state;
}

// Layer and brush state are fresh on each call, so two calls share nothing and only kind and seed
// can make their results differ.
RgbaBitmap stroke(BrushKind kind, std::uint64_t seed) {
    RgbaBitmap layer(160, 120);
    DecoBrushState s = start_brush_stroke(seed, 24.0f, {200, 40, 90, 255}, kind);
    for (float x : {20.0f, 55.0f, 90.0f, 140.0f}) brush_stroke_segment(s, x, 30.0f + x * 0.4f, layer);
    return layer;
}

TEST(DecorativeBrushes, EveryKindReplaysFromItsSeed) {
    for (const BrushKindInfo& info : kBrushKinds) {
        SCOPED_TRACE(std::string(info.label));
        const RgbaBitmap a = stroke(info.kind, 14);
        EXPECT_EQ(a, stroke(info.kind, 14));
        if (info.kind != BrushKind::Neon) EXPECT_NE(a, stroke(info.kind, 21));  // Neon has no jitter
        // Two blank layers would also compare equal, so the replay check only means something once
        // some alpha byte is nonzero.
        bool painted = false;
        for (std::size_t k = 0; k < a.pixel_count(); ++k) painted |= a.pixels[k * 4 + 3] != 0;
        EXPECT_TRUE(painted);
    }
    std::set<std::uint8_t> positions;
    for (const BrushKindInfo& info : kBrushKinds) positions.insert(info.display_position);
    // The set drops duplicates: with six kinds, a repeated, missing or out-of-range position
    // breaks the equality. Table order is not display order, as Neon sits at index 4 but shows
    // second.
    EXPECT_EQ(positions, (std::set<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(kBrushKinds[4].label, "Neon");
    EXPECT_EQ(kBrushKinds[4].display_position, 2);
}

TEST(DecorativeBrushes, StampsFallEverySpacingAcrossSegments) {
    for (const BrushKindInfo& info : kBrushKinds) {
        SCOPED_TRACE(std::string(info.label));
        RgbaBitmap layer(400, 100);
        DecoBrushState s = start_brush_stroke(3, 20.0f, {255, 255, 255, 255}, info.kind);
        // Spacing in pixels is the kind's factor times the size, with a floor of one pixel.
        const float f = std::max(info.spacing * 20.0f, 1.0f);
        const int per = draws_per_stamp(info.kind);
        std::uint64_t expect = s.rng;
        // The first point stamps once, whatever the distance.
        EXPECT_FALSE(brush_stroke_segment(s, 10.0f, 50.0f, layer).empty());
        expect = advanced(expect, per);
        EXPECT_EQ(s.rng, expect);
        // Half a spacing further: nothing, the length is carried.
        EXPECT_TRUE(brush_stroke_segment(s, 10.0f + 0.5f * f, 50.0f, layer).empty());
        EXPECT_EQ(s.rng, expect);
        // Past the spacing: one stamp.
        EXPECT_FALSE(brush_stroke_segment(s, 10.0f + 1.2f * f, 50.0f, layer).empty());
        // This segment is only 0.7 f long, so the stamp falls only because the earlier 0.5 f was
        // carried over: 0.5 + 0.7 = 1.2.
        expect = advanced(expect, per);
        EXPECT_EQ(s.rng, expect);
    }
    // A fresh stroke's segment of ten spacings places ten stamps.
    RgbaBitmap layer(400, 100);
    DecoBrushState s = start_brush_stroke(3, 20.0f, {255, 255, 255, 255}, BrushKind::Stars);
    brush_stroke_segment(s, 10.0f, 50.0f, layer);
    // Read after the first point, so its stamp is not counted among the ten.
    const std::uint64_t before = s.rng;
    brush_stroke_segment(s, 10.0f + 10.0f * 22.0f, 50.0f, layer);
    EXPECT_EQ(s.rng, advanced(before, 10 * 4));
}

TEST(DecorativeBrushes, NeonSpacingNeverBelowOnePixel) {
    RgbaBitmap layer(100, 20);
    DecoBrushState s = start_brush_stroke(9, 4.0f, {0, 255, 255, 255}, BrushKind::Neon);  // 0.48 -> 1
    brush_stroke_segment(s, 10.0f, 10.0f, layer);
    const std::uint64_t before = s.rng;
    brush_stroke_segment(s, 30.0f, 10.0f, layer);
    // 20 pixels at a spacing of 1 give 20 stamps of 3 draws. Unclamped, 0.48 would give about 41
    // stamps.
    EXPECT_EQ(s.rng, advanced(before, 20 * 3));
}

TEST(DecorativeBrushes, OffLayerStampsStillDrawAndPaintNothing) {
    RgbaBitmap layer(50, 50);
    const RgbaBitmap before = layer;
    DecoBrushState s = start_brush_stroke(5, 10.0f, {255, 0, 0, 255}, BrushKind::Dots);
    const std::uint64_t rng = s.rng;
    EXPECT_TRUE(stamp_brush_dab(s, -500.0f, -500.0f, layer).empty());
    // A stamp that misses the layer still uses its five draws, so the random sequence of later
    // stamps does not depend on where the layer ends.
    EXPECT_EQ(s.rng, advanced(rng, 5));
    EXPECT_EQ(layer, before);
}

TEST(DecorativeBrushes, NeonOnlyBrightensAndHeartsCarryCoverageAsAlpha) {
    RgbaBitmap white = RgbaBitmap::filled(60, 60, {255, 255, 255, 255});
    DecoBrushState neon = start_brush_stroke(2, 30.0f, {255, 0, 128, 255}, BrushKind::Neon);
    // White has no channel left to raise, so no pixel changes, yet the returned rectangle is still
    // not empty.
    EXPECT_FALSE(brush_stroke_segment(neon, 30.0f, 30.0f, white).empty());
    EXPECT_EQ(white, RgbaBitmap::filled(60, 60, {255, 255, 255, 255}));

    RgbaBitmap clear(60, 60);
    DecoBrushState hearts = start_brush_stroke(2, 40.0f, {200, 30, 60, 255}, BrushKind::Hearts);
    const DirtyRect r = brush_stroke_segment(hearts, 30.0f, 30.0f, clear);
    ASSERT_FALSE(r.empty());
    bool solid = false, edge = false;
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
        for (std::uint32_t x = r.x0; x < r.x1; ++x) {
            const Rgba p = clear.pixel(x, y);
            // The rectangle may include pixels the heart does not cover. Painted ones must hold
            // the exact brush colour, even on soft edges, because coverage goes into alpha alone.
            if (p[3] == 0) continue;
            EXPECT_EQ(p[0], 200);
            EXPECT_EQ(p[1], 30);
            EXPECT_EQ(p[2], 60);
            solid |= p[3] == 255;
            edge |= p[3] > 0 && p[3] < 255;
        }
    }
    EXPECT_TRUE(solid);
    EXPECT_TRUE(edge);
}

TEST(DecorativeBrushes, BrokenSizesAndPointsPaintNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float size : {0.0f, -5.0f, nan}) {
        RgbaBitmap layer(40, 40);
        DecoBrushState s = start_brush_stroke(1, size, {255, 0, 0, 255}, BrushKind::Hearts);
        brush_stroke_segment(s, 20.0f, 20.0f, layer);
        // The second point makes the broken size pass through the spacing step as well as the
        // first stamp.
        brush_stroke_segment(s, 30.0f, 20.0f, layer);
        EXPECT_EQ(layer, RgbaBitmap(40, 40)) << size;
    }
    RgbaBitmap layer(40, 40);
    DecoBrushState s = start_brush_stroke(1, 10.0f, {255, 0, 0, 255}, BrushKind::Sparkle);
    EXPECT_TRUE(brush_stroke_segment(s, nan, 20.0f, layer).empty());
    // A segment far longer than float steps can count stops instead of looping forever.
    brush_stroke_segment(s, 0.0f, 0.0f, layer);
    brush_stroke_segment(s, 1e30f, 0.0f, layer);
    // Getting here is the whole check. Near 1e30 adjacent floats lie far more than a spacing
    // apart, so adding one changes nothing.
    SUCCEED();
}

TEST(DirtyRect, EmptyAndUnion) {
    DirtyRect r;
    EXPECT_TRUE(r.empty());
    // The low corner starts at the largest 32-bit value and the high corner at 0, so any real
    // rectangle replaces both.
    EXPECT_EQ(r, (DirtyRect{4294967295u, 4294967295u, 0, 0}));
    r.add({});
    EXPECT_TRUE(r.empty());
    r.add({3, 4, 10, 12});
    r.add({1, 6, 5, 20});
    // The low corner takes the smaller values, (1, 4), and the high corner the larger, (10, 20),
    // mixing both inputs.
    EXPECT_EQ(r, (DirtyRect{1, 4, 10, 20}));
}

}  // namespace
}  // namespace vx
