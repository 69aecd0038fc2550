// The text drawing passes of text_lanes.hpp on eight lanes (AVX2). Every header is included
// before the target switch, so no shared code is built for the instruction set.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/simd_lanes.hpp"
#include "engine/text/text_lanes.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx2")

namespace vx::text_lanes {

namespace {

// a x b / 255 on sixteen 16-bit lanes, rounded as pixman rounds it (bias 0x80) or as Cairo's
// own span fillers do (bias 0x7f): a x b + bias stays within 16 bits for bytes.
inline __m256i mul_div255(__m256i a, __m256i b, __m256i bias) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), bias);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(t, 8), t), 8);
}

inline __m256i mul_un8_16(__m256i a, __m256i b) { return mul_div255(a, b, _mm256_set1_epi16(0x80)); }

// Eight 32-bit values, each spread over the four 16-bit lanes of its pixel: pixels 0, 1, 4, 5
// in the first half, 2, 3, 6, 7 in the second, the order of a byte-to-word unpack of 8 words.
inline void spread_per_pixel(__m256i v32, __m256i& lo, __m256i& hi) {
    const __m256i v16 = _mm256_packs_epi32(v32, v32);       // v0..v3 v0..v3 | v4..v7 v4..v7
    const __m256i pairs = _mm256_unpacklo_epi16(v16, v16);  // v0 v0 v1 v1 .. | v4 v4 ..
    lo = _mm256_unpacklo_epi32(pairs, pairs);
    hi = _mm256_unpackhi_epi32(pairs, pairs);
}

}  // namespace

std::size_t lay_shadow_row_avx2(const float* src, std::uint32_t* row, std::size_t n, float colour_alpha,
                                const std::uint32_t colour[3]) {
    const __m256 scale = _mm256_set1_ps(colour_alpha), zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
    // The colour per channel with 255 for alpha: 255 x a / 255 is a itself.
    const __m256i sc = _mm256_setr_epi16(
        std::int16_t(colour[0]), std::int16_t(colour[1]), std::int16_t(colour[2]), 255, std::int16_t(colour[0]),
        std::int16_t(colour[1]), std::int16_t(colour[2]), 255, std::int16_t(colour[0]), std::int16_t(colour[1]),
        std::int16_t(colour[2]), 255, std::int16_t(colour[0]), std::int16_t(colour[1]), std::int16_t(colour[2]), 255);
    const __m256i full = _mm256_set1_epi16(255), nil = _mm256_setzero_si256();
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        // max first: a not-a-number or a negative value gives 0, as the scalar pass does.
        const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(src + x), scale), zero), top);
        __m256i a_lo, a_hi;
        spread_per_pixel(_mm256_cvttps_epi32(v), a_lo, a_hi);
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i d_lo = _mm256_unpacklo_epi8(dst, nil), d_hi = _mm256_unpackhi_epi8(dst, nil);
        const __m256i o_lo = _mm256_add_epi16(mul_un8_16(sc, a_lo), mul_un8_16(d_lo, _mm256_sub_epi16(full, a_lo)));
        const __m256i o_hi = _mm256_add_epi16(mul_un8_16(sc, a_hi), mul_un8_16(d_hi, _mm256_sub_epi16(full, a_hi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_packus_epi16(o_lo, o_hi));
    }
    return x;
}

std::size_t lay_shadow_alpha_row_avx2(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n,
                                      const std::uint32_t colour[3]) {
    const __m256i sc = _mm256_setr_epi16(
        std::int16_t(colour[0]), std::int16_t(colour[1]), std::int16_t(colour[2]), 255, std::int16_t(colour[0]),
        std::int16_t(colour[1]), std::int16_t(colour[2]), 255, std::int16_t(colour[0]), std::int16_t(colour[1]),
        std::int16_t(colour[2]), 255, std::int16_t(colour[0]), std::int16_t(colour[1]), std::int16_t(colour[2]), 255);
    const __m256i full = _mm256_set1_epi16(255), nil = _mm256_setzero_si256();
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        std::uint64_t a8;
        std::memcpy(&a8, alpha + x, 8);
        if (a8 == 0) continue;
        __m256i a_lo, a_hi;
        spread_per_pixel(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(std::int64_t(a8))), a_lo, a_hi);
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i d_lo = _mm256_unpacklo_epi8(dst, nil), d_hi = _mm256_unpackhi_epi8(dst, nil);
        const __m256i o_lo = _mm256_add_epi16(mul_un8_16(sc, a_lo), mul_un8_16(d_lo, _mm256_sub_epi16(full, a_lo)));
        const __m256i o_hi = _mm256_add_epi16(mul_un8_16(sc, a_hi), mul_un8_16(d_hi, _mm256_sub_epi16(full, a_hi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_packus_epi16(o_lo, o_hi));
    }
    return x;
}

