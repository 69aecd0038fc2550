// The compositing step of shape drawing: a shape colour over bitmap pixels at the coverage Cairo
// gave them (A = coverage x opacity, Z = A + Da (1 - A), each channel (A colour + (1 - A) Da
// old) / Z, alpha 255 Z, rounded half away from zero), one coverage row at a time or in blocks
// of sixteen pixels queued from many rows. Every build (the baseline one, the AVX2 one of two
// eight-lane halves a block and the sixteen-lane AVX-512 one, chosen by the processor level in
// force) gives the same bytes: the same float operations in the same order, or ones a test
// proves give the same results.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx::shape_detail {

// How far past a coverage row's end the vector builds read (and ignore what they find).
inline constexpr std::uint32_t kCoverageSlack = 64;

// n copies of a pixel word from d on; long runs are stored straight to memory.
void fill_words(std::uint8_t* d, std::uint32_t n, std::uint32_t word);

// What blending needs of the colour, worked out once per shape.
struct ShapeBlend {
    explicit ShapeBlend(Rgba color);

    // Full coverage over n bitmap pixels.
    void full(std::uint8_t* d, std::uint32_t n) const;

    // The coverage bytes cov[from .. to) over the bitmap pixels d[from .. to) (both pointers at
    // the row's column 0); pixels whose coverage is 0 keep their bytes. The pixels d[to ..
    // room) belong to the caller's thread too (the rest of the bitmap row): the vector build may
    // read them and store them back unchanged. cov must stay readable kCoverageSlack bytes past
    // `to`.
    void row(const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to, std::uint32_t room) const;

    // The baseline build of row.
    void row_base(const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to) const;

    // Up to sixteen pixels for blocks(): their coverage bytes (readable kCoverageSlack bytes past
    // them) and the pixels under them, n of them (1 to 16), with sixteen pixels from px on
    // belonging to the caller's thread.
    struct Block {
        const std::uint8_t* cov;
        std::uint8_t* px;
        std::uint32_t n;
    };

    // row(cov, d, from, to, room) in two steps, so that the blends of many rows run one after
    // another without branches between them: blocks of sixteen pixels from each covered pixel
    // not yet in one on are added to `out` for blocks() (pixels without coverage are left out),
    // and the last pixels before `room`, where sixteen pixels would pass the bitmap row's end,
    // blended at once. The baseline build blends every pixel at once and adds nothing.
    void queue(const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to, std::uint32_t room,
               std::vector<Block>& out) const;

    // Blends the queued blocks, in their order (each pixel is blended by one block; the others
    // that reach it store it back as they find it).
    void blocks(const Block* b, std::size_t n) const;

    // One pixel at coverage byte c (not 0).
    void pixel(std::uint8_t c, std::uint8_t* d) const;

    std::array<float, 256> opacity;  // coverage byte / 255 x the colour's opacity
    // Full coverage over an opaque pixel (the inside of a shape on a photograph): each
    // channel's result for every old value, and the alpha byte.
    std::array<std::array<std::uint8_t, 256>, 3> full_over_opaque;
    std::uint8_t full_over_opaque_alpha;
    std::uint32_t opaque_colour;  // the pixel full coverage of an opaque colour makes
    bool opaque;
    float cr, cg, cb;
    float colour_opacity;  // the colour's alpha / 255
    bool wide;             // the AVX-512 build is used (the processor level in force allows it)
    bool avx2;             // the AVX2 build is used (the level allows AVX2 but not AVX-512)
    // Over an opaque pixel (Da = 1) the terms that depend on the coverage alone: A x colour
    // per channel, (1 - A) x Da, Z = A + Da (1 - A), and the alpha byte of Z.
    struct OverOpaque {
        __m128 a_colour, keep, z;
        std::uint8_t alpha;
    };
    std::array<OverOpaque, 256> over_opaque;

private:
    void blend_over_opaque(std::uint8_t c, std::uint8_t* d) const;
};

// The AVX-512 builds (shape_blend_avx512.cpp) and the AVX2 ones (shape_blend_avx2.cpp); callers
// go through ShapeBlend::row, ShapeBlend::queue and ShapeBlend::blocks, which choose.
void blend_row_avx512(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from,
                      std::uint32_t to, std::uint32_t room);
void queue_blocks_avx512(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from,
                         std::uint32_t to, std::uint32_t room, std::vector<ShapeBlend::Block>& out);
void blend_blocks_avx512(const ShapeBlend& s, const ShapeBlend::Block* b, std::size_t n);
void fill_words_avx512(std::uint8_t* d, std::uint32_t n, std::uint32_t word);
void blend_row_avx2(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to,
                    std::uint32_t room);
void queue_blocks_avx2(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from,
                       std::uint32_t to, std::uint32_t room, std::vector<ShapeBlend::Block>& out);
void blend_blocks_avx2(const ShapeBlend& s, const ShapeBlend::Block* b, std::size_t n);

inline void ShapeBlend::queue(const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to,
                              std::uint32_t room, std::vector<Block>& out) const {
    if (wide) queue_blocks_avx512(*this, cov, d, from, to, room, out);
    else if (avx2) queue_blocks_avx2(*this, cov, d, from, to, room, out);
    else row_base(cov, d, from, to);
}

}  // namespace vx::shape_detail
