#include "engine/creative/motion_trail.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/pooled_copy.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/filters.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_MOTION_X86 1
#else
#define VX_MOTION_X86 0
#endif

namespace vx {

namespace {

constexpr float kDegToRad = 3.14159265f / 180.0f;
// More copies than this cannot be told apart; the bound keeps absurd step counts cheap.
constexpr std::uint32_t kMaxTrailSteps = 1024;

// float -> i64 toward zero, saturating; not-a-number gives 0.
std::int64_t to_i64(float v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18f) return INT64_MAX / 2;
    if (v <= -9.2e18f) return INT64_MIN / 2;
    return std::int64_t(v);
}

void composite_pixel_over(std::uint8_t* dst, const std::uint8_t* src, float at) {
    composite_over_pixel(dst, {src[0], src[1], src[2], src[3]}, at);
}

// Pixels [i, n) of src laid over dst at opacity times their own alpha; transparent ones leave
// dst as it is.
void span_over_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t i, std::size_t n, float opacity) {
    for (; i < n; ++i) {
        const std::uint8_t* s = src + i * 4;
        if (s[3] != 0) composite_pixel_over(dst + i * 4, s, opacity * float(s[3]) / 255.0f);
    }
}

#if VX_MOTION_X86
// round_to_byte of eight values: 0 at or below 0, 255 from 255 up, else halves away from zero.
__attribute__((target("avx2"))) inline __m256i rounded_bytes(__m256 v) {
    const __m256 c = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    const __m256 whole = _mm256_round_ps(c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 up =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(c, whole), _mm256_set1_ps(0.5f), _CMP_GE_OQ), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(whole, up));
}

// span_over_scalar eight pixels at a time, the same steps as over_straight; returns how many
// pixels it did.
__attribute__((target("avx2"))) std::size_t span_over_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                                           float opacity) {
    const __m256 op = _mm256_set1_ps(opacity), v255 = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256i byte = _mm256_set1_epi32(0xFF), izero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        const __m256i sa_i = _mm256_srli_epi32(s, 24);
        const __m256i take = _mm256_xor_si256(_mm256_cmpeq_epi32(sa_i, izero), _mm256_set1_epi32(-1));
        if (_mm256_testz_si256(take, take)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i * 4));
        const __m256 at = _mm256_div_ps(_mm256_mul_ps(op, _mm256_cvtepi32_ps(sa_i)), v255);
        const __m256 ab = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(d, 24)), v255);
        const __m256 keep = _mm256_mul_ps(ab, _mm256_sub_ps(one, at));
        const __m256 ao = _mm256_add_ps(keep, at);
        __m256i res = _mm256_slli_epi32(rounded_bytes(_mm256_mul_ps(ao, v255)), 24);
        for (int c = 0; c < 3; ++c) {
            const __m256 below = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(d, 8 * c), byte));
            const __m256 above = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s, 8 * c), byte));
            const __m256 v = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(below, keep), _mm256_mul_ps(above, at)), ao);
            res = _mm256_or_si256(res, _mm256_slli_epi32(rounded_bytes(v), 8 * c));
        }
        res = _mm256_and_si256(res, _mm256_castps_si256(_mm256_cmp_ps(ao, zero, _CMP_GT_OQ)));  // ao <= 0: clear
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), _mm256_blendv_epi8(d, res, take));
    }
    return i;
}
#endif

// src over dst for n pixels at opacity times each pixel's alpha.
void span_over(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, float opacity) {
    std::size_t done = 0;
#if VX_MOTION_X86
    if (cpu_has(CpuLevel::Avx2)) done = span_over_avx2(dst, src, n, opacity);
#endif
    span_over_scalar(dst, src, done, n, opacity);
}

}  // namespace

