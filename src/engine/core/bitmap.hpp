// The pixel containers every module shares: RgbaBitmap (8-bit straight-alpha RGBA), its
// reference-counted copy-on-write handle, FloatMask, and the allocator behind large buffers.
//
// Large buffers are 2 MiB aligned and advised for transparent huge pages: on these machines
// first-touching a fresh 4 KiB-paged buffer costs more than a whole pass over its pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace vx {

// One colour as R, G, B, A bytes (straight alpha).
using Rgba = std::array<std::uint8_t, 4>;

void* huge_alloc(std::size_t bytes);
void huge_free(void* p, std::size_t bytes) noexcept;
// True when p is the block this thread's last huge_alloc mapped fresh from the kernel: it reads
// as zeros and none of its pages is faulted in yet, so a buffer that starts blank may skip its
// zeroing pass.
bool huge_block_fresh(const void* p) noexcept;
// Zeroes a buffer this thread has just allocated, on the pool, unless its block is fresh from
// the kernel: that one is left unwritten, so its pages are faulted in where it is first written.
void clear_new_buffer(void* p, std::size_t bytes);
// Hands the first `upto` bytes of a buffer of `bytes` bytes from huge_alloc back to the kernel,
// whole 2 MiB pages of it: they read as zeros afterwards. A buffer too small to be mapped on its
// own keeps them. Returns how many bytes went back.
std::size_t huge_release(const void* p, std::size_t bytes, std::size_t upto) noexcept;

// Allocator for pixel and scratch buffers. Element construction without arguments is
// default-initialisation: `HugeVec<float> v(n)` leaves the values UNINITIALISED (so a kernel
// that writes every element pays no zeroing pass); write `HugeVec<float> v(n, 0.0f)` for zeros.
template <class T>
struct HugeAllocator {
    using value_type = T;
    HugeAllocator() noexcept = default;
    template <class U>
    HugeAllocator(const HugeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(huge_alloc(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { huge_free(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const HugeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using HugeVec = std::vector<T, HugeAllocator<T>>;

// A number no other bitmap state of the run has had: every bitmap object gets a new one when it
// is made, copied into, assigned, or handed out for writing by bitmap_make_mut, so a cache that
// keeps a bitmap's identity and its stamp sees any change made since, even in place.
std::uint64_t next_write_stamp() noexcept;
struct WriteStamp {
    std::uint64_t value = next_write_stamp();
    WriteStamp() = default;
    WriteStamp(const WriteStamp&) noexcept {}
    WriteStamp& operator=(const WriteStamp&) noexcept {
        value = next_write_stamp();
        return *this;
    }
};

// 8-bit RGBA raster, row-major, 4 bytes a pixel, straight alpha.
struct RgbaBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    HugeVec<std::uint8_t> pixels;  // width * height * 4 bytes
    WriteStamp stamp;              // not part of the value: equal bitmaps may differ here

    RgbaBitmap() = default;
    // A transparent (all-zero) bitmap.
    RgbaBitmap(std::uint32_t w, std::uint32_t h);
    static RgbaBitmap filled(std::uint32_t w, std::uint32_t h, Rgba color);
    // Pixels left uninitialised: for kernels that write every byte.
    static RgbaBitmap uninitialized(std::uint32_t w, std::uint32_t h);
    static RgbaBitmap from_bytes(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba);

    bool empty() const { return width == 0 || height == 0; }
    std::size_t pixel_count() const { return std::size_t(width) * height; }
    std::size_t byte_size() const { return pixel_count() * 4; }
    std::size_t stride() const { return std::size_t(width) * 4; }
    std::uint8_t* row(std::uint32_t y) { return pixels.data() + std::size_t(y) * stride(); }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + std::size_t(y) * stride(); }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return row(y) + std::size_t(x) * 4; }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return row(y) + std::size_t(x) * 4; }
    Rgba pixel(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    void set_pixel(std::uint32_t x, std::uint32_t y, Rgba c) {
        std::uint8_t* p = at(x, y);
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = c[3];
    }
    bool operator==(const RgbaBitmap& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// A shared, reference-counted handle. Pixels behind it are read-only; every write goes through
// bitmap_make_mut, which copies them first while another owner still holds them.
using SharedBitmap = std::shared_ptr<const RgbaBitmap>;

SharedBitmap share_bitmap(RgbaBitmap&& bitmap);

// The pixels of the handle for writing: in place when the handle is the only holder, otherwise
// first copied into a bitmap only this handle holds, so every other holder (undo snapshots, a
// tool's opening snapshot, job inputs) keeps the old pixels. An empty handle becomes a fresh
// empty bitmap. This is the one way layer pixels are written.
RgbaBitmap& bitmap_make_mut(SharedBitmap& handle);

// A width x height grid of coverage values 0..1, row-major. The grid of a 24-megapixel layer is
// 96 MB: it lives in huge pages and is filled and copied over the pool, as one thread filling it
// costs a frame and more.
struct FloatMask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    HugeVec<float> data;

    FloatMask() = default;
    FloatMask(std::uint32_t w, std::uint32_t h, float fill = 0.0f);
    FloatMask(const FloatMask& o);
    FloatMask(FloatMask&&) noexcept = default;
    FloatMask& operator=(const FloatMask& o);
    FloatMask& operator=(FloatMask&&) noexcept = default;
    bool empty() const { return width == 0 || height == 0; }
    // Nothing marked: no value above 0 (also true for a mask of no pixels).
    bool is_empty() const;
    float& at(std::uint32_t x, std::uint32_t y) { return data[std::size_t(y) * width + x]; }
    float at(std::uint32_t x, std::uint32_t y) const { return data[std::size_t(y) * width + x]; }
};

// RgbaBitmap(w, h) with its zeroing (and first touch of its pages) spread over the pool: a
// transparent layer the size of a 24-megapixel canvas faults in 96 MB.
RgbaBitmap transparent_bitmap(std::uint32_t w, std::uint32_t h);

// Copies src into dst (same length) in consecutive chunks spread over the pool.
void par_copy_chunks(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, std::size_t chunk);
inline constexpr std::size_t kCopyChunk = std::size_t(1) << 20;
// The same for floats (a mask's values).
void copy_floats(std::span<float> dst, std::span<const float> src);

}  // namespace vx
