// The keystone perspective correction: every output pixel maps back to a bilinear sample of the
// source, in row kernels for AVX2 and AVX-512 with a per-pixel path for the rest.
#include "engine/creative/perspective.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/document/geometry.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_PERSPECTIVE_X86 1
#else
#define VX_PERSPECTIVE_X86 0
#endif

namespace vx {

namespace {

// The keystone's scale of a position c (a pixel centre) along a side of length f, for a
// strength k: 1 - 0.35 k (1 - c / f) for k >= 0, else 1 + 0.35 k (c / f).
float keystone_scale(float k, float c, float f) {
    return k >= 0.0f ? 1.0f - 0.35f * k * (1.0f - c / f) : 1.0f + 0.35f * k * (c / f);
}

// One output pixel: the alpha-weighted bilinear sample at the mapped point, or transparent
// outside the picture.
void perspective_pixel(const RgbaBitmap& source, float sx, float sy, std::uint8_t* out) {
    const float fw = float(source.width), fh = float(source.height);
    const Rgba px = sx >= 0.0f && sx < fw && sy >= 0.0f && sy < fh ? sample_bilinear_alpha(source, sx - 0.5f, sy - 0.5f)
                                                                   : Rgba{0, 0, 0, 0};
    std::copy(px.begin(), px.end(), out);
}

#if VX_PERSPECTIVE_X86
VX_SIMD_DIAGNOSTICS_BEGIN

// What a row kernel needs of its row: the per-column scales t (and their reciprocals, for
// guessing where the row reads), the row's scale d and its pixel centre yc.
struct KeystoneRow {
    const float* t_of_x;
    const float* rt_of_x;
    float d;
    float yc;
};

// How many columns ahead a row kernel asks for its source lines. The source rows a row reads
// change every dozen columns or so, which the hardware's stream prefetch cannot follow.
constexpr std::uint32_t kPrefetchAhead = 128;

// Asks for the cache lines of the taps near the point column x maps to. The point is a guess
// (products with reciprocals, not the quotients the samples use), close enough to name the lines.
class TapPrefetch {
public:
    TapPrefetch(const RgbaBitmap& source, const KeystoneRow& r)
        : px_(source.pixels.data()),
          rt_(r.rt_of_x),
          stride_(std::size_t(source.width) * 4),
          below_(source.height > 1 ? stride_ : 0),
          half_w_(float(source.width) / 2.0f),
          rd_(1.0f / r.d),
          dy_(r.yc - float(source.height) / 2.0f),
          base_y_(float(source.height) / 2.0f - 0.5f),
          max_x_(float(std::max(source.width, 2u) - 2)),
          max_y_(float(std::max(source.height, 2u) - 2)) {}
    // Always inlined: GCC takes a call that only prefetches for one without effects and drops it.
    [[gnu::always_inline]] void operator()(std::uint32_t x) const {
        const float gx = half_w_ + (float(x) + 0.5f - half_w_) * rd_ - 0.5f;
        const float gy = base_y_ + dy_ * rt_[x];
        // Clamped into the picture (a guess that is not a number clamps to 0).
        const auto ix = std::size_t(gx < max_x_ ? (gx > 0.0f ? gx : 0.0f) : max_x_);
        const auto iy = std::size_t(gy < max_y_ ? (gy > 0.0f ? gy : 0.0f) : max_y_);
        const std::uint8_t* p = px_ + iy * stride_ + ix * 4;
        _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p + below_), _MM_HINT_T0);
    }

private:
    const std::uint8_t* px_;
    const float* rt_;
    std::size_t stride_, below_;
    float half_w_, rd_, dy_, base_y_, max_x_, max_y_;
};

// The 8-byte pixel pairs at pixel offsets at[a], at[b] (low half) and at[c], at[e] (high half).
__attribute__((target("avx2"))) inline __m256 tap_pairs(const std::uint8_t* px, const int* at, int a, int b, int c,
                                                        int e) {
    auto two = [ px, at ](int k, int l) __attribute__((target("avx2"))) {
        const __m128 lo =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + std::size_t(at[k]) * 4)));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(px + std::size_t(at[l]) * 4));
    };
    return _mm256_insertf128_ps(_mm256_castps128_ps256(two(a, b)), two(c, e), 1);
}

