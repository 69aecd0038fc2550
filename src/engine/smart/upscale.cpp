#include "engine/smart/upscale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/parallel.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

std::string too_large_message(std::uint64_t w, std::uint64_t h) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Result would be %llu\u00d7%llu \u2014 too large (max %llu MP).",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(kUpscaleMaxPixels / 1'000'000));
    return buf;
}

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
        for (std::size_t i = y0 * w, e = y1 * w; i < e; ++i)
            edge_sharpen_pixel(px, sobel_at(luma.data(), w, h, i), blurred, i, detail);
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
            return make_error(too_large_message(std::uint64_t(layer.width()) * f, std::uint64_t(layer.height()) * f));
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
