// Raster helpers other than the blur: conversions, unsharp mask, mixing, box downsampling,
// trimming, chunked copies, and the drop-shadow and outline images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/effects_geometric.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_bitmap;

TEST(Raster, FloatByteConversions) {
    struct Case {
        float in;
        std::uint8_t out;
    };
    // Values are scaled by 255, rounded and limited to a byte: 0.5 gives 127.5 and so 128, while
    // 0.998 gives 254.49 and so 254. NaN has no nearest byte and is expected as 0; infinity is
    // limited to 255.
    const Case cases[] = {{-0.2f, 0},
                          {0.5f, 128},
                          {1.7f, 255},
                          {0.0f, 0},
                          {1.0f, 255},
                          {0.998f, 254},
                          {1.0f / 255.0f, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 255}};
    std::vector<float> values;
    for (const Case& c : cases) values.push_back(c.in);
    const HugeVec<std::uint8_t> bytes = floats_to_bytes(values);
    ASSERT_EQ(bytes.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(bytes[i], cases[i].out) << "value " << values[i];

    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    const HugeVec<float> f = bytes_to_floats(all);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[255], 1.0f);
    // Exact equality, so the conversion must give the same float as the division by 255.
    // Multiplying by a rounded 1 / 255 can differ in the last bit.
    EXPECT_EQ(f[128], 128.0f / 255.0f);
    // Every byte survives the round trip.
    const HugeVec<std::uint8_t> back = floats_to_bytes(f);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), back.begin()));
}

// ---- unsharp mask

TEST(UnsharpMask, NoAmountOrFlatImageChangesNothing) {
    const RgbaBitmap img = noise_bitmap(17, 9, 1);
    // The arguments after the picture are radius, amount and threshold. With an amount of 0 or
    // less nothing may be sharpened, even at threshold 0, where every difference is large enough.
    EXPECT_EQ(unsharp_mask(img, 2.0f, 0.0f, 0.0f), img);
    EXPECT_EQ(unsharp_mask(img, 2.0f, -1.0f, 0.0f), img);
    const RgbaBitmap flat = RgbaBitmap::filled(20, 12, {90, 140, 200, 255});
    // A flat picture equals its own blur, so each difference is 0 and the push of 2 * 0 adds
    // nothing.
    EXPECT_EQ(unsharp_mask(flat, 3.0f, 2.0f, 0.0f), flat);
    EXPECT_TRUE(unsharp_mask(RgbaBitmap(0, 5), 2.0f, 1.0f, 0.0f).empty());
}

// Every channel follows the rule against the blurred picture: left alone within the threshold,
// otherwise pushed away from its blur, clamped and truncated; at every vector level.
TEST(UnsharpMask, ThresholdClampAndTruncation) {
    RgbaBitmap img(40, 30);
    for (std::uint32_t y = 0; y < img.height; ++y) {
        for (std::uint32_t x = 0; x < img.width; ++x) {
            // Each channel has its own job. Red ripples between 100 and 108, for differences
            // around the threshold. Green steps from 250 to 5 at column 20, for results beyond 0
            // and 255. Blue is a ramp, and the constant alpha of 200 must come through untouched.
            const std::uint8_t g = std::uint8_t(100 + (x * 3 + y) % 9);  // gentle ripples
            img.set_pixel(x, y, {g, std::uint8_t(x < 20 ? 250 : 5), std::uint8_t(x * 6), 200});
        }
    }
    // 0.01 * 255 = 2.55, so a difference of 2 is left alone and one of 3 is sharpened.
    const float radius = 1.5f, amount = 0.7f, threshold = 0.01f;
    // Made once, before any limit is set, and used as the reference at every level. The test
    // therefore also relies on the blur giving the same bytes at each vector level.
    const RgbaBitmap blurred = blur(img, radius);
    for (CpuLevel level : kCpuLevels) {
        // Levels above what this machine offers are skipped, as their instructions could not run
        // here.
        if (level > cpu_detected_level()) continue;
        const CpuLevel before = limit_cpu_level(level);
        const RgbaBitmap out = unsharp_mask(img, radius, amount, threshold);
        // The old level is put back before any check, so a failing comparison cannot leave the
        // limit in force for later tests.
        limit_cpu_level(before);
        bool saw_kept_2 = false, saw_sharpened_3 = false, saw_clamp = false;
        for (std::size_t i = 0; i < img.pixels.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(out.pixels[i], img.pixels[i]);
                continue;
            }
            const int v = img.pixels[i], b = blurred.pixels[i], d = v - b;
            if (std::abs(d) <= 2) {
                EXPECT_EQ(out.pixels[i], v) << i;
                saw_kept_2 |= std::abs(d) == 2;
            } else {
                // With v = 100 and d = 4 the result is 102.8, stored as 102; rounding would give
                // 103. With v = 250 and d = 20 it is 264, limited to 255, and with v = 5 and d =
                // -20 it is -9, limited to 0.
                const double want = std::clamp(v + d * double(amount), 0.0, 255.0);
                EXPECT_EQ(out.pixels[i], int(want)) << i;  // truncated, not rounded
                saw_sharpened_3 |= std::abs(d) == 3;
                saw_clamp |= want == 255.0 || want == 0.0;
            }
        }
        // The loop would also pass on a picture that never reaches the interesting cases. These
        // flags prove that differences of exactly 2 and 3 and at least one clamped value really
        // occurred.
        EXPECT_TRUE(saw_kept_2 && saw_sharpened_3 && saw_clamp) << int(level);
    }
}