std::size_t store_shadow_alpha_row_avx2(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n,
                                        const std::uint32_t colour[3]) {
    const bool black = (colour[0] | colour[1] | colour[2]) == 0;
    const __m256i bias = _mm256_set1_epi32(0x80);
    auto channel = [&](__m256i a, std::uint32_t c) {
        const __m256i t = _mm256_add_epi32(_mm256_mullo_epi16(a, _mm256_set1_epi32(std::int32_t(c))), bias);
        return _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(t, 8), t), 8);
    };
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        std::uint64_t a8;
        std::memcpy(&a8, alpha + x, 8);
        const __m256i a = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(std::int64_t(a8)));
        __m256i w = _mm256_slli_epi32(a, 24);
        if (!black && a8 != 0)
            w = _mm256_or_si256(_mm256_or_si256(w, channel(a, colour[0])),
                                _mm256_or_si256(_mm256_slli_epi32(channel(a, colour[1]), 8),
                                                _mm256_slli_epi32(channel(a, colour[2]), 16)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), w);
    }
    return x;
}

std::size_t lay_mask_rows_avx2(const std::uint8_t* cover, std::size_t cover_stride, std::uint32_t* row,
                               std::size_t row_stride, std::size_t n, std::size_t room, std::size_t rows,
                               std::uint32_t colour) {
    const bool opaque = colour >> 24 == 255;
    const __m256i sc = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(colour)));
    const __m256i full = _mm256_set1_epi16(255), nil = _mm256_setzero_si256();
    // An opaque colour by Cairo's rounding, any other by pixman's. Without the branches on full
    // and empty coverage: x 255 / 255 and x 0 / 255 are exact in both roundings, so those
    // pixels come out as the branches make them.
    const __m256i bias = _mm256_set1_epi16(opaque ? 0x7f : 0x80);
    const __m256i s_alpha = _mm256_set1_epi16(std::int16_t(colour >> 24));
    const __m256i solid = _mm256_set1_epi32(std::int32_t(colour));
    // The last part group too, where the row has room for eight words: its lanes past n have
    // coverage 0, which leaves their words as they are.
    std::size_t done = 0;
    while (done < n && done + 8 <= room) done += 8;
    for (std::size_t y = 0; y < rows; ++y, cover += cover_stride, row += row_stride)
        for (std::size_t x = 0; x < done; x += 8) {
            std::uint64_t c8 = 0;
            if (x + 8 <= n) std::memcpy(&c8, cover + x, 8);
            else
                for (std::size_t i = x; i < n; ++i) c8 |= std::uint64_t(cover[i]) << (8 * (i - x));
            if (c8 == 0) continue;
            // Fully covered by an opaque colour: the colour itself, as the scalar pass writes it.
            if (opaque && c8 == ~std::uint64_t(0)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), solid);
                continue;
            }
            __m256i c16[2];
            spread_per_pixel(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(std::int64_t(c8))), c16[0], c16[1]);
            const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
            const __m256i d16[2] = {_mm256_unpacklo_epi8(dst, nil), _mm256_unpackhi_epi8(dst, nil)};
            __m256i o[2];
            for (int h = 0; h < 2; ++h) {
                const __m256i keep = _mm256_sub_epi16(full, opaque ? c16[h] : mul_div255(s_alpha, c16[h], bias));
                o[h] = _mm256_add_epi16(mul_div255(sc, c16[h], bias), mul_div255(d16[h], keep, bias));
            }
            // The pack's saturation is the min with 255.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_packus_epi16(o[0], o[1]));
        }
    return std::min(done, n);
}

