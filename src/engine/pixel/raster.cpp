// Raster helpers: conversions, unsharp mask, mixing, box downsampling, trimming, and the
// drop-shadow and outline images.
#include "engine/pixel/raster.hpp"
#include "engine/pixel/blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/simd_lanes.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_RASTER_X86 1
#else
#define VX_RASTER_X86 0
#endif

namespace vx {

namespace {

// Pixels per task for cheap per-pixel loops.
constexpr std::size_t kPixelGrain = 4096;

// Nearest integer, halves away from zero, clamped to 0..255.
inline std::uint8_t round_byte(float v) {
    // The negated test also sends not-a-number to 0, so neither that nor a negative value reaches
    // the cast.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::round(v));
}

// f32 -> i32 with saturation; not-a-number gives 0.
inline std::int64_t saturate_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    // As a float this bound is 2147483648, so the largest value that still gets to the cast is
    // 2147483520, which fits. The result is widened to 64 bits so that callers can add a padding
    // to it without overflow.
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(v);
}

}  // namespace

// ---- byte <-> float

HugeVec<float> bytes_to_floats(std::span<const std::uint8_t> bytes) {
    HugeVec<float> out(bytes.size());
    // Each task writes only its own index range of out, so the tasks share nothing they would have
    // to lock.
    parallel_rows(
        bytes.size(),
        [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) out[i] = byte_to_float(bytes[i]);
        },
        1 << 16);
    return out;
}

void floats_to_bytes_into(std::span<const float> values, std::span<std::uint8_t> out) {
    // The shorter span sets the count; elements of out beyond it are left as they were.
    std::size_t n = std::min(values.size(), out.size());
    parallel_rows(
        n,
        [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) out[i] = float_to_byte(values[i]);
        },
        1 << 16);
}

HugeVec<std::uint8_t> floats_to_bytes(std::span<const float> values) {
    HugeVec<std::uint8_t> out(values.size());
    // out has exactly as many elements as values, so the whole buffer gets written.
    floats_to_bytes_into(values, out);
    return out;
}

// ---- unsharp mask and mixing

// |d| / 255 >= threshold for a whole number |d| of levels: the quotient never falls as |d|
// grows (a correctly rounded division keeps the order of what it divides), so the levels that
// pass are exactly those from the first that does, and the kernels compare |d| with that count.
std::uint32_t unsharp_threshold_levels(float threshold) {
    // A threshold of 0.05 gives 13, since 12 / 255 is about 0.047 and 13 / 255 about 0.051. Zero
    // or less gives 0, which lets all differences pass. A threshold above 1 or not-a-number runs
    // on to 256, which no difference of two bytes can reach, so the mask then changes nothing.
    std::uint32_t m = 0;
    while (m < 256 && !(float(m) / 255.0f >= threshold)) ++m;
    return m;
}

namespace {

// The unsharp step of pixels [p, n): each colour channel left alone within `levels` of its
// blur, otherwise pushed away from it by amount, clamped and truncated; alpha kept.
void unsharp_scalar(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o, std::size_t p, std::size_t n,
                    float amount, std::uint32_t levels) {
    const float thr = float(levels);
    // Starting at p rather than 0 lets the caller hand over just the pixels that a wide kernel has
    // not done.
    for (; p < n; ++p) {
        const std::size_t i = p * 4;
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = float(s[i + c]);
            const float d = v - float(b[i + c]);
            // With v = 100, a blur of 93 and an amount of 0.5, d is 7 and the sum 103.5, stored as
            // 103. The clamp has to come before the cast, because a float outside the byte range
            // has no defined conversion.
            o[i + c] = std::fabs(d) >= thr ? std::uint8_t(std::clamp(v + d * amount, 0.0f, 255.0f)) : s[i + c];
        }
        o[i + 3] = s[i + 3];
    }
}