// The kernels decide the threshold by whole levels; that must be the division's decision for
// every difference and every threshold, above all at and beside each level's own quotient.
TEST(UnsharpMask, WholeLevelThresholdDecidesAsTheDivision) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Thresholds that no difference or every difference meets, both zeros, and two ordinary ones.
    // A threshold of 1.5, infinity or NaN is met by no difference, so its level count has to lie
    // above 255.
    std::vector<float> thresholds = {
        0.0f, -0.0f, -1.0f, -kInf, kInf, 1.5f, 0.008f, 0.01f, std::numeric_limits<float>::quiet_NaN()};
    for (int m = 0; m < 256; ++m) {
        const float q = float(m) / 255.0f;
        // The exact quotient of a level and the floats directly below and above it. A difference
        // of m passes at q and just below it, but just above it m + 1 is needed, so an error of
        // one float step in the conversion shows.
        thresholds.insert(thresholds.end(), {q, std::nextafter(q, -1.0f), std::nextafter(q, 2.0f)});
    }
    for (float t : thresholds) {
        const std::uint32_t levels = unsharp_threshold_levels(t);
        for (int d = 0; d < 256; ++d)
            ASSERT_EQ(std::uint32_t(d) >= levels, float(d) / 255.0f >= t) << "threshold " << t << " |d| " << d;
    }

    // Every difference, both signs, through each vector width and its tail (259 pixels).
    const std::size_t n = 259;
    // The first 256 pixels run through every difference; the three more leave a remainder for any
    // vector that takes 2, 4, 8 or more pixels at a time, so the leftover loop runs too.
    std::vector<std::uint8_t> s(n * 4), b(n * 4), o(n * 4);
    for (std::size_t p = 0; p < n; ++p) {
        const std::uint8_t d = std::uint8_t(p % 256), a = std::uint8_t(p * 37);
        // Red gives +d starting from a blur of 0, green gives -d, and blue gives +d at 255, where
        // the result must be clamped. The two alphas are complements and never equal, so an alpha
        // treated like a colour would change.
        const std::uint8_t sp[4] = {d, 0, 255, a}, bp[4] = {0, d, std::uint8_t(255 - d), std::uint8_t(~a)};
        for (int c = 0; c < 4; ++c) s[p * 4 + c] = sp[c], b[p * 4 + c] = bp[c];
    }
    const float amount = 0.7f;
    // Thresholds on both sides of a decision: 1/255 admits a difference of 1 while the next float
    // asks for 2, and the float just under 100/255 still admits 100. 0.008 * 255 = 2.04 asks for
    // 3, 1 admits only 255, and NaN admits nothing.
    const float picked[] = {0.0f,
                            1.0f / 255.0f,
                            std::nextafter(1.0f / 255.0f, 1.0f),
                            0.008f,
                            100.0f / 255.0f,
                            std::nextafter(100.0f / 255.0f, 0.0f),
                            1.0f,
                            std::numeric_limits<float>::quiet_NaN()};
    for (CpuLevel level : kCpuLevels) {
        if (level > cpu_detected_level()) continue;
        // A failing ASSERT_EQ leaves the test in the middle of the loop and would jump over a
        // restoring call at its end, so the limit is held by a local object here.
        CpuLevelLimit limit(level);
        for (float t : picked) {
            // The kernel is given the number of pixels, not bytes, and the threshold already
            // turned into whole levels.
            unsharp_pixels(s.data(), b.data(), o.data(), n, amount, unsharp_threshold_levels(t));
            for (std::size_t i = 0; i < s.size(); ++i) {
                const float v = float(s[i]), d = v - float(b[i]);
                // The reference applies the division rule itself, one byte at a time and in float:
                // alpha is copied, differences that meet the threshold are pushed, clamped and
                // truncated, and the rest are kept.
                const std::uint8_t want = i % 4 == 3 ? s[i]
                                          : std::fabs(d) / 255.0f >= t
                                              ? std::uint8_t(std::clamp(v + d * amount, 0.0f, 255.0f))
                                              : s[i];
                ASSERT_EQ(o[i], want) << "byte " << i << " threshold " << t << " level " << int(level);
            }
        }
    }
}

