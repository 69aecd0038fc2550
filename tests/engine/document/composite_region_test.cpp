// A box of the document composited on its own: the bytes flatten_document gives inside that box,
// for every blend mode, faded, scaled, rotated, shrunk and off-canvas layers, boxes of odd sizes
// at every edge and corner, every kernel set and several row-segment widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/core/cpu.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/viewport_composer.hpp"

namespace vx {
namespace {

RgbaBitmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            b.set_pixel(
                x, y,
                {std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), std::uint8_t(seed >> 4)});
        }
    return b;
}

// The box of the picture, copied pixel by pixel.
RgbaBitmap crop_of(const RgbaBitmap& full, CanvasBox b) {
    RgbaBitmap out(std::uint32_t(b.width()), std::uint32_t(b.height()));
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x)
            out.set_pixel(x, y, full.pixel(std::uint32_t(b.x0) + x, std::uint32_t(b.y0) + y));
    return out;
}

// 1031 x 701 (no whole number of pixel groups or row segments) under a layer of every blend mode,
// each faded, moved, and some scaled, rotated, flipped, shrunk below half size or partly off the
// canvas; an invisible one and one off the canvas entirely.
Document many_layers() {
    Document d = Document::from_image(noise(1031, 701, 5), "under");
    for (int m = 0; m < kBlendModeCount; ++m) {
        const std::uint64_t id = d.add_image_layer(
            "l" + std::to_string(m), LayerKind::Photo,
            noise(180 + 13 * std::uint32_t(m), 150 + 7 * std::uint32_t(m), std::uint32_t(m) + 11), 1.0f);
        Layer& l = *d.layer_by_id(id);
        l.blend = static_cast<BlendMode>(m);
        l.opacity = 0.35f + 0.04f * float(m);
        l.x = -60 + 61 * m;
        l.y = -40 + 43 * m;
        if (m % 3 == 1) l.rotation = 17.0f * float(m);
        if (m % 4 == 2) l.sx = 1.6f;
        if (m % 5 == 3) l.sy = -0.8f;
        if (m == 7) l.sx = l.sy = 0.3f;  // drawn from a pre-shrunk copy
    }
    d.layers[3].visible = false;
    const std::uint64_t far = d.add_image_layer("far", LayerKind::Photo, noise(50, 50, 3), 1.0f);
    d.layer_by_id(far)->x = 5000;
    return d;
}

TEST(CompositeRegion, EveryBoxIsTheCropOfTheFlattenedCanvas) {
    const Document d = many_layers();
    const std::vector<CanvasBox> boxes = {
        {0, 0, 1031, 701},                         // the whole canvas
        {0, 0, 1, 1},                              // one corner pixel
        {1030, 700, 1031, 701}, {0, 0, 333, 217},  // odd boxes at each corner
        {698, 0, 1031, 219},    {0, 484, 401, 701},
        {777, 555, 1031, 701},  {-50, -30, 77, 91},    // partly off the canvas: clipped
        {990, 650, 1200, 900},  {129, 97, 1010, 612},  // across every layer
        {500, 0, 501, 701},                            // one column
        {0, 350, 1031, 351},                           // one row
    };
    for (CpuLevel level : {CpuLevel::Baseline, CpuLevel::Avx2, CpuLevel::Avx512}) {
        if (std::uint8_t(level) > std::uint8_t(cpu_detected_level())) continue;
        const CpuLevelLimit limit(level);
        const RgbaBitmap full = flatten_document(d);
        for (std::size_t seg : {std::size_t(0), std::size_t(64), std::size_t(40)}) {
            const std::size_t old = composite_segment_width(seg);
            for (const CanvasBox& b : boxes) {
                const CanvasBox c = clip_to_canvas(d, b);
                const RgbaBitmap region = flatten_document_region(d, b);
                SCOPED_TRACE(std::to_string(b.x0) + "," + std::to_string(b.y0) + " " + std::to_string(b.x1) + "," +
                             std::to_string(b.y1) + " level " + std::to_string(int(level)) + " seg " +
                             std::to_string(seg));
                ASSERT_EQ(region.width, c.width());
                ASSERT_EQ(region.height, c.height());
                EXPECT_TRUE(region == crop_of(full, c));
            }
            composite_segment_width(old);
        }
    }
}

TEST(CompositeRegion, BoxesOffTheCanvasGiveNothing) {
    const Document d = many_layers();
    for (const CanvasBox& b : std::vector<CanvasBox>{
             {1031, 0, 1100, 50}, {-20, -20, 0, 0}, {10, 10, 10, 20}, {40, 30, 20, 50}, {0, 701, 1031, 702}}) {
        EXPECT_TRUE(flatten_document_region(d, b).empty());
        EXPECT_EQ(clip_to_canvas(d, b).width() * clip_to_canvas(d, b).height(), 0u);
    }
    Document empty;
    EXPECT_TRUE(flatten_document_region(empty, {0, 0, 10, 10}).empty());
}

TEST(CompositeRegion, AKeptBufferTakesBoxesOfAnySize) {
    const Document d = many_layers();
    const RgbaBitmap full = flatten_document(d);
    RgbaBitmap kept;
    // Growing, shrinking (the larger buffer is reused) and growing again within it.
    for (const CanvasBox& b : std::vector<CanvasBox>{{10, 10, 300, 200},
                                                     {500, 400, 1031, 701},
                                                     {3, 5, 40, 41},
                                                     {100, 100, 621, 401},
                                                     {0, 0, 0, 0},
                                                     {1, 2, 3, 4}}) {
        flatten_document_region_into(d, b, kept);
        const CanvasBox c = clip_to_canvas(d, b);
        ASSERT_EQ(kept.width, c.width());
        ASSERT_EQ(kept.height, c.height());
        if (c.width() > 0) EXPECT_TRUE(kept == crop_of(full, c));
        else EXPECT_TRUE(kept.empty());
    }
}

TEST(ViewportComposer, ComposesTheBoxFromTheLayersItWasGiven) {
    Document d = many_layers();
    const RgbaBitmap before = flatten_document(d);
    ViewportComposer composer;
    EXPECT_FALSE(composer.busy());
    EXPECT_FALSE(composer.take());
    const CanvasBox box{211, 37, 988, 655};
    ASSERT_TRUE(composer.start(d, box, 7, RgbaBitmap(2000, 2000)));
    EXPECT_TRUE(composer.busy());
    EXPECT_FALSE(composer.start(d, box, 8));  // one at a time
    // The bottom layer is painted meanwhile: the composite keeps the pixels it was given.
    RgbaBitmap& under = bitmap_make_mut(d.layers[0].bitmap);
    for (std::uint32_t y = 0; y < under.height; ++y)
        for (std::uint32_t x = 0; x < under.width; ++x) under.set_pixel(x, y, {9, 9, 9, 255});
    composer.wait();
    std::optional<ComposedBox> got = composer.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ticket, 7u);
    EXPECT_EQ(got->box.x0, box.x0);
    EXPECT_EQ(got->box.y1, box.y1);
    EXPECT_TRUE(got->pixels == crop_of(before, box));
    EXPECT_FALSE(composer.busy());
    EXPECT_FALSE(composer.take());  // taken once
    // A box reaching past the canvas comes back clipped.
    ASSERT_TRUE(composer.start(d, {900, 600, 1500, 1500}, 9));
    composer.wait();
    got = composer.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->box.x1, 1031);
    EXPECT_EQ(got->box.y1, 701);
    EXPECT_TRUE(got->pixels == crop_of(flatten_document(d), got->box));
}

}  // namespace
}  // namespace vx