#if VX_RASTER_X86
// The target attributes enable the wide instructions inside these two functions alone, so the rest
// of the program still runs on older processors. A caller must therefore ask cpu_has before
// entering either one.
VX_SIMD_DIAGNOSTICS_BEGIN
// unsharp_scalar eight pixels at a time, the same steps; returns how many pixels it did.
__attribute__((target("avx2"))) std::size_t unsharp_avx2(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o,
                                                         std::size_t n, float amount, std::uint32_t levels) {
    const __m256 zero = _mm256_setzero_ps(), v255 = _mm256_set1_ps(255.0f);
    const __m256 thr = _mm256_set1_ps(float(levels)), k = _mm256_set1_ps(amount);
    // Clearing the sign bit of a float gives its absolute value.
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t p = 0;
    // Only whole groups of eight are loaded, so nothing is read or written past pixel n; up to
    // seven pixels are left to the caller.
    for (; p + 8 <= n; p += 8) {
        const __m256i ps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p * 4));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + p * 4));
        // Alpha is the top byte of each 32-bit lane and stays in place. The three colours are then
        // or-ed into the zero bytes below it.
        __m256i res = _mm256_and_si256(ps, alpha);
        for (int c = 0; c < 3; ++c) {
            // Shifting by 8 * c brings channel c to the low byte, and the mask drops the channels
            // above it.
            const __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(ps, 8 * c), byte));
            const __m256 d = _mm256_sub_ps(v, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pb, 8 * c), byte)));
            const __m256 big = _mm256_cmp_ps(_mm256_and_ps(d, abs_mask), thr, _CMP_GE_OQ);
            const __m256 r = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_mul_ps(d, k)), zero), v255);
            // Lanes below the threshold take v itself, which converts back to the same byte. As
            // both choices lie in 0..255, shifting the truncated value back cannot spill into a
            // neighbouring channel.
            res = _mm256_or_si256(res, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_blendv_ps(v, r, big)), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + p * 4), res);
    }
    return p;
}

// The same sixteen pixels at a time.
__attribute__((target("avx512f"))) std::size_t unsharp_avx512(const std::uint8_t* s, const std::uint8_t* b,
                                                              std::uint8_t* o, std::size_t n, float amount,
                                                              std::uint32_t levels) {
    const __m512 zero = _mm512_setzero_ps(), v255 = _mm512_set1_ps(255.0f);
    const __m512 thr = _mm512_set1_ps(float(levels)), k = _mm512_set1_ps(amount);
    const __m512i byte = _mm512_set1_epi32(0xFF), alpha = _mm512_set1_epi32(int(0xFF000000u));
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        const __m512i ps = _mm512_loadu_si512(s + p * 4);
        const __m512i pb = _mm512_loadu_si512(b + p * 4);
        __m512i res = _mm512_and_si512(ps, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m512 v = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(ps, unsigned(8 * c)), byte));
            const __m512 d =
                _mm512_sub_ps(v, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pb, unsigned(8 * c)), byte)));
            // The comparison gives one bit per lane here instead of a full-width mask; mask_mov
            // then takes r where the bit is set and v elsewhere.
            const __mmask16 big = _mm512_cmp_ps_mask(_mm512_abs_ps(d), thr, _CMP_GE_OQ);
            const __m512 r = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(v, _mm512_mul_ps(d, k)), zero), v255);
            res = _mm512_or_si512(
                res, _mm512_slli_epi32(_mm512_cvttps_epi32(_mm512_mask_mov_ps(v, big, r)), unsigned(8 * c)));
        }
        _mm512_storeu_si512(o + p * 4, res);
    }
    return p;
}
VX_SIMD_DIAGNOSTICS_END
#endif

}  // namespace

// s, b and o each hold n pixels of four bytes. o must not overlap s or b, because the repeated
// tail reads inputs for pixels whose output has already been written.
void unsharp_pixels(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o, std::size_t n, float amount,
                    std::uint32_t levels) {
    std::size_t done = 0;
#if VX_RASTER_X86
    // Where n leaves a tail, its last pixels go again as one more full step: o is neither input,
    // so a pixel done twice gets the same bytes both times.
    if (cpu_has(CpuLevel::Avx512) && n >= 16) {
        done = unsharp_avx512(s, b, o, n, amount, levels);
        // For n = 20 the first call does pixels 0..15 and this one pixels 4..19, so done becomes 4
        // + 16 = 20.
        if (done < n)
            done = n - 16 + unsharp_avx512(s + (n - 16) * 4, b + (n - 16) * 4, o + (n - 16) * 4, 16, amount, levels);
    } else if (cpu_has(CpuLevel::Avx2) && n >= 8) {
        done = unsharp_avx2(s, b, o, n, amount, levels);
        if (done < n) done = n - 8 + unsharp_avx2(s + (n - 8) * 4, b + (n - 8) * 4, o + (n - 8) * 4, 8, amount, levels);
    }
#endif
    // This does all the pixels when no wide kernel was run, and none when one was, since done then
    // equals n.
    unsharp_scalar(s, b, o, done, n, amount, levels);
}