// ---- mixing

TEST(MixImages, RoundsHalfAwayFromZeroAndKeepsAlpha) {
    struct Case {
        std::uint8_t a, b;
        float t;
        std::uint8_t out;
    };
    // The rule is a + (b - a) * t. Both 2 to 3 and 3 to 2 at one half give 2.5 and so 3, whichever
    // picture comes first. A t outside 0 to 1 is not limited, only its result: 100 to 200 at t = 2
    // gives 300 and so 255, at -2 it gives -100 and so 0.
    const Case cases[] = {
        {2, 3, 0.5f, 3},      {3, 2, 0.5f, 3},       {127, 128, 0.5f, 128}, {10, 200, 0.0f, 10},
        {10, 200, 1.0f, 200}, {100, 200, 2.0f, 255}, {100, 200, -2.0f, 0},  {0, 255, 0.25f, 64},
    };
    for (const Case& c : cases) {
        const RgbaBitmap a = RgbaBitmap::filled(2, 1, {c.a, c.a, c.a, 77});
        const RgbaBitmap b = RgbaBitmap::filled(2, 1, {c.b, c.b, c.b, 200});
        const RgbaBitmap m = mix_images(a, b, c.t);
        // Reads the second pixel, so a loop that handled only the first would fail. Alpha 77 comes
        // from the first picture; the 200 of the second must not show.
        EXPECT_EQ(m.pixel(1, 0), (Rgba{c.out, c.out, c.out, 77})) << int(c.a) << " " << int(c.b) << " " << c.t;
    }
}

TEST(MixImages, SmallerSecondPictureLeavesTheRestAlone) {
    const RgbaBitmap a = RgbaBitmap::filled(3, 2, {10, 10, 10, 255});
    const RgbaBitmap b = RgbaBitmap::filled(2, 1, {50, 50, 50, 255});
    const RgbaBitmap m = mix_images(a, b, 1.0f);
    ASSERT_EQ(m.width, 3u);
    // Pixels are paired in order: the first two of a take b's colour, the other four stay.
    EXPECT_EQ(m.pixel(0, 0)[0], 50);
    EXPECT_EQ(m.pixel(1, 0)[0], 50);
    EXPECT_EQ(m.pixel(2, 0)[0], 10);
    EXPECT_EQ(m.pixel(2, 1)[0], 10);
    // With no pixels in the second picture there is nothing to pair, and the first comes back as
    // it was.
    EXPECT_EQ(mix_images(a, RgbaBitmap(), 0.5f), a);
}

// ---- box downsampling

// The rule written out block by block.
RgbaBitmap literal_downsample(const RgbaBitmap& src, std::uint32_t k) {
    // Rounded up, so leftover columns and rows get a block of their own: 5 pixels by 2 make 3
    // blocks.
    const std::uint32_t ow = (src.width + k - 1) / k, oh = (src.height + k - 1) / k;
    RgbaBitmap out(ow, oh);
    for (std::uint32_t oy = 0; oy < oh; ++oy) {
        for (std::uint32_t ox = 0; ox < ow; ++ox) {
            std::uint64_t sa = 0, sc[3] = {0, 0, 0}, n = 0;
            // The last block in each direction stops at the picture's border, and n counts just
            // the pixels really inside it.
            for (std::uint32_t y = oy * k; y < std::min(oy * k + k, src.height); ++y) {
                for (std::uint32_t x = ox * k; x < std::min(ox * k + k, src.width); ++x) {
                    const Rgba p = src.pixel(x, y);
                    sa += p[3];
                    // Colour is weighted by alpha, so the colour stored in a clear pixel cannot
                    // bleed into the result.
                    for (int c = 0; c < 3; ++c) sc[c] += std::uint64_t(p[c]) * p[3];
                    ++n;
                }
            }
            // Without any alpha there is no weight to divide by; the output pixel stays clear
            // black.
            if (sa == 0) continue;
            // Adding half the divisor rounds to nearest. Colour is divided by the summed alpha,
            // but alpha by the number of pixels, so clear pixels make a block fainter without
            // changing its colour.
            out.set_pixel(ox, oy,
                          {std::uint8_t((sc[0] + sa / 2) / sa), std::uint8_t((sc[1] + sa / 2) / sa),
                           std::uint8_t((sc[2] + sa / 2) / sa), std::uint8_t((sa + n / 2) / n)});
        }
    }
    return out;
}

