// Separable resampling. Each axis gets a table of taps (first source index, weights) per target
// pixel. Target rows are made in bands: each source row a band needs is filtered horizontally
// once and added, weighted, into the band's target rows. When the picture grows vertically a
// band reads only a few more source rows than it makes, so it keeps those filtered rows (for a
// block of columns at a time, small enough for the core's cache) and sums each target row from
// them in one go; otherwise each filtered row is added into every target row that takes it. Colour is carried
// premultiplied by alpha through both passes and divided back at the end, so transparent pixels
// add nothing to their neighbours' colour. Which rows share a band is fixed, and each target
// value sums its taps in one order, so results do not depend on the number of threads.
#include "engine/pixel/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/prefetch.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= kPi;
    return std::sin(x) / x;
}

double filter_radius(ResizeFilter f) {
    switch (f) {
        case ResizeFilter::Triangle: return 1.0;
        case ResizeFilter::CatmullRom: return 2.0;
        case ResizeFilter::Lanczos3: return 3.0;
        default: return 0.5;
    }
}

double filter_weight(ResizeFilter f, double x) {
    x = std::fabs(x);
    switch (f) {
        case ResizeFilter::Triangle: return x < 1.0 ? 1.0 - x : 0.0;
        case ResizeFilter::CatmullRom:
            if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
            if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
            return 0.0;
        case ResizeFilter::Lanczos3: return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
        default: return x < 0.5 ? 1.0 : 0.0;
    }
}

// Taps of one axis: target pixel i reads `count[i]` source pixels from `first[i]` with weights
// `weights[i * stride ...]`, which sum to 1.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t stride = 0;
};

// Taps of target pixels first .. first + n - 1 (stored from index 0) of dst_len along the axis.
Taps make_taps(std::uint32_t src_len, std::uint32_t dst_len, ResizeFilter filter, std::uint32_t first,
               std::uint32_t n) {
    Taps t;
    t.first.resize(n);
    t.count.resize(n);
    const double scale = double(src_len) / double(dst_len);  // source pixels per target pixel
    std::vector<double> w;
    if (filter == ResizeFilter::Box) {
        // Exact area coverage: target pixel i spans [i * scale, (i + 1) * scale) of the source.
        t.stride = std::size_t(std::ceil(scale)) + 2;
        t.weights.assign(t.stride * n, 0.0f);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = first + k;
            const double a = i * scale, b = std::min((i + 1) * scale, double(src_len));
            std::uint32_t j0 = std::min<std::uint32_t>(std::uint32_t(a), src_len - 1);
            std::uint32_t j1 = std::min<std::uint32_t>(std::uint32_t(std::ceil(b)), src_len);
            if (j1 <= j0) j1 = j0 + 1;
            w.assign(j1 - j0, 0.0);
            double total = 0.0;
            for (std::uint32_t j = j0; j < j1; ++j) {
                const double ov = std::min(b, double(j + 1)) - std::max(a, double(j));
                w[j - j0] = std::max(ov, 0.0);
                total += w[j - j0];
            }
            if (total <= 0.0) {
                w.assign(1, 1.0);
                total = 1.0;
                j1 = j0 + 1;
            }
            t.first[k] = j0;
            t.count[k] = j1 - j0;
            for (std::size_t q = 0; q < w.size(); ++q) t.weights[k * t.stride + q] = float(w[q] / total);
        }
        return t;
    }
    // Widen the filter by the reduction so that every source pixel contributes when shrinking.
    const double fscale = std::max(1.0, scale);
    const double support = filter_radius(filter) * fscale;
    t.stride = std::size_t(std::ceil(support)) * 2 + 2;
    t.weights.assign(t.stride * n, 0.0f);
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t i = first + k;
        const double centre = (i + 0.5) * scale;
        std::int64_t j0 = std::int64_t(std::floor(centre - support + 0.5));
        std::int64_t j1 = std::int64_t(std::floor(centre + support + 0.5));
        j0 = std::max<std::int64_t>(j0, 0);
        j1 = std::min<std::int64_t>(j1, src_len);
        if (j1 - j0 > std::int64_t(t.stride)) j1 = j0 + std::int64_t(t.stride);
        w.assign(std::size_t(std::max<std::int64_t>(j1 - j0, 0)), 0.0);
        double total = 0.0;
        for (std::int64_t j = j0; j < j1; ++j) {
            const double v = filter_weight(filter, (double(j) + 0.5 - centre) / fscale);
            w[std::size_t(j - j0)] = v;
            total += v;
        }
        if (w.empty() || total == 0.0) {
            // Degenerate: take the nearest source pixel.
            j0 = std::min<std::int64_t>(std::int64_t(centre), src_len - 1);
            w.assign(1, 1.0);
            total = 1.0;
        }
        // Trim zero weights at both ends so the inner loops run only over real taps.
        std::size_t lo = 0, hi = w.size();
        while (hi - lo > 1 && w[lo] == 0.0) ++lo;
        while (hi - lo > 1 && w[hi - 1] == 0.0) --hi;
        t.first[k] = std::uint32_t(j0 + std::int64_t(lo));
        t.count[k] = std::uint32_t(hi - lo);
        for (std::size_t q = lo; q < hi; ++q) t.weights[k * t.stride + (q - lo)] = float(w[q] / total);
    }
    return t;
}

inline std::uint8_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
}

RgbaBitmap resize_nearest(const RgbaBitmap& src, std::uint32_t width, std::uint32_t height, std::uint32_t x0,
                          std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    std::vector<std::uint32_t> xs(w);
    for (std::uint32_t x = 0; x < w; ++x) {
        xs[x] = std::min<std::uint32_t>(std::uint32_t((double(x0) + x + 0.5) * src.width / width), src.width - 1);
    }
    parallel_rows(h, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t y = r0; y < r1; ++y) {
            const std::uint32_t sy =
                std::min<std::uint32_t>(std::uint32_t((double(y0) + y + 0.5) * src.height / height), src.height - 1);
            const std::uint8_t* s = src.row(sy);
            std::uint8_t* o = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < w; ++x) std::memcpy(o + std::size_t(x) * 4, s + std::size_t(xs[x]) * 4, 4);
        }
    });
    return out;
}

// One pixel's bytes as floats (0..255 scale), colour multiplied by alpha / 255 when straight.
inline v4 load_pixel(const std::uint8_t* p, bool straight) {
    v4 v = {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
    if (straight) {
        const float a = float(p[3]) * (1.0f / 255.0f);
        v *= v4{a, a, a, 1.0f};
    }
    return v;
}

int wide_level();

#if defined(__x86_64__)
VX_SIMD_DIAGNOSTICS_BEGIN
// finish_row four pixels a step, the same operations lane by lane; returns how many it did.
__attribute__((target("avx512f"))) std::uint32_t finish_row_avx512(const v4* v, std::uint8_t* o, std::uint32_t n,
                                                                   bool straight) {
    const __m512 zero = _mm512_setzero_ps(), top = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    std::uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        __m512 p = _mm512_loadu_ps(reinterpret_cast<const float*>(v + x));
        __mmask16 keep = 0xFFFF;
        if (straight) {
            const __m512 a = _mm512_permutexvar_ps(alpha_idx, p);
            keep = _mm512_cmp_ps_mask(a, half, _CMP_NLT_UQ);  // alpha below 0.5: (0, 0, 0, 0)
            p = _mm512_mask_mul_ps(p, 0x7777, _mm512_div_ps(p, a), top);
        }
        p = _mm512_min_ps(_mm512_max_ps(p, zero), top);
        const __m512i i = _mm512_maskz_cvttps_epi32(keep, _mm512_add_ps(p, half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::size_t(x) * 4), _mm512_cvtepi32_epi8(i));
    }
    return x;
}

// finish_row two pixels a vector, four a step, on AVX2.
__attribute__((target("avx2"))) inline __m256i finish_two_avx2(const v4* v, bool straight) {
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    __m256 p = _mm256_loadu_ps(reinterpret_cast<const float*>(v));
    __m256 keep = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    if (straight) {
        const __m256 colour = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
        const __m256 a = _mm256_permute_ps(p, _MM_SHUFFLE(3, 3, 3, 3));
        keep = _mm256_cmp_ps(a, half, _CMP_NLT_UQ);  // alpha below 0.5: (0, 0, 0, 0)
        p = _mm256_blendv_ps(p, _mm256_mul_ps(_mm256_div_ps(p, a), top), colour);
    }
    p = _mm256_min_ps(_mm256_max_ps(p, zero), top);
    return _mm256_and_si256(_mm256_cvttps_epi32(_mm256_add_ps(p, half)), _mm256_castps_si256(keep));
}