RgbaBitmap unsharp_mask(const RgbaBitmap& src, float radius, float amount, float threshold) {
    // An amount that is zero, negative or not-a-number means no sharpening, and the picture is
    // returned before any blur is paid for.
    if (!(amount > 0.0f) || src.empty()) return src;
    RgbaBitmap blurred = blur(src, radius);
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    const std::uint8_t* s = src.pixels.data();
    const std::uint8_t* b = blurred.pixels.data();
    std::uint8_t* o = out.pixels.data();
    // The threshold becomes a whole number of levels once, ahead of the tasks, so the kernels need
    // no division per channel.
    const std::uint32_t levels = unsharp_threshold_levels(threshold);
    // Each task passes pointers moved to its own first pixel. A repeated tail step starts at or
    // after that pixel, so it never writes into the range of another task.
    parallel_rows(
        src.pixel_count(),
        [&](std::size_t p0, std::size_t p1) {
            unsharp_pixels(s + p0 * 4, b + p0 * 4, o + p0 * 4, p1 - p0, amount, levels);
        },
        kPixelGrain);
    return out;
}

RgbaBitmap mix_images(const RgbaBitmap& a, const RgbaBitmap& b, float t) {
    // Starting from a copy of a supplies the alpha, which the loop never writes, and any pixels of
    // a beyond the common count.
    RgbaBitmap out = a;
    // Pixels are paired by their index in the buffer, and the smaller picture sets how many are
    // mixed.
    const std::size_t n = std::min(a.pixel_count(), b.pixel_count());
    const std::uint8_t* pa = a.pixels.data();
    const std::uint8_t* pb = b.pixels.data();
    std::uint8_t* po = out.pixels.data();
    parallel_rows(
        n,
        [&](std::size_t p0, std::size_t p1) {
            for (std::size_t p = p0; p < p1; ++p) {
                const std::size_t i = p * 4;
                for (int c = 0; c < 3; ++c) {
                    const float va = float(pa[i + c]);
                    // With a = 100, b = 200 and t = 0.25 this gives 125. A t outside 0..1 carries
                    // on past a or b, and round_byte holds the result in range.
                    const float v = va + (float(pb[i + c]) - va) * t;
                    // A non-number t leaves a as it is.
                    po[i + c] = std::isnan(v) ? pa[i + c] : round_byte(v);
                }
            }
        },
        kPixelGrain);
    return out;
}

// ---- reductions and crops