// Columns [x, w) of one output row, eight at a time: the same steps as perspective_pixel, the four
// taps gathered. A group of eight with any point outside, or with a tap beyond the picture's
// last row or column, goes through perspective_pixel. Returns the first column left.
__attribute__((target("avx2"))) std::uint32_t perspective_row_avx2(const RgbaBitmap& source, const KeystoneRow& r,
                                                                   std::uint8_t* row) {
    const std::uint32_t W = source.width, H = source.height;
    const float* t_of_x = r.t_of_x;
    const float d = r.d, yc = r.yc;
    const TapPrefetch ahead(source, r);
    const float fw = float(W), fh = float(H);
    const __m256 half_w = _mm256_set1_ps(fw / 2.0f), vfw = _mm256_set1_ps(fw), vfh = _mm256_set1_ps(fh);
    const __m256 vd = _mm256_set1_ps(d), dy = _mm256_set1_ps(yc - fh / 2.0f), half_h = _mm256_set1_ps(fh / 2.0f);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 v255 = _mm256_set1_ps(255.0f), lanes = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256 last_x = _mm256_set1_ps(float(W) - 2.0f), last_y = _mm256_set1_ps(float(H) - 2.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF), stride = _mm256_set1_epi32(int(W));
    const std::uint8_t* px = source.pixels.data();
    const std::size_t row_bytes = std::size_t(W) * 4;
    std::uint32_t x = 0;
    for (; x + 8 <= W; x += 8) {
        if (x + kPrefetchAhead + 8 <= W) {
            ahead(x + kPrefetchAhead);
            ahead(x + kPrefetchAhead + 7);
        }
        const __m256 xc = _mm256_add_ps(_mm256_set1_ps(float(x)), lanes);  // exact: x < 2^24
        const __m256 sx = _mm256_add_ps(half_w, _mm256_div_ps(_mm256_sub_ps(xc, half_w), vd));
        const __m256 sy = _mm256_add_ps(half_h, _mm256_div_ps(dy, _mm256_loadu_ps(t_of_x + x)));
        const __m256 bx = _mm256_sub_ps(sx, half), by = _mm256_sub_ps(sy, half);
        const __m256 x0 = _mm256_floor_ps(bx), y0 = _mm256_floor_ps(by);
        // Inside the picture with all four taps on it (x0 + 1 < W and y0 + 1 < H).
        const __m256 ok = _mm256_and_ps(
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sx, zero, _CMP_GE_OQ), _mm256_cmp_ps(sx, vfw, _CMP_LT_OQ)),
                          _mm256_and_ps(_mm256_cmp_ps(sy, zero, _CMP_GE_OQ), _mm256_cmp_ps(sy, vfh, _CMP_LT_OQ))),
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x0, zero, _CMP_GE_OQ), _mm256_cmp_ps(x0, last_x, _CMP_LE_OQ)),
                          _mm256_and_ps(_mm256_cmp_ps(y0, zero, _CMP_GE_OQ), _mm256_cmp_ps(y0, last_y, _CMP_LE_OQ))));
        if (_mm256_movemask_ps(ok) != 0xFF) {
            alignas(32) float fsx[8], fsy[8];
            _mm256_store_ps(fsx, sx);
            _mm256_store_ps(fsy, sy);
            for (int k = 0; k < 8; ++k) perspective_pixel(source, fsx[k], fsy[k], row + std::size_t(x + k) * 4);
            continue;
        }
        const __m256 fx = _mm256_sub_ps(bx, x0), fy = _mm256_sub_ps(by, y0);
        const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
        const __m256 w[4] = {_mm256_mul_ps(gx, gy), _mm256_mul_ps(fx, gy), _mm256_mul_ps(gx, fy),
                             _mm256_mul_ps(fx, fy)};
        // The taps of a point are two pairs of neighbours, one on its row and one below: each
        // pair is one 8-byte load (gathers are slow), and the pairs of the eight points are
        // sorted into the four taps' vectors.
        alignas(32) int at[8];
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(at),
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvtps_epi32(y0), stride), _mm256_cvtps_epi32(x0)));
        __m256 tap[4];
        for (int row = 0; row < 2; ++row) {
            const std::size_t below = row ? row_bytes : 0;
            const __m256 u = tap_pairs(px + below, at, 0, 1, 4, 5), v = tap_pairs(px + below, at, 2, 3, 6, 7);
            tap[2 * row] = _mm256_shuffle_ps(u, v, _MM_SHUFFLE(2, 0, 2, 0));
            tap[2 * row + 1] = _mm256_shuffle_ps(u, v, _MM_SHUFFLE(3, 1, 3, 1));
        }
        __m256 A = zero, s0 = zero, s1 = zero, s2 = zero;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m256i p = _mm256_castps_si256(tap[k]);
            const __m256 om = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24)), w[k]);
            A = _mm256_add_ps(A, om);
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(p, byte)), om));
            s1 = _mm256_add_ps(s1,
                               _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte)), om));
            s2 = _mm256_add_ps(s2,
                               _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte)), om));
        }
        const __m256 sum[3] = {s0, s1, s2};
        const __m256 some = _mm256_cmp_ps(A, zero, _CMP_GT_OQ);
        // round_to_byte of A (at most 255): the whole part, plus one from a half up.
        const __m256 aw = _mm256_round_ps(A, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256 au = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(A, aw), half, _CMP_GE_OQ), one);
        __m256i res = _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(aw, au), v255)), 24);
        for (int c = 0; c < 3; ++c) {  // truncated r / A, limited to 0..255
            const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(sum[c], A), zero), v255);
            res = _mm256_or_si256(res, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * c));
        }
        res = _mm256_and_si256(res, _mm256_castps_si256(some));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + std::size_t(x) * 4), res);
    }
    return x;
}