RgbaBitmap motion_trail(const RgbaBitmap& source, std::span<const float> mask, float distance, float direction,
                        float fade, std::uint32_t steps) {
    const std::uint32_t W = source.width, H = source.height;
    if (source.empty() || mask.size() != source.pixel_count()) return source;
    auto subject_alpha = [&](std::size_t k) {
        return trunc_to_byte(std::clamp(mask[k], 0.0f, 1.0f) * float(source.pixels[k * 4 + 3]));
    };
    // The subject's first column on each row (W where it has none); a mask value that is not
    // above 0 gives alpha 0 whatever the pixel.
    // The column after its last (0 where it has none).
    std::vector<std::uint32_t> first(H, W), last(H, 0);
    parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = 0; x < W; ++x)
                if (mask[y * W + x] > 0.0f && subject_alpha(y * W + x) != 0) {
                    first[y] = x;
                    break;
                }
            for (std::uint32_t x = W; x > first[y]; --x)
                if (mask[y * W + x - 1] > 0.0f && subject_alpha(y * W + x - 1) != 0) {
                    last[y] = x;
                    break;
                }
        }
    });
    const auto top =
        std::uint32_t(std::find_if(first.begin(), first.end(), [W](std::uint32_t x) { return x < W; }) - first.begin());
    if (top == H) return source;
    const auto bottom = std::uint32_t(
        H - (std::find_if(first.rbegin(), first.rend(), [W](std::uint32_t x) { return x < W; }) - first.rbegin()));
    const std::uint32_t left = *std::min_element(first.begin(), first.end());
    const std::uint32_t right = *std::max_element(last.begin(), last.end());
    const std::uint32_t n = std::clamp(steps, 1u, kMaxTrailSteps);
    const float sigma = std::max(distance / float(n) * 0.35f, 0.5f);
    // The blurred subject is made only from (x0, y0) on: the box passes' running sums start at
    // the picture's left and top, and up to 3r + 1 pixels before the subject every one of them is
    // still exactly 0, so the blur of that part gives the bits of the whole blur there, and
    // everything above or left of it is transparent.
    const std::uint32_t margin = 3 * std::min(box_blur_radius(sigma), W + H) + 2;
    const std::uint32_t x0 = left > margin ? left - margin : 0, y0 = top > margin ? top - margin : 0;
    const std::uint32_t w = W - x0, h = H - y0;
    // The subject (the source's colour under the subject's alpha) of columns [c0, c1) of row r
    // from (x0, y0), made where it is needed rather than kept whole: on a 24-megapixel photo a
    // whole copy is up to 96 MB more at the peak.
    auto subject_row = [&](std::size_t r, std::size_t c0, std::size_t c1, std::uint8_t* dst) {
        const std::size_t k0 = (r + y0) * W + x0;
        std::memcpy(dst, source.pixels.data() + (k0 + c0) * 4, (c1 - c0) * 4);
        const bool none = first[r + y0] == W;
        for (std::size_t x = c0; x < c1; ++x) dst[(x - c0) * 4 + 3] = none ? 0 : subject_alpha(k0 + x);
    };
    // The blur is kept only within the margin right of and below the subject too: the copies
    // lay nothing where its alpha is 0, and past the margin it is 0 but for the passes' rounding,
    // which is checked; where it is not, the blur is made again and kept whole.
    auto blurred = [&](std::uint32_t kw, std::uint32_t kh) -> std::optional<RgbaBitmap> {
        RgbaBitmap kept = RgbaBitmap::uninitialized(kw, kh);
        std::atomic<bool> lost{false};
        blur_streamed(
            w, h, sigma,
            [&](std::size_t r, std::size_t c0, std::size_t c1, std::uint8_t* scratch) {
                subject_row(r, c0, c1, scratch);
                return static_cast<const std::uint8_t*>(scratch);
            },
            [&](std::size_t r, std::size_t c0, std::size_t c1, const std::uint8_t* rgba) {
                const std::size_t in = r < kh ? std::clamp<std::size_t>(kw, c0, c1) : c0;
                if (in > c0) std::memcpy(kept.row(std::uint32_t(r)) + c0 * 4, rgba, (in - c0) * 4);
                for (std::size_t x = in; x < c1; ++x)
                    if (rgba[(x - c0) * 4 + 3] != 0) lost.store(true, std::memory_order_relaxed);
            });
        if (lost.load()) return std::nullopt;
        return kept;
    };
    std::optional<RgbaBitmap> kept = blurred(std::min(W, right + margin) - x0, std::min(H, bottom + margin) - y0);
    if (!kept) kept = blurred(w, h);
    const RgbaBitmap bs = std::move(*kept);
    const std::uint32_t bw = bs.width, bh = bs.height;
    RgbaBitmap out = pooled_copy(source);
    const float th = direction * kDegToRad;
    const float sn = std::sin(th), cs = std::cos(th);
    const float Z = 2.0f * fade + 0.5f;
    struct Copy {
        std::int64_t ox, oy;
        float opacity;
    };
    std::vector<Copy> copies;
    for (std::uint32_t k = n; k >= 1; --k) {
        const float t = float(k) / float(n);
        copies.push_back({to_i64(round_half_away(-cs * distance * t)), to_i64(round_half_away(-sn * distance * t)),
                          std::pow(1.0f - t, Z) * 0.85f});
    }
    // Per row of the blurred subject, the picture's columns where its alpha is above 0.
    struct Extent {
        std::int64_t lo = 0, hi = 0;
    };
    std::vector<Extent> extent(bh);
    parallel_rows(bh, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) {
            const std::uint8_t* p = bs.row(std::uint32_t(r));
            std::int64_t lo = W, hi = 0;
            for (std::uint32_t x = 0; x < bw; ++x)
                if (p[std::size_t(x) * 4 + 3] != 0) {
                    lo = std::min<std::int64_t>(lo, x + x0);
                    hi = x + x0 + 1;
                }
            extent[r] = {lo, hi};
        }
    });
    parallel_rows(H, [&](std::size_t ya, std::size_t yb) {
        std::vector<std::uint8_t> sharp(std::size_t(w) * 4);  // one row of the subject
        for (std::size_t y = ya; y < yb; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            for (const Copy& c : copies) {
                const std::int64_t sy = std::int64_t(y) - c.oy;
                if (sy < std::int64_t(y0) || sy >= std::int64_t(y0) + bh) continue;
                const Extent& e = extent[std::size_t(sy - y0)];
                const std::int64_t xa = std::max<std::int64_t>({0, c.ox, e.lo + c.ox});
                const std::int64_t xb = std::min<std::int64_t>({W, std::int64_t(W) + c.ox, e.hi + c.ox});
                if (xa < xb)
                    span_over(row + std::size_t(xa) * 4,
                              bs.row(std::uint32_t(sy - y0)) + std::size_t(xa - c.ox - x0) * 4, std::size_t(xb - xa),
                              c.opacity);
            }
            if (y < y0 || first[y] == W) continue;
            subject_row(y - y0, 0, w, sharp.data());
            // 1 x alpha / 255 is alpha / 255
            span_over(row + std::size_t(x0) * 4, sharp.data(), w, 1.0f);
        }
    });
    return out;
}