RgbaBitmap downsample_box(const RgbaBitmap& src, std::uint32_t k) {
    // Returning here for k = 0 also keeps the divisions below from dividing by zero.
    if (k <= 1) return src;
    const std::uint32_t w = src.width, h = src.height;
    // This rounds up, so a partial block at the edge gets its own pixel: w = 10 and k = 4 give 2 +
    // 1 = 3. Adding k - 1 before dividing could wrap for a large k.
    const std::uint32_t ow = w / k + (w % k != 0);
    const std::uint32_t oh = h / k + (h % k != 0);
    RgbaBitmap out = RgbaBitmap::uninitialized(ow, oh);
    if (out.empty()) return out;
    parallel_rows(oh, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t oy = y0; oy < y1; ++oy) {
            // The start of a block is always below h and so fits 32 bits; its end may not, hence
            // the 64-bit sum before the clamp to the picture.
            const std::uint32_t sy0 = std::uint32_t(oy) * k;
            const std::uint32_t sy1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(sy0) + k, h));
            std::uint8_t* orow = out.row(std::uint32_t(oy));
            for (std::uint32_t ox = 0; ox < ow; ++ox) {
                const std::uint32_t sx0 = ox * k;
                const std::uint32_t sx1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(sx0) + k, w));
                // 64-bit sums: a block of k x k pixels of 255 x 255 overflows 32 bits past k ~ 256.
                std::uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
                for (std::uint32_t sy = sy0; sy < sy1; ++sy) {
                    const std::uint8_t* p = src.at(sx0, sy);
                    for (std::uint32_t sx = sx0; sx < sx1; ++sx, p += 4) {
                        const std::uint64_t a = p[3];
                        sa += a;
                        // Colours are weighted by alpha, so the hidden colour of a transparent
                        // pixel does not bleed into the result. A pixel of red 200 and alpha 255
                        // beside a clear one gives sr = 51000 and sa = 255, which is red 200
                        // again.
                        sr += p[0] * a;
                        sg += p[1] * a;
                        sb += p[2] * a;
                    }
                }
                std::uint8_t* o = orow + std::size_t(ox) * 4;
                // A block without any alpha has no colour to average and would divide by zero
                // below.
                if (sa == 0) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                // The real number of pixels is counted, because blocks on the right and bottom
                // edges can be smaller than k x k.
                const std::uint64_t n = std::uint64_t(sx1 - sx0) * (sy1 - sy0);
                // Adding half the divisor first makes the whole-number division round to nearest.
                o[0] = std::uint8_t((sr + sa / 2) / sa);
                o[1] = std::uint8_t((sg + sa / 2) / sa);
                o[2] = std::uint8_t((sb + sa / 2) / sa);
                o[3] = std::uint8_t((sa + n / 2) / n);
            }
        }
    });
    return out;
}

RgbaBitmap trim_transparent(const RgbaBitmap& src, std::uint32_t margin) {
    std::uint32_t min_x = std::numeric_limits<std::uint32_t>::max(), min_y = min_x;
    std::uint32_t max_x = 0, max_y = 0;
    bool any = false;
    for (std::uint32_t y = 0; y < src.height; ++y) {
        const std::uint8_t* row = src.row(y);
        for (std::uint32_t x = 0; x < src.width; ++x) {
            // Pixels with alpha below 25 do not widen the box, though those lying inside it are
            // kept.
            if (row[std::size_t(x) * 4 + 3] >= 25) {
                any = true;
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    // A picture with nothing visible comes back whole. An empty one also leaves here, so width - 1
    // and height - 1 below cannot wrap.
    if (!any) return src;
    const std::uint32_t x0 = min_x > margin ? min_x - margin : 0;
    const std::uint32_t y0 = min_y > margin ? min_y - margin : 0;
    // The sum is 64-bit so that a huge margin cannot wrap before it is limited to the last column.
    const std::uint32_t x1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(max_x) + margin, src.width - 1));
    const std::uint32_t y1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(max_y) + margin, src.height - 1));
    // x1 and y1 are inclusive, hence the + 1: visible columns 10..19 with a margin of 2 give
    // 8..21, a width of 14.
    return sub_bitmap(src, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// The rectangle must lie inside src, as it is not clipped here. Whole rows are copied, so the
// tasks are counted in rows, not pixels.
RgbaBitmap sub_bitmap(const RgbaBitmap& src, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(
        h,
        [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r)
                std::copy_n(src.at(x0, std::uint32_t(y0 + r)), std::size_t(w) * 4, out.row(std::uint32_t(r)));
        },
        16);
    return out;
}

// ---- drop shadow and outline