__attribute__((target("avx2"))) std::uint32_t finish_row_avx2(const v4* v, std::uint8_t* o, std::uint32_t n,
                                                              bool straight) {
    const __m256i order = _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0);
    std::uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m256i w16 = _mm256_packs_epi32(finish_two_avx2(v + x, straight),
                                               finish_two_avx2(v + x + 2, straight));  // pixels 0, 2 | 1, 3
        const __m256i b8 = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w16, w16), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::size_t(x) * 4), _mm256_castsi256_si128(b8));
    }
    return x;
}
VX_SIMD_DIAGNOSTICS_END
#endif

// Filtered floats (0..255 scale) to bytes: straight alpha divides the colour back by alpha, and
// alpha that rounds to 0 gives (0, 0, 0, 0).
void finish_row(const v4* v, std::uint8_t* o, std::uint32_t n, bool straight) {
#if defined(__x86_64__)
    if (wide_level() != 0) {
        const std::uint32_t done =
            wide_level() == 2 ? finish_row_avx512(v, o, n, straight) : finish_row_avx2(v, o, n, straight);
        v += done;
        o += std::size_t(done) * 4;
        n -= done;
    }
#endif
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (std::uint32_t x = 0; x < n; ++x, o += 4) {
        __m128 p;
        std::memcpy(&p, &v[x], sizeof p);
        if (straight) {
            const __m128 a = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3));
            if (_mm_cvtss_f32(a) < 0.5f) {
                std::memset(o, 0, 4);
                continue;
            }
            const __m128 q = _mm_mul_ps(_mm_div_ps(p, a), top);
            p = _mm_or_ps(_mm_and_ps(colour, q), _mm_andnot_ps(colour, p));
        }
        p = _mm_min_ps(_mm_max_ps(p, zero), top);
        const __m128i i = _mm_cvttps_epi32(_mm_add_ps(p, half));
        const __m128i b = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
        const std::uint32_t px = std::uint32_t(_mm_cvtsi128_si32(b));
        std::memcpy(o, &px, 4);
    }
#else
    for (std::uint32_t x = 0; x < n; ++x, o += 4) {
        const v4 p = v[x];
        if (straight) {
            const float a = p[3];
            if (a < 0.5f) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            const float inv = 255.0f / a;
            for (int c = 0; c < 3; ++c) o[c] = to_byte(p[c] * inv);
            o[3] = to_byte(a);
        } else {
            for (int c = 0; c < 4; ++c) o[c] = to_byte(p[c]);
        }
    }
#endif
}

// Target rows per band; fixed, so that which rows share a band never depends on the pool.
constexpr std::uint32_t kBandRows = 32;

// The horizontal taps of groups of four target pixels side by side: for tap k of group g, 16
// weights, each pixel's weight in its four lanes and 0 past the pixel's own taps. A wide lane
// then does for its pixel what the one-pixel loop does: the same products, the even taps into
// one sum and the odd ones into another, in the same order (a zero tap adds +0, which changes
// no sum that starts at +0).
struct TapGroups {
    std::vector<std::uint32_t> taps;  // per group: the most taps of its pixels
    std::vector<std::size_t> offset;  // per group: its first weight
    std::vector<float> weights;
};

TapGroups group_taps(const Taps& t, std::uint32_t n) {
    TapGroups g;
    const std::uint32_t groups = (n + 3) / 4;
    g.taps.resize(groups);
    g.offset.resize(groups);
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < groups; ++i) {
        std::uint32_t m = 0;
        for (std::uint32_t p = 4 * i; p < std::min(n, 4 * i + 4); ++p) m = std::max(m, t.count[p]);
        g.taps[i] = m;
        g.offset[i] = total;
        total += std::size_t(m) * 16;
    }
    g.weights.assign(total, 0.0f);
    for (std::uint32_t i = 0; i < groups; ++i)
        for (std::uint32_t p = 4 * i; p < std::min(n, 4 * i + 4); ++p)
            for (std::uint32_t k = 0; k < t.count[p]; ++k)
                for (int c = 0; c < 4; ++c)
                    g.weights[g.offset[i] + std::size_t(k) * 16 + (p - 4 * i) * 4 + std::size_t(c)] =
                        t.weights[std::size_t(p) * t.stride + k];
    return g;
}

// Which wide kernels run: 2 AVX-512, 1 AVX2, 0 neither.
int wide_level() {
#if defined(__x86_64__)
    if (cpu_has(CpuLevel::Avx512)) return 2;
    return cpu_has(CpuLevel::Avx2) ? 1 : 0;
#else
    return 0;
#endif
}

#if defined(__x86_64__)
VX_SIMD_DIAGNOSTICS_BEGIN
// Bytes of n pixels to floats, colour multiplied by alpha / 255 when straight; four pixels a step.
__attribute__((target("avx512f"))) void load_row_avx512(const std::uint8_t* s, v4* d, std::uint32_t n, bool straight) {
    const __m512 inv = _mm512_set1_ps(1.0f / 255.0f), one = _mm512_set1_ps(1.0f);
    const __m512i alpha_idx = _mm512_set_epi32(15, 15, 15, 15, 11, 11, 11, 11, 7, 7, 7, 7, 3, 3, 3, 3);
    std::uint32_t x = 0;
    float* o = reinterpret_cast<float*>(d);
    for (; x + 4 <= n; x += 4) {
        const __m512 v = _mm512_cvtepi32_ps(
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::size_t(x) * 4))));
        if (straight) {
            const __m512 a = _mm512_mul_ps(_mm512_permutexvar_ps(alpha_idx, v), inv);
            _mm512_storeu_ps(o + std::size_t(x) * 4, _mm512_mul_ps(v, _mm512_mask_mov_ps(a, 0x8888, one)));
        } else {
            _mm512_storeu_ps(o + std::size_t(x) * 4, v);
        }
    }
    for (; x < n; ++x) d[x] = load_pixel(s + std::size_t(x) * 4, straight);
}

// load_row_avx512 two pixels a step on AVX2.
__attribute__((target("avx2"))) void load_row_avx2(const std::uint8_t* s, v4* d, std::uint32_t n, bool straight) {
    const __m256 inv = _mm256_set1_ps(1.0f / 255.0f), one = _mm256_set1_ps(1.0f);
    std::uint32_t x = 0;
    float* o = reinterpret_cast<float*>(d);
    for (; x + 2 <= n; x += 2) {
        const __m256 v = _mm256_cvtepi32_ps(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + std::size_t(x) * 4))));
        if (straight) {
            const __m256 a = _mm256_mul_ps(_mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3)), inv);
            _mm256_storeu_ps(o + std::size_t(x) * 4, _mm256_mul_ps(v, _mm256_blend_ps(a, one, 0x88)));
        } else {
            _mm256_storeu_ps(o + std::size_t(x) * 4, v);
        }
    }
    for (; x < n; ++x) d[x] = load_pixel(s + std::size_t(x) * 4, straight);
}

// Four source pixels, one for each lane group.
__attribute__((target("avx512f"))) inline __m512 gather4(const float* p0, const float* p1, const float* p2,
                                                         const float* p3) {
    __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(p0));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p1), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p2), 2);
    return _mm512_insertf32x4(v, _mm_loadu_ps(p3), 3);
}

// The horizontal taps of a row for target pixels 0 .. n - 1, four at a time. `row` is indexed
// by source column less c0 and has room for the widest group's taps past its end.
__attribute__((target("avx512f"))) void h_filter_avx512(const v4* row, const Taps& t, const TapGroups& g,
                                                        std::uint32_t c0, v4* out, std::uint32_t x_begin,
                                                        std::uint32_t n) {
    const float* base = reinterpret_cast<const float*>(row);
    out -= x_begin;
    for (std::uint32_t i = x_begin / 4; i < (n + 3) / 4; ++i) {
        const std::uint32_t x = 4 * i;
        const float* p[4];
        for (std::uint32_t q = 0; q < 4; ++q) p[q] = base + std::size_t(t.first[std::min(x + q, n - 1)] - c0) * 4;
        const float* w = g.weights.data() + g.offset[i];
        const std::uint32_t m = g.taps[i];
        __m512 a0 = _mm512_setzero_ps(), a1 = a0;
        std::uint32_t k = 0;
        for (; k + 2 <= m; k += 2) {
            const std::size_t o = std::size_t(k) * 4;
            a0 = _mm512_add_ps(a0, _mm512_mul_ps(gather4(p[0] + o, p[1] + o, p[2] + o, p[3] + o),
                                                 _mm512_loadu_ps(w + std::size_t(k) * 16)));
            a1 = _mm512_add_ps(a1, _mm512_mul_ps(gather4(p[0] + o + 4, p[1] + o + 4, p[2] + o + 4, p[3] + o + 4),
                                                 _mm512_loadu_ps(w + std::size_t(k) * 16 + 16)));
        }
        if (k < m) {
            const std::size_t o = std::size_t(k) * 4;
            a0 = _mm512_add_ps(a0, _mm512_mul_ps(gather4(p[0] + o, p[1] + o, p[2] + o, p[3] + o),
                                                 _mm512_loadu_ps(w + std::size_t(k) * 16)));
        }
        const __m512 r = _mm512_add_ps(a0, a1);
        float* dst = reinterpret_cast<float*>(out + x);
        if (x + 4 <= n) {
            _mm512_storeu_ps(dst, r);
        } else {
            _mm512_mask_storeu_ps(dst, __mmask16((1u << ((n - x) * 4)) - 1), r);
        }
    }
}

