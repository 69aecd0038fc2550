// Colour-grade effects: Blue Hour, Lo-fi, Film Stock, Nature, Scenery, Night, Dehaze and
// Brilliance, each a fixed adjustment record and, for most, one per-pixel pass of its own.
#include "engine/pixel/effects_grade.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/effects_geometric.hpp"
#include "engine/pixel/effects_light.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

// Cooler and darker as p rises: exposure runs from 0 to -0.25 and warmth from -0.55 to -0.85, so p
// = 0.5 gives -0.125 and -0.7. Contrast and saturation do not move with p.
AdjustParams blue_hour_params(float p) {
    AdjustParams a;
    a.contrast = 0.1f;
    a.saturation = 0.15f;
    a.exposure = -0.25f * p;
    a.warmth = -0.55f - 0.3f * p;
    return a;
}

AdjustParams lofi_params(float p) {
    AdjustParams a;
    a.contrast = -0.1f;
    a.saturation = -0.12f;
    a.warmth = 0.15f;
    a.fade = 0.35f;
    a.vignette = 0.25f;
    a.grain = 0.15f + 0.45f * p;
    return a;
}

// The curve points give blue the highest black (0.08) and the lowest white (0.90), so shadows lean
// blue and highlights yellow whatever p is; p moves warmth alone, from 0.15 to 0.35.
AdjustParams film_stock_params(float p) {
    AdjustParams a;
    a.contrast = 0.15f;
    a.saturation = -0.05f;
    a.warmth = 0.15f + 0.2f * p;
    a.fade = 0.12f;
    a.grain = 0.18f;
    a.curves.red = {{0.0f, 0.03f}, {0.5f, 0.53f}, {1.0f, 0.98f}};
    a.curves.green = {{0.0f, 0.02f}, {0.5f, 0.5f}, {1.0f, 0.96f}};
    a.curves.blue = {{0.0f, 0.08f}, {0.5f, 0.47f}, {1.0f, 0.90f}};
    return a;
}

// The setting is unused here because fx_nature spends it on its green boost; night_params likewise
// leaves it to the halo strength in fx_night.
AdjustParams nature_params(float) {
    AdjustParams a;
    a.contrast = 0.1f;
    a.clarity = 0.25f;
    return a;
}

AdjustParams scenery_params(float p) {
    AdjustParams a;
    a.saturation = 0.2f + 0.25f * p;
    a.highlights = -0.35f;
    a.shadows = 0.25f;
    a.clarity = 0.35f;
    return a;
}

AdjustParams night_params(float) {
    AdjustParams a;
    a.contrast = 0.15f;
    a.saturation = 0.1f;
    a.warmth = -0.3f;
    a.shadows = 0.35f;
    return a;
}

AdjustParams brilliance_params(float p) {
    AdjustParams a;
    a.contrast = 0.05f;
    a.saturation = 0.12f;
    a.highlights = -0.3f - 0.2f * p;
    a.shadows = 0.35f + 0.3f * p;
    a.clarity = 0.3f;
    return a;
}

RgbaBitmap fx_blue_hour(const RgbaBitmap& src, float p) {
    const RgbaBitmap a = apply_adjustments(src, blue_hour_params(p));
    return map_pixels(a, [](std::uint32_t, std::uint32_t, float* c) {
        // Ramps from 0 at luma 0.75 to 1 at luma 1. Luma 0.875 gives t = 0.5, so red gains 0.09
        // and blue loses 0.025, which warms the highlights against the cold base.
        const float t = std::clamp(4.0f * (luma(c[0], c[1], c[2]) - 0.75f), 0.0f, 1.0f);
        c[0] += 0.18f * t;
        c[1] += 0.08f * t;
        c[2] -= 0.05f * t;
    });
}

// p reaches the grain alone, since the flash is fixed at 0.25. The grain goes in first, so the
// contrast and falloff of the flash act on it too.
RgbaBitmap fx_lofi(const RgbaBitmap& src, float p) { return fx_flash(apply_adjustments(src, lofi_params(p)), 0.25f); }

RgbaBitmap fx_film_stock(const RgbaBitmap& src, float p) { return apply_adjustments(src, film_stock_params(p)); }

