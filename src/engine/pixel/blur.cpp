// The box-pass blur: running-sum box passes on float buffers and the bitmap blur built on them.
//
// Three horizontal and three vertical running-sum passes, in that alternating order. Each
// running sum is carried from the first sample of its row or column to the last, so a value's
// exact bits depend on everything before it in that row or column; the fast path keeps every
// one of those sums and their order, and only changes where and when they are computed.
//
// The picture is cut into columns of tiles. A tile runs all six passes over its columns, a few
// rows at a time from top to bottom, and everything it keeps between rows (the vertical passes'
// input rows and sums) is small enough to stay in the core's own cache. The tile's vertical sums
// are its own; its horizontal sums come in from the tile on its left: for every row and pass,
// the left tile hands on the running sum at the boundary and the r samples just before it.
// The samples ahead of a tile's last column belong to the next tile, so each tile also runs
// its first two passes a little past its right edge (2r + 1 columns for the first, r + 1 for
// the second): the same sums from the same inputs, so the same bits the next tile computes.
//
// Work is handed out as (tile, band of rows) tasks: a band waits for the same band of the tile
// on its left and for the band above it, and a tile runs at most a few bands ahead of the tile
// on its right (the hand-over slots are reused). A single thread takes the tasks in an order
// that stays with one tile for as many bands as it may, so that the tile's rows are still in
// its cache from one band to the next. Every task computes exactly what the plain passes
// would, so the result never depends on the schedule or the number of threads. A blur whose
// radius nears the picture's height falls back to whole-buffer passes.
//
// Two blurs can be chained, the second's input made from the first's result: the second's tasks
// follow the first's a few bands behind through a ring of full rows, so the intermediate
// picture is never held whole.
#include "engine/pixel/blur.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

#include <tbb/global_control.h>

#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/prefetch.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/blur_rows.hpp"
#include "engine/pixel/raster.hpp"

