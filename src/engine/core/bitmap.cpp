// Huge-page buffers and the copy-on-write gate of shared bitmaps.
#include "engine/core/bitmap.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/core/sparse_copy.hpp"

namespace vx {

namespace {
constexpr std::size_t kHugeThreshold = std::size_t(1) << 20;  // 1 MiB
constexpr std::size_t kHugePage = std::size_t(2) << 20;       // 2 MiB
constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kRunPages = kHugePage / kSmallPage;

std::size_t round_up(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

// Large blocks are mapped straight from the kernel, 2 MiB-aligned. Fresh anonymous pages read as
// zeros and cost nothing until first touched, so a blank buffer made from one needs no zeroing
// pass: a blank 24-megapixel mask faults in its pages where it is painted, not all 96 MB (with
// the kernel's compaction stalls) in the frame that makes it.
void* map_block(std::size_t size) {
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = round_up(first, kHugePage);
    const std::uintptr_t end = first + size + kHugePage;
    if (start > first) munmap(raw, start - first);
    if (end > start + size) munmap(reinterpret_cast<void*>(start + size), end - (start + size));
    void* p = reinterpret_cast<void*>(start);
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void unmap_block(void* p, std::size_t size) noexcept { munmap(p, size); }

// The block this thread's last huge_alloc mapped fresh (none when it came from the cache or
// the heap).
thread_local const void* t_fresh_block = nullptr;

// Freed large blocks are kept for a while: a flatten, preview or filter usually asks again for
// the size it just gave back, and a kept block's pages are already faulted in. The cache holds
// a few blocks and a bounded number of bytes, about one 24-megapixel picture: every byte it
// keeps stays resident, and a tool's passes over a large photo give back blocks of many sizes
// that would otherwise pile up there. The oldest block goes first.
class BlockCache {
public:
    void* take(std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = blocks_.size(); i-- > 0;) {
            if (blocks_[i].size == size) {
                void* p = blocks_[i].ptr;
                held_ -= size;
                blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
                return p;
            }
        }
        return nullptr;
    }
    // False when the block does not fit; the caller frees it then.
    bool keep(void* p, std::size_t size) {
        if (size > kMaxHeld) return false;
        std::vector<Block> evicted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (!blocks_.empty() && (held_ + size > kMaxHeld || blocks_.size() >= kMaxBlocks)) {
                evicted.push_back(blocks_.front());
                held_ -= blocks_.front().size;
                blocks_.erase(blocks_.begin());
            }
            blocks_.push_back({p, size});
            held_ += size;
        }
        for (const Block& e : evicted) unmap_block(e.ptr, e.size);
        return true;
    }

private:
    static constexpr std::size_t kMaxHeld = std::size_t(128) << 20;
    static constexpr std::size_t kMaxBlocks = 8;
    struct Block {
        void* ptr;
        std::size_t size;
    };
    std::mutex mutex_;
    std::vector<Block> blocks_;
    std::size_t held_ = 0;
};

// Small and medium buffers (thumbnails, rows, scratch) come from the heap; by default glibc
// hands memory above 128 KiB back to the kernel at once and trims the heap top on every free,
// so the next pass pays its page faults again. Keep that memory instead.
const bool g_malloc_tuned = [] {
    mallopt(M_MMAP_THRESHOLD, int(kHugeThreshold));
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    return true;
}();

BlockCache& block_cache() {
    static BlockCache* cache = new BlockCache();  // never destroyed: frees may run at exit
    return *cache;
}
}  // namespace

void* huge_alloc(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    t_fresh_block = nullptr;
    if (bytes < kHugeThreshold) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    std::size_t size = round_up(bytes, kHugePage);
    if (void* p = block_cache().take(size)) {
        // A sparse copy may have left some of its runs in small pages.
        madvise(p, size, MADV_HUGEPAGE);
        return p;
    }
    void* p = map_block(size);
    t_fresh_block = p;
    return p;
}

bool huge_block_fresh(const void* p) noexcept { return p && p == t_fresh_block; }

std::size_t huge_release(const void* p, std::size_t bytes, std::size_t upto) noexcept {
    if (!p || bytes < kHugeThreshold) return 0;
    const std::size_t whole = std::min(upto, bytes) / kHugePage * kHugePage;
    if (whole) madvise(const_cast<void*>(p), whole, MADV_DONTNEED);
    return whole;
}

void huge_free(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0) bytes = 1;
    if (bytes >= kHugeThreshold) {
        std::size_t size = round_up(bytes, kHugePage);
        try {
            if (block_cache().keep(p, size)) return;
        } catch (...) {}
        unmap_block(p, size);
        return;
    }
    std::free(p);
}

