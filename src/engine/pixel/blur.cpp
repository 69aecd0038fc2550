// The box-pass blur: running-sum box passes on float buffers and the bitmap blur built on them.
//
// Three horizontal and three vertical running-sum passes, in that alternating order. Each
// running sum is carried from the first sample of its row or column to the last, so a value's
// exact bits depend on everything before it in that row or column; the fast path keeps every
// one of those sums and their order, and only changes where the intermediate rows live.
//
// Instead of six passes over full-size float buffers, the rows stream through small ring
// buffers, a band of rows at a time. A horizontal pass needs only its own row; a vertical pass
// needs the rows from r above to r + 1 below, so each vertical stage trails its input by r + 1
// rows. In each step all horizontal work (H1 on new input rows, H2 and H3 on the rows the
// vertical stages made in the step before) runs as one parallel loop over rows, then all
// vertical work (V1, V2, V3) as one parallel loop over 64-column strips, each strip keeping its
// running sums. The rings stay in cache and no full-size float buffer is ever touched; a blur
// whose radius nears the picture's height falls back to whole-buffer passes.
#include "engine/pixel/blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

namespace {

using v4 = float __attribute__((vector_size(16)));
using v8 = float __attribute__((vector_size(32)));

inline v4 load4(const float* p) {
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

// Radii past this are no blur a picture can show any more (the result is flat long before);
// the cap keeps a stray huge sigma from turning the edge sums into a hang.
constexpr std::uint32_t kMaxRadius = 1u << 16;

// Vertical passes work in strips of this many columns.
constexpr std::size_t kStripColumns = 64;
// Rows a band may hold (band_rows stays within it).
constexpr std::size_t kMaxBand = 64;

// Horizontal running-sum passes over four rows at once: s[i] -> d[i], which must not overlap.
// The rows' sums are independent chains; running them side by side (each in a register of its
// own) hides the add latency that bounds a single row.
void h_pass_4x4(const float* const* s, float* const* d, std::uint32_t width, std::int64_t r, float w) {
    const std::int64_t last = std::int64_t(width) - 1;
    const float* __restrict s0 = s[0];
    const float* __restrict s1 = s[1];
    const float* __restrict s2 = s[2];
    const float* __restrict s3 = s[3];
    float* __restrict d0 = d[0];
    float* __restrict d1 = d[1];
    float* __restrict d2 = d[2];
    float* __restrict d3 = d[3];
    v4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    for (std::int64_t k = -r; k <= r; ++k) {
        const std::int64_t x = std::clamp<std::int64_t>(k, 0, last) * 4;
        a0 += load4(s0 + x);
        a1 += load4(s1 + x);
        a2 += load4(s2 + x);
        a3 += load4(s3 + x);
    }
    const v4 wv = {w, w, w, w};
    for (std::int64_t x = 0; x <= last; ++x) {
        const std::int64_t xa = std::min(x + r + 1, last) * 4, xs = std::max<std::int64_t>(x - r, 0) * 4;
        const std::int64_t o = x * 4;
        store4(d0 + o, wv * a0);
        store4(d1 + o, wv * a1);
        store4(d2 + o, wv * a2);
        store4(d3 + o, wv * a3);
        a0 += load4(s0 + xa) - load4(s0 + xs);
        a1 += load4(s1 + xa) - load4(s1 + xs);
        a2 += load4(s2 + xa) - load4(s2 + xs);
        a3 += load4(s3 + xa) - load4(s3 + xs);
    }
}

void h_pass_1x4(const float* __restrict s, float* __restrict d, std::uint32_t width, std::int64_t r, float w) {
    const std::int64_t last = std::int64_t(width) - 1;
    v4 a = {0, 0, 0, 0};
    for (std::int64_t k = -r; k <= r; ++k) a += load4(s + std::clamp<std::int64_t>(k, 0, last) * 4);
    const v4 wv = {w, w, w, w};
    for (std::int64_t x = 0; x <= last; ++x) {
        const std::int64_t xa = std::min(x + r + 1, last) * 4, xs = std::max<std::int64_t>(x - r, 0) * 4;
        store4(d + x * 4, wv * a);
        a += load4(s + xa) - load4(s + xs);
    }
}

// The same for one-channel rows, four at a time.
void h_pass_4x1(const float* const* s, float* const* d, std::uint32_t width, std::int64_t r, float w) {
    const std::int64_t last = std::int64_t(width) - 1;
    const float* __restrict s0 = s[0];
    const float* __restrict s1 = s[1];
    const float* __restrict s2 = s[2];
    const float* __restrict s3 = s[3];
    float* __restrict d0 = d[0];
    float* __restrict d1 = d[1];
    float* __restrict d2 = d[2];
    float* __restrict d3 = d[3];
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    for (std::int64_t k = -r; k <= r; ++k) {
        const std::int64_t x = std::clamp<std::int64_t>(k, 0, last);
        a0 += s0[x];
        a1 += s1[x];
        a2 += s2[x];
        a3 += s3[x];
    }
    for (std::int64_t x = 0; x <= last; ++x) {
        const std::int64_t xa = std::min(x + r + 1, last), xs = std::max<std::int64_t>(x - r, 0);
        d0[x] = w * a0;
        d1[x] = w * a1;
        d2[x] = w * a2;
        d3[x] = w * a3;
        a0 += s0[xa] - s0[xs];
        a1 += s1[xa] - s1[xs];
        a2 += s2[xa] - s2[xs];
        a3 += s3[xa] - s3[xs];
    }
}

void h_pass_rows_any(const float* s, float* d, std::uint32_t width, std::uint32_t ch, std::int64_t r, float w) {
    const std::int64_t last = std::int64_t(width) - 1;
    for (std::size_t c = 0; c < ch; ++c) {
        float sum = 0.0f;
        for (std::int64_t k = -r; k <= r; ++k) sum += s[std::clamp<std::int64_t>(k, 0, last) * ch + c];
        for (std::int64_t x = 0; x <= last; ++x) {
            d[x * ch + c] = w * sum;
            sum += s[std::min(x + r + 1, last) * ch + c] - s[std::max<std::int64_t>(x - r, 0) * ch + c];
        }
    }
}

// Up to four rows of one horizontal pass.
void h_pass(const float* const* s, float* const* d, int n, std::uint32_t width, std::uint32_t ch,
            std::int64_t r, float w) {
    if (ch == 4) {
        if (n == 4) return h_pass_4x4(s, d, width, r, w);
        for (int i = 0; i < n; ++i) h_pass_1x4(s[i], d[i], width, r, w);
        return;
    }
    if (ch == 1 && n == 4) return h_pass_4x1(s, d, width, r, w);
    for (int i = 0; i < n; ++i) h_pass_rows_any(s[i], d[i], width, ch, r, w);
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
// The intrinsics' own "undefined" start values trip a false uninitialised-use warning in GCC.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f")))
void v_step_avx512(float* out, float* sums, const float* add, const float* sub, std::size_t n, float w) {
    const __m512 wv = _mm512_set1_ps(w);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 sv = _mm512_loadu_ps(sums + i);
        _mm512_storeu_ps(out + i, _mm512_mul_ps(wv, sv));
        _mm512_storeu_ps(sums + i, _mm512_add_ps(sv, _mm512_sub_ps(_mm512_loadu_ps(add + i), _mm512_loadu_ps(sub + i))));
    }
    for (; i < n; ++i) {
        out[i] = w * sums[i];
        sums[i] += add[i] - sub[i];
    }
}

// Bytes to floats with colour premultiplied by alpha, four pixels a step: the same division by
// 255 and the same product as the one-pixel loop (alpha times 1 is alpha).
__attribute__((target("avx512f")))
std::size_t premultiply_avx512(const std::uint8_t* s, float* d, std::size_t n) {
    const __m512 k255 = _mm512_set1_ps(255.0f), one = _mm512_set1_ps(1.0f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m512 v = _mm512_div_ps(
            _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p * 4)))), k255);
        const __m512 a = _mm512_mask_mov_ps(_mm512_permutexvar_ps(alpha_idx, v), 0x8888, one);
        _mm512_storeu_ps(d + p * 4, _mm512_mul_ps(v, a));
    }
    return p;
}