namespace {

// The source pixel (straight alpha) over a ground colour of alpha s, as the layer effects
// composite it: colours rounded half away from zero.
inline void over_ground(const std::uint8_t* src, const std::uint8_t ground[3], std::uint8_t s, std::uint8_t* out) {
    const float n = float(src[3]) / 255.0f;
    const float o = float(s) / 255.0f;
    // The combined alpha is the source plus what the ground shows through it. Source alpha 51 over
    // ground alpha 51 gives 0.2 * 0.8 + 0.2 = 0.36, stored as 92.
    const float p = o * (1.0f - n) + n;
    if (p > 0.0f) {
        for (int c = 0; c < 3; ++c) {
            // Dividing by p turns the weighted sum back into straight alpha. In the same example a
            // source of 255 over a ground of 0 gives 51 / 0.36, rounded to 142.
            const float v = (o * float(ground[c]) * (1.0f - n) + float(src[c]) * n) / p;
            out[c] = round_byte(v);
        }
        out[3] = round_byte(p * 255.0f);
    } else {
        // With both alphas zero there is nothing to divide by; the pixel keeps the ground colour,
        // just like the clear pixels outside the picture.
        out[0] = ground[0];
        out[1] = ground[1];
        out[2] = ground[2];
        out[3] = 0;
    }
}

// A halo wider than this is never useful and would only make allocations explode.
constexpr std::int64_t kMaxHalo = 1 << 16;

}  // namespace

ShadowImage drop_shadow_image(const RgbaBitmap& src, float sigma, float dx, float dy, float opacity) {
    // The blur's reach is taken as 2.5 sigma. Sigma 4 with dx = 3 and dy = -6 gives e = 10, o = 6
    // and a pad of 18 on each side. The clamp turns a negative or not-a-number sigma into no
    // reach.
    const std::int64_t e = std::clamp<std::int64_t>(saturate_i32(std::ceil(2.5f * sigma)), 0, kMaxHalo);
    const std::int64_t o =
        std::clamp<std::int64_t>(saturate_i32(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))), 0, kMaxHalo);
    const std::int64_t h = e + o;
    const std::uint32_t pad = std::uint32_t(h + 2);
    const std::uint32_t W = src.width, H = src.height;
    const std::uint32_t ow = W + 2 * pad, oh = H + 2 * pad;
    HugeVec<float> mask(std::size_t(ow) * oh, 0.0f);
    // The picture itself stays at pad; only its shadow moves by the rounded offset.
    const std::int64_t ox = std::int64_t(pad) + saturate_i32(std::round(dx));
    const std::int64_t oy = std::int64_t(pad) + saturate_i32(std::round(dy));
    for (std::uint32_t y = 0; y < H; ++y) {
        const std::int64_t my = std::int64_t(y) + oy;
        // An offset larger than kMaxHalo is not matched by the padding, so shifted rows and
        // columns can fall outside the mask and must be skipped.
        if (my < 0 || my >= oh) continue;
        const std::uint8_t* row = src.row(y);
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::int64_t mx = std::int64_t(x) + ox;
            if (mx < 0 || mx >= ow) continue;
            mask[std::size_t(my) * ow + std::size_t(mx)] = float(row[std::size_t(x) * 4 + 3]) / 255.0f;
        }
    }
    // The mask has to be blurred in full before any row is composited, since each blurred value
    // depends on its neighbours.
    if (sigma > 0.3f) box_blur_passes_in_place(mask, ow, oh, 1, sigma);

    static constexpr std::uint8_t kShadow[3] = {12, 8, 16};
    // The source's first pixel lands at column pad and row pad, the two numbers handed back with
    // the bitmap.
    ShadowImage result{RgbaBitmap::uninitialized(ow, oh), pad, pad};
    RgbaBitmap& out = result.bitmap;
    parallel_rows(oh, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* orow = out.row(std::uint32_t(y));
            const float* mrow = mask.data() + y * ow;
            // y >= pad is tested first because the unsigned y - pad would wrap for rows above the
            // picture; the column test below does the same.
            const bool src_row = y >= pad && y - pad < H;
            for (std::uint32_t x = 0; x < ow; ++x) {
                float sv = mrow[x] * opacity * 255.0f;
                // clamp would let not-a-number through to the byte cast, so it is replaced by 0
                // first.
                sv = std::isnan(sv) ? 0.0f : std::clamp(sv, 0.0f, 255.0f);
                const std::uint8_t s = static_cast<std::uint8_t>(sv);
                std::uint8_t* p = orow + std::size_t(x) * 4;
                if (src_row && x >= pad && x - pad < W) {
                    over_ground(src.at(x - pad, std::uint32_t(y - pad)), kShadow, s, p);
                } else {
                    p[0] = kShadow[0];
                    p[1] = kShadow[1];
                    p[2] = kShadow[2];
                    p[3] = s;
                }
            }
        }
    });
    return result;
}