TEST(DownsampleBox, EdgeBlocksAndAlphaWeighting) {
    RgbaBitmap five = noise_bitmap(5, 5, 3);
    const RgbaBitmap d = downsample_box(five, 2);
    ASSERT_EQ(d.width, 3u);
    ASSERT_EQ(d.height, 3u);
    const Rgba corner = five.pixel(4, 4);
    // Block (2, 2) holds only pixel (4, 4), so weighting by alpha cancels out and the pixel
    // returns unchanged. With alpha 0 it would turn into clear black instead, hence the condition.
    if (corner[3] != 0) {
        EXPECT_EQ(d.pixel(2, 2), corner);
    }

    RgbaBitmap block(2, 2);
    block.set_pixel(0, 0, {255, 0, 0, 255});
    block.set_pixel(1, 0, {0, 255, 0, 0});
    block.set_pixel(0, 1, {0, 0, 255, 0});
    block.set_pixel(1, 1, {9, 9, 9, 0});
    // Only the red pixel has weight, so the colour is pure red, while alpha is (255 + 2) / 4 = 64.
    // An unweighted average would have mixed in green and blue.
    EXPECT_EQ(downsample_box(block, 2).pixel(0, 0), (Rgba{255, 0, 0, 64}));

    RgbaBitmap clear = RgbaBitmap::filled(4, 4, {200, 100, 50, 0});
    EXPECT_EQ(downsample_box(clear, 2).pixel(1, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(downsample_box(five, 1), five);
    // Factor 0 has no meaning as a block size and would divide by zero; it is expected to act like
    // 1 and give a copy.
    EXPECT_EQ(downsample_box(five, 0), five);
}

TEST(DownsampleBox, MatchesTheBlockRuleForManyShapes) {
    struct Case {
        std::uint32_t w, h, k;
    };
    // Leftovers in both directions, a width that divides evenly with one row left over, a factor
    // larger than both sides, a single pixel, and a strip of 19 blocks whose last one is 4 columns
    // wide.
    const Case cases[] = {{7, 5, 3}, {64, 33, 4}, {3, 9, 10}, {1, 1, 2}, {130, 2, 7}};
    for (const Case& c : cases) {
        const RgbaBitmap src = noise_bitmap(c.w, c.h, c.w * 31 + c.k);
        EXPECT_EQ(downsample_box(src, c.k), literal_downsample(src, c.k)) << c.w << "x" << c.h << " k=" << c.k;
    }
    EXPECT_TRUE(downsample_box(RgbaBitmap(0, 4), 2).empty());
}

// 255 x 255 x 90,000 pixels is past the 32-bit range: the sums must be wider.
TEST(DownsampleBox, LargeFactorsDoNotOverflow) {
    const RgbaBitmap white = RgbaBitmap::filled(300, 300, {255, 255, 255, 255});
    const RgbaBitmap d = downsample_box(white, 300);
    ASSERT_EQ(d.width, 1u);
    EXPECT_EQ(d.pixel(0, 0), (Rgba{255, 255, 255, 255}));
    // A factor larger than the picture gives one block over all of it. 4,000,000,000 is also more
    // than a signed 32-bit number holds, so the factor must not pass through one.
    const RgbaBitmap wide = downsample_box(RgbaBitmap::filled(5, 3, {1, 2, 3, 255}), 4000000000u);
    EXPECT_EQ(wide.width, 1u);
    EXPECT_EQ(wide.pixel(0, 0), (Rgba{1, 2, 3, 255}));
}

// ---- trimming

TEST(TrimTransparent, CropsToPixelsOfAlpha25AndMore) {
    RgbaBitmap b = RgbaBitmap::filled(10, 8, {50, 60, 70, 24});
    b.set_pixel(0, 0, {1, 2, 3, 25});
    // Only the corner pixel reaches 25. Its margin of 2 is cut off at the left and top borders,
    // which leaves columns and rows 0 to 2. Pixels inside the margin are copied as they are, the
    // faint ones included.
    const RgbaBitmap t = trim_transparent(b, 2);
    ASSERT_EQ(t.width, 3u);
    ASSERT_EQ(t.height, 3u);
    EXPECT_EQ(t.pixel(0, 0), (Rgba{1, 2, 3, 25}));
    EXPECT_EQ(t.pixel(2, 2), (Rgba{50, 60, 70, 24}));

    RgbaBitmap mid(10, 8);
    mid.set_pixel(4, 3, {9, 9, 9, 255});
    mid.set_pixel(6, 4, {9, 9, 9, 255});
    // The marked pixels span columns 4 to 6 and rows 3 to 4. A margin of 1 widens this to columns
    // 3 to 7 and rows 2 to 5, so the result is 5 x 4 and source pixel (4, 3) moves to (1, 1).
    const RgbaBitmap m = trim_transparent(mid, 1);
    EXPECT_EQ(m.width, 5u);
    EXPECT_EQ(m.height, 4u);
    EXPECT_EQ(m.pixel(1, 1), (Rgba{9, 9, 9, 255}));
    EXPECT_EQ(trim_transparent(mid, 100), mid);

    const RgbaBitmap none = RgbaBitmap::filled(4, 4, {1, 1, 1, 24});
    // With no pixel at 25 or more there is nothing to crop to, and the picture is returned whole,
    // not as an empty one.
    EXPECT_EQ(trim_transparent(none, 2), none);
    EXPECT_TRUE(trim_transparent(RgbaBitmap(), 2).empty());
}

TEST(Raster, ParallelChunkedCopy) {
    // Chunk size 0 must still copy everything rather than never advance. With 7, the 3005 bytes
    // make 429 full chunks and a last one of 2 bytes, which checks the short end.
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(7), kCopyChunk}) {
        std::vector<std::uint8_t> src(3 * 1000 + 5);
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(i * 7);
        std::vector<std::uint8_t> dst(src.size(), 0);
        par_copy_chunks(dst, src, chunk);
        EXPECT_EQ(dst, src) << chunk;
    }
}

