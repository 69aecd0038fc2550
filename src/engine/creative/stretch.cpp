/*
 * Applies one step of a liquify brush to a bitmap in place. The region samples may reach is copied
 * into a snapshot first, then the rows of the disc run in parallel, so no pixel reads a neighbour
 * already changed. Displacing modes work backwards, finding for each destination pixel where its
 * colour comes from; Restore mixes it with the reference pixel at the same place.
 */
#include "engine/creative/stretch.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/document/geometry.hpp"

namespace vx {

namespace {

// Half-open range of columns or rows: end is excluded, so equal ends mean nothing to visit.
struct Span {
    std::uint32_t begin = 0, end = 0;
};

// floor(lo) .. ceil(hi), the start saturating at 0 and the end limited to size.
Span clipped_span(float lo, float hi, std::uint32_t size) {
    // Both ends pass the same limits and lo never exceeds hi here, so end - begin cannot wrap.
    // With size 100, -3.2 to 7.1 gives 0 to 8.
    return {std::min(saturating_u32(std::floor(lo)), size), std::min(saturating_u32(std::ceil(hi)), size)};
}

}  // namespace

void liquify_step(RgbaBitmap& target, const RgbaBitmap& reference, StretchMode mode, float cx, float cy, float radius,
                  float strength, float dx, float dy) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    if (mode == StretchMode::Restore && (reference.width != target.width || reference.height != target.height)) return;
    const float R = std::max(radius, 2.0f);
    // Margin for samples that land outside the disc: radius 10 with a drag of 4 gives 4 + 6 + 2 =
    // 12.
    const float L = std::max(std::fabs(dx), std::fabs(dy)) + 0.6f * R + 2.0f;
    const Span sx = clipped_span(cx - R - L, cx + R + L, target.width);
    const Span sy = clipped_span(cy - R - L, cy + R + L, target.height);
    if (sx.begin >= sx.end || sy.begin >= sy.end) return;

    // Snapshot of the region every sample can reach.
    RgbaBitmap snap = RgbaBitmap::uninitialized(sx.end - sx.begin, sy.end - sy.begin);
    for (std::uint32_t y = sy.begin; y < sy.end; ++y)
        std::copy_n(target.at(sx.begin, y), snap.stride(), snap.row(y - sy.begin));
    const float x0 = float(sx.begin), y0 = float(sy.begin);

    const float power = std::clamp(strength, 0.0f, 1.0f);
    const Span lx = clipped_span(cx - R, cx + R, target.width);
    const Span ly = clipped_span(cy - R, cy + R, target.height);
    // Every pixel reads the snapshot (or the reference) and writes only itself: rows go to the pool.
    parallel_rows(
        ly.end - ly.begin,
        [&](std::size_t r0, std::size_t r1) {
            for (std::uint32_t py = ly.begin + std::uint32_t(r0); py < ly.begin + std::uint32_t(r1); ++py) {
                std::uint8_t* row = target.row(py);
                for (std::uint32_t px = lx.begin; px < lx.end; ++px) {
                    const float pcx = float(px) + 0.5f, pcy = float(py) + 0.5f;
                    const float qx = pcx - cx, qy = pcy - cy;
                    const float d = std::sqrt(qx * qx + qy * qy) / R;
                    if (d >= 1.0f) continue;
                    const float k = 1.0f - d * d;
                    // The falloff reaches 0 with zero slope at the rim, so no seam shows there;
                    // halfway out it is 0.75 squared, about 0.56, times the strength.
                    const float f = k * k * power;
                    std::uint8_t* p = row + std::size_t(px) * 4;
                    if (mode == StretchMode::Restore) {
                        // At full strength the centre moves 60 % of the way per step: 200 towards
                        // 100 becomes 140, then 116.
                        const float m = std::min(0.6f * f, 1.0f);
                        const std::uint8_t* o = reference.at(px, py);
                        for (int c = 0; c < 4; ++c) p[c] = round_to_byte(float(p[c]) + (float(o[c]) - float(p[c])) * m);
                        continue;
                    }
                    float sxp = pcx, syp = pcy;
                    switch (mode) {
                        case StretchMode::Warp:
                            sxp = pcx - dx * f;
                            syp = pcy - dy * f;
                            break;
                        case StretchMode::Squeeze:
                            // Reading farther out pulls content inwards: an offset of 4 at f = 0.5
                            // samples at 4.5.
                            sxp = cx + qx * (1.0f + 0.25f * f);
                            syp = cy + qy * (1.0f + 0.25f * f);
                            break;
                        case StretchMode::Inflate:
                            sxp = cx + qx * (1.0f - 0.2f * f);
                            syp = cy + qy * (1.0f - 0.2f * f);
                            break;
                        case StretchMode::Swirl:
                        case StretchMode::SwirlCcw:
                        default: {
                            float phi = 0.35f * f;
                            // With y pointing down, a negative sampling angle turns the picture
                            // clockwise.
                            if (mode != StretchMode::SwirlCcw) phi = -phi;
                            const float c = std::cos(phi), s = std::sin(phi);
                            sxp = cx + qx * c - qy * s;
                            syp = cy + qx * s + qy * c;
                            break;
                        }
                    }
                    // Takes off the half pixel added for the centre, then the snapshot's origin:
                    // 12.5 with x0 = 5 becomes 7.
                    const Rgba v = sample_bilinear_alpha(snap, sxp - 0.5f - x0, syp - 0.5f - y0);
                    std::copy(v.begin(), v.end(), p);
                }
            }
        },
        8);
}

}  // namespace vx