std::uint32_t outline_padding(float width) {
    const float c = std::ceil(width);
    // A width of zero, below zero or not-a-number needs no padding.
    if (!(c > 0.0f)) return 0;
    // The cap is applied while the value is still a float, as converting one too large for 32 bits
    // is undefined. A width of 2.3 gives 3.
    return std::uint32_t(std::min<float>(c, float(kMaxHalo)));
}

RgbaBitmap outline_image(const RgbaBitmap& src, float width, Rgba colour) {
    const std::uint32_t pad = outline_padding(width);
    // Two pixels beyond the padding lie more than width + 0.5 from the picture for widths up to
    // kMaxHalo, so the stroke fades out before the bitmap's edge.
    const std::uint32_t off = pad + 2;
    const std::uint32_t W = src.width, H = src.height;
    const std::uint32_t ow = W + 2 * off, oh = H + 2 * off;
    constexpr float kFar = 8.5070587e37f;
    constexpr float kDiag = 1.4142135f;
    const std::uint8_t ground[3] = {colour[0], colour[1], colour[2]};
    const float ca = float(colour[3]);
    // The chamfer distance to the nearest opaque pixel (two passes, steps 1 and 1.4142135) is
    // worked out tile by tile on the pool. Only a distance under width + 0.5 gives the stroke any
    // coverage, and such a distance comes from a path of fewer steps than that, all inside the
    // tile widened by that reach: the tile's window finds the same paths, in the same order of
    // additions, so the same floats, as passes over the whole picture would.
    const float reach = width + 0.5f;
    // At a width of -0.5 or less even distance 0 gives no coverage, and not-a-number fails the
    // test too, so the distance passes can be skipped.
    const bool strokes = reach > 0.0f;
    // Width 3 gives a reach of 3.5 and a margin of 5. Limiting it to the longer side keeps the
    // cast in range and loses nothing, as the window is cut to the bitmap anyway.
    const std::uint32_t margin = strokes ? std::uint32_t(std::min(std::ceil(reach), float(std::max(ow, oh)))) + 1 : 0;
    // A tile at least four margins wide keeps the window to at most one and a half tiles a side,
    // which bounds the work repeated between neighbours.
    const std::uint32_t tile = std::max<std::uint32_t>(256, 4 * margin);
    const std::uint32_t tiles_x = (ow + tile - 1) / tile, tiles_y = (oh + tile - 1) / tile;
    RgbaBitmap out = RgbaBitmap::uninitialized(ow, oh);
    parallel_rows(std::size_t(tiles_x) * tiles_y, [&](std::size_t t0, std::size_t t1) {
        std::vector<float> dist;
        for (std::size_t t = t0; t < t1; ++t) {
            const std::uint32_t tx0 = std::uint32_t(t % tiles_x) * tile, ty0 = std::uint32_t(t / tiles_x) * tile;
            const std::uint32_t tx1 = std::min(tx0 + tile, ow), ty1 = std::min(ty0 + tile, oh);
            // Subtracting the smaller of the two stops at 0 instead of wrapping.
            const std::uint32_t wx0 = tx0 - std::min(tx0, margin), wy0 = ty0 - std::min(ty0, margin);
            const std::uint32_t wx1 = std::min(tx1 + margin, ow), wy1 = std::min(ty1 + margin, oh);
            const std::uint32_t ww = wx1 - wx0, wh = wy1 - wy0;
            // A tile of opaque pixels alone is the picture's own: an opaque pixel laid over the
            // ring is itself, whatever the ring's coverage there.
            bool all_opaque = tx0 >= off && tx1 - off <= W && ty0 >= off && ty1 - off <= H;
            // The scan runs only for a tile wholly inside the picture, so y - off and x - off are
            // valid, and it ends at the first pixel that is not fully opaque.
            for (std::uint32_t y = ty0; all_opaque && y < ty1; ++y) {
                const std::uint8_t* row = src.row(y - off);
                for (std::uint32_t x = tx0; x < tx1; ++x)
                    if (row[std::size_t(x - off) * 4 + 3] != 255) {
                        all_opaque = false;
                        break;
                    }
            }
            if (all_opaque) {
                for (std::uint32_t y = ty0; y < ty1; ++y)
                    std::memcpy(out.row(y) + std::size_t(tx0) * 4, src.row(y - off) + std::size_t(tx0 - off) * 4,
                                std::size_t(tx1 - tx0) * 4);
                continue;
            }
            // The buffer is reused from tile to tile within a task, so each window must be reset
            // before its opaque pixels are set to 0.
            dist.assign(std::size_t(ww) * wh, kFar);
            for (std::uint32_t y = wy0; y < wy1; ++y) {
                float* drow = dist.data() + std::size_t(y - wy0) * ww;
                const bool src_row = y >= off && y - off < H;
                const std::uint8_t* row = src_row ? src.row(y - off) : nullptr;
                for (std::uint32_t x = wx0; x < wx1; ++x) {
                    if (row && x >= off && x - off < W && row[std::size_t(x - off) * 4 + 3] >= 128)
                        drow[x - wx0] = 0.0f;
                }
            }
            if (strokes) {
                // The forward pass goes down and to the right in place, so the left and upper
                // neighbours it reads are already updated. A pixel two columns right and one row
                // below a lone opaque one gets 1 + 1.4142135.
                for (std::uint32_t y = 0; y < wh; ++y) {
                    float* d = dist.data() + std::size_t(y) * ww;
                    const float* up = y > 0 ? d - ww : nullptr;
                    for (std::uint32_t x = 0; x < ww; ++x) {
                        float v = d[x];
                        if (x > 0) v = std::min(v, d[x - 1] + 1.0f);
                        if (up) {
                            v = std::min(v, up[x] + 1.0f);
                            if (x > 0) v = std::min(v, up[x - 1] + kDiag);
                            if (x + 1 < ww) v = std::min(v, up[x + 1] + kDiag);
                        }
                        d[x] = v;
                    }
                }
                // The backward pass brings in distances from the right and from below, and must
                // follow the forward pass because it refines those values. The test y-- > 0 lets
                // an unsigned counter reach row 0 and stop.
                for (std::uint32_t y = wh; y-- > 0;) {
                    float* d = dist.data() + std::size_t(y) * ww;
                    const float* down = y + 1 < wh ? d + ww : nullptr;
                    for (std::uint32_t x = ww; x-- > 0;) {
                        float v = d[x];
                        if (x + 1 < ww) v = std::min(v, d[x + 1] + 1.0f);
                        if (down) {
                            v = std::min(v, down[x] + 1.0f);
                            if (x + 1 < ww) v = std::min(v, down[x + 1] + kDiag);
                            if (x > 0) v = std::min(v, down[x - 1] + kDiag);
                        }
                        d[x] = v;
                    }
                }
            }
            // Only the tile is written, not its wider window, so tasks never touch the same output
            // pixel.
            for (std::uint32_t y = ty0; y < ty1; ++y) {
                std::uint8_t* orow = out.row(y);
                const float* drow = dist.data() + std::size_t(y - wy0) * ww;
                const bool src_row = y >= off && y - off < H;
                for (std::uint32_t x = tx0; x < tx1; ++x) {
                    // With width 3, distance 2.41 is fully covered, distance 3 gives 0.5 and
                    // distance 3.83 gives 0. The half pixel softens the stroke's edge; at a colour
                    // alpha of 200, coverage 0.5 becomes 100.
                    float c = width + 0.5f - drow[x - wx0];
                    c = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
                    const std::uint8_t s = static_cast<std::uint8_t>(std::clamp(c * ca, 0.0f, 255.0f));
                    std::uint8_t* p = orow + std::size_t(x) * 4;
                    if (src_row && x >= off && x - off < W) {
                        const std::uint8_t* sp = src.at(x - off, y - off);
                        if (sp[3] == 255) std::memcpy(p, sp, 4);  // what over_ground gives an opaque pixel
                        else over_ground(sp, ground, s, p);
                    } else {
                        p[0] = ground[0];
                        p[1] = ground[1];
                        p[2] = ground[2];
                        p[3] = s;
                    }
                }
            }
        }
    });
    return out;
}

}  // namespace vx