// The eight-lane sums pass vectors between inlined helpers only (see simd_lanes.hpp). GCC gives
// its note on them at the end of the file, so the switch stays on to the end.
VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {

namespace {

// Radii past this are no blur a picture can show any more (the result is flat long before);
// the cap keeps a stray huge sigma from turning the edge sums into a hang.
constexpr std::uint32_t kMaxRadius = 1u << 16;

// The whole-buffer vertical pass works in strips of this many columns.
constexpr std::size_t kStripColumns = 64;

// Rows each stage of a tile takes per step (at most; see plan_tiles), rows per task (a band of
// steps), and how many bands a tile may run ahead of the tile on its right.
constexpr std::size_t kStepRows = 8;
constexpr std::size_t kBandRows = 64;
constexpr std::size_t kHandoffBands = 4;

VX_SIMD_DIAGNOSTICS_BEGIN
struct Lane4 {
    using T = v4;
    __attribute__((always_inline)) static T load(const float* p) { return load4(p); }
    __attribute__((always_inline)) static void store(float* p, T v) { store4(p, v); }
    __attribute__((always_inline)) static T splat(float w) { return T{w, w, w, w}; }
};
struct Lane8 {
    using T = v8;
    __attribute__((always_inline)) static T load(const float* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    __attribute__((always_inline)) static void store(float* p, T v) { std::memcpy(p, &v, sizeof v); }
    __attribute__((always_inline)) static T splat(float w) { return T{w, w, w, w, w, w, w, w}; }
};
// Three channels (an opaque picture's colour) in the low lanes of a four-lane register, loaded
// and stored as eight bytes and four (a copy through memory would stall the load on the store);
// the fourth lane stays 0 and is never stored.
struct Lane3 {
    using T = v4;
    __attribute__((always_inline)) static T load(const float* p) {
#if defined(__SSE2__)
        const __m128 lo = _mm_castsi128_ps(_mm_loadu_si64(p));
        return T(_mm_movelh_ps(lo, _mm_load_ss(p + 2)));
#else
        return T{p[0], p[1], p[2], 0.0f};
#endif
    }
    __attribute__((always_inline)) static void store(float* p, T v) {
#if defined(__SSE2__)
        _mm_storeu_si64(p, _mm_castps_si128(__m128(v)));
        _mm_store_ss(p + 2, _mm_movehl_ps(__m128(v), __m128(v)));
#else
        p[0] = v[0], p[1] = v[1], p[2] = v[2];
#endif
    }
    __attribute__((always_inline)) static T splat(float w) { return T{w, w, w, w}; }
};
// Six channels (six planes of a pixel) in the low lanes of an eight-lane register, loaded and
// stored as sixteen bytes and eight.
struct Lane6 {
    using T = v8;
    __attribute__((always_inline)) static T load(const float* p) {
#if defined(__SSE2__)
        const v4 lo = load4(p);
        const v4 hi = v4(_mm_castsi128_ps(_mm_loadu_si64(p + 4)));
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#else
        return T{p[0], p[1], p[2], p[3], p[4], p[5], 0.0f, 0.0f};
#endif
    }
    __attribute__((always_inline)) static void store(float* p, T v) {
#if defined(__SSE2__)
        store4(p, __builtin_shufflevector(v, v, 0, 1, 2, 3));
        _mm_storeu_si64(p + 4, _mm_castps_si128(__m128(__builtin_shufflevector(v, v, 4, 5, 6, 7))));
#else
        for (int c = 0; c < 6; ++c) p[c] = v[c];
#endif
    }
    __attribute__((always_inline)) static T splat(float w) { return T{w, w, w, w, w, w, w, w}; }
};
struct Lane1 {
    using T = float;
    __attribute__((always_inline)) static T load(const float* p) { return *p; }
    __attribute__((always_inline)) static void store(float* p, T v) { *p = v; }
    __attribute__((always_inline)) static T splat(float w) { return w; }
};

// Horizontal running sums of N rows side by side (each chain in a register of its own hides the
// add latency one row is bound by). s[i] and d[i] point at the stretch's first column, a column
// u's value at u * stride. a[i] holds the sum for column 0 on entry and the sum for column `cap`
// on return. Columns [0, end) are written; the sample ahead of column u is min(u + r + 1, hi),
// the one behind max(u - r, lo), so edges repeat. Past `cap` no sum is handed on and the step
// after the last column is skipped (its samples may lie beyond the stretch's input).
template <class L, int N>
__attribute__((always_inline)) inline void h_rows(const float* const* s, float* const* d, float* const* a,
                                                  std::size_t stride, std::int64_t cap, std::int64_t end,
                                                  std::int64_t lo, std::int64_t hi, std::int64_t r, float w) {
    using T = typename L::T;
    // Local copies: the stores below could otherwise be taken to change the pointer arrays.
    const float* __restrict sp[N];
    float* __restrict dp[N];
    T acc[N];
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i) {
        sp[i] = s[i];
        dp[i] = d[i];
        acc[i] = L::load(a[i]);
    }
    const T wv = L::splat(w);
    const std::int64_t st = std::int64_t(stride);
    // The columns [m0, m1) read neither edge's repeated sample: there the same step at fixed
    // offsets, without the clamped columns.
    const std::int64_t m0 = std::min(lo + r, cap), m1 = std::max(m0, std::min(hi - r, cap));
    std::int64_t u = 0;
    for (; u < cap; ++u) {
        if (u == m0 && m1 > m0) {
            const std::int64_t ahead = (r + 1) * st, behind = -r * st;
            for (std::int64_t o = m0 * st; o < m1 * st; o += st) {
#pragma GCC unroll 4
                for (int i = 0; i < N; ++i) {
                    L::store(dp[i] + o, wv * acc[i]);
                    acc[i] += L::load(sp[i] + o + ahead) - L::load(sp[i] + o + behind);
                }
            }
            u = m1;
            if (u >= cap) break;
        }
        const std::int64_t ia = std::min(u + r + 1, hi) * st, is = std::max(u - r, lo) * st;
#pragma GCC unroll 4
        for (int i = 0; i < N; ++i) {
            L::store(dp[i] + u * st, wv * acc[i]);
            acc[i] += L::load(sp[i] + ia) - L::load(sp[i] + is);
        }
    }
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i) L::store(a[i], acc[i]);
    for (; u < end; ++u) {
#pragma GCC unroll 4
        for (int i = 0; i < N; ++i) L::store(dp[i] + u * st, wv * acc[i]);
        if (u + 1 == end) break;
        const std::int64_t ia = std::min(u + r + 1, hi) * st, is = std::max(u - r, lo) * st;
#pragma GCC unroll 4
        for (int i = 0; i < N; ++i) acc[i] += L::load(sp[i] + ia) - L::load(sp[i] + is);
    }
}

template <class L>
__attribute__((always_inline)) inline void h_rows_n(int n, const float* const* s, float* const* d, float* const* a,
                                                    std::size_t stride, std::int64_t cap, std::int64_t end,
                                                    std::int64_t lo, std::int64_t hi, std::int64_t r, float w) {
    switch (n) {
        case 4: return h_rows<L, 4>(s, d, a, stride, cap, end, lo, hi, r, w);
        case 3: return h_rows<L, 3>(s, d, a, stride, cap, end, lo, hi, r, w);
        case 2: return h_rows<L, 2>(s, d, a, stride, cap, end, lo, hi, r, w);
        default: return h_rows<L, 1>(s, d, a, stride, cap, end, lo, hi, r, w);
    }
}

// Up to four rows of one horizontal pass over a stretch (see h_rows); a[i] holds ch sums. As
// with v_step below, the AVX2 build does the same single-precision operations lane by lane.
__attribute__((always_inline)) inline void h_run_narrow(int n, const float* const* s, float* const* d, float* const* a,
                                                        std::size_t ch, std::int64_t cap, std::int64_t end,
                                                        std::int64_t lo, std::int64_t hi, std::int64_t r, float w) {
    if (ch == 4) return h_rows_n<Lane4>(n, s, d, a, 4, cap, end, lo, hi, r, w);
    if (ch == 8) return h_rows_n<Lane8>(n, s, d, a, 8, cap, end, lo, hi, r, w);
    if (ch == 3) return h_rows_n<Lane3>(n, s, d, a, 3, cap, end, lo, hi, r, w);
    if (ch == 6) return h_rows_n<Lane6>(n, s, d, a, 6, cap, end, lo, hi, r, w);
    for (std::size_t c = 0; c < ch; ++c) {
        const float* sc[4];
        float* dc[4];
        float* ac[4];
        for (int i = 0; i < n; ++i) {
            sc[i] = s[i] + c;
            dc[i] = d[i] + c;
            ac[i] = a[i] + c;
        }
        h_rows_n<Lane1>(n, sc, dc, ac, ch, cap, end, lo, hi, r, w);
    }
}

bool has_avx512();

#if defined(__x86_64__)
__attribute__((target("avx2"))) void h_run_avx2(int n, const float* const* s, float* const* d, float* const* a,
                                                std::size_t ch, std::int64_t cap, std::int64_t end, std::int64_t lo,
                                                std::int64_t hi, std::int64_t r, float w) {
    h_run_narrow(n, s, d, a, ch, cap, end, lo, hi, r, w);
}
#endif

#if defined(__x86_64__)
// Four rows of four channels in one sixteen-lane register, a row a quarter: one chain of sums
// instead of four, each lane doing what h_rows does for its row and channel. Three channels
// take the low three lanes of each quarter, loaded and stored under a mask (the fourth stays 0).
template <int C>
__attribute__((target("avx512f,avx512vl"), always_inline)) inline __m128 row_load(const float* p) {
    if constexpr (C == 4) return _mm_loadu_ps(p);
    else return _mm_maskz_loadu_ps(0x7, p);
}
template <int C>
__attribute__((target("avx512f,avx512vl"), always_inline)) inline void row_store(float* p, __m128 v) {
    if constexpr (C == 4) _mm_storeu_ps(p, v);
    else _mm_mask_storeu_ps(p, 0x7, v);
}
template <int C>
__attribute__((target("avx512f,avx512vl"), always_inline)) inline __m512 rows4_load(const float* const* p,
                                                                                    std::int64_t at) {
    __m512 v = _mm512_castps128_ps512(row_load<C>(p[0] + at));
    v = _mm512_insertf32x4(v, row_load<C>(p[1] + at), 1);
    v = _mm512_insertf32x4(v, row_load<C>(p[2] + at), 2);
    return _mm512_insertf32x4(v, row_load<C>(p[3] + at), 3);
}
template <int C>
__attribute__((target("avx512f,avx512vl"), always_inline)) inline void rows4_store(float* const* p, std::int64_t at,
                                                                                   __m512 v) {
    row_store<C>(p[0] + at, _mm512_castps512_ps128(v));
    row_store<C>(p[1] + at, _mm512_extractf32x4_ps(v, 1));
    row_store<C>(p[2] + at, _mm512_extractf32x4_ps(v, 2));
    row_store<C>(p[3] + at, _mm512_extractf32x4_ps(v, 3));
}
template <int C>
__attribute__((target("avx512f,avx512vl"))) void h_rows4_avx512(const float* const* s, float* const* d, float* const* a,
                                                                std::int64_t cap, std::int64_t end, std::int64_t lo,
                                                                std::int64_t hi, std::int64_t r, float w) {
    const float* sp[4] = {s[0], s[1], s[2], s[3]};
    float* dp[4] = {d[0], d[1], d[2], d[3]};
    __m512 acc = rows4_load<C>(a, 0);
    const __m512 wv = _mm512_set1_ps(w);
    std::int64_t u = 0;
    for (; u < cap; ++u) {
        const std::int64_t ia = std::min(u + r + 1, hi) * C, is = std::max(u - r, lo) * C;
        rows4_store<C>(dp, u * C, _mm512_mul_ps(wv, acc));
        acc = _mm512_add_ps(acc, _mm512_sub_ps(rows4_load<C>(sp, ia), rows4_load<C>(sp, is)));
    }
    rows4_store<C>(a, 0, acc);
    for (; u < end; ++u) {
        rows4_store<C>(dp, u * C, _mm512_mul_ps(wv, acc));
        if (u + 1 == end) break;
        const std::int64_t ia = std::min(u + r + 1, hi) * C, is = std::max(u - r, lo) * C;
        acc = _mm512_add_ps(acc, _mm512_sub_ps(rows4_load<C>(sp, ia), rows4_load<C>(sp, is)));
    }
}

// Four rows of six or eight channels, two rows a register (a row a half, six channels under a
// mask), each lane doing what h_rows does for its row and channel.
#define VX_BLUR_WIDE __attribute__((target("avx512f,avx512vl,avx512dq"), always_inline))
template <int C>
VX_BLUR_WIDE inline __m256 half_load(const float* p) {
    if constexpr (C == 8) return _mm256_loadu_ps(p);
    else return _mm256_maskz_loadu_ps(0x3F, p);
}
template <int C>
VX_BLUR_WIDE inline void half_store(float* p, __m256 v) {
    if constexpr (C == 8) _mm256_storeu_ps(p, v);
    else _mm256_mask_storeu_ps(p, 0x3F, v);
}
template <int C>
VX_BLUR_WIDE inline __m512 rows2_load(const float* p0, const float* p1) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(half_load<C>(p0)), half_load<C>(p1), 1);
}
template <int C>
VX_BLUR_WIDE inline void rows2_store(float* p0, float* p1, __m512 v) {
    half_store<C>(p0, _mm512_castps512_ps256(v));
    half_store<C>(p1, _mm512_extractf32x8_ps(v, 1));
}
#undef VX_BLUR_WIDE
template <int C>
__attribute__((target("avx512f,avx512vl,avx512dq"))) void h_rows4_wide_avx512(const float* const* s, float* const* d,
                                                                              float* const* a, std::int64_t cap,
                                                                              std::int64_t end, std::int64_t lo,
                                                                              std::int64_t hi, std::int64_t r,
                                                                              float w) {
    const float *s0 = s[0], *s1 = s[1], *s2 = s[2], *s3 = s[3];
    float *d0 = d[0], *d1 = d[1], *d2 = d[2], *d3 = d[3];
    __m512 acc0 = rows2_load<C>(a[0], a[1]), acc1 = rows2_load<C>(a[2], a[3]);
    const __m512 wv = _mm512_set1_ps(w);
    std::int64_t u = 0;
    for (; u < cap; ++u) {
        rows2_store<C>(d0 + u * C, d1 + u * C, _mm512_mul_ps(wv, acc0));
        rows2_store<C>(d2 + u * C, d3 + u * C, _mm512_mul_ps(wv, acc1));
        const std::int64_t ia = std::min(u + r + 1, hi) * C, is = std::max(u - r, lo) * C;
        acc0 = _mm512_add_ps(acc0, _mm512_sub_ps(rows2_load<C>(s0 + ia, s1 + ia), rows2_load<C>(s0 + is, s1 + is)));
        acc1 = _mm512_add_ps(acc1, _mm512_sub_ps(rows2_load<C>(s2 + ia, s3 + ia), rows2_load<C>(s2 + is, s3 + is)));
    }
    rows2_store<C>(a[0], a[1], acc0);
    rows2_store<C>(a[2], a[3], acc1);
    for (; u < end; ++u) {
        rows2_store<C>(d0 + u * C, d1 + u * C, _mm512_mul_ps(wv, acc0));
        rows2_store<C>(d2 + u * C, d3 + u * C, _mm512_mul_ps(wv, acc1));
        if (u + 1 == end) break;
        const std::int64_t ia = std::min(u + r + 1, hi) * C, is = std::max(u - r, lo) * C;
        acc0 = _mm512_add_ps(acc0, _mm512_sub_ps(rows2_load<C>(s0 + ia, s1 + ia), rows2_load<C>(s0 + is, s1 + is)));
        acc1 = _mm512_add_ps(acc1, _mm512_sub_ps(rows2_load<C>(s2 + ia, s3 + ia), rows2_load<C>(s2 + is, s3 + is)));
    }
}
#endif

