// The shape blend on sixteen pixels at a time for processors with AVX-512 (F, BW, DQ, VL): each
// channel of sixteen pixels in the lanes of one vector, with the baseline's float operations in
// its order (no fused multiply-adds but the exact division's: the build keeps -ffp-contract=off),
// its rounding half away from zero and its Z <= 0 case, and pixels whose coverage is 0 stored
// back as they were. Every header is included before the target switch.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/exact_division.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/draw/shape_blend.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2")

namespace vx::shape_detail {

namespace {

struct Colour {
    __m512 opacity, r, g, b;
};

// round_to_byte on sixteen lanes of v from 0 to under 255.5: the truncation plus one when the
// (exact) fraction is at least a half.
inline __m512i round_bytes_in_range(__m512 v) {
    const __m512i i = _mm512_cvttps_epi32(v);
    const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(v, _mm512_cvtepi32_ps(i)), _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm512_mask_add_epi32(i, up, i, _mm512_set1_epi32(1));
}

// round_to_byte on sixteen lanes: not above 0 gives 0, 255 and above 255, otherwise as above.
inline __m512i round_bytes(__m512 v) {
    return round_bytes_in_range(_mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f)));
}

// A byte's value over 255, the division's very quotient without the division instruction
// (tests/engine/core/exact_division_test.cpp proves the two equal for every finite float).
inline __m512 over_255(__m512 v) { return divide_exact(v, _mm512_set1_ps(255.0f), _mm512_set1_ps(1.0f / 255.0f)); }

// Sixteen pixels (RGBA bytes in each 32-bit lane) under sixteen coverage bytes.
inline __m512i blend16(__m512i px, __m128i c8, const Colour& k) {
    const __m512 v255 = _mm512_set1_ps(255.0f);
    const __m512 A = _mm512_mul_ps(over_255(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(c8))), k.opacity);
    const __m512 da = over_255(_mm512_cvtepi32_ps(_mm512_srli_epi32(px, 24)));
    const __m512 rest = _mm512_sub_ps(_mm512_set1_ps(1.0f), A);
    const __m512 z = _mm512_add_ps(A, _mm512_mul_ps(da, rest));
    const __m512 keep = _mm512_mul_ps(rest, da);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    auto channel = [&](__m512 colour, int shift) {
        const __m512 old = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, unsigned(shift)), byte));
        return round_bytes(_mm512_div_ps(_mm512_add_ps(_mm512_mul_ps(A, colour), _mm512_mul_ps(keep, old)), z));
    };
    const __m512i r = channel(k.r, 0), g = channel(k.g, 8), b = channel(k.b, 16);
    const __m512i a = round_bytes(_mm512_mul_ps(v255, z));
    const __m512i out = _mm512_or_si512(_mm512_or_si512(r, _mm512_slli_epi32(g, 8)),
                                        _mm512_or_si512(_mm512_slli_epi32(b, 16), _mm512_slli_epi32(a, 24)));
    return _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(z, _mm512_setzero_ps(), _CMP_GT_OQ), out);
}

// blend16 where every pixel is opaque (Da = 1). Then (1 - A) Da is 1 - A, and Z = A + (1 - A)
// is exactly 1 for every A from 0 to 1: 1 - A is exact from A = 1/2 on, and below that rounded
// by at most half the float step under 1, so the sum lies within that half step of 1 and rounds
// to 1 (a tie goes to 1, the even one). Each channel's quotient by Z is then its sum as it is,
// and the alpha byte 255: the same bytes without three of the four divisions. That sum,
// A colour + (1 - A) old with both bytes at most 255 and A + (1 - A) within a float step of 1, is
// never below 0 nor as much as 255.5, where the clamp of round_to_byte changes nothing.
inline __m512i blend16_over_opaque(__m512i px, __m128i c8, const Colour& k) {
    const __m512 A = _mm512_mul_ps(over_255(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(c8))), k.opacity);
    const __m512 keep = _mm512_sub_ps(_mm512_set1_ps(1.0f), A);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    auto channel = [&](__m512 colour, int shift) {
        const __m512 old = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, unsigned(shift)), byte));
        return round_bytes_in_range(_mm512_add_ps(_mm512_mul_ps(A, colour), _mm512_mul_ps(keep, old)));
    };
    const __m512i r = channel(k.r, 0), g = channel(k.g, 8), b = channel(k.b, 16);
    return _mm512_or_si512(_mm512_or_si512(r, _mm512_slli_epi32(g, 8)),
                           _mm512_or_si512(_mm512_slli_epi32(b, 16), _mm512_set1_epi32(int(0xFF000000u))));
}

}  // namespace

