// The pixel kernels of the text shadow's exact blur (text_shadow.hpp), written as plain loops
// that the compiler turns into vector code. This file is included twice, each time inside a
// namespace of its own: by text_shadow.cpp for the baseline instruction set and by
// text_shadow_avx2.cpp inside its AVX2 switch, so it has no include guard and includes nothing
// (its includer brings <cstddef>, <cstdint> and <cstring> first). Both builds compute the same
// integers.

// Columns are taken in blocks; a block whose inputs are all 0 gives 0 without arithmetic (most
// of a text's box is the space around and between its glyphs).
constexpr std::size_t kShadowBlock = 32;

// The weights of three box passes of radius R in one direction away from the edges: the
// coefficients of (1 + z + ... + z^2R)^3, 6R + 1 of them, symmetric, summing to (2R + 1)^3.
template <int R>
struct ShadowTaps;
template <>
struct ShadowTaps<1> {
    static constexpr std::uint32_t w[7] = {1, 3, 6, 7, 6, 3, 1};
};
template <>
struct ShadowTaps<2> {
    static constexpr std::uint32_t w[13] = {1, 3, 6, 10, 15, 18, 19, 18, 15, 10, 6, 3, 1};
};

// The horizontal sums of one coverage row away from its edges, over n columns: out[i] = sum over
// k of w[k] x c[i + k - 3R], at most (2R + 1)^3 x 255, which fits 16 bits for R <= 2. c points
// at the first output column and is read 3R columns either side.
template <int R>
inline void shadow_h_span(const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    constexpr int mid = 3 * R;
    const std::uint8_t* s = c - mid;
    std::size_t i = 0;
    for (; i + kShadowBlock <= n; i += kShadowBlock) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < kShadowBlock + 2 * mid; k += 8) {
            std::uint64_t v;
            std::memcpy(&v, s + i + std::min<std::size_t>(k, kShadowBlock + 2 * mid - 8), 8);
            any |= v;
        }
        if (any == 0) {
            std::memset(out + i, 0, kShadowBlock * sizeof(std::uint16_t));
            continue;
        }
        for (std::size_t j = i; j < i + kShadowBlock; ++j) {
            std::uint16_t v = std::uint16_t(ShadowTaps<R>::w[mid] * s[j + mid]);
            for (int k = 0; k < mid; ++k)
                v = std::uint16_t(v + ShadowTaps<R>::w[k] * std::uint16_t(s[j + k] + s[j + 2 * mid - k]));
            out[j] = v;
        }
    }
    for (; i < n; ++i) {
        std::uint16_t v = std::uint16_t(ShadowTaps<R>::w[mid] * s[i + mid]);
        for (int k = 0; k < mid; ++k)
            v = std::uint16_t(v + ShadowTaps<R>::w[k] * std::uint16_t(s[i + k] + s[i + 2 * mid - k]));
        out[i] = v;
    }
}

// One row of the shadow's alpha from 6R + 1 rows of horizontal sums under the given weights
// (the plain taps away from the box's top and bottom, the folded ones near them): the whole
// sum S (at most D = (2R + 1)^6 x 255) and the alpha floor(S x A / D), exactly: a float
// quotient, within one of the true one, corrected by the integer remainder. S x A stays below
// 2^31 for R <= 2.
template <int R>
inline void shadow_v_row(const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
                         std::uint32_t colour_alpha, std::uint8_t* alpha) {
    constexpr int taps = 6 * R + 1;
    constexpr std::int32_t side = (2 * R + 1) * (2 * R + 1) * (2 * R + 1);
    constexpr std::int32_t D = side * side * 255;
    const float inv = 1.0f / float(D);
    const std::int32_t A = std::int32_t(colour_alpha);
    // Local copies: the byte stores below could otherwise alias the given arrays.
    std::uint32_t wt[taps];
    const std::uint16_t* rp[taps];
    for (int k = 0; k < taps; ++k) wt[k] = w[k], rp[k] = rows[k];
    auto one = [&](std::size_t i) {
        std::uint32_t s = 0;
        for (int k = 0; k < taps; ++k) s += wt[k] * rp[k][i];
        const std::int32_t N = std::int32_t(s) * A;
        std::int32_t q = std::int32_t(float(N) * inv);
        const std::int32_t rem = N - q * D;
        q += std::int32_t(rem >= D) - std::int32_t(rem < 0);
        return std::uint8_t(q);
    };
    std::size_t i = 0;
    for (; i + kShadowBlock <= n; i += kShadowBlock) {
        std::uint16_t any = 0;
        for (int k = 0; k < taps; ++k)
            for (std::size_t j = i; j < i + kShadowBlock; ++j) any |= rp[k][j];
        if (any == 0) {
            std::memset(alpha + i, 0, kShadowBlock);
            continue;
        }
        for (std::size_t j = i; j < i + kShadowBlock; ++j) alpha[j] = one(j);
    }
    for (; i < n; ++i) alpha[i] = one(i);
}

// The two entry points, for R = 1 or 2.
inline void shadow_h_span_any(std::uint32_t r, const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    if (r == 1) shadow_h_span<1>(c, n, out);
    else shadow_h_span<2>(c, n, out);
}

inline void shadow_v_row_any(std::uint32_t r, const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
                             std::uint32_t colour_alpha, std::uint8_t* alpha) {
    if (r == 1) shadow_v_row<1>(rows, w, n, colour_alpha, alpha);
    else shadow_v_row<2>(rows, w, n, colour_alpha, alpha);
}
