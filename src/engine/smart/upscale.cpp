#include "engine/smart/upscale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_UPSCALE_X86 1
#else
#define VX_UPSCALE_X86 0
#endif

namespace vx {

namespace {

std::string too_large_message(std::uint64_t w, std::uint64_t h) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Result would be %llu\u00d7%llu \u2014 too large (max %llu MP).",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(kUpscaleMaxPixels / 1'000'000));
    return buf;
}

// A layer larger than the canvas: the message names the result's size and the layer's.
std::string layer_too_large_message(std::uint64_t w, std::uint64_t h, std::uint64_t lw, std::uint64_t lh) {
    char buf[192];
    std::snprintf(buf, sizeof buf, "Result would be %llu\u00d7%llu with a layer of %llu\u00d7%llu \u2014 too large (max %llu MP).",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(lw), static_cast<unsigned long long>(lh),
                  static_cast<unsigned long long>(kUpscaleMaxPixels / 1'000'000));
    return buf;
}

#if VX_UPSCALE_X86
// The edge step of columns [1, w - 1) of row y, eight at a time: the Sobel magnitude from the
// three luma rows and edge_sharpen_pixel's steps, in the same order. Returns the first column
// it left (the caller does the rest, and column 0).
__attribute__((target("avx2"))) std::uint32_t edge_row_avx2(std::uint8_t* row, const std::uint8_t* blur_row,
                                                             const float* up, const float* mid, const float* dn,
                                                             std::uint32_t w, float detail) {
    const __m256 two = _mm256_set1_ps(2.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 lo = _mm256_set1_ps(0.05f), span = _mm256_set1_ps(0.35f - 0.05f), three = _mm256_set1_ps(3.0f);
    const __m256 vd = _mm256_set1_ps(detail), v255 = _mm256_set1_ps(255.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::uint32_t x = 1;
    for (; x + 9 <= w; x += 8) {
        const __m256 tl = _mm256_loadu_ps(up + x - 1), tc = _mm256_loadu_ps(up + x), tr = _mm256_loadu_ps(up + x + 1);
        const __m256 ml = _mm256_loadu_ps(mid + x - 1), mr = _mm256_loadu_ps(mid + x + 1);
        const __m256 bl = _mm256_loadu_ps(dn + x - 1), bc = _mm256_loadu_ps(dn + x), br = _mm256_loadu_ps(dn + x + 1);
        const __m256 gx = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(tr, _mm256_mul_ps(two, mr)), br),
                                        _mm256_add_ps(_mm256_add_ps(tl, _mm256_mul_ps(two, ml)), bl));
        const __m256 gy = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(bl, _mm256_mul_ps(two, bc)), br),
                                        _mm256_add_ps(_mm256_add_ps(tl, _mm256_mul_ps(two, tc)), tr));
        const __m256 edge = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy)));
        const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(edge, lo), span), zero), one);
        const __m256 weight = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(three, _mm256_mul_ps(two, t))), vd);
        const __m256 push = _mm256_cmp_ps(weight, zero, _CMP_GT_OQ);
        if (_mm256_movemask_ps(push) == 0) continue;
        std::uint8_t* p = row + std::size_t(x) * 4;
        const __m256i pp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blur_row + std::size_t(x) * 4));
        __m256i res = _mm256_and_si256(pp, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pp, 8 * c), byte));
            const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pb, 8 * c), byte));
            const __m256 r = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(v, b), weight)), zero), v255);
            res = _mm256_or_si256(res, _mm256_slli_epi32(_mm256_cvttps_epi32(r), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(pp, res, _mm256_castps_si256(push)));
    }
    return x;
}
#endif

}  // namespace

void edge_sharpen_pixel(std::span<std::uint8_t> out, float edge, const RgbaBitmap& blurred, std::size_t i,
                        float edge_detail) {
    const float t = std::clamp((edge - 0.05f) / (0.35f - 0.05f), 0.0f, 1.0f);
    const float weight = t * t * (3.0f - 2.0f * t) * edge_detail;
    if (!(weight > 0.0f)) return;
    std::uint8_t* p = out.data() + i * 4;
    const std::uint8_t* b = blurred.pixels.data() + i * 4;
    for (int c = 0; c < 3; ++c) {
        const float v = float(p[c]);
        p[c] = std::uint8_t(std::clamp(v + (v - float(b[c])) * weight, 0.0f, 255.0f));
    }
}

