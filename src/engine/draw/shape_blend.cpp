// The baseline build of the shape blend and the choice between builds. See shape_blend.hpp.
#include "engine/draw/shape_blend.hpp"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "engine/core/byte_float.hpp"
#include "engine/core/cpu.hpp"

namespace vx::shape_detail {

namespace {

// The colour over one bitmap pixel at coverage A (already times the colour's opacity).
inline void blend_pixel(std::uint8_t* d, float A, float cr, float cg, float cb) {
    const float da = float(d[3]) / 255.0f;
    const float z = A + da * (1.0f - A);
    if (!(z > 0.0f)) {
        d[0] = d[1] = d[2] = d[3] = 0;
        return;
    }
    const float k = (1.0f - A) * da;
    d[0] = round_to_byte((A * cr + k * float(d[0])) / z);
    d[1] = round_to_byte((A * cg + k * float(d[1])) / z);
    d[2] = round_to_byte((A * cb + k * float(d[2])) / z);
    d[3] = round_to_byte(255.0f * z);
}

// Runs from this many pixels (256 bytes, four cache lines) on are stored straight to memory:
// a short store in the cache would read its line from memory first, and lines stored past
// the caches one time are read back the next time a store goes through them.
constexpr std::uint32_t kStreamWords = 64;

}  // namespace

void fill_words(std::uint8_t* d, std::uint32_t n, std::uint32_t word) {
    const __m128i v = _mm_set1_epi32(int(word));
    std::uint32_t i = 0;
    if (n >= kStreamWords) {
        // Long runs go straight to memory: the picture is far larger than the caches, and a
        // store that misses them would first read the line it overwrites. Each group of four
        // stores fills one whole cache line: a group across two lines would leave both half
        // written in the write-combining buffers, which then read them from memory after all.
        for (; i < n && (reinterpret_cast<std::uintptr_t>(d + std::size_t(i) * 4) & 63) != 0; ++i)
            std::memcpy(d + std::size_t(i) * 4, &word, 4);
        for (; i + 16 <= n; i += 16) {
            auto* p = reinterpret_cast<__m128i*>(d + std::size_t(i) * 4);
            _mm_stream_si128(p, v);
            _mm_stream_si128(p + 1, v);
            _mm_stream_si128(p + 2, v);
            _mm_stream_si128(p + 3, v);
        }
    }
    for (; i + 16 <= n; i += 16) {
        std::uint8_t* p = d + std::size_t(i) * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), v);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t(i) * 4), v);
    for (; i < n; ++i) std::memcpy(d + std::size_t(i) * 4, &word, 4);
}

ShapeBlend::ShapeBlend(Rgba color) : cr(color[0]), cg(color[1]), cb(color[2]) {
    wide = cpu_has(CpuLevel::Avx512);
    avx2 = !wide && cpu_has(CpuLevel::Avx2);
    colour_opacity = float(color[3]) / 255.0f;
    for (int c = 0; c < 256; ++c) opacity[std::size_t(c)] = (float(c) / 255.0f) * colour_opacity;
    opaque = color[3] == 255;
    const Rgba full{color[0], color[1], color[2], 255};
    std::memcpy(&opaque_colour, full.data(), 4);
    // The tables serve the per-pixel path: the baseline build, and full coverage of a colour
    // that is not opaque.
    if ((wide || avx2) && opaque) return;
    for (int v = 0; v < 256; ++v) {
        std::uint8_t px[4] = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255};
        blend_pixel(px, opacity[255], cr, cg, cb);
        for (int ch = 0; ch < 3; ++ch) full_over_opaque[std::size_t(ch)][std::size_t(v)] = px[ch];
        full_over_opaque_alpha = px[3];
    }
    for (std::size_t c = 0; c < 256; ++c) {
        const float A = opacity[c], da = 1.0f;
        const float z = A + da * (1.0f - A), k = (1.0f - A) * da;
        over_opaque[c] = {_mm_setr_ps(A * cr, A * cg, A * cb, 0.0f), _mm_set1_ps(k), _mm_set1_ps(z),
                          round_to_byte(255.0f * z)};
    }
}

