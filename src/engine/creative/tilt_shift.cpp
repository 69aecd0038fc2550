// Tilt-shift: the source inside the band or disc, its blurred copy beyond, a smoothstep between.
#include "engine/creative/tilt_shift.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/pixel/blur.hpp"

namespace vx {

RgbaBitmap tilt_shift(const RgbaBitmap& source, const TiltShiftParams& p) {
    const std::uint32_t W = source.width, H = source.height;
    if (source.empty()) return source;
    // Scales with the longer side, so a setting looks alike at any resolution: 0.5 on 4000 pixels
    // gives 24.
    const float sigma = std::max(p.blur * float(std::max(W, H)) * 0.012f, 0.5f);
    const RgbaBitmap blurred = blur(source, sigma);
    const float theta = p.angle * 3.14159265f / 180.0f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float cx = float(W) * p.centre_x, cy = float(H) * p.centre_y;
    const float hb = float(std::min(W, H)) * p.band * 0.5f;
    // The floor keeps the divisor below above zero when the band is 0. For 1000 x 800 and band
    // 0.3, hb is 120 and tr is max(120, 50), so blending runs from 120 to 240 pixels.
    const float tr = std::max(hb, 0.05f * float(std::max(W, H)));
    const float span = (hb + tr) - hb;
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* o = source.row(std::uint32_t(y));
            const std::uint8_t* b = blurred.row(std::uint32_t(y));
            std::uint8_t* d = out.row(std::uint32_t(y));
            const float dy = float(y) - cy;
            for (std::uint32_t x = 0; x < W; ++x) {
                const float dx = float(x) - cx;
                // The band uses the perpendicular distance to a line through the centre along (cs,
                // sn); at angle 0 that is |dy|, a horizontal band.
                const float dist = p.radial ? std::sqrt(dx * dx + dy * dy) : std::fabs(dy * cs - dx * sn);
                const float t = std::clamp((dist - hb) / span, 0.0f, 1.0f);
                // With the figures above, distance 150 gives t = 0.25 and m of about 0.16.
                const float m = t * t * (3.0f - 2.0f * t);
                const std::size_t i = std::size_t(x) * 4;
                // Sharp pixels are copied byte for byte, with no trip through float.
                if (m > 0.0f) {
                    for (int c = 0; c < 4; ++c)
                        d[i + c] = trunc_to_byte(float(o[i + c]) + (float(b[i + c]) - float(o[i + c])) * m);
                } else {
                    for (int c = 0; c < 4; ++c) d[i + c] = o[i + c];
                }
            }
        }
    });
    return out;
}

}  // namespace vx