// acc[i] += h[i] * w over n floats.
__attribute__((target("avx512f"))) void add_weighted_avx512(float* acc, const float* h, std::size_t n, float w,
                                                            bool first) {
    const __m512 wv = _mm512_set1_ps(w);
    std::size_t i = 0;
    if (first) {
        for (; i + 16 <= n; i += 16) _mm512_storeu_ps(acc + i, _mm512_mul_ps(_mm512_loadu_ps(h + i), wv));
        for (; i < n; ++i) acc[i] = h[i] * w;
        return;
    }
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(acc + i, _mm512_add_ps(_mm512_loadu_ps(acc + i), _mm512_mul_ps(_mm512_loadu_ps(h + i), wv)));
    for (; i < n; ++i) acc[i] += h[i] * w;
}

// The same horizontal taps on AVX2: each group of four as two halves of two pixels.
__attribute__((target("avx2"))) void h_filter_avx2(const v4* row, const Taps& t, const TapGroups& g, std::uint32_t c0,
                                                   v4* out, std::uint32_t x_begin, std::uint32_t n) {
    const float* base = reinterpret_cast<const float*>(row);
    out -= x_begin;
    for (std::uint32_t i = x_begin / 4; i < (n + 3) / 4; ++i) {
        const std::uint32_t x = 4 * i;
        const float* w = g.weights.data() + g.offset[i];
        const std::uint32_t m = g.taps[i];
        for (std::uint32_t half = 0; half < 2 && x + 2 * half < n; ++half) {
            const float* p0 = base + std::size_t(t.first[x + 2 * half] - c0) * 4;
            const float* p1 = base + std::size_t(t.first[std::min(x + 2 * half + 1, n - 1)] - c0) * 4;
            const float* wh = w + 8 * half;
            __m256 a0 = _mm256_setzero_ps(), a1 = a0;
            std::uint32_t k = 0;
            for (; k + 2 <= m; k += 2) {
                const std::size_t o = std::size_t(k) * 4;
                a0 = _mm256_add_ps(
                    a0, _mm256_mul_ps(_mm256_loadu2_m128(p1 + o, p0 + o), _mm256_loadu_ps(wh + std::size_t(k) * 16)));
                a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu2_m128(p1 + o + 4, p0 + o + 4),
                                                     _mm256_loadu_ps(wh + std::size_t(k) * 16 + 16)));
            }
            if (k < m) {
                const std::size_t o = std::size_t(k) * 4;
                a0 = _mm256_add_ps(
                    a0, _mm256_mul_ps(_mm256_loadu2_m128(p1 + o, p0 + o), _mm256_loadu_ps(wh + std::size_t(k) * 16)));
            }
            const __m256 r = _mm256_add_ps(a0, a1);
            float* dst = reinterpret_cast<float*>(out + x + 2 * half);
            _mm_storeu_ps(dst, _mm256_castps256_ps128(r));
            if (x + 2 * half + 1 < n) _mm_storeu_ps(dst + 4, _mm256_extractf128_ps(r, 1));
        }
    }
}

__attribute__((target("avx2"))) void add_weighted_avx2(float* acc, const float* h, std::size_t n, float w, bool first) {
    const __m256 wv = _mm256_set1_ps(w);
    std::size_t i = 0;
    if (first) {
        for (; i + 8 <= n; i += 8) _mm256_storeu_ps(acc + i, _mm256_mul_ps(_mm256_loadu_ps(h + i), wv));
        for (; i < n; ++i) acc[i] = h[i] * w;
        return;
    }
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(acc + i, _mm256_add_ps(_mm256_loadu_ps(acc + i), _mm256_mul_ps(_mm256_loadu_ps(h + i), wv)));
    for (; i < n; ++i) acc[i] += h[i] * w;
}
// acc[i] = the sum over taps k of rows[k][i] * w[k], for n floats: the first tap's product
// starts the sum and each later one is added in tap order, as add_weighted builds it tap by tap.
__attribute__((target("avx512f"))) void v_sum_avx512(const float* const* rows, const float* w, std::uint32_t taps,
                                                     float* acc, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512 a = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + i), _mm512_set1_ps(w[0]));
        for (std::uint32_t k = 1; k < taps; ++k)
            a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_loadu_ps(rows[k] + i), _mm512_set1_ps(w[k])));
        _mm512_storeu_ps(acc + i, a);
    }
    if (i < n) {
        const __mmask16 m = __mmask16((1u << (n - i)) - 1);
        __m512 a = _mm512_mul_ps(_mm512_maskz_loadu_ps(m, rows[0] + i), _mm512_set1_ps(w[0]));
        for (std::uint32_t k = 1; k < taps; ++k)
            a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, rows[k] + i), _mm512_set1_ps(w[k])));
        _mm512_mask_storeu_ps(acc + i, m, a);
    }
}

__attribute__((target("avx2"))) void v_sum_avx2(const float* const* rows, const float* w, std::uint32_t taps,
                                                float* acc, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 a = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i), _mm256_set1_ps(w[0]));
        for (std::uint32_t k = 1; k < taps; ++k)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(rows[k] + i), _mm256_set1_ps(w[k])));
        _mm256_storeu_ps(acc + i, a);
    }
    for (; i < n; ++i) {
        float a = rows[0][i] * w[0];
        for (std::uint32_t k = 1; k < taps; ++k) a += rows[k][i] * w[k];
        acc[i] = a;
    }
}
VX_SIMD_DIAGNOSTICS_END
#endif

// The planar form of the growing path on AVX-512: a stretch of source pixels as four planes of
// floats (R, G, B, A; colour times alpha / 255 when straight, as load_pixel makes it), and
// sixteen target pixels of one channel at a time. Each lane does for its pixel exactly what the
// one-pixel loop does, the even taps into one sum and the odd ones into another, in the same
// order; the sixteen pixels' source samples come out of two vectors of the plane by a permute.
struct PlaneGroups {
    bool fits = true;                 // every group's samples lie within 32 of its base
    std::vector<std::uint32_t> base;  // per group: the first source column it reads
    std::vector<std::uint32_t> taps;  // per group: the most taps of its pixels
    std::vector<std::size_t> offset;  // per group: its first weight
    std::vector<std::int32_t> idx;    // per group: 16 first columns, less base
    std::vector<float> weights;       // per group and tap: 16 weights, 0 past a pixel's taps
    // Pairs of groups (32 target pixels from a multiple of 32) whose even pixels' first columns
    // step by one from pixel to pixel, and so do the odd ones', as doubling the size gives:
    // each half's samples of a tap are then 16 consecutive floats of the plane, loaded as they
    // are, and the two halves' sums are interleaved once at the end instead of every tap's
    // samples being permuted into place.
    std::vector<std::uint8_t> paired;      // per pair: 1 when it is such a pair
    std::vector<std::uint32_t> pair_base;  // per pair: the first columns of its pixels 0 and 1
    std::vector<std::uint32_t> pair_taps;  // per pair: the most taps of its pixels
    std::vector<std::size_t> pair_offset;  // per pair: its first weight
    std::vector<float> pair_weights;       // per pair and tap: the even pixels' 16, then the odd ones'
};