RgbaBitmap upscale_image(const RgbaBitmap& src, const UpscaleParams& params) {
    return *upscale_image(src, params, std::stop_token());
}

std::optional<RgbaBitmap> upscale_image(const RgbaBitmap& src, const UpscaleParams& params,
                                        const std::stop_token& stop) {
    const std::uint32_t f = params.factor;
    RgbaBitmap big = resize_image(src, src.width * f, src.height * f, ResizeFilter::Lanczos3);
    if (stop.stop_requested()) return std::nullopt;
    RgbaBitmap u = unsharp_mask(big, 0.6f * float(f), params.sharpen, 0.008f);
    big = RgbaBitmap();
    if (!(params.edge_detail > 0.0f) || u.empty()) return u;
    if (stop.stop_requested()) return std::nullopt;
    // The edge map is the Sobel magnitude of u's luma, taken pixel by pixel from the luma grid
    // (which holds u as it was), so u itself can take the result.
    const HugeVec<float> luma = collect_luma(u);
    const RgbaBitmap blurred = blur(u, (float(f) * 0.6f) * 0.75f);
    if (stop.stop_requested()) return std::nullopt;
    const float detail = params.edge_detail;
    const std::uint32_t w = u.width, h = u.height;
    std::span<std::uint8_t> px(u.pixels.data(), u.pixels.size());
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::size_t i0 = y * w;
            std::uint32_t x = 0;
#if VX_UPSCALE_X86
            if (w >= 3 && cpu_has(CpuLevel::Avx2)) {
                edge_sharpen_pixel(px, sobel_at(luma.data(), w, h, i0), blurred, i0, detail);
                const float* mid = luma.data() + i0;
                x = edge_row_avx2(px.data() + i0 * 4, blurred.pixels.data() + i0 * 4, y > 0 ? mid - w : mid,
                                  mid, y + 1 < h ? mid + w : mid, w, detail);
            }
#endif
            for (; x < w; ++x) edge_sharpen_pixel(px, sobel_at(luma.data(), w, h, i0 + x), blurred, i0 + x, detail);
        }
    });
    return u;
}

Status upscale_document(Document& doc, const UpscaleParams& params, const std::stop_token& stop) {
    const std::uint32_t f = params.factor;
    // Any other factor is refused first: a wild one would wrap even the 64-bit size check.
    if (f != 2 && f != 4) return make_error(kUpscaleBadFactor);
    const std::uint64_t f2 = std::uint64_t(f) * f;
    if (std::uint64_t(doc.width) * doc.height * f2 > kUpscaleMaxPixels)
        return make_error(too_large_message(std::uint64_t(doc.width) * f, std::uint64_t(doc.height) * f));
    // A layer bitmap larger than the canvas is held to the same limit: its enlargement alone
    // could exhaust memory.
    for (const Layer& layer : doc.layers)
        if (std::uint64_t(layer.width()) * layer.height() * f2 > kUpscaleMaxPixels)
            return make_error(layer_too_large_message(std::uint64_t(doc.width) * f, std::uint64_t(doc.height) * f,
                                                      std::uint64_t(layer.width()) * f, std::uint64_t(layer.height()) * f));
    for (Layer& layer : doc.layers) {
        if (stop.stop_requested()) return make_error(kUpscaleStopped);
        if (layer.bitmap) {
            std::optional<RgbaBitmap> big = upscale_image(*layer.bitmap, params, stop);
            if (!big) return make_error(kUpscaleStopped);
            // A fresh handle: undo snapshots and the interface's document keep the old pixels.
            layer.bitmap = share_bitmap(std::move(*big));
        }
        layer.x *= std::int32_t(f);
        layer.y *= std::int32_t(f);
        if (layer.text) layer.text->size *= float(f);
    }
    doc.width *= f;
    doc.height *= f;
    return ok_status();
}

}  // namespace vx
