#include "engine/creative/shape_mask.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/document/geometry.hpp"
#include "engine/pixel/blur.hpp"

namespace vx {

namespace {

// The source pixel at (x + i, y + j), transparent where that lies off the source.
Rgba source_pixel(const RgbaBitmap& src, float sx, float sy) {
    if (sx < 0.0f || sy < 0.0f) return {0, 0, 0, 0};
    const std::uint32_t ix = saturating_u32(sx), iy = saturating_u32(sy);
    if (ix >= src.width || iy >= src.height) return {0, 0, 0, 0};
    return src.pixel(ix, iy);
}

// The dot pattern over a colour fill: discs of radius 0.22 s centred in s x s cells.
void paint_dots(RgbaBitmap& fill, Rgba colour) {
    const float s = std::max(float(std::min(fill.width, fill.height)) / 24.0f, 6.0f);
    const Rgba dot{std::uint8_t(255 - colour[0] / 3), std::uint8_t(255 - colour[1] / 3),
                   std::uint8_t(255 - colour[2] / 3), 255};
    parallel_rows(fill.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const float dy = std::fmod(float(y), s) - s / 2.0f;
            std::uint8_t* row = fill.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < fill.width; ++x) {
                const float dx = std::fmod(float(x), s) - s / 2.0f;
                const float t = std::clamp(0.22f * s - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                if (t > 0.0f) composite_over_pixel(row + std::size_t(x) * 4, dot, t);
            }
        }
    });
}

}  // namespace

RgbaBitmap shape_crop(const RgbaBitmap& source, CropShape kind, const ShapeRect& rect,
                      float outline_width, std::uint32_t outline_colour) {
    if (!rect.usable()) return RgbaBitmap(1, 1);
    const std::uint32_t wo = std::max(saturating_u32(round_half_away(rect.w)), 1u);
    const std::uint32_t ho = std::max(saturating_u32(round_half_away(rect.h)), 1u);
    if (!geometry_size_fits(wo, ho)) return RgbaBitmap(1, 1);
    RgbaBitmap out(wo, ho);
    const Rgba oc = unpack_rgba(outline_colour);
    const float ca = float(oc[3]) / 255.0f;
    const float b = outline_width;
    const float half_side = std::min(rect.w, rect.h) * 0.5f;
    parallel_rows(ho, [&](std::size_t j0, std::size_t j1) {
        for (std::size_t j = j0; j < j1; ++j) {
            const float v = (float(j) + 0.5f) / rect.h * 2.0f - 1.0f;
            const float sy = rect.y + float(j);
            std::uint8_t* row = out.row(std::uint32_t(j));
            for (std::uint32_t i = 0; i < wo; ++i) {
                const float u = (float(i) + 0.5f) / rect.w * 2.0f - 1.0f;
                const float e = shape_sdf(kind, u, v) * half_side;
                const float c = std::clamp(0.5f - e, 0.0f, 1.0f);
                if (!(c > 0.0f)) continue;
                Rgba p = source_pixel(source, rect.x + float(i), sy);
                if (b > 0.0f) {
                    const float inner = std::clamp(0.5f - (e + b), 0.0f, 1.0f);
                    const float sa = float(p[3]) / 255.0f * inner;
                    // The outline colour lies under the photo within the band only, so photo
                    // pixels that are transparent deep inside the shape stay transparent.
                    p = over_straight(oc, ca * (1.0f - inner), p, sa);
                    p[3] = std::max(p[3], trunc_to_byte((1.0f - inner) * 255.0f));
                }
                std::uint8_t* o = row + std::size_t(i) * 4;
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
                o[3] = trunc_to_byte(c * float(p[3]));
            }
        }
    });
    return out;
}

RgbaBitmap shape_mask(const RgbaBitmap& source, CropShape kind, const ShapeRect& rect, ShapeMaskFill fill,
                      std::uint32_t fill_colour, bool invert) {
    const std::uint32_t W = source.width, H = source.height;
    const Rgba colour = unpack_rgba(fill_colour);
    RgbaBitmap out;
    if (fill == ShapeMaskFill::Blur) {
        out = blur(source, float(std::max(W, H)) * 0.02f);
        for (std::size_t k = 0; k < out.pixel_count(); ++k) out.pixels[k * 4 + 3] = 255;
    } else {
        out = RgbaBitmap::filled(W, H, colour);
        if (fill != ShapeMaskFill::Color) paint_dots(out, colour);
    }
    const FloatMask m = rasterize_shape_mask(kind, W, H, rect);
    parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t k = y0 * W; k < y1 * W; ++k) {
            const float f = invert ? m.data[k] : 1.0f - m.data[k];
            std::uint8_t& a = out.pixels[k * 4 + 3];
            a = trunc_to_byte(float(a) * f);
        }
    });
    return out;
}

}  // namespace vx
