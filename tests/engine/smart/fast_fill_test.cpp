// The fast border-inwards fill: the queue's tie order, the write-back's truncation, flat and
// transparent surroundings, holes at the edge, and the cases that fill nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/smart/fast_fill.hpp"
#include "tests/engine/smart/hole_fixture.hpp"

namespace vx {
namespace {

using fixture::rect_mask;

// Red climbs from 0 at the left to 255 at the right, so w must be at least 2 or the division is by
// zero. Green is y * 3 and stays within a byte up to 86 rows.
RgbaBitmap gradient_picture(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y, {std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 3), 90, 255});
    return b;
}

TEST(FastFill, QueuePopsEqualKeysInHeapOrder) {
    // All four keys are equal, so the pop order shows nothing but the heap's own way with ties,
    // which decides the order in which equally distant pixels are filled.
    MinQueue q;
    for (std::uint64_t i = 0; i < 4; ++i) q.push(i, 0.0f);
    std::vector<std::uint64_t> order;
    while (auto item = q.pop()) order.push_back(item->index);
    // The gap walks to the right child on ties: 0, 2, 1, 3 (not insertion order).
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 2, 1, 3}));
    const float keys[] = {5, 1, 4, 1, 3, 9, 2};
    // The loop above drained the queue, so the same object is used again. Indices 1 and 3 share
    // key 1, and only keys are compared here: 1, 1, 2, 3, 4, 5, 9.
    for (std::uint64_t i = 0; i < 7; ++i) q.push(i, keys[i]);
    std::vector<float> popped;
    while (auto item = q.pop()) popped.push_back(item->key);
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
    // An empty list also counts as sorted, so the count shows that no item was lost.
    EXPECT_EQ(popped.size(), 7u);
}

TEST(FastFill, CropIsCutAtThePictureEdges) {
    RgbaBitmap pic = RgbaBitmap::filled(4, 3, {10, 20, 30, 40});
    pic.set_pixel(3, 2, {1, 2, 3, 4});
    struct Case {
        std::uint32_t x0, y0, w, h, want_w, want_h;
    };
    // A crop from (2, 1) in a 4 x 3 picture has 4 - 2 = 2 columns and 3 - 1 = 2 rows left,
    // whatever larger size is asked for. A start past the edges gives 0 x 0, and the largest
    // 32-bit size must clamp instead of wrapping.
    for (Case c : {Case{2, 1, 50, 50, 2, 2}, Case{9, 9, 5, 5, 0, 0}, Case{0, 0, 0xffffffffu, 0xffffffffu, 4, 3},
                   Case{3, 2, 1, 1, 1, 1}}) {
        const FloatRegion r = crop_to_float(pic, c.x0, c.y0, c.w, c.h);
        EXPECT_EQ(r.width, c.want_w) << c.x0 << "," << c.y0;
        EXPECT_EQ(r.height, c.want_h) << c.x0 << "," << c.y0;
        // Four floats a pixel. This asserts because the read below would run past a buffer that
        // came out too short.
        ASSERT_EQ(r.pixels.size(), std::size_t(c.want_w) * c.want_h * 4);
        // The marked pixel (3, 2) must land in the crop's last cell. Testing want_w first leaves
        // out the empty crop, where want_w - 1 would wrap.
        if (c.want_w && c.x0 + c.want_w == 4 && c.y0 + c.want_h == 3)
            EXPECT_EQ(r.at(c.want_w - 1, c.want_h - 1)[0], 1.0f);
    }
}

TEST(FastFill, CropAndWriteBackTruncate) {
    RgbaBitmap pic = RgbaBitmap::filled(4, 3, {10, 20, 30, 40});
    pic.set_pixel(2, 1, {1, 2, 3, 4});
    // Coordinates inside the region count from its own corner, so picture pixel (2, 1) is region
    // pixel (1, 0).
    FloatRegion r = crop_to_float(pic, 1, 1, 2, 2);
    ASSERT_EQ(r.pixels.size(), 16u);
    EXPECT_EQ(r.at(1, 0)[0], 1.0f);
    // The fraction is dropped, not rounded: 200.9 gives 200. Values outside a byte clamp, so -5
    // gives 0 and 300 gives 255, while the alpha left alone comes back as 40.
    r.at(0, 0)[0] = 200.9f;
    r.at(0, 0)[1] = -5.0f;
    r.at(0, 0)[2] = 300.0f;
    r.at(1, 1)[0] = 77.0f;
    // One flag for each region pixel, row by row. Only (0, 0) is written back, so the 77 put in
    // (1, 1) must not reach the picture.
    const std::vector<std::uint8_t> flags = {1, 0, 0, 0};
    const RgbaBitmap out = paste_region(pic, r, flags, 1, 1);
    EXPECT_EQ(out.pixel(1, 1), (Rgba{200, 0, 255, 40}));
    EXPECT_EQ(out.pixel(2, 2), pic.pixel(2, 2));  // flag 0: untouched
}