#if defined(__x86_64__)
// Four rows of three channels on AVX2, each row's sums in the low three lanes of a register of
// its own, as h_rows does them with Lane3, but each sample read as four floats where its column
// is not the row's last (the fourth, the next column's first channel, lands in the unused lane)
// and each result stored as four floats where another column follows (the fourth lands on that
// column's first channel, which its own store writes again afterwards).
__attribute__((target("avx2"), always_inline)) inline __m128 load3(const float* p, bool whole) {
    if (whole) return _mm_loadu_ps(p);
    return _mm_castsi128_ps(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                               _mm_cvtsi32_si128(*reinterpret_cast<const int*>(p + 2))));
}
__attribute__((target("avx2"), always_inline)) inline void store3(float* p, __m128 v, bool whole) {
    if (whole) {
        _mm_storeu_ps(p, v);
        return;
    }
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}
__attribute__((target("avx2"))) void h_rows3x4_avx2(const float* const* s, float* const* d, float* const* a,
                                                    std::int64_t cap, std::int64_t end, std::int64_t lo,
                                                    std::int64_t hi, std::int64_t r, float w) {
    const float* __restrict s0 = s[0];
    const float* __restrict s1 = s[1];
    const float* __restrict s2 = s[2];
    const float* __restrict s3 = s[3];
    float* __restrict d0 = d[0];
    float* __restrict d1 = d[1];
    float* __restrict d2 = d[2];
    float* __restrict d3 = d[3];
    __m128 a0 = load3(a[0], false), a1 = load3(a[1], false), a2 = load3(a[2], false), a3 = load3(a[3], false);
    const __m128 wv = _mm_set1_ps(w);
    // The columns [m0, m1) read neither edge's repeated sample, take whole loads and stores, and
    // hand on no sum: there the step is the same operations without the edge tests.
    const std::int64_t m0 = std::min(lo + r, cap);
    const std::int64_t m1 = std::max(m0, std::min({hi - r - 1, end - 1, cap}));
    std::int64_t u = 0;
    for (; u < cap; ++u) {
        if (u == m0 && m1 > m0) {
            const std::int64_t ahead = (r + 1) * 3, behind = -r * 3;
            for (std::int64_t o = m0 * 3; o < m1 * 3; o += 3) {
                _mm_storeu_ps(d0 + o, _mm_mul_ps(wv, a0));
                _mm_storeu_ps(d1 + o, _mm_mul_ps(wv, a1));
                _mm_storeu_ps(d2 + o, _mm_mul_ps(wv, a2));
                _mm_storeu_ps(d3 + o, _mm_mul_ps(wv, a3));
                a0 = _mm_add_ps(a0, _mm_sub_ps(_mm_loadu_ps(s0 + o + ahead), _mm_loadu_ps(s0 + o + behind)));
                a1 = _mm_add_ps(a1, _mm_sub_ps(_mm_loadu_ps(s1 + o + ahead), _mm_loadu_ps(s1 + o + behind)));
                a2 = _mm_add_ps(a2, _mm_sub_ps(_mm_loadu_ps(s2 + o + ahead), _mm_loadu_ps(s2 + o + behind)));
                a3 = _mm_add_ps(a3, _mm_sub_ps(_mm_loadu_ps(s3 + o + ahead), _mm_loadu_ps(s3 + o + behind)));
            }
            u = m1;
            if (u >= cap) break;
        }
        const std::int64_t ia = std::min(u + r + 1, hi), is = std::max(u - r, lo);
        const bool more = u + 1 < end, whole = ia < hi;
        const std::int64_t o = u * 3, pa = ia * 3, ps = is * 3;
        store3(d0 + o, _mm_mul_ps(wv, a0), more);
        store3(d1 + o, _mm_mul_ps(wv, a1), more);
        store3(d2 + o, _mm_mul_ps(wv, a2), more);
        store3(d3 + o, _mm_mul_ps(wv, a3), more);
        a0 = _mm_add_ps(a0, _mm_sub_ps(load3(s0 + pa, whole), load3(s0 + ps, whole)));
        a1 = _mm_add_ps(a1, _mm_sub_ps(load3(s1 + pa, whole), load3(s1 + ps, whole)));
        a2 = _mm_add_ps(a2, _mm_sub_ps(load3(s2 + pa, whole), load3(s2 + ps, whole)));
        a3 = _mm_add_ps(a3, _mm_sub_ps(load3(s3 + pa, whole), load3(s3 + ps, whole)));
    }
    store3(a[0], a0, false);
    store3(a[1], a1, false);
    store3(a[2], a2, false);
    store3(a[3], a3, false);
    for (; u < end; ++u) {
        const bool more = u + 1 < end;
        const std::int64_t o = u * 3;
        store3(d0 + o, _mm_mul_ps(wv, a0), more);
        store3(d1 + o, _mm_mul_ps(wv, a1), more);
        store3(d2 + o, _mm_mul_ps(wv, a2), more);
        store3(d3 + o, _mm_mul_ps(wv, a3), more);
        if (!more) break;
        const std::int64_t ia = std::min(u + r + 1, hi), is = std::max(u - r, lo);
        const bool whole = ia < hi;
        const std::int64_t pa = ia * 3, ps = is * 3;
        a0 = _mm_add_ps(a0, _mm_sub_ps(load3(s0 + pa, whole), load3(s0 + ps, whole)));
        a1 = _mm_add_ps(a1, _mm_sub_ps(load3(s1 + pa, whole), load3(s1 + ps, whole)));
        a2 = _mm_add_ps(a2, _mm_sub_ps(load3(s2 + pa, whole), load3(s2 + ps, whole)));
        a3 = _mm_add_ps(a3, _mm_sub_ps(load3(s3 + pa, whole), load3(s3 + ps, whole)));
    }
}
#endif

#if defined(__x86_64__)
// Four rows of four channels on AVX2, two rows a register (a row a half): two chains of sums
// instead of four, each lane doing what h_rows does for its row and channel.
__attribute__((target("avx2"), always_inline)) inline __m256 rows2_load4(const float* p0, const float* p1) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p0)), _mm_loadu_ps(p1), 1);
}
__attribute__((target("avx2"), always_inline)) inline void rows2_store4(float* p0, float* p1, __m256 v) {
    _mm_storeu_ps(p0, _mm256_castps256_ps128(v));
    _mm_storeu_ps(p1, _mm256_extractf128_ps(v, 1));
}
__attribute__((target("avx2"))) void h_rows4x4_avx2(const float* const* s, float* const* d, float* const* a,
                                                    std::int64_t cap, std::int64_t end, std::int64_t lo,
                                                    std::int64_t hi, std::int64_t r, float w) {
    const float* __restrict s0 = s[0];
    const float* __restrict s1 = s[1];
    const float* __restrict s2 = s[2];
    const float* __restrict s3 = s[3];
    float* __restrict d0 = d[0];
    float* __restrict d1 = d[1];
    float* __restrict d2 = d[2];
    float* __restrict d3 = d[3];
    __m256 acc0 = rows2_load4(a[0], a[1]), acc1 = rows2_load4(a[2], a[3]);
    const __m256 wv = _mm256_set1_ps(w);
    // Between the columns that read a repeated edge sample, the same step at fixed offsets.
    const std::int64_t m0 = std::min(lo + r, cap);
    const std::int64_t m1 = std::max(m0, std::min({hi - r - 1, end - 1, cap}));
    std::int64_t u = 0;
    for (; u < cap; ++u) {
        if (u == m0 && m1 > m0) {
            const std::int64_t ahead = (r + 1) * 4, behind = -r * 4;
            for (std::int64_t o = m0 * 4; o < m1 * 4; o += 4) {
                rows2_store4(d0 + o, d1 + o, _mm256_mul_ps(wv, acc0));
                rows2_store4(d2 + o, d3 + o, _mm256_mul_ps(wv, acc1));
                acc0 = _mm256_add_ps(acc0, _mm256_sub_ps(rows2_load4(s0 + o + ahead, s1 + o + ahead),
                                                         rows2_load4(s0 + o + behind, s1 + o + behind)));
                acc1 = _mm256_add_ps(acc1, _mm256_sub_ps(rows2_load4(s2 + o + ahead, s3 + o + ahead),
                                                         rows2_load4(s2 + o + behind, s3 + o + behind)));
            }
            u = m1;
            if (u >= cap) break;
        }
        const std::int64_t o = u * 4;
        rows2_store4(d0 + o, d1 + o, _mm256_mul_ps(wv, acc0));
        rows2_store4(d2 + o, d3 + o, _mm256_mul_ps(wv, acc1));
        const std::int64_t ia = std::min(u + r + 1, hi) * 4, is = std::max(u - r, lo) * 4;
        acc0 = _mm256_add_ps(acc0, _mm256_sub_ps(rows2_load4(s0 + ia, s1 + ia), rows2_load4(s0 + is, s1 + is)));
        acc1 = _mm256_add_ps(acc1, _mm256_sub_ps(rows2_load4(s2 + ia, s3 + ia), rows2_load4(s2 + is, s3 + is)));
    }
    rows2_store4(a[0], a[1], acc0);
    rows2_store4(a[2], a[3], acc1);
    for (; u < end; ++u) {
        const std::int64_t o = u * 4;
        rows2_store4(d0 + o, d1 + o, _mm256_mul_ps(wv, acc0));
        rows2_store4(d2 + o, d3 + o, _mm256_mul_ps(wv, acc1));
        if (u + 1 == end) break;
        const std::int64_t ia = std::min(u + r + 1, hi) * 4, is = std::max(u - r, lo) * 4;
        acc0 = _mm256_add_ps(acc0, _mm256_sub_ps(rows2_load4(s0 + ia, s1 + ia), rows2_load4(s0 + is, s1 + is)));
        acc1 = _mm256_add_ps(acc1, _mm256_sub_ps(rows2_load4(s2 + ia, s3 + ia), rows2_load4(s2 + is, s3 + is)));
    }
}

