// The soft round dab and the window of a pointer segment over a raster. See dab.hpp.
#include "engine/draw/dab.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <emmintrin.h>

namespace vx {

namespace {

// A floored or ceiled coordinate as an unsigned pixel index: below 0 (or not a number) gives 0,
// beyond the u32 range saturates.
std::uint32_t to_index(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

}  // namespace

SoftDab soft_dab(float cx, float cy, float radius, float hardness, std::uint32_t width, std::uint32_t height) {
    SoftDab d;
    d.cx = cx;
    d.cy = cy;
    const float R = std::fmax(radius, 0.5f);  // fmax also turns a radius that is no number into 0.5
    d.radius = R;
    if (!(std::isfinite(cx) && std::isfinite(cy) && std::isfinite(R))) return d;
    d.box.x0 = to_index(std::floor(cx - R));
    d.box.x1 = std::min(to_index(std::ceil(cx + R)), width);
    d.box.y0 = to_index(std::floor(cy - R));
    d.box.y1 = std::min(to_index(std::ceil(cy + R)), height);
    const float h = std::isnan(hardness) ? 0.0f : std::clamp(hardness, 0.0f, 0.99f);
    d.hard = h * R;
    d.soft = std::fmax(R - d.hard, 0.001f);
    return d;
}

bool dab_run(const SoftDab& d, std::uint32_t i0, std::uint32_t j, std::uint32_t n, float* out) {
    // Four pixels at a time, in the same single-precision steps as value_at.
    const __m128 cx = _mm_set1_ps(d.cx), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 R = _mm_set1_ps(d.radius), hard = _mm_set1_ps(d.hard), soft = _mm_set1_ps(d.soft);
    const float fdy = (float(j) + 0.5f) - d.cy;
    const __m128 dy2 = _mm_set1_ps(fdy * fdy);
    const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    __m128 any = _mm_setzero_ps();
    std::uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        // i0 + k + lane, exact in single precision as float(i) is in value_at for every width
        // a bitmap can have.
        const __m128 fi = _mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(int(i0 + k))), lanes);
        const __m128 dx = _mm_sub_ps(_mm_add_ps(fi, half), cx);
        const __m128 dist = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2));
        const __m128 t = _mm_div_ps(_mm_sub_ps(dist, hard), soft);
        const __m128 fall =
            _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), _mm_add_ps(t, t)), _mm_mul_ps(t, t)));
        const __m128 in_hard = _mm_cmple_ps(dist, hard);
        const __m128 v = _mm_or_ps(_mm_and_ps(in_hard, one), _mm_andnot_ps(in_hard, fall));
        const __m128 outside = _mm_cmpgt_ps(dist, R);
        any = _mm_or_ps(any, _mm_andnot_ps(outside, _mm_castsi128_ps(_mm_set1_epi32(-1))));
        _mm_storeu_ps(out + k, _mm_or_ps(_mm_and_ps(outside, _mm_set1_ps(-1.0f)), _mm_andnot_ps(outside, v)));
    }
    bool reached = _mm_movemask_ps(any) != 0;
    for (; k < n; ++k) {
        out[k] = d.value_at(i0 + k, j);
        reached |= out[k] >= 0.0f;
    }
    return reached;
}

namespace dab_detail {

bool segment_window(double x0, double y0, double x1, double y1, double pad, double width, double height, double& t0,
                    double& t1) {
    t0 = 0.0;
    t1 = 1.0;
    // Clip the parameter range against each side of the widened raster (Liang-Barsky).
    const double p[4] = {-(x1 - x0), x1 - x0, -(y1 - y0), y1 - y0};
    const double q[4] = {x0 + pad, width + pad - x0, y0 + pad, height + pad - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace dab_detail

}  // namespace vx