PlaneGroups plane_groups(const Taps& t, std::uint32_t n) {
    PlaneGroups g;
    const std::uint32_t groups = (n + 15) / 16;
    g.base.resize(groups);
    g.taps.resize(groups);
    g.offset.resize(groups);
    g.idx.assign(std::size_t(groups) * 16, 0);
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < groups; ++i) {
        const std::uint32_t p0 = 16 * i, p1 = std::min(n, p0 + 16);
        std::uint32_t b = t.first[p0], m = 0, reach = 0;
        for (std::uint32_t p = p0; p < p1; ++p) b = std::min(b, t.first[p]);
        for (std::uint32_t p = p0; p < p1; ++p) {
            m = std::max(m, t.count[p]);
            g.idx[std::size_t(p)] = std::int32_t(t.first[p] - b);
        }
        for (std::uint32_t p = p0; p < p1; ++p) reach = std::max(reach, t.first[p] - b + m);
        if (reach > 32) g.fits = false;
        g.base[i] = b;
        g.taps[i] = m;
        g.offset[i] = total;
        total += std::size_t(m) * 16;
    }
    g.weights.assign(total, 0.0f);
    for (std::uint32_t i = 0; i < groups; ++i)
        for (std::uint32_t p = 16 * i; p < std::min(n, 16 * i + 16); ++p)
            for (std::uint32_t k = 0; k < t.count[p]; ++k)
                g.weights[g.offset[i] + std::size_t(k) * 16 + (p - 16 * i)] = t.weights[std::size_t(p) * t.stride + k];
    const std::uint32_t pairs = (n + 31) / 32;
    g.paired.assign(pairs, 0);
    g.pair_base.assign(std::size_t(pairs) * 2, 0);
    g.pair_taps.assign(pairs, 0);
    g.pair_offset.assign(pairs, 0);
    std::size_t pair_total = 0;
    for (std::uint32_t j = 0; j < pairs; ++j) {
        const std::uint32_t p0 = 32 * j, p1 = std::min(n, p0 + 32);
        if (p1 - p0 < 2) continue;
        bool steps = true;
        std::uint32_t m = 0;
        for (std::uint32_t p = p0; p < p1; ++p) {
            steps = steps && t.first[p] == t.first[p0 + (p - p0) % 2] + (p - p0) / 2;
            m = std::max(m, t.count[p]);
        }
        // A half's samples of its last tap end at most 15 + m - 1 columns past its first pixel's
        // first column, which lies before the block's last source column: with m up to 16 they
        // stay within the 32 columns of padding past it.
        if (!steps || m > 16) continue;
        g.paired[j] = 1;
        g.pair_base[std::size_t(j) * 2] = t.first[p0];
        g.pair_base[std::size_t(j) * 2 + 1] = t.first[p0 + 1];
        g.pair_taps[j] = m;
        g.pair_offset[j] = pair_total;
        pair_total += std::size_t(m) * 32;
    }
    g.pair_weights.assign(pair_total, 0.0f);
    for (std::uint32_t j = 0; j < pairs; ++j) {
        if (!g.paired[j]) continue;
        for (std::uint32_t p = 32 * j; p < std::min(n, 32 * j + 32); ++p) {
            const std::uint32_t l = p - 32 * j;
            for (std::uint32_t k = 0; k < t.count[p]; ++k)
                g.pair_weights[g.pair_offset[j] + std::size_t(k) * 32 + (l % 2) * 16 + l / 2] =
                    t.weights[std::size_t(p) * t.stride + k];
        }
    }
    return g;
}

#if defined(__x86_64__)
VX_SIMD_DIAGNOSTICS_BEGIN
// n pixels of bytes to four planes `stride` floats apart.
__attribute__((target("avx512f"))) void load_planes_avx512(const std::uint8_t* s, float* planes, std::size_t stride,
                                                           std::uint32_t n, bool straight) {
    const __m512 inv = _mm512_set1_ps(1.0f / 255.0f);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    float* pr = planes;
    float* pg = planes + stride;
    float* pb = planes + 2 * stride;
    float* pa = planes + 3 * stride;
    std::uint32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m512i p = _mm512_loadu_si512(s + std::size_t(x) * 4);
        __m512 r = _mm512_cvtepi32_ps(_mm512_and_si512(p, byte));
        __m512 g = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 8), byte));
        __m512 b = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 16), byte));
        const __m512 a = _mm512_cvtepi32_ps(_mm512_srli_epi32(p, 24));
        if (straight) {
            const __m512 k = _mm512_mul_ps(a, inv);
            r = _mm512_mul_ps(r, k);
            g = _mm512_mul_ps(g, k);
            b = _mm512_mul_ps(b, k);
        }
        _mm512_storeu_ps(pr + x, r);
        _mm512_storeu_ps(pg + x, g);
        _mm512_storeu_ps(pb + x, b);
        _mm512_storeu_ps(pa + x, a);
    }
    for (; x < n; ++x) {
        const v4 v = load_pixel(s + std::size_t(x) * 4, straight);
        pr[x] = v[0];
        pg[x] = v[1];
        pb[x] = v[2];
        pa[x] = v[3];
    }
}

// The horizontal taps of target pixels [x0, x1) from planes whose column 0 is source column c0,
// into four planes of `ostride` floats (indexed from x0).
__attribute__((target("avx512f"))) void h_filter_planes_avx512(const float* planes, std::size_t stride,
                                                               const PlaneGroups& g, std::uint32_t c0, float* out,
                                                               std::size_t ostride, std::uint32_t x0,
                                                               std::uint32_t x1) {
    const __m512i lo_order = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i hi_order = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    for (std::uint32_t i = x0 / 16; i < (x1 + 15) / 16; ++i) {
        const std::uint32_t x = 16 * i;
        if (i % 2 == 0 && g.paired[i / 2]) {
            const std::uint32_t j = i / 2, m = g.pair_taps[j];
            const float* w = g.pair_weights.data() + g.pair_offset[j];
            const std::size_t be = g.pair_base[2 * std::size_t(j)] - c0, bo = g.pair_base[2 * std::size_t(j) + 1] - c0;
            const __mmask16 keep_lo = x + 16 <= x1 ? __mmask16(0xFFFF) : __mmask16((1u << (x1 - x)) - 1);
            const __mmask16 keep_hi = x + 32 <= x1   ? __mmask16(0xFFFF)
                                      : x + 16 >= x1 ? __mmask16(0)
                                                     : __mmask16((1u << (x1 - x - 16)) - 1);
            for (std::size_t c = 0; c < 4; ++c) {
                const float* pe = planes + c * stride + be;
                const float* po = planes + c * stride + bo;
                __m512 e0 = _mm512_setzero_ps(), e1 = e0, o0 = e0, o1 = e0;
                std::uint32_t k = 0;
                for (; k + 2 <= m; k += 2) {
                    const float* wk = w + std::size_t(k) * 32;
                    e0 = _mm512_add_ps(e0, _mm512_mul_ps(_mm512_loadu_ps(pe + k), _mm512_loadu_ps(wk)));
                    o0 = _mm512_add_ps(o0, _mm512_mul_ps(_mm512_loadu_ps(po + k), _mm512_loadu_ps(wk + 16)));
                    e1 = _mm512_add_ps(e1, _mm512_mul_ps(_mm512_loadu_ps(pe + k + 1), _mm512_loadu_ps(wk + 32)));
                    o1 = _mm512_add_ps(o1, _mm512_mul_ps(_mm512_loadu_ps(po + k + 1), _mm512_loadu_ps(wk + 48)));
                }
                if (k < m) {
                    const float* wk = w + std::size_t(k) * 32;
                    e0 = _mm512_add_ps(e0, _mm512_mul_ps(_mm512_loadu_ps(pe + k), _mm512_loadu_ps(wk)));
                    o0 = _mm512_add_ps(o0, _mm512_mul_ps(_mm512_loadu_ps(po + k), _mm512_loadu_ps(wk + 16)));
                }
                const __m512 e = _mm512_add_ps(e0, e1), o = _mm512_add_ps(o0, o1);
                float* dst = out + c * ostride + (x - x0);
                _mm512_mask_storeu_ps(dst, keep_lo, _mm512_permutex2var_ps(e, lo_order, o));
                _mm512_mask_storeu_ps(dst + 16, keep_hi, _mm512_permutex2var_ps(e, hi_order, o));
            }
            ++i;  // the pair's second group is done too
            continue;
        }
        const __m512i idx = _mm512_loadu_si512(g.idx.data() + std::size_t(x));
        const float* w = g.weights.data() + g.offset[i];
        const std::uint32_t m = g.taps[i];
        const __mmask16 keep = x + 16 <= x1 ? __mmask16(0xFFFF) : __mmask16((1u << (x1 - x)) - 1);
        for (std::size_t c = 0; c < 4; ++c) {
            const float* pl = planes + c * stride + (g.base[i] - c0);
            const __m512 lo = _mm512_loadu_ps(pl), hi = _mm512_loadu_ps(pl + 16);
            __m512 a0 = _mm512_setzero_ps(), a1 = a0;
            std::uint32_t k = 0;
            for (; k + 2 <= m; k += 2) {
                const __m512 v0 = _mm512_permutex2var_ps(lo, _mm512_add_epi32(idx, _mm512_set1_epi32(int(k))), hi);
                const __m512 v1 = _mm512_permutex2var_ps(lo, _mm512_add_epi32(idx, _mm512_set1_epi32(int(k + 1))), hi);
                a0 = _mm512_add_ps(a0, _mm512_mul_ps(v0, _mm512_loadu_ps(w + std::size_t(k) * 16)));
                a1 = _mm512_add_ps(a1, _mm512_mul_ps(v1, _mm512_loadu_ps(w + std::size_t(k) * 16 + 16)));
            }
            if (k < m) {
                const __m512 v0 = _mm512_permutex2var_ps(lo, _mm512_add_epi32(idx, _mm512_set1_epi32(int(k))), hi);
                a0 = _mm512_add_ps(a0, _mm512_mul_ps(v0, _mm512_loadu_ps(w + std::size_t(k) * 16)));
            }
            _mm512_mask_storeu_ps(out + c * ostride + (x - x0), keep, _mm512_add_ps(a0, a1));
        }
    }
}