// Four rows of six channels on AVX2, each row's sums in the low six lanes of a register of its
// own, as h_rows does them with Lane6, but each sample read as eight floats where its column is
// not the row's last (the two past it, the next column's first channels, land in the unused
// lanes) and each result stored as eight floats where another column follows (the two past it
// land on that column's first channels, which its own store writes again afterwards).
__attribute__((target("avx2"), always_inline)) inline __m256 load6(const float* p, bool whole) {
    if (whole) return _mm256_loadu_ps(p);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)),
                                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4))), 1);
}
__attribute__((target("avx2"), always_inline)) inline void store6(float* p, __m256 v, bool whole) {
    if (whole) {
        _mm256_storeu_ps(p, v);
        return;
    }
    _mm_storeu_ps(p, _mm256_castps256_ps128(v));
    _mm_storel_pi(reinterpret_cast<__m64*>(p + 4), _mm256_extractf128_ps(v, 1));
}
__attribute__((target("avx2"))) void h_rows6x4_avx2(const float* const* s, float* const* d, float* const* a,
                                                    std::int64_t cap, std::int64_t end, std::int64_t lo,
                                                    std::int64_t hi, std::int64_t r, float w) {
    const float* __restrict s0 = s[0];
    const float* __restrict s1 = s[1];
    const float* __restrict s2 = s[2];
    const float* __restrict s3 = s[3];
    float* __restrict d0 = d[0];
    float* __restrict d1 = d[1];
    float* __restrict d2 = d[2];
    float* __restrict d3 = d[3];
    __m256 a0 = load6(a[0], false), a1 = load6(a[1], false), a2 = load6(a[2], false), a3 = load6(a[3], false);
    const __m256 wv = _mm256_set1_ps(w);
    // Between the columns that read a repeated edge sample and the last one, the same step with
    // whole loads and stores at fixed offsets.
    const std::int64_t m0 = std::min(lo + r, cap);
    const std::int64_t m1 = std::max(m0, std::min({hi - r - 1, end - 1, cap}));
    std::int64_t u = 0;
    for (; u < cap; ++u) {
        if (u == m0 && m1 > m0) {
            const std::int64_t ahead = (r + 1) * 6, behind = -r * 6;
            for (std::int64_t o = m0 * 6; o < m1 * 6; o += 6) {
                _mm256_storeu_ps(d0 + o, _mm256_mul_ps(wv, a0));
                _mm256_storeu_ps(d1 + o, _mm256_mul_ps(wv, a1));
                _mm256_storeu_ps(d2 + o, _mm256_mul_ps(wv, a2));
                _mm256_storeu_ps(d3 + o, _mm256_mul_ps(wv, a3));
                a0 =
                    _mm256_add_ps(a0, _mm256_sub_ps(_mm256_loadu_ps(s0 + o + ahead), _mm256_loadu_ps(s0 + o + behind)));
                a1 =
                    _mm256_add_ps(a1, _mm256_sub_ps(_mm256_loadu_ps(s1 + o + ahead), _mm256_loadu_ps(s1 + o + behind)));
                a2 =
                    _mm256_add_ps(a2, _mm256_sub_ps(_mm256_loadu_ps(s2 + o + ahead), _mm256_loadu_ps(s2 + o + behind)));
                a3 =
                    _mm256_add_ps(a3, _mm256_sub_ps(_mm256_loadu_ps(s3 + o + ahead), _mm256_loadu_ps(s3 + o + behind)));
            }
            u = m1;
            if (u >= cap) break;
        }
        const std::int64_t ia = std::min(u + r + 1, hi), is = std::max(u - r, lo);
        const bool more = u + 1 < end, whole = ia < hi;
        const std::int64_t o = u * 6, pa = ia * 6, ps = is * 6;
        store6(d0 + o, _mm256_mul_ps(wv, a0), more);
        store6(d1 + o, _mm256_mul_ps(wv, a1), more);
        store6(d2 + o, _mm256_mul_ps(wv, a2), more);
        store6(d3 + o, _mm256_mul_ps(wv, a3), more);
        a0 = _mm256_add_ps(a0, _mm256_sub_ps(load6(s0 + pa, whole), load6(s0 + ps, whole)));
        a1 = _mm256_add_ps(a1, _mm256_sub_ps(load6(s1 + pa, whole), load6(s1 + ps, whole)));
        a2 = _mm256_add_ps(a2, _mm256_sub_ps(load6(s2 + pa, whole), load6(s2 + ps, whole)));
        a3 = _mm256_add_ps(a3, _mm256_sub_ps(load6(s3 + pa, whole), load6(s3 + ps, whole)));
    }
    store6(a[0], a0, false);
    store6(a[1], a1, false);
    store6(a[2], a2, false);
    store6(a[3], a3, false);
    for (; u < end; ++u) {
        const bool more = u + 1 < end;
        const std::int64_t o = u * 6;
        store6(d0 + o, _mm256_mul_ps(wv, a0), more);
        store6(d1 + o, _mm256_mul_ps(wv, a1), more);
        store6(d2 + o, _mm256_mul_ps(wv, a2), more);
        store6(d3 + o, _mm256_mul_ps(wv, a3), more);
        if (!more) break;
        const std::int64_t ia = std::min(u + r + 1, hi), is = std::max(u - r, lo);
        const bool whole = ia < hi;
        const std::int64_t pa = ia * 6, ps = is * 6;
        a0 = _mm256_add_ps(a0, _mm256_sub_ps(load6(s0 + pa, whole), load6(s0 + ps, whole)));
        a1 = _mm256_add_ps(a1, _mm256_sub_ps(load6(s1 + pa, whole), load6(s1 + ps, whole)));
        a2 = _mm256_add_ps(a2, _mm256_sub_ps(load6(s2 + pa, whole), load6(s2 + ps, whole)));
        a3 = _mm256_add_ps(a3, _mm256_sub_ps(load6(s3 + pa, whole), load6(s3 + ps, whole)));
    }
}
#endif

void h_run(int n, const float* const* s, float* const* d, float* const* a, std::size_t ch, std::int64_t cap,
           std::int64_t end, std::int64_t lo, std::int64_t hi, std::int64_t r, float w) {
#if defined(__x86_64__)
    if (n == 4 && ch == 4 && has_avx512()) return h_rows4_avx512<4>(s, d, a, cap, end, lo, hi, r, w);
    if (n == 4 && ch == 3 && has_avx512()) return h_rows4_avx512<3>(s, d, a, cap, end, lo, hi, r, w);
    if (n == 4 && ch == 6 && has_avx512()) return h_rows4_wide_avx512<6>(s, d, a, cap, end, lo, hi, r, w);
    if (n == 4 && ch == 3 && cpu_has(CpuLevel::Avx2)) return h_rows3x4_avx2(s, d, a, cap, end, lo, hi, r, w);
    if (n == 4 && ch == 4 && cpu_has(CpuLevel::Avx2)) return h_rows4x4_avx2(s, d, a, cap, end, lo, hi, r, w);
    if (n == 4 && ch == 6 && cpu_has(CpuLevel::Avx2)) return h_rows6x4_avx2(s, d, a, cap, end, lo, hi, r, w);
    if (cpu_has(CpuLevel::Avx2)) return h_run_avx2(n, s, d, a, ch, cap, end, lo, hi, r, w);
#endif
    h_run_narrow(n, s, d, a, ch, cap, end, lo, hi, r, w);
}
VX_SIMD_DIAGNOSTICS_END

// The running sums a row starts with: its samples -r..r in order, edges repeating.
void h_start(const float* s, float* a, std::size_t ch, std::int64_t r, std::int64_t last) {
    for (std::size_t c = 0; c < ch; ++c) {
        float sum = 0.0f;
        for (std::int64_t k = -r; k <= r; ++k) sum += s[std::size_t(std::clamp<std::int64_t>(k, 0, last)) * ch + c];
        a[c] = sum;
    }
}

// Whether the sixteen-lane kernels run.
bool has_avx512() {
#if defined(__x86_64__)
    return cpu_has(CpuLevel::Avx512);
#else
    return false;
#endif
}

#if defined(__x86_64__)
VX_SIMD_DIAGNOSTICS_BEGIN
// v_step over `rows` consecutive output rows with the sums kept in registers between them: row
// i writes out[i] from the sums and then adds add[i] - sub[i], exactly as `rows` calls of
// v_step in order do, without storing and reloading the sums for every row.
__attribute__((target("avx512f"))) void v_steps_avx512(float* const* out, float* sums, const float* const* add,
                                                       const float* const* sub, std::size_t rows, std::size_t n,
                                                       float w) {
    const __m512 wv = _mm512_set1_ps(w);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m512 s0 = _mm512_loadu_ps(sums + i), s1 = _mm512_loadu_ps(sums + i + 16);
        __m512 s2 = _mm512_loadu_ps(sums + i + 32), s3 = _mm512_loadu_ps(sums + i + 48);
        for (std::size_t k = 0; k < rows; ++k) {
            float* o = out[k] + i;
            const float* a = add[k] + i;
            const float* b = sub[k] + i;
            _mm512_storeu_ps(o, _mm512_mul_ps(wv, s0));
            _mm512_storeu_ps(o + 16, _mm512_mul_ps(wv, s1));
            _mm512_storeu_ps(o + 32, _mm512_mul_ps(wv, s2));
            _mm512_storeu_ps(o + 48, _mm512_mul_ps(wv, s3));
            s0 = _mm512_add_ps(s0, _mm512_sub_ps(_mm512_loadu_ps(a), _mm512_loadu_ps(b)));
            s1 = _mm512_add_ps(s1, _mm512_sub_ps(_mm512_loadu_ps(a + 16), _mm512_loadu_ps(b + 16)));
            s2 = _mm512_add_ps(s2, _mm512_sub_ps(_mm512_loadu_ps(a + 32), _mm512_loadu_ps(b + 32)));
            s3 = _mm512_add_ps(s3, _mm512_sub_ps(_mm512_loadu_ps(a + 48), _mm512_loadu_ps(b + 48)));
        }
        _mm512_storeu_ps(sums + i, s0);
        _mm512_storeu_ps(sums + i + 16, s1);
        _mm512_storeu_ps(sums + i + 32, s2);
        _mm512_storeu_ps(sums + i + 48, s3);
    }
    for (; i < n; i += 16) {
        const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
        __m512 sv = _mm512_maskz_loadu_ps(m, sums + i);
        for (std::size_t k = 0; k < rows; ++k) {
            _mm512_mask_storeu_ps(out[k] + i, m, _mm512_mul_ps(wv, sv));
            sv = _mm512_add_ps(
                sv, _mm512_sub_ps(_mm512_maskz_loadu_ps(m, add[k] + i), _mm512_maskz_loadu_ps(m, sub[k] + i)));
        }
        _mm512_mask_storeu_ps(sums + i, m, sv);
    }
}

