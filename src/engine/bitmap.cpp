// Huge-page buffers and the copy-on-write gate of shared bitmaps.
#include "engine/bitmap.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace vx {

namespace {
constexpr std::size_t kHugeThreshold = std::size_t(1) << 20;  // 1 MiB
constexpr std::size_t kHugePage = std::size_t(2) << 20;       // 2 MiB

// Rounds n up to a multiple of a: 3 MiB with a 2 MiB step gives 4 MiB, while an exact multiple
// stays as it is.
std::size_t round_up(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }
}  // namespace

// Throws std::bad_alloc on failure, so the result is never null; a request for zero bytes still
// gets a block of its own.
void* huge_alloc(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < kHugeThreshold) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    // aligned_alloc wants a size that is a multiple of the alignment, so a request of exactly 1
    // MiB takes 2 MiB.
    std::size_t size = round_up(bytes, kHugePage);
    void* p = std::aligned_alloc(kHugePage, size);
    if (!p) throw std::bad_alloc();
    // Only a hint: the result is ignored, since the block works with ordinary pages too.
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

// Both malloc and aligned_alloc blocks go back through free, so the size is not needed to tell
// them apart.
void huge_free(void* p, std::size_t) noexcept { std::free(p); }

RgbaBitmap::RgbaBitmap(std::uint32_t w, std::uint32_t h)
    : width(w), height(h), pixels(std::size_t(w) * h * 4, std::uint8_t{0}) {}

RgbaBitmap RgbaBitmap::filled(std::uint32_t w, std::uint32_t h, Rgba c) {
    RgbaBitmap b = uninitialized(w, h);
    std::uint32_t v;
    // Copying the bytes keeps the channel order in memory on either endianness.
    std::memcpy(&v, c.data(), 4);
    auto* p = reinterpret_cast<std::uint32_t*>(b.pixels.data());
    for (std::size_t i = 0, n = b.pixel_count(); i < n; ++i) p[i] = v;
    return b;
}

RgbaBitmap RgbaBitmap::uninitialized(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b;
    b.width = w;
    b.height = h;
    // Widening w first keeps the product out of 32 bits: 40000 x 40000 x 4 is 6.4 billion.
    b.pixels.resize(std::size_t(w) * h * 4);
    return b;
}

RgbaBitmap RgbaBitmap::from_bytes(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) {
    RgbaBitmap b = uninitialized(w, h);
    if (b.byte_size()) std::memcpy(b.pixels.data(), rgba, b.byte_size());
    return b;
}

SharedBitmap share_bitmap(RgbaBitmap&& bitmap) {
    return std::make_shared<const RgbaBitmap>(std::move(bitmap));
}

// Call before every write: a handle shared with others is repointed to its own copy, and they keep
// the old pixels.
RgbaBitmap& bitmap_make_mut(SharedBitmap& handle) {
    if (!handle) {
        handle = std::make_shared<const RgbaBitmap>();
    } else if (handle.use_count() > 1) {
        handle = std::make_shared<const RgbaBitmap>(*handle);
    }
    // Sole owner now: writing cannot be seen by anyone else.
    return const_cast<RgbaBitmap&>(*handle);
}

}  // namespace vx