// x / 255 for every float x but -0 (whose quotient is -0 and this +0; the two round to the
// same byte): the product with the correctly rounded reciprocal, corrected once by its exact
// remainder, is the correctly rounded quotient (the tests check every float against the
// division).
__attribute__((target("avx512f,fma"))) inline __m512 div255_planes_avx512(__m512 x) {
    return divide_exact(x, _mm512_set1_ps(255.0f), _mm512_set1_ps(1.0f / 255.0f));
}

// The vertical sums of target rows [y0, y1) from filtered rows in planes (row r - r0 of them at
// hrows + (r - r0) * 4n: n floats of R, then G, B and A), rounded to pixels at once: v_sum and
// finish_planes in one, sixteen columns at a time down the band, so that the filtered rows a
// column stretch needs stay in the nearest cache while every target row takes them. Where all
// sixteen alphas are exactly 255 (opaque pictures give that on many rows), the colour's division
// by alpha is the division by 255 above.
__attribute__((target("avx512f,avx512bw,fma"))) void v_sum_finish_planes_avx512(const float* hrows, std::uint32_t n,
                                                                                std::uint32_t r0, const Taps& ty,
                                                                                std::uint32_t y0, std::uint32_t y1,
                                                                                RgbaBitmap& out, std::uint32_t x0,
                                                                                bool straight) {
    const std::size_t row_floats = std::size_t(n) * 4;
    const __m512 half = _mm512_set1_ps(0.5f), top = _mm512_set1_ps(255.0f);
    // Byte 4c + i of a lane (channel c of pixel i) to byte 4i + c.
    const __m512i transpose = _mm512_set4_epi32(0x0F0B0703, 0x0E0A0602, 0x0D090501, 0x0C080400);
    for (std::uint32_t x = 0; x < n; x += 16) {
        const __mmask16 lanes = x + 16 <= n ? __mmask16(0xFFFF) : __mmask16((1u << (n - x)) - 1);
        for (std::uint32_t y = y0; y < y1; ++y) {
            const float* w = ty.weights.data() + std::size_t(y) * ty.stride;
            const std::uint32_t taps = ty.count[y];
            const float* p = hrows + std::size_t(ty.first[y] - r0) * row_floats + x;
            // The four channels side by side, each summed tap by tap in the same order.
            __m512 wk = _mm512_set1_ps(w[0]);
            __m512 r = _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p), wk);
            __m512 g = _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p + n), wk);
            __m512 b = _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p + 2 * std::size_t(n)), wk);
            __m512 a = _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p + 3 * std::size_t(n)), wk);
            for (std::uint32_t k = 1; k < taps; ++k) {
                p += row_floats;
                wk = _mm512_set1_ps(w[k]);
                r = _mm512_add_ps(r, _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p), wk));
                g = _mm512_add_ps(g, _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p + n), wk));
                b = _mm512_add_ps(b, _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p + 2 * std::size_t(n)), wk));
                a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, p + 3 * std::size_t(n)), wk));
            }
            __mmask16 keep = 0xFFFF;
            if (straight) {
                if ((_mm512_cmp_ps_mask(a, top, _CMP_EQ_OQ) & lanes) == lanes) {
                    r = _mm512_mul_ps(div255_planes_avx512(r), top);
                    g = _mm512_mul_ps(div255_planes_avx512(g), top);
                    b = _mm512_mul_ps(div255_planes_avx512(b), top);
                } else {
                    keep = _mm512_cmp_ps_mask(a, half, _CMP_NLT_UQ);  // alpha below 0.5: (0, 0, 0, 0)
                    r = _mm512_mul_ps(_mm512_div_ps(r, a), top);
                    g = _mm512_mul_ps(_mm512_div_ps(g, a), top);
                    b = _mm512_mul_ps(_mm512_div_ps(b, a), top);
                }
            }
            // Rounded half up, then clamped to 0..255 by the packs' saturation: for these sums
            // (far inside the 32-bit range) that is what clamping first and rounding gives.
            const __m512i ri = _mm512_maskz_cvttps_epi32(keep, _mm512_add_ps(r, half));
            const __m512i gi = _mm512_maskz_cvttps_epi32(keep, _mm512_add_ps(g, half));
            const __m512i bi = _mm512_maskz_cvttps_epi32(keep, _mm512_add_ps(b, half));
            const __m512i ai = _mm512_maskz_cvttps_epi32(keep, _mm512_add_ps(a, half));
            // Each lane of four pixels packs to their R, G, B and A bytes, then to pixels.
            const __m512i planar = _mm512_packus_epi16(_mm512_packs_epi32(ri, gi), _mm512_packs_epi32(bi, ai));
            const __m512i px = _mm512_shuffle_epi8(planar, transpose);
            _mm512_mask_storeu_epi32(out.row(y) + (std::size_t(x0) + x) * 4, lanes, px);
        }
    }
}

// The planar path on AVX2, eight lanes: the same operations lane by lane as the AVX-512 build.
__attribute__((target("avx2"))) void load_planes_avx2(const std::uint8_t* s, float* planes, std::size_t stride,
                                                      std::uint32_t n, bool straight) {
    const __m256 inv = _mm256_set1_ps(1.0f / 255.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    float* pr = planes;
    float* pg = planes + stride;
    float* pb = planes + 2 * stride;
    float* pa = planes + 3 * stride;
    std::uint32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + std::size_t(x) * 4));
        __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(p, byte));
        __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
        __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte));
        const __m256 a = _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24));
        if (straight) {
            const __m256 k = _mm256_mul_ps(a, inv);
            r = _mm256_mul_ps(r, k);
            g = _mm256_mul_ps(g, k);
            b = _mm256_mul_ps(b, k);
        }
        _mm256_storeu_ps(pr + x, r);
        _mm256_storeu_ps(pg + x, g);
        _mm256_storeu_ps(pb + x, b);
        _mm256_storeu_ps(pa + x, a);
    }
    for (; x < n; ++x) {
        const v4 v = load_pixel(s + std::size_t(x) * 4, straight);
        pr[x] = v[0];
        pg[x] = v[1];
        pb[x] = v[2];
        pa[x] = v[3];
    }
}

