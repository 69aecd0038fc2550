#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/document.hpp"

namespace vx {
namespace {

TEST(Bitmap, CopyOnWriteLeavesOtherOwnersAlone) {
    SharedBitmap a = share_bitmap(RgbaBitmap::filled(3, 2, {10, 20, 30, 255}));
    SharedBitmap b = a;  // shared, no pixels copied
    ASSERT_EQ(a.get(), b.get());
    RgbaBitmap& w = bitmap_make_mut(b);
    w.set_pixel(1, 1, {1, 2, 3, 4});
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->pixel(1, 1), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(b->pixel(1, 1), (Rgba{1, 2, 3, 4}));
    // A sole owner writes in place.
    const RgbaBitmap* before = b.get();
    bitmap_make_mut(b).set_pixel(0, 0, {9, 9, 9, 9});
    EXPECT_EQ(before, b.get());
}

TEST(Bitmap, LargeBuffersAreHugePageAligned) {
    RgbaBitmap big(1024, 1024);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.pixels.data()) % (2u << 20), 0u);
    EXPECT_EQ(big.pixels[12345], 0);
}

TEST(Parallel, CoversEveryRowOnceWhateverTheThreadCount) {
    for (int threads : {1, 3, 8}) {
        std::vector<std::atomic<int>> hits(1000);
        with_thread_limit(threads, [&] {
            parallel_rows(hits.size(), [&](std::size_t y0, std::size_t y1) {
                for (std::size_t y = y0; y < y1; ++y) hits[y]++;
            });
        });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    }
}

// The pool-spread transparent bitmap is every byte zero, whatever its last chunk's size, in a
// block freshly mapped (left unwritten) and in one given back dirty to the large-buffer cache.
TEST(Bitmap, TransparentBitmapIsZeroEverywhere) {
    for (auto [w, h] : {std::pair{1u, 1u}, {700u, 400u}, {1024u, 1024u}, {3u, 0u}, {6000u, 4000u}}) {
        EXPECT_EQ(transparent_bitmap(w, h), RgbaBitmap(w, h)) << w << "x" << h << " fresh";
        { RgbaBitmap dirty = RgbaBitmap::filled(w, h, Rgba{9, 8, 7, 6}); }
        EXPECT_EQ(transparent_bitmap(w, h), RgbaBitmap(w, h)) << w << "x" << h;
    }
}

// A blank mask reads +0.0 in every value whether its block is freshly mapped (its zeroing pass
// skipped) or comes back dirty from the large-buffer cache; other fills, -0.0 included, are
// written as asked. Masks past the cache's room are given back to the kernel and mapped anew.
TEST(Bitmap, BlankMaskIsZeroEverywhere) {
    const auto all_bits = [](const FloatMask& m, std::uint32_t bits) {
        return std::all_of(m.data.begin(), m.data.end(),
                           [&](float v) { return std::bit_cast<std::uint32_t>(v) == bits; });
    };
    for (auto [w, h] : {std::pair{1u, 1u}, {700u, 400u}, {1531u, 1103u}, {6000u, 4000u}}) {
        const FloatMask fresh(w, h);
        EXPECT_TRUE(all_bits(fresh, 0u)) << w << "x" << h << " fresh";
        {
            FloatMask dirty(w, h, 0.75f);
            dirty.at(w - 1, h - 1) = 1.0f;
        }
        EXPECT_TRUE(all_bits(FloatMask(w, h), 0u)) << w << "x" << h << " reused";
        EXPECT_TRUE(all_bits(FloatMask(w, h, -0.0f), std::bit_cast<std::uint32_t>(-0.0f))) << w << "x" << h;
        EXPECT_TRUE(all_bits(FloatMask(w, h, 0.5f), std::bit_cast<std::uint32_t>(0.5f))) << w << "x" << h;
    }
}

}  // namespace
}  // namespace vx
