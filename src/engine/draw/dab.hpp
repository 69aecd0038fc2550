// The soft round dab shared by brush strokes and mask painting: full strength inside
// hardness x radius, one minus a smoothstep down to 0 at the radius, distances measured from
// pixel centres; and the run of dabs a pointer segment places, a quarter of the radius apart.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/import_limits.hpp"
#include "engine/document/live.hpp"

namespace vx {

struct SoftDab {
    float cx = 0.0f, cy = 0.0f;
    float radius = 0.5f;  // at least 0.5
    float hard = 0.0f;    // the radius of full strength
    float soft = 0.001f;  // the width of the fall-off, at least 0.001
    PixelRect box;        // the dab's box clipped to the raster (it may be empty)

    // The dab's strength 0..1 at pixel (i, j), or a negative number where the pixel's centre
    // lies farther than the radius (the pixel is skipped).
    float value_at(std::uint32_t i, std::uint32_t j) const {
        const float dx = (float(i) + 0.5f) - cx, dy = (float(j) + 0.5f) - cy;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Without branches, so that runs of pixels compile to vector code.
        const float t = (d - hard) / soft;
        const float fall = 1.0f - (3.0f - 2.0f * t) * (t * t);
        const float v = d <= hard ? 1.0f : fall;
        return d > radius ? -1.0f : v;
    }
};

// The dab's values at pixels (i0 .. i0 + n - 1, j), n at most 64, into out (as value_at);
// true when any of them lies within the radius.
bool dab_run(const SoftDab& d, std::uint32_t i0, std::uint32_t j, std::uint32_t n, float* out);

// The dab centred on (cx, cy) over a raster of width x height. A centre that is not a number
// gives an empty box.
SoftDab soft_dab(float cx, float cy, float radius, float hardness, std::uint32_t width, std::uint32_t height);

// The dabs of a pointer segment: spacing = max(radius / 4, 0.5), n = ceil(|to - from| /
// spacing) (at least 1), dabs at from + (i / n)(to - from) for i = 0 ... n, both ends included.
// Only the dabs whose box meets the raster are visited (the others change nothing), so a
// segment running far outside costs no more than its part over the raster. Calls
// visit(x, y) for each, in order; a point that is not finite or lies beyond
// kMaxEngineCoordinate visits nothing.
template <class Visit>
void for_each_segment_dab(float x0, float y0, float x1, float y1, float radius, std::uint32_t width,
                          std::uint32_t height, Visit&& visit);

// ---- implementation of the segment walk

namespace dab_detail {
// The part [t0, t1] of 0..1 over which from + t (to - from) lies within the raster widened by
// pad on every side; false when there is none.
bool segment_window(double x0, double y0, double x1, double y1, double pad, double width, double height, double& t0,
                    double& t1);
}  // namespace dab_detail

template <class Visit>
void for_each_segment_dab(float x0, float y0, float x1, float y1, float radius, std::uint32_t width,
                          std::uint32_t height, Visit&& visit) {
    if (!(is_sane_coordinate(x0) && is_sane_coordinate(y0) && is_sane_coordinate(x1) && is_sane_coordinate(y1))) return;
    const float spacing = std::fmax(radius / 4.0f, 0.5f);
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    const double n = std::fmax(std::ceil(double(len / spacing)), 1.0);
    double t0 = 0.0, t1 = 1.0;
    const double pad = double(std::fmax(radius, 0.5f)) + 2.0;
    if (!dab_detail::segment_window(x0, y0, x1, y1, pad, width, height, t0, t1)) return;
    const double i0 = std::max(std::floor(t0 * n) - 1.0, 0.0), i1 = std::min(std::ceil(t1 * n) + 1.0, n);
    // Counted in integers so that even an absurdly long segment ends (its i are then inexact).
    const auto count = std::uint64_t(std::min(i1 - i0, 1.0e8));
    for (std::uint64_t k = 0; k <= count; ++k) {
        // In single precision as the dab positions are defined (i and n are exact there for
        // every segment a pointer can make).
        const float t = float((i0 + double(k)) / n);
        visit(x0 + t * dx, y0 + t * dy);
    }
}

}  // namespace vx