// ---- reduced layer copies

TEST(DropShadow, UnblurredUnmovedShadowUnderTheSource) {
    RgbaBitmap src = RgbaBitmap::filled(3, 2, {200, 150, 100, 255});
    src.set_pixel(1, 0, {200, 200, 200, 128});
    src.set_pixel(2, 1, {70, 80, 90, 0});
    const ShadowImage s = drop_shadow_image(src, 0.0f, 0.0f, 0.0f, 1.0f);
    // With no blur and no offset a border of 2 pixels remains on each side: 3 + 4 = 7 and 2 + 4 =
    // 6, with the source at (2, 2).
    ASSERT_EQ(s.bitmap.width, 7u);
    ASSERT_EQ(s.bitmap.height, 6u);
    EXPECT_EQ(s.offset_x, 2u);
    EXPECT_EQ(s.offset_y, 2u);
    EXPECT_EQ(s.bitmap.pixel(2, 2), (Rgba{200, 150, 100, 255}));
    // Pixels without shadow keep the shadow's colour at alpha 0, not black.
    EXPECT_EQ(s.bitmap.pixel(0, 0), (Rgba{12, 8, 16, 0}));
    EXPECT_EQ(s.bitmap.pixel(6, 5), (Rgba{12, 8, 16, 0}));
    EXPECT_EQ(s.bitmap.pixel(4, 3), (Rgba{12, 8, 16, 0}));  // transparent source pixel
    // The half-opaque source lies over its own shadow. If the shadow has the source's alpha of
    // 128, red comes to about 137, between 12 and 200, and alpha to about 192. The test asks only
    // for bounds, not for this exact blend.
    const Rgba semi = s.bitmap.pixel(3, 2);
    EXPECT_LT(semi[0], 200);
    EXPECT_GT(semi[0], 100);
    EXPECT_GT(semi[3], 128);
}

TEST(DropShadow, OffsetsRoundHalfAwayFromZero) {
    const RgbaBitmap dot = RgbaBitmap::filled(1, 1, {255, 255, 255, 255});
    struct Case {
        float dx, dy;
        std::uint32_t sx, sy;  // where the shadow's opaque pixel lands
    };
    // h = ceil(max(|dx|, |dy|)) = 3, the bitmap is 1 + 2 * 3 + 4 = 11, the source at (5, 5).
    const Case cases[] = {{2.5f, 0.0f, 8, 5}, {-2.5f, 0.0f, 2, 5}, {0.0f, -2.4f, 5, 3}, {-1.5f, 2.5f, 3, 8}};
    // The landing places follow from the rounding: 2.5 moves by 3 to column 8, -2.5 by 3 to column
    // 2, -2.4 by only 2 to row 3, and -1.5 by 2 to column 3. The margin uses the larger offset
    // rounded up, so 2.4 also reserves 3.
    for (const Case& c : cases) {
        const ShadowImage s = drop_shadow_image(dot, 0.0f, c.dx, c.dy, 1.0f);
        ASSERT_EQ(s.bitmap.width, 11u);
        EXPECT_EQ(s.offset_x, 5u);
        EXPECT_EQ(s.bitmap.pixel(c.sx, c.sy), (Rgba{12, 8, 16, 255})) << c.dx << "," << c.dy;
        EXPECT_EQ(s.bitmap.pixel(5, 5), (Rgba{255, 255, 255, 255}));
    }
}