std::uint64_t next_write_stamp() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

RgbaBitmap::RgbaBitmap(std::uint32_t w, std::uint32_t h)
    : width(w), height(h), pixels(std::size_t(w) * h * 4, std::uint8_t{0}) {}

RgbaBitmap RgbaBitmap::filled(std::uint32_t w, std::uint32_t h, Rgba c) {
    RgbaBitmap b = uninitialized(w, h);
    std::uint32_t v;
    std::memcpy(&v, c.data(), 4);
    auto* p = reinterpret_cast<std::uint32_t*>(b.pixels.data());
    for (std::size_t i = 0, n = b.pixel_count(); i < n; ++i) p[i] = v;
    return b;
}

RgbaBitmap RgbaBitmap::uninitialized(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b;
    b.width = w;
    b.height = h;
    b.pixels.resize(std::size_t(w) * h * 4);
    return b;
}

RgbaBitmap RgbaBitmap::from_bytes(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) {
    RgbaBitmap b = uninitialized(w, h);
    if (b.byte_size()) std::memcpy(b.pixels.data(), rgba, b.byte_size());
    return b;
}

SharedBitmap share_bitmap(RgbaBitmap&& bitmap) { return std::make_shared<const RgbaBitmap>(std::move(bitmap)); }

RgbaBitmap& bitmap_make_mut(SharedBitmap& handle) {
    if (!handle) {
        handle = std::make_shared<const RgbaBitmap>();
    } else if (handle.use_count() > 1) {
        // Large pictures are copied in 1 MiB chunks over the pool.
        const RgbaBitmap& src = *handle;
        RgbaBitmap copy = RgbaBitmap::uninitialized(src.width, src.height);
        copy_into_new_buffer(copy.pixels.data(), src.pixels.data(), src.pixels.size());
        handle = std::make_shared<const RgbaBitmap>(std::move(copy));
    }
    // Sole owner now: writing cannot be seen by anyone else, but a cache keyed by this object
    // must see that it may change.
    RgbaBitmap& out = const_cast<RgbaBitmap&>(*handle);
    out.stamp.value = next_write_stamp();
    return out;
}

void clear_new_buffer(void* p, std::size_t bytes) {
    // Pages fresh from the kernel read as zeros already; leaving them untouched also spares
    // the caller their faults until something is written there.
    if (bytes == 0 || huge_block_fresh(p)) return;
    auto* b = static_cast<std::uint8_t*>(p);
    parallel_rows(bytes / kCopyChunk + (bytes % kCopyChunk != 0), [&](std::size_t c0, std::size_t c1) {
        const std::size_t e = std::min(c1 * kCopyChunk, bytes);
        std::memset(b + c0 * kCopyChunk, 0, e - c0 * kCopyChunk);
    });
}

void copy_into_new_buffer(void* dst, const void* src, std::size_t bytes) {
    if (bytes == 0) return;
    auto* d = static_cast<std::uint8_t*>(dst);
    const auto* s = static_cast<const std::uint8_t*>(src);
    if (bytes < kHugeThreshold) {
        std::memcpy(d, s, bytes);
        return;
    }
    // A block fresh from the kernel reads as zeros; one taken from the cache of freed blocks
    // gives its pages under an all-zero run back instead, so they read as zeros too and stop
    // counting as resident (the block is 2 MiB aligned and sized, so each run is whole pages).
    const bool fresh = huge_block_fresh(dst);
    // Runs of a huge page, the grain pages of a block are faulted in at.
    const std::size_t runs = bytes / kHugePage + (bytes % kHugePage != 0);
    parallel_rows(runs, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) {
            const std::size_t b = r * kHugePage, n = std::min(kHugePage, bytes - b);
            // Which 4 KiB pages of the run hold anything, a cache line at a time (an OR of
            // whole words the compiler widens) up to the first that does; counting stops once
            // more than half of them do, so a photo is told from a layer after a line a page.
            std::uint64_t painted[kRunPages / 64] = {};
            std::size_t count = 0;
            for (std::size_t i = 0, p = 0; i < n && count * 2 <= kRunPages; i += kSmallPage, ++p) {
                const std::size_t m = std::min(kSmallPage, n - i);
                std::uint64_t seen = 0;
                std::size_t j = 0;
                for (; j + 64 <= m && seen == 0; j += 64) {
                    std::uint64_t words[8];
                    std::memcpy(words, s + b + i + j, 64);
                    for (const std::uint64_t w : words) seen |= w;
                }
                for (; j < m && seen == 0; ++j) seen |= s[b + i + j];
                if (seen != 0) {
                    painted[p / 64] |= std::uint64_t(1) << (p % 64);
                    ++count;
                }
            }
            if (count * 2 > kRunPages) {
                // Mostly painted: copied whole, in huge pages.
                std::memcpy(d + b, s + b, n);
                continue;
            }
            if (!fresh) madvise(d + b, kHugePage, MADV_DONTNEED);
            if (count == 0) continue;
            // A few strokes on a transparent layer: the run is faulted in 4 KiB pages, so only
            // the pages that hold paint become resident, not the whole 2 MiB.
            madvise(d + b, kHugePage, MADV_NOHUGEPAGE);
            for (std::size_t p = 0; p * kSmallPage < n; ++p)
                if (painted[p / 64] >> (p % 64) & 1)
                    std::memcpy(d + b + p * kSmallPage, s + b + p * kSmallPage, std::min(kSmallPage, n - p * kSmallPage));
        }
    });
}

