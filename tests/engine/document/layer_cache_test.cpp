// The reduced layer copies of the canvas renderer: kept until their source bitmap is written,
// never matched by a bitmap that merely looks the same, pruned with the layers.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "engine/document/document.hpp"
#include "engine/document/layer_cache.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_bitmap;

Layer layer_with(SharedBitmap bitmap, std::uint64_t id) {
    Layer l;
    l.bitmap = std::move(bitmap);
    l.id = id;
    return l;
}

TEST(SampleHash, CoversSizeAndSampledPixels) {
    RgbaBitmap a = noise_bitmap(50, 40, 9);
    const std::uint64_t h = sample_hash(a);
    EXPECT_EQ(h, sample_hash(a));
    RgbaBitmap b = a;
    b.pixels[0] ^= 1;  // pixel 0 is always sampled
    EXPECT_NE(sample_hash(b), h);
    EXPECT_EQ(sample_hash(RgbaBitmap(0, 3)), 0xCBF29CE484222325ull ^ 3ull);
    EXPECT_NE(sample_hash(RgbaBitmap(40, 50)), sample_hash(RgbaBitmap(50, 40)));
}

TEST(DownsizeLayer, CachesReductionsAndNoticesNewBitmaps) {
    ReducedLayerCache cache;
    SharedBitmap pixels = share_bitmap(noise_bitmap(40, 30, 5));
    Layer layer = layer_with(pixels, 7);

    EXPECT_EQ(downsize_layer(cache, layer, 1).get(), pixels.get());
    EXPECT_EQ(downsize_layer(cache, layer, 0).get(), pixels.get());

    // Shared (the test holds `pixels` too): the reduction is kept and handed out again.
    const SharedBitmap r1 = downsize_layer(cache, layer, 2);
    ASSERT_EQ(r1->width, 20u);
    EXPECT_EQ(*r1, downsample_box(*pixels, 2));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(downsize_layer(cache, layer, 2).get(), r1.get());

    // Another factor replaces the entry.
    const SharedBitmap r3 = downsize_layer(cache, layer, 3);
    EXPECT_EQ(r3->width, 14u);
    EXPECT_NE(downsize_layer(cache, layer, 2).get(), r3.get());

    // An edit through copy-on-write gives the layer a new bitmap object, even with equal pixels.
    SharedBitmap before = layer.bitmap;
    bitmap_make_mut(layer.bitmap);
    ASSERT_NE(layer.bitmap.get(), before.get());
    const SharedBitmap again = downsize_layer(cache, layer, 2);
    EXPECT_EQ(*again, *r1);
    EXPECT_NE(again.get(), r1.get());

    // When the bitmap stops being shared the entry still serves it until it is written.
    pixels.reset();
    before.reset();
    ASSERT_EQ(layer.bitmap.use_count(), 1);
    const SharedBitmap held = downsize_layer(cache, layer, 2);
    EXPECT_EQ(downsize_layer(cache, layer, 2).get(), held.get());

    Layer empty;
    EXPECT_TRUE(downsize_layer(cache, empty, 4)->empty());
}

