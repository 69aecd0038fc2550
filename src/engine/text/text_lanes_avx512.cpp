// The text drawing passes of text_lanes.hpp on sixteen pixels a step (AVX-512 BW), the last part
// step through masked loads and stores, so each does the whole row. Every header is included
// before the target switch, so no shared code is built for the instruction set.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/simd_lanes.hpp"
#include "engine/text/text_lanes.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2")

namespace vx::text_lanes {

namespace {

// a x b / 255 on 16-bit lanes, rounded with the given bias, as in the eight-lane build.
inline __m512i mul_div255(__m512i a, __m512i b, __m512i bias) {
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, b), bias);
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_srli_epi16(t, 8), t), 8);
}

// The lanes of the step starting at x of n.
inline __mmask16 step_mask(std::size_t x, std::size_t n) {
    return n - x >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - x)) - 1);
}

// Sixteen words, whole steps by plain moves, the last part step masked (lanes past it load as 0).
inline __m512i load_words(const std::uint32_t* p, __mmask16 k) {
    return k == 0xFFFF ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(k, p);
}
inline void store_words(std::uint32_t* p, __mmask16 k, __m512i v) {
    if (k == 0xFFFF) _mm512_storeu_si512(p, v);
    else _mm512_mask_storeu_epi32(p, k, v);
}

}  // namespace

std::size_t store_shadow_alpha_row_avx512(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n,
                                          const std::uint32_t colour[3]) {
    const bool black = (colour[0] | colour[1] | colour[2]) == 0;
    const __m512i bias = _mm512_set1_epi32(0x80);
    auto channel = [&](__m512i a, std::uint32_t c) {
        // a x c < 2^16: the low 16-bit product is the whole one, the high half stays 0.
        const __m512i t = _mm512_add_epi32(_mm512_mullo_epi16(a, _mm512_set1_epi32(std::int32_t(c))), bias);
        return _mm512_srli_epi32(_mm512_add_epi32(_mm512_srli_epi32(t, 8), t), 8);
    };
    for (std::size_t x = 0; x < n; x += 16) {
        const __mmask16 k = step_mask(x, n);
        const __m128i a8 = k == 0xFFFF ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + x))
                                       : _mm_maskz_loadu_epi8(k, alpha + x);
        const __m512i a = _mm512_cvtepu8_epi32(a8);
        __m512i w = _mm512_slli_epi32(a, 24);
        if (!black && !_mm_testz_si128(a8, a8))
            w = _mm512_or_si512(_mm512_or_si512(w, channel(a, colour[0])),
                                _mm512_or_si512(_mm512_slli_epi32(channel(a, colour[1]), 8),
                                                _mm512_slli_epi32(channel(a, colour[2]), 16)));
        store_words(row + x, k, w);
    }
    return n;
}

std::size_t lay_mask_rows_avx512(const std::uint8_t* cover, std::size_t cover_stride, std::uint32_t* row,
                                 std::size_t row_stride, std::size_t n, std::size_t rows, std::uint32_t colour) {
    const bool opaque = colour >> 24 == 255;
    const __m512i sc = _mm512_cvtepu8_epi16(_mm256_set1_epi32(std::int32_t(colour)));
    const __m512i full = _mm512_set1_epi16(255), nil = _mm512_setzero_si512();
    // As in the eight-lane build: no branches on full and empty coverage, whose lanes come out
    // as the scalar pass's branches make them.
    const __m512i bias = _mm512_set1_epi16(opaque ? 0x7f : 0x80);
    const __m512i s_alpha = _mm512_set1_epi16(std::int16_t(colour >> 24));
    // Each pixel's coverage byte into its word's four bytes.
    const __m512i spread = _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0);
    const __mmask16 last = step_mask(n & ~std::size_t(15), n);
    for (std::size_t y = 0; y < rows; ++y, cover += cover_stride, row += row_stride)
        for (std::size_t x = 0; x < n; x += 16) {
            const __mmask16 k = n - x >= 16 ? __mmask16(0xFFFF) : last;
            const __m128i c8 = k == 0xFFFF ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + x))
                                           : _mm_maskz_loadu_epi8(k, cover + x);
            // No branches on empty or full steps either: within a glyph's box they come and go
            // too often to be foretold, and the arithmetic gives their words as they are.
            const __m512i cw = _mm512_shuffle_epi8(_mm512_cvtepu8_epi32(c8), spread);
            const __m512i dst = load_words(row + x, k);
            const __m512i c16[2] = {_mm512_unpacklo_epi8(cw, nil), _mm512_unpackhi_epi8(cw, nil)};
            const __m512i d16[2] = {_mm512_unpacklo_epi8(dst, nil), _mm512_unpackhi_epi8(dst, nil)};
            __m512i o[2];
            for (int h = 0; h < 2; ++h) {
                const __m512i keep = _mm512_sub_epi16(full, opaque ? c16[h] : mul_div255(s_alpha, c16[h], bias));
                o[h] = _mm512_add_epi16(mul_div255(sc, c16[h], bias), mul_div255(d16[h], keep, bias));
            }
            // The pack's saturation is the min with 255.
            store_words(row + x, k, _mm512_packus_epi16(o[0], o[1]));
        }
    return n;
}