// Columns [0, w) of one output row, sixteen at a time (the last group masked): the same steps as
// perspective_pixel. Points outside the picture give transparent pixels at once, points inside
// with a tap beyond the picture's last row or column go through perspective_pixel, and the rest
// are sampled together, each point's two tap pairs gathered as 8-byte values. Returns w.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma"))) std::uint32_t perspective_row_avx512(
    const RgbaBitmap& source, const KeystoneRow& r, std::uint8_t* row) {
    const std::uint32_t W = source.width, H = source.height;
    const float fw = float(W), fh = float(H);
    const __m512 half_w = _mm512_set1_ps(fw / 2.0f), vfw = _mm512_set1_ps(fw), vfh = _mm512_set1_ps(fh);
    const __m512 vd = _mm512_set1_ps(r.d), dy = _mm512_set1_ps(r.yc - fh / 2.0f), half_h = _mm512_set1_ps(fh / 2.0f);
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), half = _mm512_set1_ps(0.5f);
    const __m512 v255 = _mm512_set1_ps(255.0f);
    const __m512 lanes = _mm512_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 11.5f, 12.5f,
                                        13.5f, 14.5f, 15.5f);
    const __m512 last_x = _mm512_set1_ps(fw - 2.0f), last_y = _mm512_set1_ps(fh - 2.0f);
    const __m512i byte = _mm512_set1_epi32(0xFF), stride = _mm512_set1_epi32(int(W));
    // Byte 1 and byte 2 of each pixel moved to the bottom of its lane, the rest zero.
    const __m512i green = _mm512_set4_epi32(int(0x8080800D), int(0x80808009), int(0x80808005), int(0x80808001));
    const __m512i blue = _mm512_set4_epi32(int(0x8080800E), int(0x8080800A), int(0x80808006), int(0x80808002));
    // A gathered pair holds a point's left tap in its low half and its right tap in its high half.
    const __m512i lefts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i rights = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const std::uint8_t* px = source.pixels.data();
    const std::uint8_t* below = px + std::size_t(W) * 4;
    const TapPrefetch ahead(source, r);
    for (std::uint32_t x = 0; x < W; x += 16) {
        const std::uint32_t n = std::min(W - x, 16u);
        const auto cols = __mmask16((1u << n) - 1);
        if (x + kPrefetchAhead + 16 <= W) {
            ahead(x + kPrefetchAhead);
            ahead(x + kPrefetchAhead + 8);
            ahead(x + kPrefetchAhead + 15);
        }
        const __m512 xc = _mm512_add_ps(_mm512_set1_ps(float(x)), lanes);  // exact: x < 2^24
        const __m512 sx = _mm512_add_ps(half_w, _mm512_div_ps(_mm512_sub_ps(xc, half_w), vd));
        const __m512 sy = _mm512_add_ps(half_h, _mm512_div_ps(dy, _mm512_mask_loadu_ps(one, cols, r.t_of_x + x)));
        __mmask16 in = _mm512_mask_cmp_ps_mask(cols, sx, zero, _CMP_GE_OQ);
        in = _mm512_mask_cmp_ps_mask(in, sx, vfw, _CMP_LT_OQ);
        in = _mm512_mask_cmp_ps_mask(in, sy, zero, _CMP_GE_OQ);
        in = _mm512_mask_cmp_ps_mask(in, sy, vfh, _CMP_LT_OQ);
        std::uint8_t* out = row + std::size_t(x) * 4;
        if (in == 0) {
            _mm512_mask_storeu_epi32(out, cols, _mm512_setzero_si512());
            continue;
        }
        const __m512 bx = _mm512_sub_ps(sx, half), by = _mm512_sub_ps(sy, half);
        const __m512 x0 = _mm512_roundscale_ps(bx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512 y0 = _mm512_roundscale_ps(by, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        // Inside with all four taps on the picture (x0 + 1 < W and y0 + 1 < H).
        __mmask16 full = _mm512_mask_cmp_ps_mask(in, x0, zero, _CMP_GE_OQ);
        full = _mm512_mask_cmp_ps_mask(full, x0, last_x, _CMP_LE_OQ);
        full = _mm512_mask_cmp_ps_mask(full, y0, zero, _CMP_GE_OQ);
        full = _mm512_mask_cmp_ps_mask(full, y0, last_y, _CMP_LE_OQ);
        __m512i res = _mm512_setzero_si512();
        if (full != 0) {
            const __m512 fx = _mm512_sub_ps(bx, x0), fy = _mm512_sub_ps(by, y0);
            const __m512 gx = _mm512_sub_ps(one, fx), gy = _mm512_sub_ps(one, fy);
            const __m512 w[4] = {_mm512_mul_ps(gx, gy), _mm512_mul_ps(fx, gy), _mm512_mul_ps(gx, fy),
                                 _mm512_mul_ps(fx, fy)};
            const __m512i at =
                _mm512_add_epi32(_mm512_mullo_epi32(_mm512_cvtps_epi32(y0), stride), _mm512_cvtps_epi32(x0));
            const __m256i at_lo = _mm512_castsi512_si256(at), at_hi = _mm512_extracti64x4_epi64(at, 1);
            const auto k_lo = __mmask8(full), k_hi = __mmask8(full >> 8);
            __m512i tap[4];
            for (int k = 0; k < 2; ++k) {
                const std::uint8_t* base = k ? below : px;
                const __m512i lo = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), k_lo, at_lo, base, 4);
                const __m512i hi = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), k_hi, at_hi, base, 4);
                tap[2 * k] = _mm512_permutex2var_epi32(lo, lefts, hi);
                tap[2 * k + 1] = _mm512_permutex2var_epi32(lo, rights, hi);
            }
            // One tap's terms: its alpha times its weight, and each colour times that.
            struct Terms {
                __m512 om, c0, c1, c2;
            };
            auto terms = [&](int k) __attribute__((target("avx512f,avx512bw"))) {
                const __m512i p = tap[k];
                const __m512 om = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(p, 24)), w[k]);
                return Terms{om, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_and_si512(p, byte)), om),
                             _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi8(p, green)), om),
                             _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi8(p, blue)), om)};
            };
            // The sums start at the first tap's terms: 0 + v is v for the non-negative terms here.
            const Terms first = terms(0);
            __m512 A = first.om, s0 = first.c0, s1 = first.c1, s2 = first.c2;