TEST(DropShadow, BlurStartsAbovePointThree) {
    const RgbaBitmap dot = RgbaBitmap::filled(1, 1, {255, 255, 255, 255});
    const ShadowImage hard = drop_shadow_image(dot, 0.3f, 0.0f, 0.0f, 1.0f);
    const ShadowImage soft = drop_shadow_image(dot, 0.31f, 0.0f, 0.0f, 1.0f);
    // ceil(2.5 x 0.3) = 1: the source sits at (3, 3) in both.
    ASSERT_EQ(hard.bitmap.width, 7u);
    ASSERT_EQ(soft.bitmap.width, 7u);
    // The hard shadow lies exactly beneath the one source pixel, so its neighbour is clear. At
    // 0.31 the blur runs and spreads some alpha to that neighbour; the margin is the same, so the
    // two pictures compare pixel by pixel.
    EXPECT_EQ(hard.bitmap.pixel(4, 3)[3], 0);
    EXPECT_GT(soft.bitmap.pixel(4, 3)[3], 0);
    EXPECT_EQ(soft.bitmap.pixel(3, 3)[0], 255);  // the opaque source stays on top
}

TEST(DropShadow, ZeroOpacityKeepsTheSourceAndBadInputIsSafe) {
    RgbaBitmap src = noise_bitmap(6, 4, 4);
    // Forces one fully clear pixel, so the special case in the loop occurs whatever the noise
    // contains.
    src.set_pixel(0, 0, {1, 2, 3, 0});
    const ShadowImage s = drop_shadow_image(src, 2.0f, 3.0f, 1.0f, 0.0f);
    for (std::uint32_t y = 0; y < src.height; ++y) {
        for (std::uint32_t x = 0; x < src.width; ++x) {
            const Rgba p = src.pixel(x, y);
            const Rgba q = s.bitmap.pixel(x + s.offset_x, y + s.offset_y);
            // A shadow of zero opacity may not alter even half-opaque pixels by rounding. Only
            // clear ones change: they take the shadow's colour, still at alpha 0.
            EXPECT_EQ(q, p[3] == 0 ? (Rgba{12, 8, 16, 0}) : p);
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ShadowImage n = drop_shadow_image(src, nan, nan, nan, nan);
    // NaN adds nothing to the margin, which leaves the fixed 2 pixels on each side. A negative
    // radius gives the same size.
    EXPECT_EQ(n.bitmap.width, src.width + 4);
    const ShadowImage neg = drop_shadow_image(src, -5.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(neg.bitmap.width, src.width + 4);
    const ShadowImage empty = drop_shadow_image(RgbaBitmap(), 1.0f, 2.0f, 2.0f, 1.0f);
    // An empty source still gets its margins: ceil(2.5 * 1) = 3 for the blur, 2 for the offset and
    // 2 fixed, on both sides, 14 in all. There is no shape to cast a shadow, so every alpha is 0.
    EXPECT_EQ(empty.bitmap.width, 2u * (3 + 2 + 2));
    for (std::size_t i = 3; i < empty.bitmap.pixels.size(); i += 4) EXPECT_EQ(empty.bitmap.pixels[i], 0);
}

// ---- outline

TEST(Outline, RingAroundOnePixel) {
    const RgbaBitmap dot = RgbaBitmap::filled(1, 1, {10, 20, 30, 255});
    const RgbaBitmap o = outline_image(dot, 1.0f, {255, 0, 0, 255});
    // One pixel, plus a stroke padding of 1 and a fixed 2 on each side, makes 7, with the dot at
    // (3, 3).
    ASSERT_EQ(o.width, 7u);
    ASSERT_EQ(o.height, 7u);
    EXPECT_EQ(outline_padding(1.0f), 1u);
    EXPECT_EQ(o.pixel(3, 3), (Rgba{10, 20, 30, 255}));
    // Coverage is width + 0.5 - distance. A direct neighbour at distance 1 gets 0.5 * 255 = 127.5,
    // truncated to 127.
    for (auto [x, y] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}}) EXPECT_EQ(o.pixel(x, y), (Rgba{255, 0, 0, 127}));
    // A diagonal neighbour at distance 1.4142 gets 0.0858 * 255 = 21.9, truncated to 21.
    for (auto [x, y] : {std::pair{2, 2}, {4, 4}, {2, 4}, {4, 2}}) EXPECT_EQ(o.pixel(x, y), (Rgba{255, 0, 0, 21}));
    // At distance 2 the coverage would be -0.5 and is limited to 0, but the pixel still carries
    // the outline's colour.
    EXPECT_EQ(o.pixel(1, 3), (Rgba{255, 0, 0, 0}));
    EXPECT_EQ(o.pixel(0, 0), (Rgba{255, 0, 0, 0}));
    // The colour's alpha scales the ring.
    EXPECT_EQ(outline_image(dot, 1.0f, {255, 0, 0, 128}).pixel(2, 3)[3], 64);
}

TEST(Outline, ThinWidthPadsByOneAndCoversTheShape) {
    const RgbaBitmap dot = RgbaBitmap::filled(1, 1, {255, 255, 255, 128});
    const RgbaBitmap o = outline_image(dot, 0.25f, {0, 0, 0, 255});
    ASSERT_EQ(o.width, 7u);
    // Ring alpha under the shape is trunc(0.75 x 255) = 191; the source is laid over it.
    EXPECT_EQ(o.pixel(3, 3), (Rgba{146, 146, 146, 223}));
    // Coverage at distance 1 would be 0.25 + 0.5 - 1, below zero, so the thin stroke does not
    // reach the neighbour.
    EXPECT_EQ(o.pixel(2, 3)[3], 0);
}

TEST(Outline, NoOpaquePixelsNoRing) {
    const RgbaBitmap faint = RgbaBitmap::filled(4, 3, {100, 100, 100, 127});
    const RgbaBitmap o = outline_image(faint, 3.0f, {0, 255, 0, 255});
    ASSERT_EQ(o.width, 4u + 2 * 3 + 4);
    for (std::uint32_t y = 0; y < o.height; ++y) {
        for (std::uint32_t x = 0; x < o.width; ++x) {
            // The source starts at 3 + 2 = 5, so it covers columns 5 to 8 and rows 5 to 7. Its
            // alpha of 127 is one below the limit for casting a ring, but the pixels themselves
            // must still be drawn.
            const bool inside = x >= 5 && x < 9 && y >= 5 && y < 8;
            EXPECT_EQ(o.pixel(x, y)[3], inside ? 127 : 0);
        }
    }
    // A negative or NaN width adds no stroke padding, and only the fixed 2 pixels on each side
    // remain: 4 + 4 = 8.
    EXPECT_EQ(outline_image(faint, -2.0f, {0, 0, 0, 255}).width, 8u);
    EXPECT_EQ(outline_image(faint, std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 255}).width, 8u);
}