void blend_row_avx512(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from,
                      std::uint32_t to, std::uint32_t room) {
    const Colour k{_mm512_set1_ps(s.colour_opacity), _mm512_set1_ps(s.cr), _mm512_set1_ps(s.cg), _mm512_set1_ps(s.cb)};
    const __m128i all = _mm_set1_epi8(-1);
    const __m512i colour = _mm512_set1_epi32(int(s.opaque_colour));
    std::uint32_t i = from;
    while (i < to) {
        const std::uint32_t n = to - i;
        const __mmask16 lanes = n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1u);
        const __m128i c8 = _mm_maskz_mov_epi8(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i)));
        const __mmask16 covered = _mm_test_epi8_mask(c8, c8);
        if (covered == 0) {
            i += 16;
            continue;
        }
        std::uint8_t* p = d + std::size_t(i) * 4;
        bool all_full = false;  // every covered pixel fully covered by an opaque colour
        if (s.opaque) {
            const __mmask16 full = _mm_cmpeq_epi8_mask(c8, all);
            if (full == 0xFFFF) {
                // Inside an opaque shape: the colour itself, a run of such blocks at once.
                std::uint32_t e = i + 16;
                while (e + 16 <= to &&
                       _mm_cmpeq_epi8_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + e)), all) == 0xFFFF)
                    e += 16;
                fill_words_avx512(p, e - i, s.opaque_colour);
                i = e;
                continue;
            }
            // Full coverage of an opaque colour gives the colour whatever the pixel held (A = 1,
            // Z = 1).
            all_full = (covered & __mmask16(~full)) == 0;
        }
        // Whole vectors in and out, merged in registers (masked loads and stores are slow on
        // some processors); only at the end of the bitmap row do the last pixels go through a
        // buffer on the stack.
        alignas(64) std::uint32_t tail[16];
        std::uint8_t* at = p;
        const bool short_row = room - i < 16;
        if (short_row) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, p, std::size_t(n) * 4);
            at = reinterpret_cast<std::uint8_t*>(tail);
        }
        const __m512i px = _mm512_loadu_si512(at);
        __m512i out = colour;
        if (!all_full) {
            const __mmask16 opaque_px = _mm512_cmpge_epu32_mask(px, _mm512_set1_epi32(int(0xFF000000u)));
            out = (covered & __mmask16(~opaque_px)) == 0 ? blend16_over_opaque(px, c8, k) : blend16(px, c8, k);
        }
        _mm512_storeu_si512(at, _mm512_mask_mov_epi32(px, covered, out));
        if (short_row) std::memcpy(p, tail, std::size_t(n) * 4);
        i += 16;
    }
}

void fill_words_avx512(std::uint8_t* d, std::uint32_t n, std::uint32_t word) {
    const __m512i v = _mm512_set1_epi32(int(word));
    auto at = [&](std::uint32_t i) { return d + std::size_t(i) * 4; };
    std::uint32_t i = 0;
    // A run from 32 words on (which holds at least one whole cache line) straight to memory in
    // whole lines from the first line boundary on (a start off the word grid meets none), the
    // words before that and after the last whole line in one masked store each: with the
    // masked stores a shorter run than the baseline's is worth it.
    const std::uintptr_t misaligned = reinterpret_cast<std::uintptr_t>(d) & 63;
    if (n >= 32 && misaligned % 4 == 0) {
        i = std::uint32_t((64 - misaligned) & 63) / 4;
        if (i > 0) _mm512_mask_storeu_epi32(d, __mmask16((1u << i) - 1u), v);
        for (; i + 16 <= n; i += 16) _mm512_stream_si512(reinterpret_cast<__m512i*>(at(i)), v);
    }
    for (; i + 16 <= n; i += 16) _mm512_storeu_si512(at(i), v);
    if (i < n) _mm512_mask_storeu_epi32(at(i), __mmask16((1u << (n - i)) - 1u), v);
}

void queue_blocks_avx512(const ShapeBlend& s, const std::uint8_t* cov, std::uint8_t* d, std::uint32_t from,
                         std::uint32_t to, std::uint32_t room, std::vector<ShapeBlend::Block>& out) {
    // Sixty-four coverage bytes at a time from the first pixel not yet in a block: a block from
    // the first covered one, or the next sixty-four.
    std::uint32_t i = from;
    while (i < to) {
        const std::uint32_t n = to - i;
        const __mmask64 lanes = n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
        const __m512i v = _mm512_loadu_si512(cov + i);
        const __mmask64 covered = _mm512_test_epi8_mask(v, v) & lanes;
        if (covered == 0) {
            i += 64;
            continue;
        }
        const std::uint32_t a = i + std::uint32_t(__builtin_ctzll(covered));
        if (room - a < 16) {
            blend_row_avx512(s, cov, d, a, to, room);
            return;
        }
        out.push_back({cov + a, d + std::size_t(a) * 4, std::min(to - a, 16u)});
        i = a + 16;
    }
}

void blend_blocks_avx512(const ShapeBlend& s, const ShapeBlend::Block* b, std::size_t n) {
    const Colour k{_mm512_set1_ps(s.colour_opacity), _mm512_set1_ps(s.cr), _mm512_set1_ps(s.cg), _mm512_set1_ps(s.cb)};
    const __m128i all = _mm_set1_epi8(-1);
    const __m512i colour = _mm512_set1_epi32(int(s.opaque_colour));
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
        const __mmask16 lanes = __mmask16((1u << b[i].n) - 1u);
        const __m128i c8 = _mm_maskz_mov_epi8(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[i].cov)));
        const __mmask16 covered = _mm_test_epi8_mask(c8, c8);
        const __m512i px = _mm512_loadu_si512(b[i].px);
        __m512i out = colour;
        // Full coverage of an opaque colour gives the colour whatever the pixel held.
        if (!s.opaque || (covered & __mmask16(~_mm_cmpeq_epi8_mask(c8, all))) != 0) {
            const __mmask16 opaque_px = _mm512_cmpge_epu32_mask(px, _mm512_set1_epi32(int(0xFF000000u)));
            out = (covered & __mmask16(~opaque_px)) == 0 ? blend16_over_opaque(px, c8, k) : blend16(px, c8, k);
        }
        _mm512_storeu_si512(b[i].px, _mm512_mask_mov_epi32(px, covered, out));
    }
}

}  // namespace vx::shape_detail

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END