std::size_t lay_mask_row_avx512(const std::uint8_t* cover, std::uint32_t* row, std::size_t n, std::uint32_t colour) {
    return lay_mask_rows_avx512(cover, 0, row, 0, n, 1, colour);
}

std::size_t lay_cover_rows_avx512(const std::uint8_t* cover, std::size_t cover_stride, std::uint8_t* row,
                                  std::size_t row_stride, std::size_t n, std::size_t rows) {
    const __m512i k255 = _mm512_set1_epi16(255), k7f = _mm512_set1_epi16(0x7f);
    const __mmask32 last = __mmask32((std::uint64_t(1) << (n & 31)) - 1);
    for (std::size_t y = 0; y < rows; ++y, cover += cover_stride, row += row_stride)
        for (std::size_t x = 0; x < n; x += 32) {
            const bool whole = n - x >= 32;
            const __mmask32 k = whole ? __mmask32(0xFFFFFFFFu) : last;
            const __m256i c8 = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cover + x))
                                     : _mm256_maskz_loadu_epi8(k, cover + x);
            const __m256i d8 = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x))
                                     : _mm256_maskz_loadu_epi8(k, row + x);
            // c + mul_7f(d, 255 - c), without branches: the pixel itself where c = 0, 255 where
            // c = 255, the coverage itself where nothing is under the glyph yet.
            const __m512i c = _mm512_cvtepu8_epi16(c8), d = _mm512_cvtepu8_epi16(d8);
            const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(d, _mm512_sub_epi16(k255, c)), k7f);
            const __m512i m7 = _mm512_srli_epi16(_mm512_add_epi16(_mm512_srli_epi16(t, 8), t), 8);
            // Below 256 in every lane: c + d x (255 - c) / 255 <= 255.
            const __m256i v = _mm512_cvtepi16_epi8(_mm512_add_epi16(c, m7));
            if (whole) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), v);
            else _mm256_mask_storeu_epi8(row + x, k, v);
        }
    return n;
}

std::size_t lay_cover_row_avx512(const std::uint8_t* cover, std::uint8_t* row, std::size_t n) {
    return lay_cover_rows_avx512(cover, 0, row, 0, n, 1);
}