// The ring's coverage as two chamfer passes over the whole padded picture give it: the reference
// the tiled passes must match to the bit.
std::vector<std::uint8_t> reference_ring(const RgbaBitmap& src, float width, std::uint8_t alpha) {
    const std::uint32_t off = outline_padding(width) + 2;
    const std::uint32_t ow = src.width + 2 * off, oh = src.height + 2 * off;
    // The start value stands for no shape found yet. It is a quarter of the largest float, so
    // adding steps to it cannot overflow to infinity.
    std::vector<float> d(std::size_t(ow) * oh, 8.5070587e37f);
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x)
            if (src.pixel(x, y)[3] >= 128) d[std::size_t(y + off) * ow + x + off] = 0.0f;
    const float kDiag = 1.4142135f;
    auto at = [&](std::uint32_t x, std::uint32_t y) -> float& { return d[std::size_t(y) * ow + x]; };
    // The first pass runs down and to the right, so the left, upper and both upper diagonal
    // neighbours are already final for this pass when they are read. Another order would read
    // distances that are not yet carried over.
    for (std::uint32_t y = 0; y < oh; ++y)
        for (std::uint32_t x = 0; x < ow; ++x) {
            float v = at(x, y);
            if (x > 0) v = std::min(v, at(x - 1, y) + 1.0f);
            if (y > 0) {
                v = std::min(v, at(x, y - 1) + 1.0f);
                if (x > 0) v = std::min(v, at(x - 1, y - 1) + kDiag);
                if (x + 1 < ow) v = std::min(v, at(x + 1, y - 1) + kDiag);
            }
            at(x, y) = v;
        }
    // The second pass mirrors the first and brings in distances from the right and from below. The
    // test before the decrement lets the unsigned counters reach 0 and stop there without
    // wrapping.
    for (std::uint32_t y = oh; y-- > 0;)
        for (std::uint32_t x = ow; x-- > 0;) {
            float v = at(x, y);
            if (x + 1 < ow) v = std::min(v, at(x + 1, y) + 1.0f);
            if (y + 1 < oh) {
                v = std::min(v, at(x, y + 1) + 1.0f);
                if (x + 1 < ow) v = std::min(v, at(x + 1, y + 1) + kDiag);
                if (x > 0) v = std::min(v, at(x - 1, y + 1) + kDiag);
            }
            at(x, y) = v;
        }
    std::vector<std::uint8_t> ring(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        float c = width + 0.5f - d[i];
        // NaN is caught first because std::clamp would return it unchanged, and converting NaN to
        // a byte is undefined.
        c = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
        // Truncated, not rounded, which gives the 127 and 21 of the single-pixel test.
        ring[i] = static_cast<std::uint8_t>(std::clamp(c * float(alpha), 0.0f, 255.0f));
    }
    return ring;
}

