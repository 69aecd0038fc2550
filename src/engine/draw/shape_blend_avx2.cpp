// The shape blend on AVX2: sixteen pixels a block as the AVX-512 build takes them, each block as
// two vectors of eight pixels, each channel of eight pixels in the lanes of one vector. The same
// float operations in the same order as the baseline's (no fused multiply-adds but the exact
// division's: the build keeps -ffp-contract=off), its rounding half away from zero and its
// Z <= 0 case, and pixels whose coverage is 0 stored back as they were. Every header is
// included before the target switch.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/exact_division.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/draw/shape_blend.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx2,fma,bmi,bmi2")

namespace vx::shape_detail {

namespace {

struct Colour {
    __m256 opacity, r, g, b;
};

// round_to_byte on eight lanes of v from 0 to under 255.5: the truncation plus one when the
// (exact) fraction is at least a half.
inline __m256i round_bytes_in_range(__m256 v) {
    const __m256i i = _mm256_cvttps_epi32(v);
    const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(v, _mm256_cvtepi32_ps(i)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm256_sub_epi32(i, _mm256_castps_si256(up));
}

// round_to_byte on eight lanes: not above 0 gives 0, 255 and above 255, otherwise as above.
inline __m256i round_bytes(__m256 v) {
    return round_bytes_in_range(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// A byte's value over 255, the division's very quotient without the division instruction
// (tests/engine/core/exact_division_test.cpp proves the two equal for every finite float).
inline __m256 over_255(__m256 v) { return divide_exact(v, _mm256_set1_ps(255.0f), _mm256_set1_ps(1.0f / 255.0f)); }

// Eight pixels (RGBA bytes in each 32-bit lane) under eight coverage values (one a lane).
inline __m256i blend8(__m256i px, __m256i c32, const Colour& k) {
    const __m256 v255 = _mm256_set1_ps(255.0f);
    const __m256 A = _mm256_mul_ps(over_255(_mm256_cvtepi32_ps(c32)), k.opacity);
    const __m256 da = over_255(_mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24)));
    const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), A);
    const __m256 z = _mm256_add_ps(A, _mm256_mul_ps(da, rest));
    const __m256 keep = _mm256_mul_ps(rest, da);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    auto channel = [&](__m256 colour, int shift) {
        const __m256 old = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shift), byte));
        return round_bytes(_mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(A, colour), _mm256_mul_ps(keep, old)), z));
    };
    const __m256i r = channel(k.r, 0), g = channel(k.g, 8), b = channel(k.b, 16);
    const __m256i a = round_bytes(_mm256_mul_ps(v255, z));
    const __m256i out = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                        _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
    return _mm256_and_si256(out, _mm256_castps_si256(_mm256_cmp_ps(z, _mm256_setzero_ps(), _CMP_GT_OQ)));
}

// blend8 where every pixel is opaque (Da = 1): Z is exactly 1 for every A from 0 to 1 (see
// shape_blend_avx512.cpp), so each channel's quotient is its sum as it is and the alpha byte
// 255, and the sum never needs the clamp.
inline __m256i blend8_over_opaque(__m256i px, __m256i c32, const Colour& k) {
    const __m256 A = _mm256_mul_ps(over_255(_mm256_cvtepi32_ps(c32)), k.opacity);
    const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), A);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    auto channel = [&](__m256 colour, int shift) {
        const __m256 old = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shift), byte));
        return round_bytes_in_range(_mm256_add_ps(_mm256_mul_ps(A, colour), _mm256_mul_ps(keep, old)));
    };
    const __m256i r = channel(k.r, 0), g = channel(k.g, 8), b = channel(k.b, 16);
    return _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_set1_epi32(int(0xFF000000u))));
}

// Sixteen coverage bytes with those from lane n on taken as 0.
inline __m128i coverage16(const std::uint8_t* cov, std::uint32_t n) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov));
    if (n >= 16) return c;
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_and_si128(c, _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), lane));
}

inline std::uint32_t nonzero_bits16(__m128i c) {
    return ~std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_setzero_si128()))) & 0xFFFFu;
}

inline std::uint32_t full_bits16(__m128i c) {
    return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(-1))));
}

// The sixteen pixels at p (readable and writable whole) under coverage c8 (bits `covered` not 0):
// blended where covered, stored back as they were elsewhere. `all_full`: every covered pixel is
// fully covered by an opaque colour, which gives the colour whatever the pixel held.
inline void blend16_at(std::uint8_t* p, __m128i c8, std::uint32_t covered, bool all_full, const Colour& k,
                       __m256i colour) {
    const __m256i opaque_alpha = _mm256_set1_epi32(int(0xFF000000u));
    for (int h = 0; h < 2; ++h) {
        const std::uint32_t bits = (covered >> (8 * h)) & 0xFFu;
        if (bits == 0) continue;
        __m256i* at = reinterpret_cast<__m256i*>(p + 32 * h);
        const __m256i px = _mm256_loadu_si256(at);
        const __m256i c32 = _mm256_cvtepu8_epi32(h == 0 ? c8 : _mm_srli_si128(c8, 8));
        __m256i out = colour;
        if (!all_full) {
            // Opaque pixels: the alpha byte 255, the top of the word (unsigned) at least 0xFF000000.
            const __m256i is_opaque = _mm256_cmpeq_epi32(_mm256_and_si256(px, opaque_alpha), opaque_alpha);
            const std::uint32_t opaque_bits = std::uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(is_opaque)));
            out = (bits & ~opaque_bits) == 0 ? blend8_over_opaque(px, c32, k) : blend8(px, c32, k);
        }
        const __m256i use = _mm256_cmpgt_epi32(c32, _mm256_setzero_si256());
        _mm256_storeu_si256(at, _mm256_blendv_epi8(px, out, use));
    }
}

