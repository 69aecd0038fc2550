/*
 * Both functions turn a shape's antialiased coverage into straight alpha, working on rows in
 * parallel with each worker writing only its own rows. Cropping evaluates the signed distance per
 * output pixel and samples the source under the rectangle. Masking lays down a fill the size of
 * the source first, then scales its alpha by a row of coverage. Neither changes the source.
 */
#include "engine/creative/shape_mask.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/document/geometry.hpp"
#include "engine/pixel/blur.hpp"

namespace vx {

namespace {

// The source pixel at (x + i, y + j), transparent where that lies off the source.
Rgba source_pixel(const RgbaBitmap& src, float sx, float sy) {
    // Tested on the floats, so a position such as -0.4 counts as off the source rather than ending
    // up in column 0.
    if (sx < 0.0f || sy < 0.0f) return {0, 0, 0, 0};
    const std::uint32_t ix = saturating_u32(sx), iy = saturating_u32(sy);
    if (ix >= src.width || iy >= src.height) return {0, 0, 0, 0};
    return src.pixel(ix, iy);
}

// The dot pattern's cell size and colour for a fill colour.
struct DotGrid {
    // Cell side in pixels, 1/24 of the shorter side but at least 6: a 1200 x 800 picture gets
    // about 33.3.
    float s;
    // Opaque tint, each channel between 170 (fill channel 255) and 255 (fill channel 0).
    Rgba dot;
};
DotGrid dot_grid(std::uint32_t W, std::uint32_t H, Rgba colour) {
    return {
        std::max(float(std::min(W, H)) / 24.0f, 6.0f),
        {std::uint8_t(255 - colour[0] / 3), std::uint8_t(255 - colour[1] / 3), std::uint8_t(255 - colour[2] / 3), 255}};
}

// One row of the colour fill with the dots of radius 0.22 s centred in s x s cells over it.
void paint_dots_row(std::uint8_t* row, std::uint32_t width, std::uint32_t y, const DotGrid& g) {
    const float dy = std::fmod(float(y), g.s) - g.s / 2.0f;
    for (std::uint32_t x = 0; x < width; ++x) {
        const float dx = std::fmod(float(x), g.s) - g.s / 2.0f;
        // Coverage falls over the last pixel inside the radius: with s = 6 the radius is 1.32, so
        // a pixel 1 away from the centre gets 0.32.
        const float t = std::clamp(0.22f * g.s - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        if (t > 0.0f) composite_over_pixel(row + std::size_t(x) * 4, g.dot, t);
    }
}

}  // namespace

RgbaBitmap shape_crop(const RgbaBitmap& source, CropShape kind, const ShapeRect& rect, float outline_width,
                      std::uint32_t outline_colour) {
    if (!rect.usable()) return RgbaBitmap(1, 1);
    const std::uint32_t wo = std::max(saturating_u32(round_half_away(rect.w)), 1u);
    const std::uint32_t ho = std::max(saturating_u32(round_half_away(rect.h)), 1u);
    if (!geometry_size_fits(wo, ho)) return RgbaBitmap(1, 1);
    RgbaBitmap out = RgbaBitmap::uninitialized(wo, ho);
    const Rgba oc = unpack_rgba(outline_colour);
    const float ca = float(oc[3]) / 255.0f;
    const float b = outline_width;
    // Brings the distance from the -1 to 1 coordinates u and v to pixels along the shorter side:
    // 50 for a 200 x 100 rectangle.
    const float half_side = std::min(rect.w, rect.h) * 0.5f;
    parallel_rows(ho, [&](std::size_t j0, std::size_t j1) {
        for (std::size_t j = j0; j < j1; ++j) {
            const float v = (float(j) + 0.5f) / rect.h * 2.0f - 1.0f;
            const float sy = rect.y + float(j);
            std::uint8_t* row = out.row(std::uint32_t(j));
            // The bitmap starts uninitialized, and pixels skipped below rely on this clearing to
            // be transparent.
            std::memset(row, 0, out.stride());
            for (std::uint32_t i = 0; i < wo; ++i) {
                const float u = (float(i) + 0.5f) / rect.w * 2.0f - 1.0f;
                const float e = shape_sdf(kind, u, v) * half_side;
                // A one-pixel ramp centred on the edge: e = -0.5 gives 1, 0 gives 0.5 and 0.5
                // gives 0.
                const float c = std::clamp(0.5f - e, 0.0f, 1.0f);
                if (!(c > 0.0f)) continue;
                Rgba p = source_pixel(source, rect.x + float(i), sy);
                if (b > 0.0f) {
                    // Coverage of the shape shrunk by b. With b = 4, e = -2 gives 0 (all outline)
                    // and e = -10 gives 1 (all photo).
                    const float inner = std::clamp(0.5f - (e + b), 0.0f, 1.0f);
                    const float sa = float(p[3]) / 255.0f * inner;
                    // The outline colour lies under the photo within the band only, so photo
                    // pixels that are transparent deep inside the shape stay transparent.
                    p = over_straight(oc, ca * (1.0f - inner), p, sa);
                    // Keeps the band solid, whatever the alpha of the outline colour or the photo.
                    p[3] = std::max(p[3], trunc_to_byte((1.0f - inner) * 255.0f));
                }
                std::uint8_t* o = row + std::size_t(i) * 4;
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
                // Coverage scales alpha alone, as the colour is not premultiplied.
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
    RgbaBitmap out =
        fill == ShapeMaskFill::Blur ? blur(source, float(std::max(W, H)) * 0.02f) : RgbaBitmap::uninitialized(W, H);
    const ShapeRaster coverage(kind, W, H, rect);
    const DotGrid grid = dot_grid(W, H, colour);
    std::uint32_t packed;
    // Copying the bytes keeps R, G, B, A order in memory on either endianness.
    std::memcpy(&packed, colour.data(), 4);
    parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
        std::vector<float> m(W);
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            if (fill == ShapeMaskFill::Blur) {
                // Transparency in the source must not thin the overlay, so only the shape decides
                // its alpha.
                for (std::uint32_t x = 0; x < W; ++x) row[std::size_t(x) * 4 + 3] = 255;
            } else {
                std::uint32_t* px = reinterpret_cast<std::uint32_t*>(row);
                std::fill(px, px + W, packed);
                // Dots are composited over the row, so the plain fill has to be there first.
                if (fill != ShapeMaskFill::Color) paint_dots_row(row, W, std::uint32_t(y), grid);
            }
            coverage.coverage_row(std::uint32_t(y), W, m.data());
            for (std::uint32_t x = 0; x < W; ++x) {
                const float f = invert ? m[x] : 1.0f - m[x];
                std::uint8_t& a = row[std::size_t(x) * 4 + 3];
                // Multiplying keeps a translucent fill translucent: alpha 128 at f = 0.5 becomes
                // 64.
                a = trunc_to_byte(float(a) * f);
            }
        }
    });
    return out;
}

}  // namespace vx