// An opaque field, blobs, specks and holes spread over several tiles, at thin and wide strokes:
// every pixel is the ring the whole-picture passes give (outside the picture and under its clear
// pixels), the picture's own opaque pixel, or a half-opaque one over a full ring.
TEST(Outline, TiledDistancesMatchTheWholePicturePasses) {
    RgbaBitmap src = RgbaBitmap::filled(900, 520, {0, 0, 0, 0});
    std::uint32_t seed = 7;
    // A small generator on 32-bit unsigned arithmetic, where wrapping is defined. Its fixed start
    // makes each run draw the same sequence of numbers.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // A wide opaque field, so that whole tiles are opaque, with half-opaque pixels along a row.
    for (std::uint32_t y = 60; y < 470; ++y)
        for (std::uint32_t x = 40; x < 860; ++x)
            src.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), 90, std::uint8_t(y == 300 ? 160 : 255)});
    for (int blob = 0; blob < 40; ++blob) {
        const int cx = int(next() % 900), cy = int(next() % 520), r = int(next() % 60);
        // The square around the centre is cut to the picture before the circle test, so a blob
        // near the border is drawn in part. Radius 0 still sets one pixel.
        for (int y = std::max(cy - r, 0); y < std::min(cy + r + 1, 520); ++y)
            for (int x = std::max(cx - r, 0); x < std::min(cx + r + 1, 900); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) src.set_pixel(x, y, {200, 90, 40, 255});
    }
    for (int speck = 0; speck < 300; ++speck) src.set_pixel(next() % 900, next() % 520, {10, 220, 30, 255});
    // Holes come last, so they can cut into the field, the blobs and the specks. Inside the shape
    // they show the ring's coverage with no source colour on top.
    for (int hole = 0; hole < 300; ++hole) src.set_pixel(next() % 900, next() % 520, {0, 0, 0, 0});
    const Rgba ground{250, 250, 250, 255};
    for (float width : {0.25f, 1.0f, 2.6f, 7.3f, 40.0f, 90.0f}) {
        const RgbaBitmap o = outline_image(src, width, ground);
        const std::vector<std::uint8_t> ring = reference_ring(src, width, ground[3]);
        const std::uint32_t off = outline_padding(width) + 2;
        ASSERT_EQ(o.width, src.width + 2 * off);
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < o.height; ++y)
            for (std::uint32_t x = 0; x < o.width; ++x) {
                // x >= off is asked first because the coordinates are unsigned: for x below off, x
                // - off would wrap to a huge number.
                const bool inside = x >= off && x - off < src.width && y >= off && y - off < src.height;
                const Rgba s = inside ? src.pixel(x - off, y - off) : Rgba{0, 0, 0, 0};
                const std::uint8_t r = ring[std::size_t(y) * o.width + x];
                // An opaque source pixel hides the ring completely. Any other starts as the
                // outline's colour with the ring's coverage as alpha, which is final for clear
                // pixels and for those outside the source.
                Rgba want = s[3] == 255 ? s : Rgba{ground[0], ground[1], ground[2], r};
                if (s[3] == 160) {  // laid over the ring as the layer effects composite
                    // n is the source's alpha, a the ring's and p their combined alpha. At width 1
                    // the ring under the shape is full, so p = 1 and a blue of 90 over 250 gives
                    // 250 * 0.373 + 90 * 0.627 = 149.6, rounded to 150.
                    const float n = 160.0f / 255.0f, a = float(r) / 255.0f, p = a * (1.0f - n) + n;
                    for (int c = 0; c < 3; ++c)
                        want[c] = detail::round_byte((a * float(ground[c]) * (1.0f - n) + float(s[c]) * n) / p);
                    want[3] = detail::round_byte(p * 255.0f);
                }
                // Counted instead of checked one by one, so an error across the picture gives a
                // single message per width and not hundreds of thousands.
                wrong += o.pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0u) << "width " << width;
    }
}

}  // namespace
}  // namespace vx