std::size_t unpremultiply_row_avx512(std::uint32_t* words, std::size_t n) {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512 k255 = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f), quarter = _mm512_set1_ps(0.25f);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512i alpha_bytes = _mm512_set1_epi32(std::int32_t(0xFF000000u)),
                  colour_bytes = _mm512_set1_epi32(0x00FFFFFF);
    // Each word's blue byte into its first three bytes (a grey word's three colours are equal).
    const __m512i each_blue = _mm512_set_epi8(15, 12, 12, 12, 11, 8, 8, 8, 7, 4, 4, 4, 3, 0, 0, 0, 15, 12, 12, 12, 11,
                                              8, 8, 8, 7, 4, 4, 4, 3, 0, 0, 0, 15, 12, 12, 12, 11, 8, 8, 8, 7, 4, 4, 4,
                                              3, 0, 0, 0, 15, 12, 12, 12, 11, 8, 8, 8, 7, 4, 4, 4, 3, 0, 0, 0);
    // A lane's low byte into its first three bytes, the fourth cleared.
    const __m512i grey_word = _mm512_set_epi8(-1, 12, 12, 12, -1, 8, 8, 8, -1, 4, 4, 4, -1, 0, 0, 0, -1, 12, 12, 12, -1,
                                              8, 8, 8, -1, 4, 4, 4, -1, 0, 0, 0, -1, 12, 12, 12, -1, 8, 8, 8, -1, 4, 4,
                                              4, -1, 0, 0, 0, -1, 12, 12, 12, -1, 8, 8, 8, -1, 4, 4, 4, -1, 0, 0, 0);
    auto block = [&](std::size_t x, __mmask16 k) {
        const __m512i w = load_words(words + x, k);
        // Words whose colour bytes are all 0 (clear, or a black shadow alone) are their own
        // straight form and are kept; lanes past n load as 0. No branch on a step of them alone:
        // among glyphs it could not be foretold.
        const __mmask16 coloured = _mm512_test_epi32_mask(w, colour_bytes);
        const __m512i a = _mm512_srli_epi32(w, 24);
        // The eight-lane build's arithmetic, lane for lane: floor(c x 255 / a + 0.5) as
        // (255c + a / 2 + 1/4) times one reciprocal of a, never below 0, at most 255. It
        // gives c itself for alpha 255 and 0 for colour 0, so every word takes it; a lane of
        // alpha 0 is cleared.
        const __m512 fa = _mm512_cvtepi32_ps(a);
        const __m512 inv = _mm512_div_ps(one, fa);
        const __m512 base = _mm512_add_ps(_mm512_mul_ps(fa, half), quarter);
        auto straight = [&](int shift) {
            const __m512 c = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(w, shift), byte));
            const __m512 q = _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(c, k255), base), inv);
            return _mm512_cvttps_epi32(_mm512_min_ps(q, k255));
        };
        const __mmask16 live = _mm512_test_epi32_mask(w, alpha_bytes);
        __m512i out;
        if (_mm512_cmpneq_epi8_mask(w, _mm512_shuffle_epi8(w, each_blue)) == 0) {
            // Grey pixels only (white or black text over a black shadow): one channel for three.
            out = _mm512_or_si512(_mm512_shuffle_epi8(straight(0), grey_word), _mm512_and_si512(w, alpha_bytes));
        } else {
            const __m512i r = straight(16), g = straight(8), b = straight(0);
            out = _mm512_or_si512(_mm512_or_si512(r, _mm512_slli_epi32(g, 8)),
                                  _mm512_or_si512(_mm512_slli_epi32(b, 16), _mm512_and_si512(w, alpha_bytes)));
        }
        // Only the coloured words change: the others are already straight.
        const __m512i kept = _mm512_mask_mov_epi32(w, coloured, _mm512_maskz_mov_epi32(live, out));
        store_words(words + x, k, kept);
    };
    std::size_t x = 0;
    // Most of a text canvas is clear or a black shadow, which stay as they are: 64 words are
    // tested at once.
    for (; x + 64 <= n; x += 64) {
        const __m512i* p = reinterpret_cast<const __m512i*>(words + x);
        const __m512i any = _mm512_or_si512(_mm512_or_si512(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 1)),
                                            _mm512_or_si512(_mm512_loadu_si512(p + 2), _mm512_loadu_si512(p + 3)));
        if (_mm512_test_epi32_mask(any, colour_bytes) == 0) continue;
        for (std::size_t k = 0; k < 64; k += 16) block(x + k, 0xFFFF);
    }
    for (; x < n; x += 16) block(x, step_mask(x, n));
    return n;
}

}  // namespace vx::text_lanes

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END