// The horizontal taps of target pixels [x0, x1) from planes, into out's four planes (ostride
// floats apart, indexed from x0). Pairs of groups whose first columns step by one take each
// half's samples as consecutive floats, sixteen pixels as two vectors; any other group gathers
// its samples. Each lane sums the even taps into one sum and the odd ones into another in the
// same order, as the one-pixel loop does.
__attribute__((target("avx2"))) void h_filter_planes_avx2(const float* planes, std::size_t stride, const PlaneGroups& g,
                                                          std::uint32_t c0, float* out, std::size_t ostride,
                                                          std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t i = x0 / 16; i < (x1 + 15) / 16; ++i) {
        const std::uint32_t x = 16 * i;
        if (i % 2 == 0 && g.paired[i / 2]) {
            const std::uint32_t j = i / 2, m = g.pair_taps[j];
            const float* w = g.pair_weights.data() + g.pair_offset[j];
            const std::size_t be = g.pair_base[2 * std::size_t(j)] - c0, bo = g.pair_base[2 * std::size_t(j) + 1] - c0;
            const std::uint32_t keep = std::min(x1 - x, 32u);
            for (std::size_t c = 0; c < 4; ++c) {
                const float* pe = planes + c * stride + be;
                const float* po = planes + c * stride + bo;
                // [lanes 0-7, 8-15] of the even pixels' two sums and the odd ones'.
                __m256 e0a = _mm256_setzero_ps(), e0b = e0a, e1a = e0a, e1b = e0a;
                __m256 o0a = e0a, o0b = e0a, o1a = e0a, o1b = e0a;
                std::uint32_t k = 0;
                for (; k + 2 <= m; k += 2) {
                    const float* wk = w + std::size_t(k) * 32;
                    e0a = _mm256_add_ps(e0a, _mm256_mul_ps(_mm256_loadu_ps(pe + k), _mm256_loadu_ps(wk)));
                    e0b = _mm256_add_ps(e0b, _mm256_mul_ps(_mm256_loadu_ps(pe + k + 8), _mm256_loadu_ps(wk + 8)));
                    o0a = _mm256_add_ps(o0a, _mm256_mul_ps(_mm256_loadu_ps(po + k), _mm256_loadu_ps(wk + 16)));
                    o0b = _mm256_add_ps(o0b, _mm256_mul_ps(_mm256_loadu_ps(po + k + 8), _mm256_loadu_ps(wk + 24)));
                    e1a = _mm256_add_ps(e1a, _mm256_mul_ps(_mm256_loadu_ps(pe + k + 1), _mm256_loadu_ps(wk + 32)));
                    e1b = _mm256_add_ps(e1b, _mm256_mul_ps(_mm256_loadu_ps(pe + k + 9), _mm256_loadu_ps(wk + 40)));
                    o1a = _mm256_add_ps(o1a, _mm256_mul_ps(_mm256_loadu_ps(po + k + 1), _mm256_loadu_ps(wk + 48)));
                    o1b = _mm256_add_ps(o1b, _mm256_mul_ps(_mm256_loadu_ps(po + k + 9), _mm256_loadu_ps(wk + 56)));
                }
                if (k < m) {
                    const float* wk = w + std::size_t(k) * 32;
                    e0a = _mm256_add_ps(e0a, _mm256_mul_ps(_mm256_loadu_ps(pe + k), _mm256_loadu_ps(wk)));
                    e0b = _mm256_add_ps(e0b, _mm256_mul_ps(_mm256_loadu_ps(pe + k + 8), _mm256_loadu_ps(wk + 8)));
                    o0a = _mm256_add_ps(o0a, _mm256_mul_ps(_mm256_loadu_ps(po + k), _mm256_loadu_ps(wk + 16)));
                    o0b = _mm256_add_ps(o0b, _mm256_mul_ps(_mm256_loadu_ps(po + k + 8), _mm256_loadu_ps(wk + 24)));
                }
                const __m256 ea = _mm256_add_ps(e0a, e1a), eb = _mm256_add_ps(e0b, e1b);
                const __m256 oa = _mm256_add_ps(o0a, o1a), ob = _mm256_add_ps(o0b, o1b);
                // Even and odd pixels interleaved: unpacking works within halves, the swaps
                // across them put the halves in order.
                const __m256 la = _mm256_unpacklo_ps(ea, oa), ha = _mm256_unpackhi_ps(ea, oa);
                const __m256 lb = _mm256_unpacklo_ps(eb, ob), hb = _mm256_unpackhi_ps(eb, ob);
                float* dst = out + c * ostride + (x - x0);
                alignas(32) float px[32];
                _mm256_store_ps(px, _mm256_permute2f128_ps(la, ha, 0x20));
                _mm256_store_ps(px + 8, _mm256_permute2f128_ps(la, ha, 0x31));
                _mm256_store_ps(px + 16, _mm256_permute2f128_ps(lb, hb, 0x20));
                _mm256_store_ps(px + 24, _mm256_permute2f128_ps(lb, hb, 0x31));
                if (keep == 32) {
                    for (int q = 0; q < 32; q += 8) _mm256_storeu_ps(dst + q, _mm256_load_ps(px + q));
                } else {
                    std::memcpy(dst, px, std::size_t(keep) * sizeof(float));
                }
            }
            ++i;  // the pair's second group is done too
            continue;
        }
        // Sixteen pixels as two vectors of eight, their samples gathered.
        const float* w = g.weights.data() + g.offset[i];
        const std::uint32_t m = g.taps[i];
        const std::uint32_t keep = std::min(x1 - x, 16u);
        for (std::size_t c = 0; c < 4; ++c) {
            const float* pl = planes + c * stride + (g.base[i] - c0);
            alignas(32) float px[16];
            for (int h = 0; h < 2; ++h) {
                const __m256i idx =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.idx.data() + std::size_t(x) + 8 * h));
                __m256 a0 = _mm256_setzero_ps(), a1 = a0;
                std::uint32_t k = 0;
                for (; k + 2 <= m; k += 2) {
                    const __m256 v0 = _mm256_i32gather_ps(pl + k, idx, 4), v1 = _mm256_i32gather_ps(pl + k + 1, idx, 4);
                    a0 = _mm256_add_ps(a0, _mm256_mul_ps(v0, _mm256_loadu_ps(w + std::size_t(k) * 16 + 8 * h)));
                    a1 = _mm256_add_ps(a1, _mm256_mul_ps(v1, _mm256_loadu_ps(w + std::size_t(k) * 16 + 16 + 8 * h)));
                }
                if (k < m)
                    a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_i32gather_ps(pl + k, idx, 4),
                                                         _mm256_loadu_ps(w + std::size_t(k) * 16 + 8 * h)));
                _mm256_store_ps(px + 8 * h, _mm256_add_ps(a0, a1));
            }
            std::memcpy(out + c * ostride + (x - x0), px, std::size_t(keep) * sizeof(float));
        }
    }
}

// Eight floats, or the first `count` of them and zeros.
__attribute__((target("avx2"))) inline __m256 load_part(const float* p, std::uint32_t count, __m256i lanes) {
    return count == 8 ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, lanes);
}

// v_sum_finish_planes_avx512 eight columns a step.
__attribute__((target("avx2,fma"))) void v_sum_finish_planes_avx2(const float* hrows, std::uint32_t n, std::uint32_t r0,
                                                                  const Taps& ty, std::uint32_t y0, std::uint32_t y1,
                                                                  RgbaBitmap& out, std::uint32_t x0, bool straight) {
    const std::size_t row_floats = std::size_t(n) * 4;
    const __m256 half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(255.0f), inv = _mm256_set1_ps(1.0f / 255.0f);
    // Byte 4c + i of a half (channel c of pixel i) to byte 4i + c.
    const __m256i transpose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                               9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::uint32_t x = 0; x < n; x += 8) {
        const std::uint32_t count = std::min(n - x, 8u);
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count)), lane);
        const int lane_bits = (1 << count) - 1;
        for (std::uint32_t y = y0; y < y1; ++y) {
            const float* w = ty.weights.data() + std::size_t(y) * ty.stride;
            const std::uint32_t taps = ty.count[y];
            const float* p = hrows + std::size_t(ty.first[y] - r0) * row_floats + x;
            // The four channels side by side, each summed tap by tap in the same order.
            __m256 wk = _mm256_set1_ps(w[0]);
            __m256 r = _mm256_mul_ps(load_part(p, count, lanes), wk);
            __m256 g = _mm256_mul_ps(load_part(p + n, count, lanes), wk);
            __m256 b = _mm256_mul_ps(load_part(p + 2 * std::size_t(n), count, lanes), wk);
            __m256 a = _mm256_mul_ps(load_part(p + 3 * std::size_t(n), count, lanes), wk);
            for (std::uint32_t k = 1; k < taps; ++k) {
                p += row_floats;
                wk = _mm256_set1_ps(w[k]);
                r = _mm256_add_ps(r, _mm256_mul_ps(load_part(p, count, lanes), wk));
                g = _mm256_add_ps(g, _mm256_mul_ps(load_part(p + n, count, lanes), wk));
                b = _mm256_add_ps(b, _mm256_mul_ps(load_part(p + 2 * std::size_t(n), count, lanes), wk));
                a = _mm256_add_ps(a, _mm256_mul_ps(load_part(p + 3 * std::size_t(n), count, lanes), wk));
            }
            __m256i keep = _mm256_set1_epi32(-1);
            if (straight) {
                if ((_mm256_movemask_ps(_mm256_cmp_ps(a, top, _CMP_EQ_OQ)) & lane_bits) == lane_bits) {
                    r = _mm256_mul_ps(divide_exact(r, top, inv), top);
                    g = _mm256_mul_ps(divide_exact(g, top, inv), top);
                    b = _mm256_mul_ps(divide_exact(b, top, inv), top);
                } else {
                    keep = _mm256_castps_si256(_mm256_cmp_ps(a, half, _CMP_NLT_UQ));  // alpha below 0.5: 0
                    r = _mm256_mul_ps(_mm256_div_ps(r, a), top);
                    g = _mm256_mul_ps(_mm256_div_ps(g, a), top);
                    b = _mm256_mul_ps(_mm256_div_ps(b, a), top);
                }
            }
            // Rounded half up, then clamped to 0..255 by the packs' saturation.
            const __m256i ri = _mm256_and_si256(keep, _mm256_cvttps_epi32(_mm256_add_ps(r, half)));
            const __m256i gi = _mm256_and_si256(keep, _mm256_cvttps_epi32(_mm256_add_ps(g, half)));
            const __m256i bi = _mm256_and_si256(keep, _mm256_cvttps_epi32(_mm256_add_ps(b, half)));
            const __m256i ai = _mm256_and_si256(keep, _mm256_cvttps_epi32(_mm256_add_ps(a, half)));
            const __m256i planar = _mm256_packus_epi16(_mm256_packs_epi32(ri, gi), _mm256_packs_epi32(bi, ai));
            const __m256i px = _mm256_shuffle_epi8(planar, transpose);
            std::uint8_t* o = out.row(y) + (std::size_t(x0) + x) * 4;
            if (count == 8) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px);
            } else {
                alignas(32) std::uint8_t tail[32];
                _mm256_store_si256(reinterpret_cast<__m256i*>(tail), px);
                std::memcpy(o, tail, std::size_t(count) * 4);
            }
        }
    }
}
VX_SIMD_DIAGNOSTICS_END
#endif

