/*
 * Bends a picture into a ring segment by working backwards: for each output pixel it finds the
 * radius and angle from the arc's centre, turns them into a source row and column, and samples
 * there. The ring's radii are fixed first, then its extent gives the output size and the offset
 * between output pixels and arc coordinates. Bands of rows run in parallel, which works because
 * each writes only its own rows and reads a source nobody changes.
 */
#include "engine/text/curve_text.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/text/text_bounds.hpp"

namespace vx {

RgbaBitmap curve_text_image(const RgbaBitmap& src, float curve) {
    constexpr float pi = 3.1415927f;
    const float w = float(src.width), h = float(src.height);
    // The lower bound keeps the radius finite when the curve is near 0.
    const float c = std::min(1.0f, std::max(0.01f, std::fabs(curve)));
    // R is the radius of the text's middle line. The width then spans w / R = c x pi radians: at c
    // = 0.5, a quarter circle. The floor of 0.75 h leaves the inner radius at least h / 4, so the
    // ring never closes on its centre.
    const float R = std::max(w / (c * pi), 0.75f * h);
    const float Ro = R + h / 2.0f, Ri = Ro - h;
    const bool arch = curve > 0.0f;

    // The angle stays within a quarter turn of the vertical, so the extremes lie at the two ends
    // or the middle, which samples 0, 64 and 32 hit.
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (int i = 0; i <= 64; ++i) {
        const float theta = (float(i) * w * (1.0f / 64.0f) - w / 2.0f) / R;
        for (float r : {Ro, Ri}) {
            const float px = r * std::sin(theta);
            const float py = arch ? -r * std::cos(theta) : r * std::cos(theta);
            min_x = std::min(min_x, px);
            max_x = std::max(max_x, px);
            min_y = std::min(min_y, py);
            max_y = std::max(max_y, py);
        }
    }
    // Two extra pixels give a margin of one on each side; the -1.0f in the pixel mapping below
    // accounts for the left and top one.
    auto side = [](float v) { return std::max<std::uint32_t>(to_pixel_count(std::ceil(v)) + 2u, 1u); };
    // Plain names: clang does not let the row loop's lambda capture structured bindings.
    const std::pair<std::uint32_t, std::uint32_t> size = bounded_picture_size(side(max_x - min_x), side(max_y - min_y));
    const std::uint32_t W = size.first, H = size.second;
    RgbaBitmap out(W, H);
    // The sampling below needs at least one source pixel, since it clamps to sw - 1 and sh - 1.
    if (src.empty()) return out;

    const std::uint32_t sw = src.width, sh = src.height;
    parallel_rows(
        H,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t Y = y0; Y < y1; ++Y) {
                std::uint8_t* row = out.row(std::uint32_t(Y));
                const float py = float(Y) + 0.5f + min_y - 1.0f;
                for (std::uint32_t X = 0; X < W; ++X) {
                    const float px = float(X) + 0.5f + min_x - 1.0f;
                    // An arch has source row 0 at the outer radius, a smile at the inner one, so
                    // the text stays upright either way.
                    const float d = std::sqrt(px * px + py * py);
                    // The source row depends on the radius alone: outside the ring no angle is needed.
                    const float sy = arch ? Ro - d - 0.5f : d - Ri - 0.5f;
                    // Half a pixel beyond the outermost pixel centres still counts as inside; the
                    // clamp below pulls it back onto the edge pixel.
                    if (sy < -0.5f || sy > h - 0.5f) continue;
                    // Measured from the vertical, so 0 is the middle of the text. The arch lies
                    // above the centre, where py is negative, hence the sign change.
                    const float theta = arch ? std::atan2(px, -py) : std::atan2(px, py);
                    // Angle times R is the arc length on the middle line, where widths are kept;
                    // rows further out are stretched and rows further in squeezed.
                    const float sx = theta * R + w / 2.0f - 0.5f;
                    if (sx < -0.5f || sx > w - 0.5f) continue;
                    const float xs = std::clamp(sx, 0.0f, w - 1.0f), ys = std::clamp(sy, 0.0f, h - 1.0f);
                    const std::uint32_t x0 = std::uint32_t(std::floor(xs)), yy0 = std::uint32_t(std::floor(ys));
                    const std::uint32_t x1 = std::min(x0 + 1, sw - 1), yy1 = std::min(yy0 + 1, sh - 1);
                    const float fx = xs - float(x0), fy = ys - float(yy0);
                    const std::uint8_t* p[4] = {src.at(x0, yy0), src.at(x1, yy0), src.at(x0, yy1), src.at(x1, yy1)};
                    const float wt[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
                    float A = 0.0f;
                    for (int i = 0; i < 4; ++i) A += wt[i] * float(p[i][3]);
                    if (A <= 0.0f) continue;
                    std::uint8_t* o = row + std::size_t(X) * 4;
                    for (int ch = 0; ch < 3; ++ch) {
                        float s = 0.0f;
                        // Colours are weighted by alpha so that transparent neighbours do not
                        // darken edges. Halfway between an opaque 255 and a transparent 0, s is
                        // 127.5 and A / 255 is 0.5, which gives 255 again.
                        for (int i = 0; i < 4; ++i) s += wt[i] * float(p[i][ch]) * (float(p[i][3]) / 255.0f);
                        o[ch] = std::uint8_t(std::clamp(std::min(255.0f, s / (A / 255.0f)), 0.0f, 255.0f));
                    }
                    o[3] = std::uint8_t(std::clamp(A, 0.0f, 255.0f));
                }
            }
        },
        4);
    return out;
}

}  // namespace vx