// The same kernels on AVX2, eight lanes, the same operations lane by lane.

// v_steps_avx512 with eight-lane registers: 64 columns a step, the sums kept in registers down
// the rows, then eight at a time and the last columns one by one.
__attribute__((target("avx2"))) void v_steps_avx2(float* const* out, float* sums, const float* const* add,
                                                  const float* const* sub, std::size_t rows, std::size_t n, float w) {
    const __m256 wv = _mm256_set1_ps(w);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m256 sv[8];
        for (int q = 0; q < 8; ++q) sv[q] = _mm256_loadu_ps(sums + i + 8 * q);
        for (std::size_t k = 0; k < rows; ++k) {
            float* o = out[k] + i;
            const float* a = add[k] + i;
            const float* b = sub[k] + i;
#pragma GCC unroll 8
            for (int q = 0; q < 8; ++q) _mm256_storeu_ps(o + 8 * q, _mm256_mul_ps(wv, sv[q]));
#pragma GCC unroll 8
            for (int q = 0; q < 8; ++q)
                sv[q] = _mm256_add_ps(sv[q], _mm256_sub_ps(_mm256_loadu_ps(a + 8 * q), _mm256_loadu_ps(b + 8 * q)));
        }
        for (int q = 0; q < 8; ++q) _mm256_storeu_ps(sums + i + 8 * q, sv[q]);
    }
    for (; i + 8 <= n; i += 8) {
        __m256 sv = _mm256_loadu_ps(sums + i);
        for (std::size_t k = 0; k < rows; ++k) {
            _mm256_storeu_ps(out[k] + i, _mm256_mul_ps(wv, sv));
            sv = _mm256_add_ps(sv, _mm256_sub_ps(_mm256_loadu_ps(add[k] + i), _mm256_loadu_ps(sub[k] + i)));
        }
        _mm256_storeu_ps(sums + i, sv);
    }
    for (; i < n; ++i) {
        float sv = sums[i];
        for (std::size_t k = 0; k < rows; ++k) {
            out[k][i] = w * sv;
            sv += add[k][i] - sub[k][i];
        }
        sums[i] = sv;
    }
}

VX_SIMD_DIAGNOSTICS_END
#endif

// out[i] = w * sums[i]; sums[i] += add[i] - sub[i], over n floats. Wider vectors change nothing
// in the results: each lane does the same single-precision operations.
__attribute__((always_inline)) inline void v_step_narrow(float* out, float* sums, const float* add, const float* sub,
                                                         std::size_t n, float w) {
    std::size_t i = 0;
    const v8 wv = {w, w, w, w, w, w, w, w};
    for (; i + 8 <= n; i += 8) {
        v8 sv, av, bv;
        std::memcpy(&sv, sums + i, sizeof sv);
        std::memcpy(&av, add + i, sizeof av);
        std::memcpy(&bv, sub + i, sizeof bv);
        const v8 ov = wv * sv;
        sv += av - bv;
        std::memcpy(out + i, &ov, sizeof ov);
        std::memcpy(sums + i, &sv, sizeof sv);
    }
    for (; i < n; ++i) {
        out[i] = w * sums[i];
        sums[i] += add[i] - sub[i];
    }
}

void v_step(float* out, float* sums, const float* add, const float* sub, std::size_t n, float w) {
#if defined(__x86_64__)
    if (has_avx512()) return v_steps_avx512(&out, sums, &add, &sub, 1, n, w);
    if (cpu_has(CpuLevel::Avx2)) return v_steps_avx2(&out, sums, &add, &sub, 1, n, w);
#endif
    v_step_narrow(out, sums, add, sub, n, w);
}

// Tile storage is kept per calling thread between calls up to this size: a blur should not pay
// for first-touching fresh pages each time, nor keep a large buffer alive for good.
constexpr std::size_t kKeptRingFloats = std::size_t(8) << 20;  // 32 MiB

class RingStore {
public:
    explicit RingStore(std::size_t floats) {
        HugeVec<float>& kept = kept_storage();
        // A pool thread waiting inside one blur may start another (a caller's own parallel loop
        // blurring in each task): the inner one must not take storage the outer one still uses.
        if (floats <= kKeptRingFloats && !kept_busy()) {
            kept_busy() = true;
            holds_kept_ = true;
            if (kept.size() < floats) {
                kept = HugeVec<float>();
                kept.resize(floats);
            }
            data_ = kept.data();
        } else {
            own_.resize(floats);
            data_ = own_.data();
        }
    }
    ~RingStore() {
        if (holds_kept_) kept_busy() = false;
    }
    RingStore(const RingStore&) = delete;
    RingStore& operator=(const RingStore&) = delete;
    float* take(std::size_t floats) {
        float* p = data_ + used_;
        used_ += floats;
        return p;
    }

private:
    static HugeVec<float>& kept_storage() {
        thread_local HugeVec<float> kept;
        return kept;
    }
    static bool& kept_busy() {
        thread_local bool busy = false;
        return busy;
    }
    HugeVec<float> own_;
    bool holds_kept_ = false;
    float* data_ = nullptr;
    std::size_t used_ = 0;
};

// What one step of a tile does: the rows each of the six stages (H1, V1, H2, V2, H3, V3) takes,
// given the rows each finished before. H1 takes the next `rows` input rows; a vertical stage
// makes the rows its input already allows (row y needs input rows up to y + r + 1), at most
// `rows`; the horizontal stage after it takes exactly those rows. Every tile steps alike, so a
// band of steps covers the same rows in every tile.
struct StepRows {
    std::size_t from[6], to[6];
};

StepRows step_rows(const std::size_t done[6], std::size_t h, std::size_t r, std::size_t rows) {
    StepRows s{};
    s.from[0] = done[0];
    s.to[0] = std::min(done[0] + rows, h);
    for (int k = 0; k < 3; ++k) {
        const std::size_t avail = s.to[2 * k];
        const std::size_t limit = avail >= h ? h : (avail > r + 1 ? avail - r - 1 : 0);
        s.from[2 * k + 1] = done[2 * k + 1];
        s.to[2 * k + 1] = std::max(s.from[2 * k + 1], std::min(s.from[2 * k + 1] + rows, limit));
        if (k < 2) {
            s.from[2 * k + 2] = s.from[2 * k + 1];
            s.to[2 * k + 2] = s.to[2 * k + 1];
        }
    }
    return s;
}

// One column of tiles and what it keeps from step to step.
struct Tile {
    std::size_t x0 = 0, x1 = 0;  // the columns it stores
    std::size_t end[3]{};        // pass k's columns [x0, end[k]): its own plus the margin
    std::size_t in_end[3]{};     // horizontal pass k reads columns [x0 - r, in_end[k])
    std::size_t in_len[3]{};     // floats in a row of `in`
    float* in[3]{};              // horizontal pass k's input rows; column x at (x - x0 + r) * ch
    float* ring[3]{};            // its output rows, the vertical pass's input (row y at y % ring rows)
    float* sums[3]{};            // the vertical pass's running sums
    float* seg = nullptr;        // the last pass's rows before they are stored
    float* acc = nullptr;        // four rows' horizontal sums
    std::size_t done[6]{};
};

struct TilePlan {
    std::size_t width = 0, height = 0, ch = 0, r = 0;
    float w = 0.0f;
    std::size_t step = 0;  // rows a stage takes per step, at most kStepRows
    std::size_t ring_rows = 0;
    std::vector<Tile> tiles;
    std::size_t steps = 0, bands = 0;
    std::size_t slot_floats = 0;  // one row's hand-over: ch sums, then r samples
    float* handoff = nullptr;     // (tile boundary, pass, row) slots
    std::size_t floats = 0;       // storage the plan needs

    std::size_t band_steps() const { return kBandRows / step; }
    // The hand-over from tile j - 1 to tile j for pass k and row y.
    float* slot(std::size_t j, std::size_t k, std::size_t y) const {
        constexpr std::size_t rows = kHandoffBands * kBandRows;
        return handoff + (((j - 1) * 3 + k) * rows + y % rows) * slot_floats;
    }
};

// Tile columns: at least 3r + 1 wide (a tile's margin reaches only into the next tile, and the
// samples handed on all come from the tile just left of the boundary). Each tile costs its
// margins and a hand-over per row and pass, about 3r columns' work, so tiles are as wide as
// leaves two tiles a thread for the diagonal of tasks, up to 1400 columns; a single thread takes
// tiles as wide as a storage budget allows. The tiles change where sums are computed, never
// their bits, so the choice may follow the threads.
// The storage a tile may take when a single thread runs the whole picture: about a core's own
// cache (a step touches only part of the storage). The vertical passes then find the rows they
// subtract, 2r + 1 rows back, near the core; wider tiles read them back from the shared cache,
// which costs more than their fewer margins save. 2.25 MB was the best measured on cores with
// 2 MB of their own cache and on cores with 1 MB as well (1.1 and 0.75 MB were slower there).
constexpr std::size_t kOneThreadTileBytes = std::size_t(9) << 18;

std::size_t pool_threads() {
    const std::size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(current_thread_count()), limit));
}