RgbaBitmap dispersion(const RgbaBitmap& source, std::span<const float> mask, const DispersionParams& p) {
    const std::uint32_t W = source.width, H = source.height;
    if (source.empty() || mask.size() != source.pixel_count()) return source;
    RgbaBitmap out = pooled_copy(source);
    std::uint32_t x0 = W, y0 = H, x1 = 0, y1 = 0;
    std::size_t N = 0;
    for (std::uint32_t y = 0; y < H; ++y) {
        const float* m = mask.data() + std::size_t(y) * W;
        for (std::uint32_t x = 0; x < W; ++x) {
            if (!(m[x] > 0.5f)) continue;
            ++N;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
        }
    }
    if (N == 0) return out;

    const float scale = std::max(float(std::max(W, H)) / 1000.0f, 0.3f);
    const float P = (p.size * 36.0f + 4.0f) * scale;
    const auto n = std::uint32_t(std::clamp(float(N) / (P * P) * 1.4f, 20.0f, 6000.0f));  // NaN: 20
    const float th = p.direction * kDegToRad;
    const float cs = std::cos(th), sn = std::sin(th);
    const float corners[4] = {float(x0) * cs + float(y0) * sn, float(x1) * cs + float(y0) * sn,
                              float(x0) * cs + float(y1) * sn, float(x1) * cs + float(y1) * sn};
    const float pmin = *std::min_element(corners, corners + 4), pmax = *std::max_element(corners, corners + 4);
    const float span = std::max(pmax - pmin, 1.0f);
    const float L = float(std::max(W, H)) * p.stretch * 0.55f;
    const auto b = std::uint32_t(std::clamp(P, 2.0f, 65536.0f));
    const float fade = p.fade;

    std::uint64_t rng = xorshift_seed_state(p.seed);
    std::uint32_t placed = 0;
    const std::uint64_t attempts = std::uint64_t(n) * 30;
    for (std::uint64_t attempt = 0; attempt < attempts && placed < n; ++attempt) {
        const std::uint32_t col = x0 + std::uint32_t(xorshift64(rng) % (x1 - x0));
        const std::uint32_t row = y0 + std::uint32_t(xorshift64(rng) % (y1 - y0));
        if (mask[std::size_t(row) * W + col] < 0.5f) continue;
        const float t = std::clamp((float(col) * cs + float(row) * sn - pmin) / span, 0.0f, 1.0f);
        if (xorshift_next_unit(rng) > 0.75f * t + 0.25f) continue;
        const float e = (0.7f * t + 0.3f) * std::pow(xorshift_next_unit(rng), 0.8f);
        const auto side = std::uint32_t(std::max((1.0f - 0.5f * e) * float(b), 2.0f));
        const float af = std::clamp(1.0f - 1.2f * fade * e, 0.0f, 1.0f);
        const float phi = (2.0f * xorshift_next_unit(rng) - 1.0f) * 0.35f;
        const std::int64_t dcx = to_i64(float(col) + std::cos(th + phi) * L * e);
        const std::int64_t dcy = to_i64(float(row) + std::sin(th + phi) * L * e);
        const std::int64_t half = side / 2;
        const std::int64_t sx0 = std::int64_t(col) - half, sy0 = std::int64_t(row) - half;
        const std::int64_t dx0 = dcx - half, dy0 = dcy - half;
        for (std::int64_t j = 0; j < side; ++j) {
            const std::int64_t sy = sy0 + j, dy = dy0 + j;
            if (sy < 0 || sy >= std::int64_t(H) || dy < 0 || dy >= std::int64_t(H)) continue;
            for (std::int64_t i = 0; i < side; ++i) {
                const std::int64_t sx = sx0 + i, dx = dx0 + i;
                if (sx < 0 || sx >= std::int64_t(W) || dx < 0 || dx >= std::int64_t(W)) continue;
                const std::uint8_t* s = source.at(std::uint32_t(sx), std::uint32_t(sy));
                composite_pixel_over(out.at(std::uint32_t(dx), std::uint32_t(dy)), s, af * float(s[3]) / 255.0f);
            }
        }
        ++placed;
    }
    return out;
}

}  // namespace vx
