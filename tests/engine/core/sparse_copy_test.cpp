// Copies into new buffers: fresh from the kernel or reused from the cache of freed blocks, with
// all-zero 2 MiB runs of the source left unwritten or given back, the copy reads as the source.
#include "engine/core/sparse_copy.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// 9 MiB and a bit: paint in the second and fifth 2 MiB runs and in the ragged end.
HugeVec<std::uint8_t> mostly_zero() {
    HugeVec<std::uint8_t> v(9 * kMiB + 4096, std::uint8_t{0});
    v[2 * kMiB + 17] = 1;
    std::memset(v.data() + 8 * kMiB + 5, 7, kMiB);
    v[v.size() - 1] = 9;
    return v;
}

TEST(SparseCopy, FreshAndReusedBlocksReadAsTheSource) {
    const HugeVec<std::uint8_t> src = mostly_zero();
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "a reused block" : "a fresh block");
        if (reused) {
            // A block of that size, written all over, goes back to the cache to be taken again.
            HugeVec<std::uint8_t> old(src.size());
            std::memset(old.data(), 0xAB, old.size());
        }
        HugeVec<std::uint8_t> dst(src.size());
        copy_into_new_buffer(dst.data(), src.data(), src.size());
        EXPECT_TRUE(dst == src);
    }
    // Small buffers are copied as they are.
    HugeVec<std::uint8_t> small(100, std::uint8_t{5}), out(100);
    copy_into_new_buffer(out.data(), small.data(), small.size());
    EXPECT_TRUE(out == small);
}

// The 4 KiB pages of a buffer the kernel holds in memory for it.
std::size_t resident_pages(const void* p, std::size_t bytes) {
    std::vector<unsigned char> in((bytes + 4095) / 4096);
    if (mincore(const_cast<void*>(p), bytes, in.data()) != 0) return in.size();
    std::size_t n = 0;
    for (const unsigned char c : in) n += c & 1;
    return n;
}

// A stroke across every 2 MiB run of a transparent layer: each run keeps a few pages of paint,
// and runs painted over a half or more of their pages.
struct PaintedRuns {
    const char* name;
    std::size_t pages_per_run;  // 4 KiB pages with paint in each of the four runs
};

TEST(SparseCopy, ARunWithAFewPaintedPagesKeepsOnlyThoseResident) {
    constexpr std::size_t kRun = 2 * kMiB, kPage = 4096, kRuns = 4;
    for (const PaintedRuns c : {PaintedRuns{"one page a run", 1}, PaintedRuns{"a stroke's rows", 12},
                                PaintedRuns{"half of each run", 256}, PaintedRuns{"more than half", 257},
                                PaintedRuns{"all of it", 512}}) {
        SCOPED_TRACE(c.name);
        HugeVec<std::uint8_t> src(kRuns * kRun + 100, std::uint8_t{0});
        for (std::size_t r = 0; r < kRuns; ++r)
            for (std::size_t p = 0; p < c.pages_per_run; ++p)
                src[r * kRun + (p * 2 % 512 + p * 2 / 512) * kPage + 123] = std::uint8_t(1 + p % 200);
        src[src.size() - 1] = 3;  // the ragged end, in a run of its own
        for (const bool reused : {false, true}) {
            SCOPED_TRACE(reused ? "a reused block" : "a fresh block");
            if (reused) {
                HugeVec<std::uint8_t> old(src.size());
                std::memset(old.data(), 0xAB, old.size());
            }
            HugeVec<std::uint8_t> dst(src.size());
            copy_into_new_buffer(dst.data(), src.data(), src.size());
            // Counted before anything reads the copy: a read maps the kernel's zero page.
            const std::size_t resident = resident_pages(dst.data(), kRuns * kRun);
            EXPECT_TRUE(dst == src);
            if (c.pages_per_run * 2 <= kRun / kPage)
                EXPECT_EQ(resident, kRuns * c.pages_per_run);
            else
                EXPECT_EQ(resident, kRuns * kRun / kPage);
        }
    }
}

// A blank layer, fresh or in a block used before, reads as transparent and keeps resident only
// the pages a stroke paints.
TEST(SparseCopy, ABlankLayerKeepsOnlyItsPaintedPagesResident) {
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "a reused block" : "a fresh block");
        if (reused) {
            HugeVec<std::uint8_t> old(std::size_t(3000) * 2000 * 4);
            std::memset(old.data(), 0xAB, old.size());
        }
        RgbaBitmap b = transparent_bitmap(3000, 2000);
        // A short stroke along one row: 1,600 bytes, on one or two 4 KiB pages.
        for (std::uint32_t x = 10; x < 410; ++x) b.set_pixel(x, 700, {9, 8, 7, 255});
        const std::size_t resident = resident_pages(b.pixels.data(), b.pixels.size() / 4096 * 4096);
        EXPECT_GE(resident, 1u);
        EXPECT_LE(resident, 2u);
        std::size_t painted = 0;
        for (std::size_t i = 0; i < b.pixels.size(); ++i) painted += b.pixels[i] != 0;
        EXPECT_EQ(painted, 400u * 4);
    }
}

// Copy-on-write of a shared, mostly transparent layer gives the very pixels.
TEST(SparseCopy, CopyOnWriteOfATransparentLayerKeepsItsPixels) {
    RgbaBitmap b = transparent_bitmap(3000, 2000);
    b.set_pixel(2999, 1999, {1, 2, 3, 4});
    b.set_pixel(10, 700, {5, 6, 7, 8});
    SharedBitmap a = share_bitmap(std::move(b));
    SharedBitmap copy = a;
    RgbaBitmap& mine = bitmap_make_mut(copy);
    ASSERT_NE(&mine, a.get());
    EXPECT_TRUE(mine == *a);
}

}  // namespace
}  // namespace vx