std::size_t lay_mask_row_avx2(const std::uint8_t* cover, std::uint32_t* row, std::size_t n, std::size_t room,
                              std::uint32_t colour) {
    return lay_mask_rows_avx2(cover, 0, row, 0, n, room, 1, colour);
}

std::size_t lay_cover_rows_avx2(const std::uint8_t* cover, std::size_t cover_stride, std::uint8_t* row,
                                std::size_t row_stride, std::size_t n, std::size_t rows) {
    const __m256i k255 = _mm256_set1_epi16(255), k7f = _mm256_set1_epi16(0x7f);
    const __m128i zero = _mm_setzero_si128(), k255_8 = _mm_set1_epi16(255), k7f_8 = _mm_set1_epi16(0x7f);
    for (std::size_t y = 0; y < rows; ++y, cover += cover_stride, row += row_stride) {
        std::size_t x = 0;
        for (; x + 16 <= n; x += 16) {
            // c + mul_7f(d, 255 - c), without branches, as the sixteen-bit lanes of the AVX-512 build.
            const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + x)));
            const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
            const __m256i v = _mm256_add_epi16(c, mul_div255(d, _mm256_sub_epi16(k255, c), k7f));
            // Below 256 in every lane: c + d x (255 - c) / 255 <= 255.
            const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), bytes);
        }
        // The same eight at a time, then one by one: c + mul_7f(row, 255 - c) is the pixel
        // itself where c = 0 and 255 where c = 255.
        for (; x + 8 <= n; x += 8) {
            const __m128i c8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + x));
            const __m128i d8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
            const __m128i c = _mm_unpacklo_epi8(c8, zero), d = _mm_unpacklo_epi8(d8, zero);
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k255_8, c)), k7f_8);
            const __m128i m7 = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(t, 8), t), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(_mm_add_epi16(c, m7), zero));
        }
        for (; x < n; ++x) {
            const std::uint32_t c = cover[x], t = row[x] * (255 - c) + 0x7f;
            row[x] = std::uint8_t(c + (((t >> 8) + t) >> 8));
        }
    }
    return n;
}

std::size_t lay_cover_row_avx2(const std::uint8_t* cover, std::uint8_t* row, std::size_t n) {
    const __m256i k255 = _mm256_set1_epi16(255), k7f = _mm256_set1_epi16(0x7f);
    std::size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        // c + mul_7f(d, 255 - c), without branches, as the sixteen-bit lanes of the AVX-512 build.
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + x)));
        const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        const __m256i v = _mm256_add_epi16(c, mul_div255(d, _mm256_sub_epi16(k255, c), k7f));
        // Below 256 in every lane: c + d x (255 - c) / 255 <= 255.
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), bytes);
    }
    return x;
}