Colour colour_of(const ShapeBlend& s) {
    return {_mm256_set1_ps(s.colour_opacity), _mm256_set1_ps(s.cr), _mm256_set1_ps(s.cg), _mm256_set1_ps(s.cb)};
}

}  // namespace

void blend_row_avx2(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from, std::uint32_t to,
                    std::uint32_t room) {
    const Colour k = colour_of(s);
    const __m256i colour = _mm256_set1_epi32(int(s.opaque_colour));
    std::uint32_t i = from;
    while (i < to) {
        const std::uint32_t n = to - i;
        const __m128i c8 = coverage16(cov + i, n);
        const std::uint32_t covered = nonzero_bits16(c8);
        if (covered == 0) {
            i += 16;
            continue;
        }
        std::uint8_t* p = d + std::size_t(i) * 4;
        bool all_full = false;  // every covered pixel fully covered by an opaque colour
        if (s.opaque) {
            const std::uint32_t full = full_bits16(c8);
            if (full == 0xFFFFu) {
                // Inside an opaque shape: the colour itself, a run of such blocks at once.
                std::uint32_t e = i + 16;
                while (e + 16 <= to &&
                       full_bits16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + e))) == 0xFFFFu)
                    e += 16;
                fill_words(p, e - i, s.opaque_colour);
                i = e;
                continue;
            }
            all_full = (covered & ~full) == 0;
        }
        // Whole vectors in and out; only at the end of the bitmap row do the last pixels go
        // through a buffer on the stack.
        if (room - i < 16) {
            alignas(32) std::uint32_t tail[16] = {};
            std::memcpy(tail, p, std::size_t(std::min(n, 16u)) * 4);
            blend16_at(reinterpret_cast<std::uint8_t*>(tail), c8, covered, all_full, k, colour);
            std::memcpy(p, tail, std::size_t(std::min(n, 16u)) * 4);
        } else {
            blend16_at(p, c8, covered, all_full, k, colour);
        }
        i += 16;
    }
}

void queue_blocks_avx2(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from,
                       std::uint32_t to, std::uint32_t room, std::vector<ShapeBlend::Block>& out) {
    // Sixty-four coverage bytes at a time from the first pixel not yet in a block: a block from
    // the first covered one, or the next sixty-four.
    const __m256i zero = _mm256_setzero_si256();
    std::uint32_t i = from;
    while (i < to) {
        const std::uint32_t n = to - i;
        const std::uint64_t lanes = n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
        const std::uint32_t lo = ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i)), zero))),
                            hi = ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i + 32)), zero)));
        const std::uint64_t covered = (std::uint64_t(lo) | std::uint64_t(hi) << 32) & lanes;
        if (covered == 0) {
            i += 64;
            continue;
        }
        const std::uint32_t a = i + std::uint32_t(__builtin_ctzll(covered));
        if (room - a < 16) {
            blend_row_avx2(s, cov, d, a, to, room);
            return;
        }
        out.push_back({cov + a, d + std::size_t(a) * 4, std::min(to - a, 16u)});
        i = a + 16;
    }
}

void blend_blocks_avx2(const ShapeBlend& s, const ShapeBlend::Block* b, std::size_t n) {
    const Colour k = colour_of(s);
    const __m256i colour = _mm256_set1_epi32(int(s.opaque_colour));
    // The picture's lines under the blocks are asked for this many blocks ahead (the blocks of
    // an outline's edge touch a new line on every row).
    constexpr std::size_t kAhead = 24;
    auto fetch = [&](std::size_t j) {
        _mm_prefetch(reinterpret_cast<const char*>(b[j].px), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(b[j].px + 63), _MM_HINT_T0);
    };
    for (std::size_t j = 0; j < std::min(n, kAhead); ++j) fetch(j);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) fetch(i + kAhead);
        const __m128i c8 = coverage16(b[i].cov, b[i].n);
        const std::uint32_t covered = nonzero_bits16(c8);
        // Full coverage of an opaque colour gives the colour whatever the pixel held.
        const bool all_full = s.opaque && (covered & ~full_bits16(c8)) == 0;
        blend16_at(b[i].px, c8, covered, all_full, k, colour);
    }
}

}  // namespace vx::shape_detail

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END