// Target rows per band and target columns per block of the enlarging path below.
constexpr std::uint32_t kTallBandRows = 128;
constexpr std::uint32_t kBlockColumns = 256;
// A block reads a short stretch of each source row, a row apart: the hardware's own prefetch
// does not see the next row coming, so each row asks for the stretch this many rows ahead.
constexpr std::uint32_t kAheadRows = 8;

// The same values when the picture grows vertically, made without a whole row of sums: the work
// is cut into bands of target rows and blocks of target columns. A (band, block) task filters
// the few source rows the band reads, horizontally and over the block's columns only, into
// rows small enough to stay in the core's cache, then sums each target row from them, tap by
// tap in the order add_weighted adds them, and rounds it to bytes at once.
void resize_growing(const RgbaBitmap& src, const Taps& tx, const Taps& ty, const TapGroups& groups,
                    const PlaneGroups& planar, bool same_w, std::uint32_t part_x, std::uint32_t width,
                    std::uint32_t height, bool straight, int wide, RgbaBitmap& out) {
    const bool planes = wide != 0 && (same_w || planar.fits);
    const std::uint32_t bands = (height + kTallBandRows - 1) / kTallBandRows;
    const std::uint32_t blocks = (width + kBlockColumns - 1) / kBlockColumns;
    struct Scratch {
        std::vector<v4> srow, hrows, acc;
        std::vector<float> src_planes;
        std::vector<const float*> taps;
    };
    parallel_rows(std::size_t(bands) * blocks, [&](std::size_t t0, std::size_t t1) {
        thread_local Scratch sc;
        for (std::size_t task = t0; task < t1; ++task) {
            const std::uint32_t band = std::uint32_t(task / blocks), block = std::uint32_t(task % blocks);
            const std::uint32_t y0 = band * kTallBandRows, y1 = std::min(y0 + kTallBandRows, height);
            const std::uint32_t x0 = block * kBlockColumns, x1 = std::min(x0 + kBlockColumns, width);
            const std::uint32_t n = x1 - x0;
            std::uint32_t r0 = ty.first[y0], r1 = 0;
            for (std::uint32_t y = y0; y < y1; ++y) {
                r0 = std::min(r0, ty.first[y]);
                r1 = std::max(r1, ty.first[y] + ty.count[y]);
            }
            // The source columns the block reads.
            std::uint32_t c0 = part_x + x0, c1 = part_x + x1;
            if (!same_w) {
                c0 = src.width, c1 = 0;
                for (std::uint32_t x = x0; x < x1; ++x) {
                    c0 = std::min(c0, tx.first[x]);
                    c1 = std::max(c1, tx.first[x] + tx.count[x]);
                }
            }
            // Room past the end for the padded taps of the wide kernels (they read zeros there).
            const std::size_t pad = same_w ? 0 : tx.stride;
            if (sc.srow.size() < c1 - c0 + pad) sc.srow.resize(c1 - c0 + pad);
            std::fill(sc.srow.begin() + (c1 - c0), sc.srow.begin() + std::ptrdiff_t(c1 - c0 + pad), v4{0, 0, 0, 0});
            if (sc.hrows.size() < std::size_t(r1 - r0) * n) sc.hrows.resize(std::size_t(r1 - r0) * n);
            if (sc.acc.size() < n) sc.acc.resize(n);
#if defined(__x86_64__)
            if (planes) {
                // Each filtered row is four planes of n floats; the vertical sums run over all
                // 4n floats of a row alike, then the planes are rounded to pixels.
                const std::size_t ps = c1 - c0 + 32;
                if (!same_w) {
                    if (sc.src_planes.size() < 4 * ps) sc.src_planes.resize(4 * ps);
                    for (std::size_t c = 0; c < 4; ++c)
                        std::fill_n(sc.src_planes.begin() + std::ptrdiff_t(c * ps + (c1 - c0)), 32, 0.0f);
                }
                for (std::uint32_t r = r0; r < r1; ++r) {
                    const std::uint8_t* s = src.row(r) + std::size_t(c0) * 4;
                    if (r + kAheadRows < r1)
                        prefetch_span(src.row(r + kAheadRows) + std::size_t(c0) * 4, std::size_t(c1 - c0) * 4);
                    float* h = reinterpret_cast<float*>(sc.hrows.data() + std::size_t(r - r0) * n);
                    if (same_w) {
                        if (wide == 2) load_planes_avx512(s, h, n, n, straight);
                        else load_planes_avx2(s, h, n, n, straight);
                        continue;
                    }
                    if (wide == 2) {
                        load_planes_avx512(s, sc.src_planes.data(), ps, c1 - c0, straight);
                        h_filter_planes_avx512(sc.src_planes.data(), ps, planar, c0, h, n, x0, x1);
                    } else {
                        load_planes_avx2(s, sc.src_planes.data(), ps, c1 - c0, straight);
                        h_filter_planes_avx2(sc.src_planes.data(), ps, planar, c0, h, n, x0, x1);
                    }
                }
                if (wide == 2)
                    v_sum_finish_planes_avx512(reinterpret_cast<const float*>(sc.hrows.data()), n, r0, ty, y0, y1, out,
                                               x0, straight);
                else
                    v_sum_finish_planes_avx2(reinterpret_cast<const float*>(sc.hrows.data()), n, r0, ty, y0, y1, out,
                                             x0, straight);
                continue;
            }
#endif
            for (std::uint32_t r = r0; r < r1; ++r) {
                const std::uint8_t* s = src.row(r) + std::size_t(c0) * 4;
                v4* h = sc.hrows.data() + std::size_t(r - r0) * n;
                v4* into = same_w ? h : sc.srow.data();
#if defined(__x86_64__)
                if (wide == 2) {
                    load_row_avx512(s, into, c1 - c0, straight);
                } else if (wide == 1) {
                    load_row_avx2(s, into, c1 - c0, straight);
                } else
#endif
                    for (std::uint32_t x = 0; x < c1 - c0; ++x) into[x] = load_pixel(s + std::size_t(x) * 4, straight);
                if (same_w) continue;
#if defined(__x86_64__)
                if (wide == 2) {
                    h_filter_avx512(sc.srow.data(), tx, groups, c0, h, x0, x1);
                    continue;
                }
                if (wide == 1) {
                    h_filter_avx2(sc.srow.data(), tx, groups, c0, h, x0, x1);
                    continue;
                }
#endif
                for (std::uint32_t x = x0; x < x1; ++x) {
                    const v4* sp = sc.srow.data() + (tx.first[x] - c0);
                    const float* w = tx.weights.data() + std::size_t(x) * tx.stride;
                    v4 a0 = {0, 0, 0, 0}, a1 = a0;
                    const std::uint32_t m = tx.count[x];
                    std::uint32_t k = 0;
                    for (; k + 2 <= m; k += 2) {
                        a0 += sp[k] * w[k];
                        a1 += sp[k + 1] * w[k + 1];
                    }
                    if (k < m) a0 += sp[k] * w[k];
                    h[x - x0] = a0 + a1;
                }
            }
            for (std::uint32_t y = y0; y < y1; ++y) {
                const std::uint32_t taps = ty.count[y];
                const float* w = ty.weights.data() + std::size_t(y) * ty.stride;
                sc.taps.resize(taps);
                for (std::uint32_t k = 0; k < taps; ++k)
                    sc.taps[k] =
                        reinterpret_cast<const float*>(sc.hrows.data() + std::size_t(ty.first[y] + k - r0) * n);
                float* acc = reinterpret_cast<float*>(sc.acc.data());
#if defined(__x86_64__)
                if (wide == 2) {
                    v_sum_avx512(sc.taps.data(), w, taps, acc, std::size_t(n) * 4);
                } else if (wide == 1) {
                    v_sum_avx2(sc.taps.data(), w, taps, acc, std::size_t(n) * 4);
                } else
#endif
                {
                    v4* a = sc.acc.data();
                    for (std::uint32_t x = 0; x < n; ++x) {
                        v4 v = load4(sc.taps[0] + std::size_t(x) * 4) * w[0];
                        for (std::uint32_t k = 1; k < taps; ++k) v += load4(sc.taps[k] + std::size_t(x) * 4) * w[k];
                        a[x] = v;
                    }
                }
                finish_row(sc.acc.data(), out.row(y) + std::size_t(x0) * 4, n, straight);
            }
        }
    });
}

}  // namespace