// `count` tiles when it is not 0 (a chained blur's second stage takes the first's columns).
TilePlan plan_tiles(std::size_t width, std::size_t height, std::size_t ch, std::size_t r, std::size_t count = 0) {
    TilePlan p;
    p.width = width;
    p.height = height;
    p.ch = ch;
    p.r = r;
    p.w = 1.0f / float(2 * std::uint64_t(r) + 1);
    // A single thread's tiles are wide (see above): half steps keep the rows one stage writes
    // and the next reads in a step nearer the core. The narrower tiles of several threads
    // keep whole ones.
    p.step = pool_threads() == 1 ? kStepRows / 2 : kStepRows;
    p.ring_rows = p.step + 2 * r + 2;
    std::size_t wide = std::min<std::size_t>(width / (2 * pool_threads()), 1400);
    if (pool_threads() == 1) {
        // One thread has no diagonal to keep busy: tiles as wide as the budget allows.
        const std::size_t column_bytes = ch * sizeof(float) * (3 * (p.step + p.ring_rows + 1) + p.step);
        wide = kOneThreadTileBytes / column_bytes;
    }
    const std::size_t min_cols = std::max<std::size_t>({3 * r + 1, 64, wide});
    if (count == 0) count = std::max<std::size_t>(1, width / min_cols);
    p.tiles.resize(count);
    const std::size_t margin[3] = {2 * r + 1, r + 1, 0};
    for (std::size_t j = 0; j < count; ++j) {
        Tile& t = p.tiles[j];
        t.x0 = width * j / count;
        t.x1 = width * (j + 1) / count;
        for (int k = 0; k < 3; ++k) {
            t.end[k] = std::min(t.x1 + margin[k], width);
            t.in_end[k] = k == 0 ? std::min(t.x1 + 3 * r + 1, width) : t.end[k - 1];
            t.in_len[k] = (r + t.in_end[k] - t.x0) * ch;
            p.floats += p.step * t.in_len[k] + (p.ring_rows + 1) * (t.end[k] - t.x0) * ch;
        }
        p.floats += p.step * (t.x1 - t.x0) * ch + 4 * ch;
    }
    p.slot_floats = (r + 1) * ch;
    p.floats += (count - 1) * 3 * kHandoffBands * kBandRows * p.slot_floats;
    std::size_t done[6] = {0, 0, 0, 0, 0, 0};
    while (done[5] < height) {
        const StepRows s = step_rows(done, height, r, p.step);
        std::copy(s.to, s.to + 6, done);
        ++p.steps;
    }
    p.bands = (p.steps + p.band_steps() - 1) / p.band_steps();
    return p;
}

// Tiles pay off while their storage is smaller than the two full-size buffers of the plain
// passes; past that (radii near the picture's height) the plain passes are used.
bool tiles_fit(const TilePlan& p) { return p.floats < 2 * p.width * p.height * p.ch; }

void place_tiles(TilePlan& p, RingStore& mem) {
    for (Tile& t : p.tiles) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t n = (t.end[k] - t.x0) * p.ch;
            // The ring follows the input rows in the store: the AVX2 pass over three channels,
            // reading each sample as four floats, may read one float past the last input row
            // (into a lane it never uses), and that float is the ring's.
            t.in[k] = mem.take(p.step * t.in_len[k]);
            t.ring[k] = mem.take(p.ring_rows * n);
            t.sums[k] = mem.take(n);
        }
        t.seg = mem.take(p.step * (t.x1 - t.x0) * p.ch);
        t.acc = mem.take(4 * p.ch);
    }
    p.handoff = mem.take((p.tiles.size() - 1) * 3 * kHandoffBands * kBandRows * p.slot_floats);
}

// Input rows the first horizontal pass reads where they already are, whole rows of the picture's
// width (a chained blur's ring): no copy into the tile, and the samples left of a tile's first
// column are the row's own.
struct DirectRows {
    const float* base;
    std::size_t row_len, rows;
    const float* row(std::size_t y) const { return base + (y % rows) * row_len; }
};

// Horizontal pass k of tile j over rows [y0, y1): its input rows are in t.in (the first pass
// loads them, or reads them in place from DirectRows), its sums and the samples left of x0 come
// from the tile on the left (or start at the picture's edge), and the sums and samples at x1 go
// on to the tile on the right.
template <class Load>
void tile_h(const TilePlan& p, std::size_t j, int k, std::size_t y0, std::size_t y1, Load& load) {
    const Tile& t = p.tiles[j];
    const std::size_t ch = p.ch, r = p.r;
    constexpr bool kInPlace = std::is_same_v<std::remove_const_t<Load>, DirectRows>;
    const bool direct = kInPlace && k == 0;
    const bool first = j == 0, last = j + 1 == p.tiles.size();
    const std::size_t n_out = (t.end[k] - t.x0) * ch;
    const std::int64_t end = std::int64_t(t.end[k] - t.x0);
    const std::int64_t cap = last ? end : std::int64_t(t.x1 - t.x0);
    const std::int64_t lo = -std::int64_t(std::min(t.x0, r));
    const std::int64_t hi = std::int64_t(p.width - 1 - t.x0);
    for (std::size_t y = y0; y < y1; y += 4) {
        const int n = int(std::min<std::size_t>(4, y1 - y));
        const float* src[4];
        float* dst[4];
        float* acc[4];
        for (int i = 0; i < n; ++i) {
            const std::size_t row = y + std::size_t(i);
            float* in = t.in[k] + (row - y0) * t.in_len[k];
            const float* at = in + r * ch;  // column x0
            if constexpr (kInPlace) {
                if (k == 0) at = load.row(row) + t.x0 * ch;
            } else {
                if (k == 0) load(row, t.x0, t.in_end[0], in + r * ch);
            }
            acc[i] = t.acc + std::size_t(i) * ch;
            if (first) {
                h_start(at, acc[i], ch, std::int64_t(r), hi);
            } else {
                const float* from = p.slot(j, std::size_t(k), row);
                std::memcpy(acc[i], from, ch * sizeof(float));
                if (!direct) std::memcpy(in, from + ch, r * ch * sizeof(float));
            }
            src[i] = at;
            dst[i] = t.ring[k] + (row % p.ring_rows) * n_out;
        }
        h_run(n, src, dst, acc, ch, cap, end, lo, hi, std::int64_t(r), p.w);
        if (last) continue;
        for (int i = 0; i < n; ++i) {
            float* to = p.slot(j + 1, std::size_t(k), y + std::size_t(i));
            std::memcpy(to, acc[i], ch * sizeof(float));
            if (!direct) std::memcpy(to + ch, src[i] + (t.x1 - t.x0 - r) * ch, r * ch * sizeof(float));
        }
    }
}

// Vertical pass k of tile j makes rows [y0, y1) into the next horizontal pass's input, or, for
// the last pass, hands them to store.
template <class Store>
void tile_v(const TilePlan& p, std::size_t j, int k, std::size_t y0, std::size_t y1, Store& store) {
    const Tile& t = p.tiles[j];
    if (y1 <= y0) return;
    const std::size_t ch = p.ch, h = p.height, r = p.r;
    const std::size_t n = (t.end[k] - t.x0) * ch;
    auto in_row = [&](std::size_t y) -> const float* { return t.ring[k] + (y % p.ring_rows) * n; };
    float* sums = t.sums[k];
    if (y0 == 0) {
        std::fill(sums, sums + n, 0.0f);
        for (std::int64_t q = -std::int64_t(r); q <= std::int64_t(r); ++q) {
            const float* row = in_row(std::size_t(std::clamp<std::int64_t>(q, 0, std::int64_t(h) - 1)));
            for (std::size_t i = 0; i < n; ++i) sums[i] += row[i];
        }
    }
    float* outs[kStepRows];
    const float* adds[kStepRows];
    const float* subs[kStepRows];
    for (std::size_t y = y0; y < y1; ++y) {
        outs[y - y0] = k < 2 ? t.in[k + 1] + (y - y0) * t.in_len[k + 1] + r * ch : t.seg + (y - y0) * n;
        adds[y - y0] = in_row(std::min(y + r + 1, h - 1));
        subs[y - y0] = in_row(y > r ? y - r : 0);
    }
#if defined(__x86_64__)
    if (has_avx512()) {
        v_steps_avx512(outs, sums, adds, subs, y1 - y0, n, p.w);
    } else if (cpu_has(CpuLevel::Avx2)) {
        v_steps_avx2(outs, sums, adds, subs, y1 - y0, n, p.w);
    } else
#endif
    {
        for (std::size_t y = y0; y < y1; ++y) v_step(outs[y - y0], sums, adds[y - y0], subs[y - y0], n, p.w);
    }
    if (k == 2) {
        for (std::size_t y = y0; y < y1; ++y)
            store(y, t.x0 * ch, t.x1 * ch, static_cast<const float*>(t.seg + (y - y0) * n));
    }
}

// Runs the six passes tile by tile (see the top of the file). load(y, x0, x1, dst) writes the
// input floats of columns [x0, x1) of row y to dst; store(y, e0, e1, seg) receives floats
// e0..e1 of result row y. A tile reads input rows (its own columns and 3r past them) before any
// result row at or below them is stored there, so input and output may be the same buffer.
// One band of steps of tile j (see the top of the file).
template <class Load, class Store>
void run_tile_band(TilePlan& p, std::size_t j, std::size_t band, Load& load, Store& store) {
    Tile& t = p.tiles[j];
    const std::size_t last_step = std::min((band + 1) * p.band_steps(), p.steps);
    for (std::size_t step = band * p.band_steps(); step < last_step; ++step) {
        const StepRows s = step_rows(t.done, p.height, p.r, p.step);
        tile_h(p, j, 0, s.from[0], s.to[0], load);
        tile_v(p, j, 0, s.from[1], s.to[1], store);
        tile_h(p, j, 1, s.from[2], s.to[2], load);
        tile_v(p, j, 1, s.from[3], s.to[3], store);
        tile_h(p, j, 2, s.from[4], s.to[4], load);
        tile_v(p, j, 2, s.from[5], s.to[5], store);
        std::copy(s.to, s.to + 6, t.done);
    }
}