RgbaBitmap fx_nature(const RgbaBitmap& src, float p) {
    const RgbaBitmap a = apply_adjustments(src, nature_params(p));
    const float k = 0.4f + 0.8f * p;
    return map_pixels(a, [k](std::uint32_t, std::uint32_t, float* c) {
        // The lead of green over the stronger of red and blue; where green does not lead, e is 0
        // and the pixel stays as it is. With p = 0.5, (0.3, 0.6, 0.2) has k = 0.8 and e = 0.3 and
        // becomes (0.252, 0.72, 0.176).
        const float e = std::max(c[1] - std::max(c[0], c[2]), 0.0f);
        c[0] -= 0.2f * k * e;
        c[1] += 0.5f * k * e;
        c[2] -= 0.1f * k * e;
    });
}

RgbaBitmap fx_scenery(const RgbaBitmap& src, float p) {
    const RgbaBitmap a = apply_adjustments(src, scenery_params(p));
    return map_pixels(a, [](std::uint32_t, std::uint32_t, float* c) {
        const float e = std::max(c[2] - c[0], 0.0f);
        c[0] -= 0.1f * e;
        c[2] += 0.25f * e;
    });
}

RgbaBitmap fx_night(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const RgbaBitmap a = apply_adjustments(src, night_params(p));
    // Keeps the highlights for the halo: luma 0.7 or less turns black, 0.85 keeps half its value.
    const RgbaBitmap bright = map_pixels(a, [](std::uint32_t, std::uint32_t, float* c) {
        const float t = std::clamp((luma(c[0], c[1], c[2]) - 0.7f) / 0.3f, 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i) c[i] *= t;
    });
    const float M = float(std::max(src.width, src.height));
    const RgbaBitmap halo = blur(bright, M * 0.01f);
    const float k = 0.5f + 0.9f * p;
    return map_pixels(a, [&](std::uint32_t x, std::uint32_t y, float* c) {
        const std::uint8_t* h = halo.at(x, y);
        const float hr = byte_to_float(h[0]), hg = byte_to_float(h[1]), hb = byte_to_float(h[2]);
        // A screen blend of the halo over the graded picture. Red takes 1.1 k and blue 0.8 k, so
        // the glow is warmer than its source.
        c[0] = 1.0f - (1.0f - 1.1f * k * hr) * (1.0f - c[0]);
        c[1] = 1.0f - (1.0f - k * hg) * (1.0f - c[1]);
        c[2] = 1.0f - (1.0f - 0.8f * k * hb) * (1.0f - c[2]);
    });
}

float dehaze_atmospheric_light(const HugeVec<float>& dark) {
    const std::size_t n = dark.size();
    const std::size_t idx = std::min(n / 1000, n - 1);
    // Only one order statistic is needed: selection instead of a full sort.
    HugeVec<float> copy(dark.begin(), dark.end());
    // The selection reorders its input, hence the copy: fx_dehaze owns the list and its order is
    // the pixel order.
    std::nth_element(copy.begin(), copy.begin() + std::ptrdiff_t(idx), copy.end(), std::greater<float>());
    // The floor also keeps the division by A in fx_dehaze away from zero.
    return std::max(copy[idx], 0.6f);
}

RgbaBitmap fx_dehaze(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    HugeVec<float> dark(src.pixel_count());
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* row = src.row(std::uint32_t(y));
            float* d = dark.data() + y * w;
            for (std::uint32_t x = 0; x < w; ++x)
                d[x] = float(std::min({row[x * 4], row[x * 4 + 1], row[x * 4 + 2]})) / 255.0f;
        }
    });
    const float M = float(std::max(w, h));
    const HugeVec<float> smooth = box_blur_passes(dark, w, h, 1, std::max(0.01f * M, 2.0f));
    const float A = dehaze_atmospheric_light(dark);
    const float s = 0.5f + 0.45f * p;
    return map_pixels(src, [&](std::uint32_t x, std::uint32_t y, float* c) {
        // The blurred dark channel estimates the local haze. With p = 1, smooth = 0.5 and A = 0.8,
        // t is 1 - 0.95 * 0.625 = 0.406. The floor of 0.25 limits the stretch below to fourfold.
        const float t = std::max(1.0f - s * smooth[std::size_t(y) * w + x] / A, 0.25f);
        // Stretches the distance from A, so a channel equal to A is unchanged and darker ones move
        // down: with the t above, 0.5 becomes about 0.06.
        for (int i = 0; i < 3; ++i) c[i] = (c[i] - A) / t + A;
    });
}

RgbaBitmap fx_brilliance(const RgbaBitmap& src, float p) { return apply_adjustments(src, brilliance_params(p)); }

}  // namespace vx
