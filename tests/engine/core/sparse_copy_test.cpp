// Copies into new buffers: fresh from the kernel or reused from the cache of freed blocks, with
// all-zero 2 MiB runs of the source left unwritten or given back, the copy reads as the source.
#include "engine/core/sparse_copy.hpp"

#include <gtest/gtest.h>

#include <cstring>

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