// The order the (stage, tile, band) tasks of one or more pipelines must keep: each task waits
// for the tasks given as its predecessors, and the first tasks without any start the run.
class TaskGraph {
public:
    explicit TaskGraph(std::size_t tasks) : succ_(tasks), preds_(tasks, 0) {}
    void edge(std::size_t from, std::size_t to) {
        succ_[from].push_back(std::uint32_t(to));
        ++preds_[to];
    }
    // Whether every task can run (no task waits, however indirectly, on itself).
    bool acyclic() const {
        std::vector<std::uint32_t> left = preds_, ready;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i] == 0) ready.push_back(std::uint32_t(i));
        std::size_t seen = 0;
        while (!ready.empty()) {
            const std::uint32_t i = ready.back();
            ready.pop_back();
            ++seen;
            for (const std::uint32_t k : succ_[i])
                if (--left[k] == 0) ready.push_back(k);
        }
        return seen == left.size();
    }
    // Runs run(task) for every task on the calling thread alone, each after all of its
    // predecessors, keeping to one tile while it can: after a task comes next(task) if that is
    // ready, else the ready task numbered lowest. A tile's rows and sums then stay in the core's
    // cache from one band to the next instead of being pushed out by the other tiles' between.
    template <class Run, class Next>
    void run_in_order(Run&& run_task, Next&& next) const {
        std::vector<std::uint32_t> left = preds_;
        std::set<std::uint32_t> ready;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i] == 0) ready.insert(std::uint32_t(i));
        std::uint32_t task = 0;
        bool chained = false;
        while (!ready.empty()) {
            const std::size_t after = chained ? next(task) : left.size();
            const auto it = after < left.size() ? ready.find(std::uint32_t(after)) : ready.end();
            task = it != ready.end() ? *it : *ready.begin();
            ready.erase(task);
            run_task(std::size_t(task));
            chained = true;
            for (const std::uint32_t k : succ_[task])
                if (--left[k] == 0) ready.insert(k);
        }
    }
    // Runs run(task) for every task on the pool, each after all of its predecessors.
    template <class Run>
    void run(Run&& run_task) const {
        std::vector<std::atomic<std::uint32_t>> waiting(preds_.size());
        std::vector<std::uint32_t> start;
        for (std::size_t i = 0; i < preds_.size(); ++i) {
            waiting[i].store(preds_[i], std::memory_order_relaxed);
            if (preds_[i] == 0) start.push_back(std::uint32_t(i));
        }
        parallel_feed(start.data(), start.size(), [&](const std::uint32_t& task, const auto& feed) {
            // What the tasks this one waited for wrote is seen through their count-downs.
            (void)waiting[task].load(std::memory_order_acquire);
            run_task(std::size_t(task));
            for (const std::uint32_t k : succ_[task])
                if (waiting[k].fetch_sub(1, std::memory_order_acq_rel) == 1) feed(k);
        });
    }

private:
    std::vector<std::vector<std::uint32_t>> succ_;
    std::vector<std::uint32_t> preds_;
};

// The order within one pipeline, tasks numbered first + band * tiles + tile: a task waits for
// the same band on its left, the band above, and (so that the hand-over slots it fills are
// free) the tile on its right kHandoffBands bands back.
void pipeline_edges(TaskGraph& g, std::size_t first, std::size_t T, std::size_t B) {
    for (std::size_t b = 0; b < B; ++b) {
        for (std::size_t j = 0; j < T; ++j) {
            const std::size_t at = first + b * T + j;
            if (j > 0) g.edge(at - 1, at);
            if (b > 0) g.edge(at - T, at);
            if (j + 1 < T && b >= kHandoffBands) g.edge(first + (b - kHandoffBands) * T + j + 1, at);
        }
    }
}

// Runs the six passes tile by tile (see the top of the file). load(y, x0, x1, dst) writes the
// input floats of columns [x0, x1) of row y to dst; store(y, e0, e1, seg) receives floats
// e0..e1 of result row y. A tile reads input rows (its own columns and 3r past them) before any
// result row at or below them is stored there, so input and output may be the same buffer.
template <class Load, class Store>
void tile_pipeline(TilePlan& p, Load&& load, Store&& store) {
    RingStore mem(p.floats);
    place_tiles(p, mem);
    const std::size_t T = p.tiles.size(), B = p.bands;
    if (T == 1) {
        for (std::size_t b = 0; b < B; ++b) run_tile_band(p, 0, b, load, store);
        return;
    }
    TaskGraph g(T * B);
    pipeline_edges(g, 0, T, B);
    auto run_task = [&](std::size_t task) { run_tile_band(p, task % T, task / T, load, store); };
    if (pool_threads() == 1) g.run_in_order(run_task, [&](std::size_t task) { return task + T; });
    else g.run(run_task);
}

// The rows H1 has loaded and V3 has stored once each band is done (the same in every tile).
struct BandReach {
    std::vector<std::size_t> loaded, stored;
};
BandReach band_reach(const TilePlan& p) {
    BandReach r{std::vector<std::size_t>(p.bands), std::vector<std::size_t>(p.bands)};
    std::size_t done[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t step = 0; step < p.steps; ++step) {
        const StepRows s = step_rows(done, p.height, p.r, p.step);
        std::copy(s.to, s.to + 6, done);
        r.loaded[step / p.band_steps()] = done[0];
        r.stored[step / p.band_steps()] = done[5];
    }
    return r;
}

// Two blurs of one plan's geometry, the second's input made from the first's result by
// mid(y, e0, e1, seg, dst) (floats [e0, e1) of row y in, the same floats of the second's input
// out), through a ring of full rows instead of a whole buffer, which the second blur reads in
// place. A first-stage task waits until the second stage has read the rows its ring slots held
// (the tiles on either side read into its columns too); a second-stage task waits until the
// first stage has stored the rows it loads, in its own tile and the next (whose columns it
// reads 3r + 1 into). Returns false, having done nothing, when no ring short of the whole
// picture would do.
template <class Load, class Mid, class Store>
bool tile_chain(TilePlan& p1, TilePlan& p2, Load&& load, Mid&& mid, Store&& store) {
    const std::size_t T = p1.tiles.size(), B = p1.bands, ch = p1.ch, ch2 = p2.ch, row_len = p1.width * ch2;
    const BandReach reach = band_reach(p1);
    // Ring rows: three bands past the rows the passes hold back, and more if that deadlocks.
    std::size_t ring_rows = 3 * kBandRows + 3 * (p1.r + 1);
    for (;; ring_rows *= 2) {
        if (ring_rows >= p1.height) return false;
        TaskGraph g(2 * T * B);
        pipeline_edges(g, 0, T, B);
        pipeline_edges(g, T * B, T, B);
        for (std::size_t b = 0, b1 = 0; b < B; ++b) {
            while (reach.stored[b1] < reach.loaded[b]) ++b1;
            for (std::size_t j = 0; j < T; ++j) {
                g.edge(b1 * T + j, T * B + b * T + j);
                if (j + 1 < T) g.edge(b1 * T + j + 1, T * B + b * T + j);
            }
        }
        for (std::size_t b = 0, c = 0; b < B; ++b) {
            if (reach.stored[b] <= ring_rows) continue;
            while (reach.loaded[c] < reach.stored[b] - ring_rows) ++c;
            for (std::size_t j = 0; j < T; ++j) {
                g.edge(T * B + c * T + j, b * T + j);
                if (j > 0) g.edge(T * B + c * T + j - 1, b * T + j);
                // the next tile reads the r samples left of its first column from the ring
                if (j + 1 < T) g.edge(T * B + c * T + j + 1, b * T + j);
            }
        }
        if (!g.acyclic()) continue;
        HugeVec<float> ring(ring_rows * row_len);
        auto ring_row = [&](std::size_t y) { return ring.data() + (y % ring_rows) * row_len; };
        auto store1 = [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            mid(y, e0, e1, seg, ring_row(y) + e0 / ch * ch2);
        };
        const DirectRows load2{ring.data(), row_len, ring_rows};
        RingStore mem1(p1.floats), mem2(p2.floats);
        place_tiles(p1, mem1);
        place_tiles(p2, mem2);
        auto run_task = [&](std::size_t task) {
            const std::size_t stage = task / (T * B), cell = task % (T * B);
            if (stage == 0) run_tile_band(p1, cell % T, cell / T, load, store1);
            else run_tile_band(p2, cell % T, cell / T, load2, store);
        };
        // the same tile of the same blur, a band on
        auto next = [&](std::size_t task) { return task % (T * B) + T < T * B ? task + T : 2 * T * B; };
        if (pool_threads() == 1) g.run_in_order(run_task, next);
        else g.run(run_task);
        return true;
    }
}
}  // namespace

std::uint32_t box_blur_radius(float sigma) {
    if (!(sigma >= 0.3f)) return 0;
    const float r = std::round(std::sqrt(12.0f * sigma * sigma / 3.0f + 1.0f) * 0.5f - 0.5f);
    if (!(r < float(kMaxRadius))) return kMaxRadius;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(r));
}

float box_blur_constant(float c, float sigma) {
    const std::uint32_t r = box_blur_radius(sigma);
    if (r == 0) return c;
    // Each pass starts a row's (or column's) sum from its 2r + 1 samples in order and then adds
    // the sample ahead minus the one behind, which for equal samples adds exactly 0: every
    // output of the pass is w times that first sum.
    const float w = 1.0f / float(2 * std::uint64_t(r) + 1);
    for (int pass = 0; pass < 6; ++pass) {
        float sum = 0.0f;
        for (std::uint64_t k = 0; k < 2 * std::uint64_t(r) + 1; ++k) sum += c;
        c = w * sum;
    }
    return c;
}

