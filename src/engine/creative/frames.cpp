/*
 * Settles a band width that keeps the framed canvas within the limits, paints the band into a
 * bitmap of the new canvas size and adds that bitmap to the document as a layer. render_frame
 * fixes the measurements once in a FrameGeometry, which the parallel row painters only read. Each
 * row is cleared before paint_row runs, because several styles write band pixels alone and count
 * on the picture area being transparent. The document is touched only after the width is accepted,
 * so a refusal changes nothing.
 */
#include "engine/creative/frames.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/document/geometry.hpp"

namespace vx {

namespace {

struct FrameGeometry {
    std::uint32_t t = 1;         // band width
    float b = 2.0f;              // film hole and stamp notch size
    std::uint32_t bi = 2;        // b truncated
    std::uint32_t W = 0, H = 0;  // picture
    std::uint32_t Wout = 0, Hout = 0;
};

// Polaroid has one band above the picture and four below: H = 100 with t = 10 gives 150, against
// 120 for the other styles. The sum is 64-bit because t may be huge before it is narrowed.
std::uint64_t framed_height(std::uint64_t H, std::uint64_t t, FrameStyle style) {
    return H + (style == FrameStyle::Polaroid ? 5 : 2) * t;
}

bool band_fits(std::uint32_t W, std::uint32_t H, std::uint64_t t, FrameStyle style) {
    return geometry_size_fits(W + 2 * t, framed_height(H, t, style));
}

void write(std::uint8_t* p, Rgba c) {
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
    p[3] = c[3];
}

// Writes the band pixels of one row (and, for Shadow mat and Rounded, every pixel).
void paint_row(const FrameGeometry& g, FrameStyle style, Rgba c1, Rgba c2, std::uint32_t row, std::uint8_t* out) {
    const std::uint32_t t = g.t;
    const bool band_row = row < t || row >= t + g.H;
    auto is_band = [&](std::uint32_t col) { return band_row || col < t || col >= t + g.W; };
    switch (style) {
        case FrameStyle::Border:
        case FrameStyle::Polaroid:
            for (std::uint32_t col = 0; col < g.Wout; ++col)
                if (is_band(col)) write(out + std::size_t(col) * 4, c1);
            break;
        case FrameStyle::Double: {
            const std::uint32_t ey = std::min(row, g.Hout - 1 - row);
            for (std::uint32_t col = 0; col < g.Wout; ++col) {
                if (!is_band(col)) continue;
                // e is the distance to the nearest outer edge, 0 on the outermost pixel. With t =
                // 20 the second colour falls on e = 9, 10 and 11; with t = 1 no inner line
                // appears.
                const std::uint32_t e = std::min({col, g.Wout - 1 - col, ey});
                const float q = float(e) / float(t);
                write(out + std::size_t(col) * 4, q >= 0.45f && q < 0.6f ? c2 : c1);
            }
            break;
        }
        case FrameStyle::Film: {
            constexpr Rgba kStrip{18, 16, 20, 255}, kHole{235, 230, 220, 255};
            const std::int64_t half_hole = g.bi / 2;
            const std::int64_t r = row;
            // With t = 20, b is 7 and half_hole 3, so holes take rows 7 to 13 of the top band. The
            // band_row test matters when t = 1: half_hole is then 1, and the first picture row
            // would otherwise put holes in the side bands.
            const bool hole_row = band_row && (std::llabs(r - std::int64_t(t / 2)) <= half_hole ||
                                               std::llabs(r - std::int64_t(t + g.H + t / 2)) <= half_hole);
            const std::uint32_t period = 3 * g.bi;
            for (std::uint32_t col = 0; col < g.Wout; ++col) {
                if (!is_band(col)) continue;
                write(out + std::size_t(col) * 4, hole_row && col % period < g.bi ? kHole : kStrip);
            }
            break;
        }
        case FrameStyle::Gradient: {
            const float gy = float(row) / float(g.Hout);
            for (std::uint32_t col = 0; col < g.Wout; ++col) {
                if (!is_band(col)) continue;
                const float v = (float(col) / float(g.Wout) + gy) * 0.5f;
                write(out + std::size_t(col) * 4, {trunc_to_byte(45.0f + 179.0f * v), trunc_to_byte(91.0f - 11.0f * v),
                                                   trunc_to_byte(227.0f - 169.0f * v), 255});
            }
            break;
        }
        case FrameStyle::Stamp: {
            const float b = g.b, fr = float(row), fw = float(g.Wout), fh = float(g.Hout);
            const bool near_tb = fr < b || fr > fh - b;
            const float vy = fr < b ? fr : fh - fr;
            // Notches are circles of radius b centred on the outer edge, 2.8 b apart, the first at
            // 1.4 b. With b = 10 the centres are 14, 42, 70 and so on, which leaves 8 pixels
            // between holes 20 wide.
            const float ry = std::fmod(fr, 2.8f * b) - 1.4f * b;
            for (std::uint32_t col = 0; col < g.Wout; ++col) {
                if (!is_band(col)) continue;
                const float fc = float(col);
                float d1 = 1e9f, d2 = 1e9f;
                if (near_tb) {
                    const float ux = std::fmod(fc, 2.8f * b) - 1.4f * b;
                    d1 = std::sqrt(ux * ux + vy * vy);
                }
                if (fc < b || fc > fw - b) {
                    const float hx = fc < b ? fc : fw - fc;
                    d2 = std::sqrt(hx * hx + ry * ry);
                }
                write(out + std::size_t(col) * 4, d1 < b || d2 < b ? Rgba{0, 0, 0, 0} : c1);
            }
            break;
        }
        case FrameStyle::ShadowMat: {
            auto offset = [t](std::uint32_t v, std::uint32_t size) -> float {
                if (v < t) return float(t - v);
                if (v >= t + size) return float(v + 1 - (t + size));
                return 0.0f;
            };
            const float dy = offset(row, g.H);
            for (std::uint32_t col = 0; col < g.Wout; ++col) {
                const float dx = offset(col, g.W);
                const float d = std::sqrt(dx * dx + dy * dy);
                // The shade fades out at 0.4 t: with t = 20, d = 4 gives s = 0.5 and a factor of
                // 0.775, and from d = 8 on the colour is plain. Picture pixels have d = 0 and come
                // out darkest and opaque, so this layer has to lie below the picture.
                const float s = std::clamp(1.0f - 2.5f * d / float(t), 0.0f, 1.0f);
                const float f = 1.0f - 0.45f * s;
                write(out + std::size_t(col) * 4, {trunc_to_byte(float(c1[0]) * f), trunc_to_byte(float(c1[1]) * f),
                                                   trunc_to_byte(float(c1[2]) * f), 255});
            }
            break;
        }
        case FrameStyle::Rounded: {
            for (std::uint32_t col = 0; col < g.Wout; ++col) write(out + std::size_t(col) * 4, c1);
            if (band_row) break;
            const float W = float(g.W), H = float(g.H);
            const float r = std::max(0.08f * float(std::min(g.W, g.H)), 4.0f);
            const float y = float(row - t);
            // qy and qx tell how far a pixel centre lies beyond the picture rectangle inset by r.
            // In a 100 by 100 picture r is 8: pixel (0, 0) has 7.5 in both, a distance of 10.6,
            // and stays opaque, while (0, 50) has 7.5 and 0 and becomes clear.
            const float qy = std::max(std::fabs(y + 0.5f - H / 2.0f) + r - H / 2.0f, 0.0f);
            for (std::uint32_t x = 0; x < g.W; ++x) {
                const float qx = std::max(std::fabs(float(x) + 0.5f - W / 2.0f) + r - W / 2.0f, 0.0f);
                const float a = std::clamp(std::sqrt(qx * qx + qy * qy) - r + 0.5f, 0.0f, 1.0f);
                out[std::size_t(x + t) * 4 + 3] = std::uint8_t(a * 255.0f);
            }
            break;
        }
    }
}

}  // namespace

std::uint32_t frame_band_width(std::uint32_t width, std::uint32_t height, float thickness) {
    const float v = round_half_away(thickness * float(std::min(width, height)));
    return std::max(saturating_u32(v), 1u);
}

bool render_frame(Document& doc, FrameStyle style, float thickness, std::uint32_t colour1, std::uint32_t colour2) {
    FrameGeometry g;
    g.W = doc.width;
    g.H = doc.height;
    std::uint32_t t = frame_band_width(g.W, g.H, thickness);
    if (!band_fits(g.W, g.H, t, style)) {
        if (!band_fits(g.W, g.H, 1, style)) return false;
        // The search relies on the framed size growing with the band. It ends with hi = lo + 1, so
        // lo is the widest band that fits.
        std::uint32_t lo = 1, hi = t;  // lo fits, hi does not
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            (band_fits(g.W, g.H, mid, style) ? lo : hi) = mid;
        }
        t = lo;
    }
    g.t = t;
    g.b = std::max(0.35f * float(t), 2.0f);
    g.bi = std::max(std::uint32_t(g.b), 2u);
    g.Wout = g.W + 2 * t;
    g.Hout = std::uint32_t(framed_height(g.H, t, style));

    RgbaBitmap band = RgbaBitmap::uninitialized(g.Wout, g.Hout);
    const Rgba c1 = unpack_rgba(colour1), c2 = unpack_rgba(colour2);
    parallel_rows(g.Hout, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = band.row(std::uint32_t(y));
            std::memset(row, 0, band.stride());
            paint_row(g, style, c1, c2, std::uint32_t(y), row);
        }
    });

    // Existing layers move before the frame layer is added, so that the new one stays at (0, 0).
    for (Layer& layer : doc.layers) {
        layer.x += std::int32_t(t);
        layer.y += std::int32_t(t);
    }
    doc.width = g.Wout;
    doc.height = g.Hout;
    // Rounded goes on top because its opaque corners must cover the picture's own.
    if (style == FrameStyle::Rounded) {
        doc.layers.push_back(new_layer_from_image("Frame", LayerKind::Frame, std::move(band), 0, 0));
    } else {
        doc.layers.insert(doc.layers.begin(), new_layer_from_image("Border", LayerKind::Frame, std::move(band), 0, 0));
    }
    return true;
}

}  // namespace vx