TEST(FastFill, FlatTransparentAndEdgeHoles) {
    struct Case {
        const char* name;
        Rgba colour;
        std::uint32_t x0, y0, x1, y1;
    };
    // The corner hole has known pixels on two sides and the right-edge hole on three, so the fill
    // has to start from whatever border exists.
    const std::vector<Case> cases = {
        {"flat centre", {120, 60, 200, 255}, 12, 10, 20, 18},
        {"transparent surround", {0, 0, 0, 0}, 12, 10, 20, 18},
        {"touching the corner", {30, 220, 90, 255}, 0, 0, 9, 7},
        {"touching the right edge", {30, 220, 90, 128}, 25, 5, 32, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaBitmap pic = RgbaBitmap::filled(32, 24, c.colour);
        const GrayMask m = rect_mask(32, 24, c.x0, c.y0, c.x1, c.y1);
        for (std::uint32_t y = c.y0; y < c.y1; ++y)
            for (std::uint32_t x = c.x0; x < c.x1; ++x) pic.set_pixel(x, y, {255, 0, 0, 255});  // the object
        const RgbaBitmap out = inpaint_fast(pic, m, 6.0f);
        for (std::uint32_t y = c.y0; y < c.y1; ++y)
            for (std::uint32_t x = c.x0; x < c.x1; ++x)
                for (int k = 0; k < 4; ++k) {
                    // An average of equal colours may come out a hair under, and truncation then
                    // drops it by one: 199.99 becomes 199. For a wanted 0 the lower value is -1,
                    // which no byte holds, so the transparent case must match exactly.
                    const int got = out.pixel(x, y)[k], want = c.colour[k];
                    EXPECT_TRUE(got == want || got == want - 1) << x << "," << y << " channel " << k;
                }
    }
}

TEST(FastFill, FollowsAGradientAcrossTheHole) {
    // The picture is not painted over under the mask, so it also serves as the expected result.
    // Across the hole red runs from 113 at column 28 to 141 at column 35; one flat colour cannot
    // be within 12 of both.
    const RgbaBitmap pic = gradient_picture(64, 40);
    const GrayMask m = rect_mask(64, 40, 28, 16, 36, 24);
    const RgbaBitmap out = inpaint_fast(pic, m, 6.0f);
    for (std::uint32_t y = 16; y < 24; ++y)
        for (std::uint32_t x = 28; x < 36; ++x)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.pixel(x, y)[k], pic.pixel(x, y)[k], 12) << x << "," << y;
    // Outside the hole nothing moves.
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (!m.data[i]) {
            for (int k = 0; k < 4; ++k) ASSERT_EQ(out.pixels[i * 4 + k], pic.pixels[i * 4 + k]);
        }
}

TEST(FastFill, CasesThatFillNothing) {
    RgbaBitmap pic = gradient_picture(30, 20);
    struct Case {
        const char* name;
        GrayMask mask;
        float radius;
    };
    // Bytes of 127 are too weak to mark a hole here, and a mask over the whole picture leaves no
    // known pixel to start from. Each case must return the picture unchanged.
    const std::vector<Case> cases = {
        {"empty mask", GrayMask(30, 20), 6.0f},
        {"bytes of 127", rect_mask(30, 20, 5, 5, 15, 15, 127), 6.0f},
        {"whole picture", GrayMask(30, 20, 255), 6.0f},
        {"radius below 1", rect_mask(30, 20, 5, 5, 15, 15), 0.9f},
        {"negative radius", rect_mask(30, 20, 5, 5, 15, 15), -3.0f},
        {"mask of another size", GrayMask(10, 10, 255), 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inpaint_fast(pic, c.mask, c.radius), pic);
    }
    // Inside the march any non-zero byte marks the hole.
    FloatRegion r = crop_to_float(pic, 0, 0, 30, 20);
    // 600 is 30 * 20, one byte a pixel, with the single hole pixel at row 10, column 10.
    std::vector<std::uint8_t> mask(600, 0);
    mask[10 * 30 + 10] = 1;
    // 999 is beyond what a byte can hold, so a result under 255 shows that the march replaced the
    // value in place. The red beside it is 79 on the left and 96 on the right.
    r.at(10, 10)[0] = 999.0f;
    inpaint_telea(r, mask, 3.0f);
    EXPECT_LT(r.at(10, 10)[0], 255.0f);
}

}  // namespace
}  // namespace vx