// Colour divided back by alpha (above 0.00001), clamped, scaled and rounded half up to bytes,
// four pixels a step, as the SSE loop below does one.
__attribute__((target("avx512f")))
std::size_t unpremultiply_avx512(const float* v, std::uint8_t* o, std::size_t n) {
    const __m512 tiny = _mm512_set1_ps(0.00001f), zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 scale = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m512 x = _mm512_loadu_ps(v + p * 4);
        const __m512 a = _mm512_permutexvar_ps(alpha_idx, x);
        const __mmask16 use = _mm512_cmp_ps_mask(a, tiny, _CMP_GT_OQ) & 0x7777;
        __m512 y = _mm512_mask_div_ps(x, use, x, a);
        y = _mm512_min_ps(_mm512_max_ps(y, zero), one);
        const __m512i q = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(y, scale), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + p * 4), _mm512_cvtepi32_epi8(q));
    }
    return p;
}
#pragma GCC diagnostic pop
#endif

// out[i] = w * sums[i]; sums[i] += add[i] - sub[i], over n floats. Wider vectors change nothing
// in the results: each lane does the same single-precision operations. Inlined into the AVX2
// build below and into v_step, each compiling it for its own instruction set.
__attribute__((always_inline)) inline void v_step_narrow(float* out, float* sums, const float* add,
                                                         const float* sub, std::size_t n, float w) {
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

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
__attribute__((target("avx2")))
void v_step_avx2(float* out, float* sums, const float* add, const float* sub, std::size_t n, float w) {
    v_step_narrow(out, sums, add, sub, n, w);
}
#pragma GCC diagnostic pop
#endif

void v_step(float* out, float* sums, const float* add, const float* sub, std::size_t n, float w) {
#if defined(__x86_64__)
    if (has_avx512()) return v_step_avx512(out, sums, add, sub, n, w);
    if (cpu_has(CpuLevel::Avx2)) return v_step_avx2(out, sums, add, sub, n, w);
#endif
    v_step_narrow(out, sums, add, sub, n, w);
}

// v_step down `rows` rows of one strip. A strip's row is a contiguous stretch and its sums
// stay in the first-level cache, which measured faster than holding the sums in registers and
// walking the rows once per register block.
void v_block(float* sums, const float* const* add, const float* const* sub, float* const* out,
             std::size_t rows, std::size_t n, float w) {
    for (std::size_t y = 0; y < rows; ++y) v_step(out[y], sums, add[y], sub[y], n, w);
}

// Ring storage is kept per calling thread between calls up to this size: a blur should not pay
// for first-touching fresh pages each time, nor keep a large buffer alive for good.
constexpr std::size_t kKeptRingFloats = std::size_t(8) << 20;  // 32 MiB

struct Ring {
    float* base = nullptr;
    std::size_t rows = 0;
    std::size_t row_len = 0;
    float* row(std::size_t y) { return base + (y % rows) * row_len; }
};

// Storage for all rings and sums of one pipeline run.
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

// A row's scratch that lives as long as its worker thread.
float* row_scratch(std::size_t n) {
    thread_local std::vector<float> buf;
    if (buf.size() < n) buf.resize(n);
    return buf.data();
}

// Streams the six passes through ring buffers (see the top of the file). load(y, scratch)
// returns input row y (w * ch floats, in scratch or elsewhere); store(y, e0, e1, seg) receives
// floats e0..e1 of result row y. Rows of the input are read before any result row at or below
// them is stored, so input and output may be the same buffer.
//
// Rings: 0 = H1 out / V1 in, 1 = V1 out / H2 in, 2 = H2 out / V2 in, 3 = V2 out / H3 in,
// 4 = H3 out / V3 in. A vertical stage's input ring holds its r rows above and r + 1 below
// besides a band (band + 2r + 2 rows); a horizontal stage's input ring only the band made in
// the step before, consumed before the next is written.
template <class Load, class Store>
void box_pipeline(std::uint32_t width, std::uint32_t height, std::uint32_t ch, std::uint32_t radius,
                  std::size_t band, Load&& load, Store&& store) {
    const std::size_t h = height;
    const std::size_t row_len = std::size_t(width) * ch;
    const std::int64_t r = radius;
    const float w = 1.0f / float(2 * std::uint64_t(radius) + 1);
    const std::size_t big = std::min<std::size_t>(band + 2 * std::size_t(radius) + 2, h);
    const std::size_t small = std::min<std::size_t>(band, h);

    RingStore store_(row_len * (3 * big + 2 * small + 3));
    Ring rings[5];
    for (int i = 0; i < 5; ++i) {
        rings[i].rows = i % 2 == 0 ? big : small;
        rings[i].row_len = row_len;
        rings[i].base = store_.take(rings[i].rows * row_len);
    }
    float* sums[3];
    for (auto& sp : sums) sp = store_.take(row_len);

    // Rows finished by H1, V1, H2, V2, H3, V3.
    std::size_t done[6] = {0, 0, 0, 0, 0, 0};
    // How many output rows a vertical stage may make once its input has `avail` rows.
    auto v_limit = [&](std::size_t avail) -> std::size_t {
        if (avail >= h) return h;
        return avail > std::size_t(r) + 1 ? avail - std::size_t(r) - 1 : 0;
    };
    // Strips of 64 columns, grouped so that a task's stretch of a row is at least 1 KiB.
    const std::size_t strip_len = kStripColumns * ch * std::max<std::size_t>(1, 4 / ch);
    const std::size_t strips = (row_len + strip_len - 1) / strip_len;
    constexpr std::size_t kGroup = 4;  // rows a horizontal task runs side by side

    while (done[5] < h) {
        // Horizontal phase: H1 on new input rows, H2 and H3 on what V1 and V2 made last step.
        const std::size_t h_from[3] = {done[0], done[2], done[4]};
        const std::size_t h_to[3] = {std::min(done[0] + band, h), done[1], done[3]};
        std::size_t h_groups[3];
        for (int s = 0; s < 3; ++s) h_groups[s] = (h_to[s] - h_from[s] + kGroup - 1) / kGroup;
        parallel_rows(h_groups[0] + h_groups[1] + h_groups[2], [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) {
                std::size_t stage = 0, g = i;
                while (g >= h_groups[stage]) g -= h_groups[stage++];
                const std::size_t y0 = h_from[stage] + g * kGroup;
                const int n = int(std::min(kGroup, h_to[stage] - y0));
                const float* src[kGroup];
                float* dst[kGroup];
                for (int k = 0; k < n; ++k) {
                    const std::size_t y = y0 + std::size_t(k);
                    src[k] = stage == 0 ? load(y, row_scratch(std::max(kGroup * row_len, band * strip_len)) + std::size_t(k) * row_len)
                                        : rings[2 * stage - 1].row(y);
                    dst[k] = rings[2 * stage].row(y);
                }
                h_pass(src, dst, n, width, ch, r, w);
            }
        });
        done[0] = h_to[0];
        done[2] = h_to[1];
        done[4] = h_to[2];

        // Vertical phase: V1 reads ring 0 into ring 1, V2 ring 2 into ring 3, V3 ring 4 into
        // the result.
        std::size_t v_from[3], v_to[3];
        for (int s = 0; s < 3; ++s) {
            v_from[s] = done[2 * s + 1];
            v_to[s] = std::min(v_from[s] + band, v_limit(done[2 * s]));
        }
        std::size_t v_active[3], n_active = 0;
        for (int s = 0; s < 3; ++s) {
            if (v_to[s] > v_from[s]) v_active[n_active++] = std::size_t(s);
        }
        parallel_rows(n_active * strips, [&](std::size_t i0, std::size_t i1) {
            float* seg = row_scratch(std::max(kGroup * row_len, band * strip_len));
            for (std::size_t i = i0; i < i1; ++i) {
                const std::size_t s = v_active[i / strips];
                const std::size_t e0 = (i % strips) * strip_len;
                const std::size_t e1 = std::min(e0 + strip_len, row_len);
                const std::size_t n = e1 - e0;
                Ring& in = rings[2 * s];
                float* S = sums[s] + e0;
                if (v_from[s] == 0) {
                    std::fill(S, S + n, 0.0f);
                    for (std::int64_t k = -r; k <= r; ++k) {
                        const float* row = in.row(std::size_t(std::clamp<std::int64_t>(k, 0, std::int64_t(h) - 1))) + e0;
                        for (std::size_t j = 0; j < n; ++j) S[j] += row[j];
                    }
                }
                const std::size_t rows = v_to[s] - v_from[s];
                const float* adds[kMaxBand];
                const float* subs[kMaxBand];
                float* outs[kMaxBand];
                for (std::size_t k = 0; k < rows; ++k) {
                    const std::size_t y = v_from[s] + k;
                    adds[k] = in.row(std::min<std::size_t>(y + std::size_t(r) + 1, h - 1)) + e0;
                    subs[k] = in.row(y > std::size_t(r) ? y - std::size_t(r) : 0) + e0;
                    outs[k] = s < 2 ? rings[2 * s + 1].row(y) + e0 : seg + k * strip_len;
                }
                v_block(S, adds, subs, outs, rows, n, w);
                if (s == 2) {
                    for (std::size_t k = 0; k < rows; ++k) store(v_from[s] + k, e0, e1, static_cast<const float*>(outs[k]));
                }
            }
        });
        for (int s = 0; s < 3; ++s) done[2 * s + 1] = v_to[s];
    }
}

