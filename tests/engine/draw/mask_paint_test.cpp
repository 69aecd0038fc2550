// Mask painting: dabs that mark and unmark, segments and their boxes, polygon fills by the
// even-odd rule with half-open edges and scan lines through pixel centres.
#include "engine/draw/mask_paint.hpp"

#include "engine/draw/dab.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vx {
namespace {

std::size_t marked(const FloatMask& m) {
    std::size_t n = 0;
    for (float v : m.data) n += v > 0.0f;
    return n;
}

TEST(MaskDab, ValuesRadiusAndHardness) {
    FloatMask m(40, 40);
    // Radius 0.2 counts as 0.5: the pixel whose centre is the dab's centre gets the full value.
    EXPECT_EQ(stamp_mask_dab(m, 10.5f, 10.5f, 0.2f, 0.0f, 0.7f), (PixelRect{10, 10, 11, 11}));
    EXPECT_FLOAT_EQ(m.at(10, 10), 0.7f);
    // Marking takes the maximum: twice 1 stays 1, 0.5 over 0.8 stays 0.8.
    stamp_mask_dab(m, 20.5f, 20.5f, 3.0f, 0.5f, 1.0f);
    stamp_mask_dab(m, 20.5f, 20.5f, 3.0f, 0.5f, 1.0f);
    EXPECT_EQ(m.at(20, 20), 1.0f);
    m.at(30, 30) = 0.8f;
    stamp_mask_dab(m, 30.5f, 30.5f, 3.0f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(m.at(30, 30), 0.8f);
    // Hardness 1 works as 0.99: a centre 7.95 from the dab's centre still fades.
    FloatMask h(40, 40);
    stamp_mask_dab(h, 19.55f, 20.5f, 8.0f, 1.0f, 1.0f);
    EXPECT_EQ(h.at(26, 20), 1.0f);
    EXPECT_GT(h.at(27, 20), 0.0f);
    EXPECT_LT(h.at(27, 20), 1.0f);
}

TEST(MaskDab, ErasingLowersByItsOwnStrength) {
    FloatMask m(30, 30, 1.0f);
    stamp_mask_dab(m, 15.0f, 15.0f, 10.0f, 0.85f, -1.0f);
    EXPECT_EQ(m.at(14, 14), 0.0f);  // the hard centre is cleared
    // On the rim the mask drops by the fall-off only: 1 - v, v the dab's strength there.
    FloatMask probe(30, 30);
    stamp_mask_dab(probe, 15.0f, 15.0f, 10.0f, 0.85f, 1.0f);
    const float rim = probe.at(24, 15);
    ASSERT_GT(rim, 0.0f);
    ASSERT_LT(rim, 1.0f);
    EXPECT_FLOAT_EQ(m.at(24, 15), 1.0f - rim);
    EXPECT_EQ(m.at(0, 0), 1.0f);
    // Never below 0.
    FloatMask low(10, 10, 0.2f);
    stamp_mask_dab(low, 5.0f, 5.0f, 4.0f, 0.5f, -1.0f);
    for (float v : low.data) EXPECT_GE(v, 0.0f);
    EXPECT_TRUE(low.is_empty() == false);
}

TEST(MaskSegment, BoxesUnionAndOutsideParts) {
    FloatMask m(14, 14);
    EXPECT_EQ(stamp_mask_segment(m, {10, 10}, {10, 10}, 4.0f, 0.85f, 1.0f), (PixelRect{6, 6, 14, 14}));
    FloatMask w(100, 100);
    EXPECT_EQ(stamp_mask_segment(w, {10, 20}, {60, 20}, 4.0f, 0.85f, 1.0f), (PixelRect{6, 16, 64, 24}));
    for (std::uint32_t x = 10; x < 60; ++x) EXPECT_EQ(w.at(x, 19), 1.0f) << x;
    // Clipped at the edges; wholly outside gives an empty box and marks nothing.
    FloatMask e(50, 50);
    EXPECT_EQ(stamp_mask_segment(e, {-20, 25}, {20, 25}, 4.0f, 0.85f, 1.0f), (PixelRect{0, 21, 24, 29}));
    FloatMask o(50, 50);
    EXPECT_TRUE(stamp_mask_segment(o, {-20, -20}, {-30, 80}, 4.0f, 0.85f, 1.0f).empty());
    EXPECT_TRUE(o.is_empty());
}

TEST(MaskSegment, AbsurdSegmentsAreRefused) {
    // About 1.8e19 px (where the squared length leaves the float range) and beyond: such a
    // segment places no dab instead of counting without end.
    struct Case {
        float x0, y0, x1, y1;
    };
    for (Case c : {Case{10, 10, 1.9e19f, 10}, Case{-1.8e19f, 10, 1.8e19f, 10}, Case{10, 10, 10, 3.0e38f},
                   Case{10, -2.0e7f, 10, 20}, Case{10, 10, std::numeric_limits<float>::infinity(), 10}}) {
        std::uint64_t visits = 0;
        for_each_segment_dab(c.x0, c.y0, c.x1, c.y1, 4.0f, 64, 64, [&](float, float) {
            if (++visits > 1'000'000) throw std::runtime_error("the segment does not end");
        });
        EXPECT_EQ(visits, 0u) << c.x0 << " " << c.x1 << " " << c.y1;
        FloatMask m(64, 64);
        EXPECT_TRUE(stamp_mask_segment(m, {c.x0, c.y0}, {c.x1, c.y1}, 4.0f, 0.85f, 1.0f).empty());
    }
    // Far but sane: the part over the mask is painted.
    FloatMask m(64, 64);
    EXPECT_EQ(stamp_mask_segment(m, {32, -9.0e6f}, {32, 9.0e6f}, 4.0f, 0.85f, 1.0f), (PixelRect{28, 0, 36, 64}));
}

TEST(MaskPolygon, SquaresStarsAndHalfOpenEdges) {
    struct Case {
        const char* name;
        std::vector<MaskPoint> points;
        std::size_t count;
    };
    const Case cases[] = {
        {"square", {{2, 2}, {6, 2}, {6, 6}, {2, 6}}, 16},
        {"two points", {{2, 2}, {6, 6}}, 0},
        // A diamond whose side vertices lie on the scan line of row 5: one crossing each.
        {"diamond", {{5, 0.5f}, {9.5f, 5.5f}, {5, 10.5f}, {0.5f, 5.5f}}, 0},
        {"outside", {{-10, -10}, {-2, -10}, {-2, -2}}, 0},
        {"clipped", {{-5, -5}, {3, -5}, {3, 3}, {-5, 3}}, 9},
    };
    for (const Case& c : cases) {
        FloatMask m(12, 12);
        fill_mask_polygon(m, c.points, 1.0f);
        if (std::string(c.name) == "diamond") {
            // Row 5 runs from the left vertex to the right one: columns 1 .. 9 (rounded ends).
            for (std::uint32_t x = 0; x < 12; ++x) EXPECT_EQ(m.at(x, 5), x >= 1 && x < 10 ? 1.0f : 0.0f) << x;
            continue;
        }
        EXPECT_EQ(marked(m), c.count) << c.name;
    }
    FloatMask sq(12, 12);
    fill_mask_polygon(sq, std::vector<MaskPoint>{{2, 2}, {6, 2}, {6, 6}, {2, 6}}, 1.0f);
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) EXPECT_EQ(sq.at(x, y), x >= 2 && x < 6 && y >= 2 && y < 6 ? 1.0f : 0.0f);
}

TEST(MaskPolygon, PentagramLeavesItsCentreOpenAndNegativeValuesClear) {
    std::vector<MaskPoint> star;
    for (int k = 0; k < 5; ++k) {
        const float a = -1.5707964f + float(k * 2 % 5) * 1.2566371f;  // every second point of a pentagon
        star.push_back({50.0f + 40.0f * std::cos(a), 50.0f + 40.0f * std::sin(a)});
    }
    FloatMask m(100, 100);
    fill_mask_polygon(m, star, 0.6f);
    EXPECT_EQ(m.at(50, 50), 0.0f);  // the central pentagon is a hole
    EXPECT_EQ(m.at(49, 15), 0.6f);  // inside the top point
    EXPECT_EQ(m.at(2, 98), 0.0f);
    // A larger value raises, a negative one clears whatever was there.
    fill_mask_polygon(m, star, 0.9f);
    EXPECT_EQ(m.at(49, 15), 0.9f);
    FloatMask full(100, 100, 0.5f);
    fill_mask_polygon(full, std::vector<MaskPoint>{{10, 10}, {20, 10}, {20, 20}, {10, 20}}, -1.0f);
    EXPECT_EQ(full.at(15, 15), 0.0f);
    EXPECT_EQ(full.at(25, 15), 0.5f);
}

TEST(MaskEmpty, OnlyPositiveValuesCount) {
    FloatMask m(4, 4);
    EXPECT_TRUE(m.is_empty());
    m.at(1, 1) = -0.5f;
    EXPECT_TRUE(m.is_empty());
    m.at(2, 2) = 0.01f;
    EXPECT_FALSE(m.is_empty());
    EXPECT_TRUE(FloatMask().is_empty());
}

}  // namespace
}  // namespace vx