// A bitmap only its layer holds is written in place: the reduction served after each write shows
// the write, one pixel off the sampled ones or the whole bitmap assigned anew.
TEST(DownsizeLayer, UnsharedBitmapIsServedAndItsInPlaceWritesAreSeen) {
    ReducedLayerCache cache;
    Layer layer = layer_with(share_bitmap(noise_bitmap(40, 30, 5)), 3);
    const SharedBitmap r1 = downsize_layer(cache, layer, 2);
    EXPECT_EQ(downsize_layer(cache, layer, 2).get(), r1.get());

    const struct {
        const char* what;
        void (*write)(RgbaBitmap&);
    } writes[] = {
        {"one pixel", [](RgbaBitmap& b) { b.at(13, 17)[1] ^= 0xFF; }},
        {"whole bitmap", [](RgbaBitmap& b) { b = noise_bitmap(40, 30, 11); }},
        {"same pixels again", [](RgbaBitmap& b) { b = RgbaBitmap(b); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        const RgbaBitmap* address = layer.bitmap.get();
        const SharedBitmap old = downsize_layer(cache, layer, 2);
        w.write(bitmap_make_mut(layer.bitmap));
        ASSERT_EQ(layer.bitmap.get(), address);         // written in place
        EXPECT_FALSE(reduction_kept(cache, layer, 2));  // the write is seen before a reduction
        const SharedBitmap now = downsize_layer(cache, layer, 2);
        EXPECT_TRUE(reduction_kept(cache, layer, 2));
        EXPECT_FALSE(reduction_kept(cache, layer, 3));
        EXPECT_TRUE(reduction_kept(cache, layer, 1));
        EXPECT_NE(now.get(), old.get());
        EXPECT_EQ(*now, downsample_box(*layer.bitmap, 2));
        EXPECT_EQ(downsize_layer(cache, layer, 2).get(), now.get());
    }
}

// A bitmap freed and replaced by another must never match an old entry, whatever its address.
TEST(DownsizeLayer, ReplacedBitmapWithSamePixelsIsNotReused) {
    ReducedLayerCache cache;
    const RgbaBitmap img = noise_bitmap(16, 16, 2);
    SharedBitmap hold;
    SharedBitmap first_reduced;
    {
        Layer l = layer_with(share_bitmap(RgbaBitmap(img)), 1);
        hold = l.bitmap;
        first_reduced = downsize_layer(cache, l, 2);
    }
    hold.reset();  // the source is gone; only the entry remembers it
    for (int i = 0; i < 4; ++i) {
        Layer l = layer_with(share_bitmap(RgbaBitmap(img)), 1);
        SharedBitmap other = l.bitmap;
        EXPECT_NE(downsize_layer(cache, l, 2).get(), first_reduced.get());
        first_reduced = cache.at(1).reduced;
    }
}

TEST(DownsizeLayer, PruneDropsLayersThatAreGone) {
    Document doc = Document::new_filled(8, 8, {255, 255, 255, 255});
    ASSERT_FALSE(doc.layers.empty());
    ReducedLayerCache cache;
    SharedBitmap hold = doc.layers[0].bitmap;
    downsize_layer(cache, doc.layers[0], 2);
    cache[doc.layers[0].id + 1000] = ReducedLayerEntry{};
    prune_reduced_layer_cache(cache, doc);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.count(doc.layers[0].id), 1u);
}

// The 4 KiB pages of a buffer the kernel holds in memory for it.
std::size_t resident_pages(const void* p, std::size_t bytes) {
    std::vector<unsigned char> in((bytes + 4095) / 4096);
    if (mincore(const_cast<void*>(p), bytes, in.data()) != 0) return in.size();
    std::size_t n = 0;
    for (const unsigned char c : in) n += c & 1;
    return n;
}

// A canvas-sized Brushes layer with one short stroke, a blank one, and a photo: the reduction the
// canvas keeps is downsample_box's, and of the transparent layers only the pages the stroke
// reaches are in memory (each reduction of a blank 24-megapixel layer once kept 4 MiB).
TEST(DownsizeLayer, ReductionsOfTransparentLayersKeepOnlyTheirPaintedPages) {
    constexpr std::uint32_t kW = 3000, kH = 2000, kK = 2;
    struct Case {
        const char* what;
        bool stroke;
        bool photo;
    };
    for (const Case c : {Case{"a stroke on a blank layer", true, false}, Case{"a blank layer", false, false},
                         Case{"a photo", false, true}}) {
        SCOPED_TRACE(c.what);
        RgbaBitmap pixels = c.photo ? noise_bitmap(kW, kH, 4) : transparent_bitmap(kW, kH);
        if (c.stroke)
            for (std::uint32_t y = 700; y < 704; ++y)
                for (std::uint32_t x = 10; x < 810; ++x) pixels.set_pixel(x, y, {9, 8, 7, 255});
        Layer layer = layer_with(share_bitmap(std::move(pixels)), 5);
        ReducedLayerCache cache;
        const SharedBitmap reduced = downsize_layer(cache, layer, kK);
        // Counted before anything reads the reduction: a read maps the kernel's zero page.
        const std::size_t pages = reduced->pixels.size() / 4096;
        const std::size_t resident = resident_pages(reduced->pixels.data(), pages * 4096);
        EXPECT_EQ(*reduced, downsample_box(*layer.bitmap, kK));
        if (c.photo) {
            EXPECT_EQ(resident, pages);
        } else {
            // The stroke's two reduced rows, 400 pixels each: a page or two a row.
            EXPECT_LE(resident, c.stroke ? 4u : 0u);
            EXPECT_GE(resident, c.stroke ? 2u : 0u);
        }
    }
}

// ---- drop shadow

}  // namespace
}  // namespace vx