// Ring buffers pay off while they are smaller than the two full-size buffers of the plain
// passes; past that (radii near the picture's height) the plain passes are used.
bool rings_fit(std::uint32_t height, std::uint32_t radius, std::size_t band) {
    return 3 * (band + 2 * std::size_t(radius) + 2) + 2 * band < 2 * std::size_t(height);
}

std::size_t band_rows(std::uint32_t width, std::uint32_t ch) {
    // About 4 MiB of rows per band: few enough steps that their hand-overs cost little, small
    // enough that a step's rows stay in cache.
    const std::size_t row_bytes = std::size_t(width) * ch * sizeof(float);
    return std::clamp<std::size_t>((std::size_t(4) << 20) / std::max<std::size_t>(row_bytes, 1), 8, 64);
}

}  // namespace

std::uint32_t box_blur_radius(float sigma) {
    if (!(sigma >= 0.3f)) return 0;
    const float r = std::round(std::sqrt(12.0f * sigma * sigma / 3.0f + 1.0f) * 0.5f - 0.5f);
    if (!(r < float(kMaxRadius))) return kMaxRadius;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(r));
}

void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t channels, std::uint32_t radius,
                   bool horizontal) {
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
        parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const float* s = src.data() + y * stride;
                float* d = dst.data() + y * stride;
                h_pass(&s, &d, 1, width, channels, r, w);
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
    const std::size_t band = band_rows(width, channels);
    if (!rings_fit(height, r, band)) {
        HugeVec<float> other(n);
        for (int i = 0; i < 3; ++i) {
            box_blur_pass(buffer, other, width, height, channels, r, true);
            box_blur_pass(other, buffer, width, height, channels, r, false);
        }
        return;
    }
    float* data = buffer.data();
    box_pipeline(
        width, height, channels, r, band,
        [&](std::size_t y, float*) -> const float* { return data + y * row_len; },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            std::memcpy(data + y * row_len + e0, seg, (e1 - e0) * sizeof(float));
        });
}

HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width,
                               std::uint32_t height, std::uint32_t channels, float sigma) {
    HugeVec<float> out(buffer.size());
    if (!buffer.empty()) std::memcpy(out.data(), buffer.data(), buffer.size() * sizeof(float));
    box_blur_passes_in_place(out, width, height, channels, sigma);
    return out;
}

namespace {

// byte / 255 for every byte, computed once: the division itself, not a reciprocal product.
const float* byte_floats() {
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = byte_to_float(std::uint8_t(i));
        return t;
    }();
    return table.data();
}

// Bytes to floats with colour premultiplied by alpha, over n pixels.
inline void premultiply_row(const std::uint8_t* s, float* d, std::size_t n) {
    const float* f = byte_floats();
    std::size_t p = 0;
#if defined(__x86_64__)
    if (has_avx512()) {
        p = premultiply_avx512(s, d, n);
        s += p * 4;
        d += p * 4;
    }
#endif
    for (; p < n; ++p, s += 4, d += 4) {
        const float a = f[s[3]];
        d[0] = f[s[0]] * a;
        d[1] = f[s[1]] * a;
        d[2] = f[s[2]] * a;
        d[3] = a;
    }
}

// Colour divided back by alpha (where alpha is above 0.00001), then to bytes, over n pixels.
inline void unpremultiply_row(const float* v, std::uint8_t* o, std::size_t n) {
#if defined(__SSE2__)
    const __m128 tiny = _mm_set1_ps(0.00001f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    std::size_t p = 0;
#if defined(__x86_64__)
    if (has_avx512()) {
        p = unpremultiply_avx512(v, o, n);
        v += p * 4;
        o += p * 4;
    }
#endif
    for (; p < n; ++p, v += 4, o += 4) {
        const __m128 x = _mm_loadu_ps(v);
        const __m128 a = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 use = _mm_and_ps(_mm_cmpgt_ps(a, tiny), colour);
        __m128 y = _mm_or_ps(_mm_and_ps(use, _mm_div_ps(x, a)), _mm_andnot_ps(use, x));
        // max first: it turns a not-a-number into 0, as float_to_byte does.
        y = _mm_min_ps(_mm_max_ps(y, zero), one);
        const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(y, scale), half));
        const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
        const std::uint32_t px = std::uint32_t(_mm_cvtsi128_si32(b));
        std::memcpy(o, &px, 4);
    }