// blend_pixel over an opaque pixel, the three channels in the lanes of one vector: the same
// products, sums and quotient, and round_to_byte's rounding.
void ShapeBlend::blend_over_opaque(std::uint8_t c, std::uint8_t* d) const {
    const OverOpaque& e = over_opaque[c];
    const __m128 old = _mm_cvtepi32_ps(_mm_setr_epi32(d[0], d[1], d[2], 0));
    __m128 q = _mm_div_ps(_mm_add_ps(e.a_colour, _mm_mul_ps(e.keep, old)), e.z);
    q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i i = _mm_cvttps_epi32(q);
    const __m128 half_up = _mm_cmpge_ps(_mm_sub_ps(q, _mm_cvtepi32_ps(i)), _mm_set1_ps(0.5f));
    i = _mm_sub_epi32(i, _mm_castps_si128(half_up));
    alignas(16) std::int32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), i);
    d[0] = std::uint8_t(out[0]), d[1] = std::uint8_t(out[1]), d[2] = std::uint8_t(out[2]), d[3] = e.alpha;
}

void ShapeBlend::pixel(std::uint8_t c, std::uint8_t* d) const {
    if (c == 255 && opaque) {  // A = 1: the colour itself over anything
        std::memcpy(d, &opaque_colour, 4);
    } else if (d[3] != 255) {
        blend_pixel(d, opacity[c], cr, cg, cb);
    } else if (c == 255) {
        d[0] = full_over_opaque[0][d[0]];
        d[1] = full_over_opaque[1][d[1]];
        d[2] = full_over_opaque[2][d[2]];
        d[3] = full_over_opaque_alpha;
    } else {
        blend_over_opaque(c, d);
    }
}

void ShapeBlend::full(std::uint8_t* d, std::uint32_t n) const {
    if (opaque) {
        if (wide) fill_words_avx512(d, n, opaque_colour);
        else fill_words(d, n, opaque_colour);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i) pixel(255, d + std::size_t(i) * 4);
}

// Sixteen coverage bytes at a time where they are all outside the shape (skipped) or, for an
// opaque colour, all inside it (the colour stored, a run of such blocks at once).
void ShapeBlend::row_base(const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to) const {
    const __m128i none = _mm_setzero_si128(), all = _mm_set1_epi8(-1);
    auto block_is = [&](std::uint32_t i, __m128i v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i)), v)) ==
               0xFFFF;
    };
    std::uint32_t i = from;
    while (i + 16 <= to) {
        if (block_is(i, none)) {
            i += 16;
            continue;
        }
        if (opaque && block_is(i, all)) {
            std::uint32_t e = i + 16;
            while (e + 16 <= to && block_is(e, all)) e += 16;
            fill_words(d + std::size_t(i) * 4, e - i, opaque_colour);
            i = e;
            continue;
        }
        for (std::uint32_t j = i; j < i + 16; ++j)
            if (cov[j]) pixel(cov[j], d + std::size_t(j) * 4);
        i += 16;
    }
    for (; i < to; ++i)
        if (cov[i]) pixel(cov[i], d + std::size_t(i) * 4);
}

void ShapeBlend::row(const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to,
                     std::uint32_t room) const {
    if (wide) blend_row_avx512(*this, cov, d, from, to, room);
    else if (avx2) blend_row_avx2(*this, cov, d, from, to, room);
    else row_base(cov, d, from, to);
}

void ShapeBlend::blocks(const Block* b, std::size_t n) const {
    if (wide) {
        blend_blocks_avx512(*this, b, n);
        return;
    }
    if (avx2) {
        blend_blocks_avx2(*this, b, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) row_base(b[i].cov, b[i].px, 0, b[i].n);
}

}  // namespace vx::shape_detail