RgbaBitmap transparent_bitmap(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b = RgbaBitmap::uninitialized(w, h);
    const std::size_t bytes = b.pixels.size();
    if (bytes < kHugeThreshold) {
        clear_new_buffer(b.pixels.data(), bytes);
        return b;
    }
    // A blank layer is painted a stroke at a time: it is faulted in 4 KiB pages where paint
    // lands, so a stroke across a 24-megapixel Brushes or Drawing layer keeps a few hundred
    // KiB resident, not a 2 MiB page for every 87 rows it crosses. A block used before gives
    // its pages back and reads as zeros again.
    const std::size_t block = round_up(bytes, kHugePage);
    if (!huge_block_fresh(b.pixels.data())) madvise(b.pixels.data(), block, MADV_DONTNEED);
    madvise(b.pixels.data(), block, MADV_NOHUGEPAGE);
    return b;
}

FloatMask::FloatMask(std::uint32_t w, std::uint32_t h, float fill) : width(w), height(h), data(std::size_t(w) * h) {
    const std::size_t n = data.size();
    // +0.0 is all zero bytes.
    if (fill == 0.0f && !std::signbit(fill)) {
        clear_new_buffer(data.data(), n * sizeof(float));
        return;
    }
    constexpr std::size_t kChunk = kCopyChunk / sizeof(float);
    parallel_rows(n / kChunk + (n % kChunk != 0), [&](std::size_t c0, std::size_t c1) {
        std::fill(data.data() + c0 * kChunk, data.data() + std::min(c1 * kChunk, n), fill);
    });
}

bool FloatMask::is_empty() const {
    const std::size_t n = data.size();
    constexpr std::size_t kChunk = kCopyChunk / sizeof(float);
    std::atomic<bool> marked{false};
    parallel_rows(n / kChunk + (n % kChunk != 0), [&](std::size_t c0, std::size_t c1) {
        if (marked.load(std::memory_order_relaxed)) return;
        const float* end = data.data() + std::min(c1 * kChunk, n);
        if (std::any_of(data.data() + c0 * kChunk, end, [](float v) { return v > 0.0f; }))
            marked.store(true, std::memory_order_relaxed);
    });
    return !marked.load();
}

void copy_floats(std::span<float> dst, std::span<const float> src) {
    par_copy_chunks(
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(dst.data()), dst.size() * sizeof(float)),
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(src.data()), src.size() * sizeof(float)),
        kCopyChunk);
}

FloatMask::FloatMask(const FloatMask& o) : width(o.width), height(o.height), data(o.data.size()) {
    copy_floats(data, o.data);
}

FloatMask& FloatMask::operator=(const FloatMask& o) {
    if (this != &o) {
        if (data.size() != o.data.size()) data = HugeVec<float>(o.data.size());
        width = o.width;
        height = o.height;
        copy_floats(data, o.data);
    }
    return *this;
}

void par_copy_chunks(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, std::size_t chunk) {
    const std::size_t n = std::min(dst.size(), src.size());
    if (n == 0) return;
    if (chunk == 0) chunk = n;
    const std::size_t chunks = n / chunk + (n % chunk != 0);
    parallel_rows(chunks, [&](std::size_t c0, std::size_t c1) {
        const std::size_t b = c0 * chunk;
        const std::size_t e = std::min(c1 * chunk, n);
        std::memcpy(dst.data() + b, src.data() + b, e - b);
    });
}

}  // namespace vx