#pragma GCC unroll 3
            for (int k = 1; k < 4; ++k) {
                const Terms t = terms(k);
                A = _mm512_add_ps(A, t.om);
                s0 = _mm512_add_ps(s0, t.c0);
                s1 = _mm512_add_ps(s1, t.c1);
                s2 = _mm512_add_ps(s2, t.c2);
            }
            const __mmask16 some = _mm512_mask_cmp_ps_mask(full, A, zero, _CMP_GT_OQ);
            // round_to_byte of A (at most 255): the whole part, plus one from a half up.
            const __m512 aw = _mm512_roundscale_ps(A, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(A, aw), half, _CMP_GE_OQ);
            const __m512i a = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_mask_add_ps(aw, up, aw, one), v255));
            // truncated r / A, limited to 0..255
            auto channel = [&](__m512 s) __attribute__((target("avx512f"))) {
                return _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(_mm512_div_ps(s, A), zero), v255));
            };
            const __m512i rg = _mm512_or_si512(channel(s0), _mm512_slli_epi32(channel(s1), 8));
            res = _mm512_maskz_ternarylogic_epi32(some, rg, _mm512_slli_epi32(channel(s2), 16),
                                                  _mm512_slli_epi32(a, 24), 0xFE);
        }
        _mm512_mask_storeu_epi32(out, cols, res);
        if (in != full) {
            alignas(64) float fsx[16], fsy[16];
            _mm512_store_ps(fsx, sx);
            _mm512_store_ps(fsy, sy);
            for (unsigned m = in & ~full; m != 0; m &= m - 1) {
                const int k = __builtin_ctz(m);
                perspective_pixel(source, fsx[k], fsy[k], out + std::size_t(k) * 4);
            }
        }
    }
    return W;
}