#else
    for (std::size_t p = 0; p < n; ++p, v += 4, o += 4) {
        const float a = v[3];
        for (int c = 0; c < 3; ++c) o[c] = float_to_byte(a > 0.00001f ? v[c] / a : v[c]);
        o[3] = float_to_byte(a);
    }
#endif
}

}  // namespace

RgbaBitmap blur(const RgbaBitmap& src, float sigma) {
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    if (src.empty()) return out;
    const std::uint32_t r = box_blur_radius(sigma);
    const std::size_t row_len = std::size_t(src.width) * 4;
    const std::size_t band = band_rows(src.width, 4);
    if (r != 0 && rings_fit(src.height, r, band)) {
        box_pipeline(
            src.width, src.height, 4, r, band,
            [&](std::size_t y, float* scratch) -> const float* {
                premultiply_row(src.row(std::uint32_t(y)), scratch, src.width);
                return scratch;
            },
            [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                unpremultiply_row(seg, out.row(std::uint32_t(y)) + e0, (e1 - e0) / 4);
            });
        return out;
    }
    // No blur, or a radius near the picture's height: whole-buffer passes.
    HugeVec<float> buf(src.byte_size());
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) premultiply_row(src.row(std::uint32_t(y)), buf.data() + y * row_len, src.width);
    });
    box_blur_passes_in_place(buf, src.width, src.height, 4, sigma);
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) unpremultiply_row(buf.data() + y * row_len, out.row(std::uint32_t(y)), src.width);
    });
    return out;
}

}  // namespace vx