RgbaBitmap resize_image(const RgbaBitmap& src, std::uint32_t width, std::uint32_t height, ResizeFilter filter,
                        AlphaMode alpha) {
    if (width == src.width && height == src.height) return src;
    return resize_image_part(src, width, height, 0, 0, width, height, filter, alpha);
}

RgbaBitmap resize_image_part(const RgbaBitmap& src, std::uint32_t full_width, std::uint32_t full_height,
                             std::uint32_t part_x, std::uint32_t part_y, std::uint32_t width, std::uint32_t height,
                             ResizeFilter filter, AlphaMode alpha) {
    if (width == 0 || height == 0) return RgbaBitmap::uninitialized(width, height);
    if (src.empty()) return RgbaBitmap(width, height);
    if (full_width == src.width && full_height == src.height) return sub_bitmap(src, part_x, part_y, width, height);
    if (filter == ResizeFilter::Nearest)
        return resize_nearest(src, full_width, full_height, part_x, part_y, width, height);

    const std::uint32_t sw = src.width, sh = src.height;
    const bool same_w = sw == full_width, same_h = sh == full_height;
    const Taps tx = same_w ? Taps{} : make_taps(sw, full_width, filter, part_x, width);
    const Taps ty = same_h ? Taps{} : make_taps(sh, full_height, filter, part_y, height);
    const bool straight = alpha == AlphaMode::Straight;
    // The source columns the part reads.
    std::uint32_t c0 = part_x, c1 = part_x + width;
    if (!same_w) {
        c0 = sw, c1 = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            c0 = std::min(c0, tx.first[x]);
            c1 = std::max(c1, tx.first[x] + tx.count[x]);
        }
    }

    const int wide = wide_level();
    const TapGroups groups = same_w || wide == 0 ? TapGroups{} : group_taps(tx, width);

    RgbaBitmap out = RgbaBitmap::uninitialized(width, height);
    // Growing vertically, a band of target rows reads only a few more source rows than it has.
    if (!same_h && full_height > sh) {
        const PlaneGroups planar = same_w || wide == 0 ? PlaneGroups{} : plane_groups(tx, width);
        resize_growing(src, tx, ty, groups, planar, same_w, part_x, width, height, straight, wide, out);
        return out;
    }
    const std::uint32_t bands = (height + kBandRows - 1) / kBandRows;
    parallel_rows(bands, [&](std::size_t b0, std::size_t b1) {
        // Room past the end for the padded taps of the wide kernels (they read zeros there).
        std::vector<v4> srow(c1 - c0 + (same_w ? 0 : tx.stride));
        std::vector<v4> hrow(width);
        std::vector<v4> acc;
        for (std::size_t b = b0; b < b1; ++b) {
            const std::uint32_t y0 = std::uint32_t(b) * kBandRows;
            const std::uint32_t y1 = std::min(y0 + kBandRows, height);
            std::uint32_t r0 = part_y + y0, r1 = part_y + y1;  // source rows this band reads
            if (!same_h) {
                r0 = ty.first[y0];
                r1 = 0;
                for (std::uint32_t y = y0; y < y1; ++y) {
                    r0 = std::min(r0, ty.first[y]);
                    r1 = std::max(r1, ty.first[y] + ty.count[y]);
                }
                acc.resize(std::size_t(y1 - y0) * width);
            }
            // Each source row is filtered horizontally once and added into every target row
            // of the band that takes it, so a band holds only its own target rows however
            // many source rows it spans.
            for (std::uint32_t r = r0; r < r1; ++r) {
                const std::uint8_t* s = src.row(r) + std::size_t(c0) * 4;
#if defined(__x86_64__)
                if (wide == 2) {
                    load_row_avx512(s, srow.data(), c1 - c0, straight);
                } else if (wide == 1) {
                    load_row_avx2(s, srow.data(), c1 - c0, straight);
                } else
#endif
                    for (std::uint32_t x = 0; x < c1 - c0; ++x) srow[x] = load_pixel(s + std::size_t(x) * 4, straight);
                const v4* h = srow.data();
#if defined(__x86_64__)
                if (!same_w && wide == 2) {
                    h_filter_avx512(srow.data(), tx, groups, c0, hrow.data(), 0, width);
                    h = hrow.data();
                } else if (!same_w && wide == 1) {
                    h_filter_avx2(srow.data(), tx, groups, c0, hrow.data(), 0, width);
                    h = hrow.data();
                } else
#endif
                    if (!same_w) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const v4* sp = srow.data() + (tx.first[x] - c0);
                        const float* w = tx.weights.data() + std::size_t(x) * tx.stride;
                        // Two accumulators: the taps' adds need not wait on each other.
                        v4 a0 = {0, 0, 0, 0}, a1 = a0;
                        const std::uint32_t n = tx.count[x];
                        std::uint32_t k = 0;
                        for (; k + 2 <= n; k += 2) {
                            a0 += sp[k] * w[k];
                            a1 += sp[k + 1] * w[k + 1];
                        }
                        if (k < n) a0 += sp[k] * w[k];
                        hrow[x] = a0 + a1;
                    }
                    h = hrow.data();
                }
                if (same_h) {
                    finish_row(h, out.row(r - part_y), width, straight);
                    continue;
                }
                for (std::uint32_t y = y0; y < y1; ++y) {
                    if (r < ty.first[y] || r - ty.first[y] >= ty.count[y]) continue;
                    const float wk = ty.weights[std::size_t(y) * ty.stride + (r - ty.first[y])];
                    v4* a = acc.data() + std::size_t(y - y0) * width;
                    // A target row's first tap sets its sums rather than adding to zeros: the
                    // same values but for the sign of a zero, which no byte shows.
                    const bool first = r == ty.first[y];
#if defined(__x86_64__)
                    if (wide == 2) {
                        add_weighted_avx512(reinterpret_cast<float*>(a), reinterpret_cast<const float*>(h),
                                            std::size_t(width) * 4, wk, first);
                        continue;
                    }
                    if (wide == 1) {
                        add_weighted_avx2(reinterpret_cast<float*>(a), reinterpret_cast<const float*>(h),
                                          std::size_t(width) * 4, wk, first);
                        continue;
                    }
#endif
                    if (first)
                        for (std::uint32_t x = 0; x < width; ++x) a[x] = h[x] * wk;
                    else
                        for (std::uint32_t x = 0; x < width; ++x) a[x] += h[x] * wk;
                }
            }
            if (!same_h) {
                for (std::uint32_t y = y0; y < y1; ++y) {
                    finish_row(acc.data() + std::size_t(y - y0) * width, out.row(y), width, straight);
                }
            }
        }
    });
    return out;
}

RgbaBitmap resize_area(const RgbaBitmap& src, std::uint32_t width, std::uint32_t height) {
    return resize_image(src, width, height, ResizeFilter::Box);
}

}  // namespace vx