VX_SIMD_DIAGNOSTICS_END
#endif

}  // namespace

RgbaBitmap perspective_correct(const RgbaBitmap& source, float h, float v) {
    const std::uint32_t W = source.width, H = source.height;
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    const float fw = float(W), fh = float(H);
    // The horizontal keystone's scale depends on the column alone.
    std::vector<float> t_of_x(W);
    for (std::uint32_t x = 0; x < W; ++x) t_of_x[x] = keystone_scale(h, float(x) + 0.5f, fw);
#if VX_PERSPECTIVE_X86
    std::vector<float> rt_of_x(W);
    for (std::uint32_t x = 0; x < W; ++x) rt_of_x[x] = 1.0f / t_of_x[x];
#endif
    parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const float yc = float(y) + 0.5f;
            const float d = keystone_scale(v, yc, fh);
            std::uint8_t* row = out.row(std::uint32_t(y));
            std::uint32_t x = 0;
#if VX_PERSPECTIVE_X86
            const KeystoneRow r{t_of_x.data(), rt_of_x.data(), d, yc};
            if (cpu_has(CpuLevel::Avx512)) x = perspective_row_avx512(source, r, row);
            else if (cpu_has(CpuLevel::Avx2)) x = perspective_row_avx2(source, r, row);
#endif
            for (; x < W; ++x) {
                const float xc = float(x) + 0.5f;
                const float sx = fw / 2.0f + (xc - fw / 2.0f) / d;
                const float sy = fh / 2.0f + (yc - fh / 2.0f) / t_of_x[x];
                perspective_pixel(source, sx, sy, row + std::size_t(x) * 4);
            }
        }
    });
    return out;
}

}  // namespace vx