void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width, std::uint32_t height,
                   std::uint32_t channels, std::uint32_t radius, bool horizontal) {
    const std::size_t n = std::size_t(width) * height * channels;
    if (n == 0 || src.size() < n || dst.size() < n) return;
    if (radius == 0) {
        std::memcpy(dst.data(), src.data(), n * sizeof(float));
        return;
    }
    radius = std::min(radius, kMaxRadius);
    const float w = 1.0f / float(2 * std::uint64_t(radius) + 1);
    const std::int64_t r = radius;
    const std::size_t ch = channels;
    const std::size_t stride = std::size_t(width) * ch;
    if (horizontal) {
        const std::int64_t last = std::int64_t(width) - 1;
        parallel_rows((height + 3) / 4, [&](std::size_t g0, std::size_t g1) {
            std::vector<float> sums(4 * ch);
            for (std::size_t g = g0; g < g1; ++g) {
                const std::size_t y = g * 4;
                const int rows = int(std::min<std::size_t>(4, height - y));
                const float* s[4];
                float* d[4];
                float* a[4];
                for (int i = 0; i < rows; ++i) {
                    s[i] = src.data() + (y + std::size_t(i)) * stride;
                    d[i] = dst.data() + (y + std::size_t(i)) * stride;
                    a[i] = sums.data() + std::size_t(i) * ch;
                    h_start(s[i], a[i], ch, r, last);
                }
                h_run(rows, s, d, a, ch, last + 1, last + 1, 0, last, r, w);
            }
        });
        return;
    }
    // Each strip writes only its own columns of the destination rows.
    const std::int64_t last = std::int64_t(height) - 1;
    const std::size_t strip_len = kStripColumns * ch;
    const std::size_t strips = (stride + strip_len - 1) / strip_len;
    parallel_rows(strips, [&](std::size_t s0, std::size_t s1) {
        std::vector<float> sums(strip_len);
        for (std::size_t strip = s0; strip < s1; ++strip) {
            const std::size_t e0 = strip * strip_len;
            const std::size_t len = std::min(e0 + strip_len, stride) - e0;
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (std::int64_t k = -r; k <= r; ++k) {
                const float* row = src.data() + std::clamp<std::int64_t>(k, 0, last) * stride + e0;
                for (std::size_t i = 0; i < len; ++i) sums[i] += row[i];
            }
            for (std::int64_t y = 0; y <= last; ++y) {
                const float* add = src.data() + std::min(y + r + 1, last) * stride + e0;
                const float* sub = src.data() + std::max<std::int64_t>(y - r, 0) * stride + e0;
                v_step(dst.data() + std::size_t(y) * stride + e0, sums.data(), add, sub, len, w);
            }
        }
    });
}

void box_blur_passes_in_place(std::span<float> buffer, std::uint32_t width, std::uint32_t height,
                              std::uint32_t channels, float sigma) {
    const std::size_t n = std::size_t(width) * height * channels;
    const std::uint32_t r = box_blur_radius(sigma);
    if (n == 0 || r == 0 || buffer.size() < n) return;
    const std::size_t row_len = std::size_t(width) * channels;
    TilePlan plan = plan_tiles(width, height, channels, r);
    if (!tiles_fit(plan)) {
        HugeVec<float> other(n);
        for (int i = 0; i < 3; ++i) {
            box_blur_pass(buffer, other, width, height, channels, r, true);
            box_blur_pass(other, buffer, width, height, channels, r, false);
        }
        return;
    }
    float* data = buffer.data();
    const std::size_t ch = channels;
    tile_pipeline(
        plan,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            std::memcpy(dst, data + y * row_len + x0 * ch, (x1 - x0) * ch * sizeof(float));
            if (y + kStepRows < height)
                prefetch_span(data + (y + kStepRows) * row_len + x0 * ch, (x1 - x0) * ch * sizeof(float));
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            std::memcpy(data + y * row_len + e0, seg, (e1 - e0) * sizeof(float));
        });
}

HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width, std::uint32_t height,
                               std::uint32_t channels, float sigma) {
    HugeVec<float> out(buffer.size());
    if (!buffer.empty()) std::memcpy(out.data(), buffer.data(), buffer.size() * sizeof(float));
    box_blur_passes_in_place(out, width, height, channels, sigma);
    return out;
}

void box_blur_passes_streamed(std::uint32_t width, std::uint32_t height, std::uint32_t channels, float sigma,
                              const BoxRowLoad& load, const BoxRowStore& store) {
    const std::size_t ch = channels, row_len = std::size_t(width) * ch;
    if (row_len == 0 || height == 0) return;
    if (const std::uint32_t r = box_blur_radius(sigma); r != 0) {
        TilePlan plan = plan_tiles(width, height, ch, r);
        if (tiles_fit(plan)) {
            tile_pipeline(plan, load, store);
            return;
        }
    }
    // No blur, or a radius near the picture's height: whole-buffer passes.
    HugeVec<float> buf(row_len * height);
    parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) load(y, 0, width, buf.data() + y * row_len);
    });
    box_blur_passes_in_place(buf, width, height, channels, sigma);
    parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) store(y, 0, row_len, buf.data() + y * row_len);
    });
}

void box_blur_passes_chained(std::uint32_t width, std::uint32_t height, std::uint32_t channels, float sigma,
                             const BoxRowLoad& load, const BoxRowMid& mid, const BoxRowStore& store) {
    box_blur_passes_chained(width, height, channels, channels, sigma, load, mid, store);
}

void box_blur_passes_chained(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                             std::uint32_t mid_channels, float sigma, const BoxRowLoad& load, const BoxRowMid& mid,
                             const BoxRowStore& store) {
    const std::size_t ch = channels, ch2 = mid_channels, row_len = std::size_t(width) * ch2;
    if (row_len == 0 || ch == 0 || height == 0) return;
    if (const std::uint32_t r = box_blur_radius(sigma); r != 0) {
        TilePlan p1 = plan_tiles(width, height, ch, r);
        if (tiles_fit(p1)) {
            TilePlan p2 = plan_tiles(width, height, ch2, r, p1.tiles.size());
            if (tile_chain(p1, p2, load, mid, store)) return;
        }
    }
    // The whole intermediate buffer.
    HugeVec<float> buf(row_len * height);
    box_blur_passes_streamed(width, height, channels, sigma, load,
                             [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                                 mid(y, e0, e1, seg, buf.data() + y * row_len + e0 / ch * ch2);
                             });
    box_blur_passes_streamed(
        width, height, mid_channels, sigma,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            std::memcpy(dst, buf.data() + y * row_len + x0 * ch2, (x1 - x0) * ch2 * sizeof(float));
        },
        store);
}

void blur_streamed(std::uint32_t width, std::uint32_t height, float sigma, const BlurRowLoad& load,
                   const BlurRowStore& store, bool opaque) {
    // Each thread's bytes of the stretch in hand.
    auto bytes = [](std::size_t pixels) {
        thread_local std::vector<std::uint8_t> kept;
        if (kept.size() < pixels * 4) kept.resize(pixels * 4);
        return kept.data();
    };
    if (opaque) {
        // Every alpha is 1, so every blurred alpha is the blur of a constant 1: only the colour
        // is blurred, three channels, and each pixel is divided back by that one alpha.
        const float alpha = box_blur_constant(1.0f, sigma);
        box_blur_passes_streamed(
            width, height, 3, sigma,
            [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
                colour_row(load(y, x0, x1, bytes(x1 - x0)), dst, x1 - x0);
            },
            [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                std::uint8_t* b = bytes((e1 - e0) / 3);
                colour_row_bytes(seg, b, (e1 - e0) / 3, alpha);
                store(y, e0 / 3, e1 / 3, b);
            });
        return;
    }
    box_blur_passes_streamed(
        width, height, 4, sigma,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
            premultiply_row(load(y, x0, x1, bytes(x1 - x0)), dst, x1 - x0);
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            std::uint8_t* b = bytes((e1 - e0) / 4);
            unpremultiply_row(seg, b, (e1 - e0) / 4);
            store(y, e0 / 4, e1 / 4, b);
        });
}

RgbaBitmap blur(const RgbaBitmap& src, float sigma) {
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    if (src.empty()) return out;
    const std::uint32_t r = box_blur_radius(sigma);
    const std::size_t row_len = std::size_t(src.width) * 4;
    if (r != 0) {
        TilePlan plan = plan_tiles(src.width, src.height, 4, r);
        if (tiles_fit(plan)) {
            tile_pipeline(
                plan,
                [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
                    premultiply_row(src.row(std::uint32_t(y)) + x0 * 4, dst, x1 - x0);
                    if (y + kStepRows < src.height)
                        prefetch_span(src.row(std::uint32_t(y + kStepRows)) + x0 * 4, (x1 - x0) * 4);
                },
                [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                    unpremultiply_row(seg, out.row(std::uint32_t(y)) + e0, (e1 - e0) / 4);
                });
            return out;
        }
    }
    // No blur, or a radius near the picture's height: whole-buffer passes.
    HugeVec<float> buf(src.byte_size());
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y)
            premultiply_row(src.row(std::uint32_t(y)), buf.data() + y * row_len, src.width);
    });
    box_blur_passes_in_place(buf, src.width, src.height, 4, sigma);
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y)
            unpremultiply_row(buf.data() + y * row_len, out.row(std::uint32_t(y)), src.width);
    });
    return out;
}

}  // namespace vx