std::size_t unpremultiply_row_avx2(std::uint32_t* words, std::size_t n) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const __m256 quarter = _mm256_set1_ps(0.25f);
    // Each word's bytes B, G, R, A in memory as R, G, B, A.
    const __m256i to_rgba = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4,
                                             7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i each_alpha = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7,
                                                7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i each_blue = _mm256_setr_epi8(0, 0, 0, 3, 4, 4, 4, 7, 8, 8, 8, 11, 12, 12, 12, 15, 0, 0, 0, 3, 4, 4, 4,
                                               7, 8, 8, 8, 11, 12, 12, 12, 15);
    const __m256i alpha_bytes = _mm256_set1_epi32(std::int32_t(0xFF000000u)),
                  colour_bytes = _mm256_set1_epi32(0x00FFFFFF);
    auto block = [&](std::size_t x) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + x));
        // A word whose colour bytes are all 0 (clear, or a black shadow alone) is its own
        // straight form: 0, 0, 0, A reordered is the same word.
        if (_mm256_testz_si256(w, colour_bytes)) return;
        // Every colour byte 0 or its pixel's alpha (text in white or black, a black shadow):
        // c x 255 / a is 0 or exactly 255, so the colour bytes become 0 or 255, no division.
        const __m256i alphas = _mm256_shuffle_epi8(w, each_alpha);
        const __m256i nil = _mm256_cmpeq_epi8(w, _mm256_setzero_si256());
        if (_mm256_movemask_epi8(_mm256_or_si256(nil, _mm256_cmpeq_epi8(w, alphas))) == -1) {
            const __m256i full =
                _mm256_or_si256(_mm256_andnot_si256(nil, colour_bytes), _mm256_and_si256(w, alpha_bytes));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + x), _mm256_shuffle_epi8(full, to_rgba));
            return;
        }
        const __m256i a = _mm256_srli_epi32(w, 24);
        const __m256i clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
        // Only alphas 0 and 255 (the inside of glyphs and the space between them): the bytes
        // reordered, no division.
        if (_mm256_movemask_epi8(_mm256_or_si256(clear, _mm256_cmpeq_epi32(a, byte))) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + x),
                                _mm256_andnot_si256(clear, _mm256_shuffle_epi8(w, to_rgba)));
            return;
        }
        const __m256 fa = _mm256_cvtepi32_ps(a);
        // floor(c x 255 / a + 0.5) is floor(m / 2a) for the integer m = 510c + a (the float
        // quotient lies at least 1 / 2a from the next integer, far beyond its rounding). Here
        // it is (255c + a / 2 + 1/4) times one reciprocal of a per pixel: the quarter puts the
        // product at least 1 / 4a inside the right integer, and the product's own error is
        // below 1e-4. A lane of alpha 0 is cleared below.
        const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), fa);
        const __m256 base = _mm256_add_ps(_mm256_mul_ps(fa, half), quarter);
        auto straight = [&](int shift) {
            const __m256 c = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w, shift), byte));
            const __m256 q = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(c, k255), base), inv);
            // Never below 0: every term is.
            return _mm256_cvttps_epi32(_mm256_min_ps(q, k255));
        };
        // Grey pixels only (white or black text over a black shadow): one channel for three.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, _mm256_shuffle_epi8(w, each_blue))) == -1) {
            const __m256i v = straight(0);
            __m256i out = _mm256_or_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(v, 16), _mm256_slli_epi32(a, 24)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + x), _mm256_andnot_si256(clear, out));
            return;
        }
        const __m256i r = straight(16), g = straight(8), b = straight(0);
        __m256i out = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                      _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
        out = _mm256_andnot_si256(clear, out);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + x), out);
    };
    std::size_t x = 0;
    // Most of a text canvas is clear or a black shadow, which stay as they are: 32 words are
    // tested at once.
    for (; x + 32 <= n; x += 32) {
        const __m256i* p = reinterpret_cast<const __m256i*>(words + x);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)),
                                            _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
        if (_mm256_testz_si256(any, colour_bytes)) continue;
        for (std::size_t k = 0; k < 32; k += 8) block(x + k);
    }
    for (; x + 8 <= n; x += 8) block(x);
    return x;
}

std::size_t lay_color_row_avx2(const std::uint32_t* src, std::uint32_t* row, std::size_t n, std::uint32_t opacity) {
    const __m256i nil = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    const __m256i o16 = _mm256_set1_epi16(std::int16_t(opacity));
    // Each pixel's alpha in the four 16-bit lanes of its channels.
    const __m256i each_alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                                7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        if (_mm256_testz_si256(s, s)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i s16[2] = {_mm256_unpacklo_epi8(s, nil), _mm256_unpackhi_epi8(s, nil)};
        const __m256i d16[2] = {_mm256_unpacklo_epi8(d, nil), _mm256_unpackhi_epi8(d, nil)};
        __m256i o[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i a = mul_un8_16(_mm256_shuffle_epi8(s16[h], each_alpha), o16);
            o[h] = _mm256_add_epi16(mul_un8_16(s16[h], o16), mul_un8_16(d16[h], _mm256_sub_epi16(full, a)));
        }
        // The pack's saturation is the min with 255; a transparent source word leaves its word
        // as it is (x 255 / 255 is exact).
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_packus_epi16(o[0], o[1]));
    }
    return x;
}

}  // namespace vx::text_lanes

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END
