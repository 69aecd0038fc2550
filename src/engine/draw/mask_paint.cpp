// Mask dabs, segments and polygon fills. See mask_paint.hpp.
#include "engine/draw/mask_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/draw/dab.hpp"

namespace vx {

// Both brush operations end here: a segment is a run of these dabs, each written straight into the
// mask, while the polygon fill writes its rows itself. The dab's clipped box bounds both loops, so
// no index leaves the mask. A value that is not finite changes nothing, yet the box is still
// returned.
PixelRect stamp_mask_dab(FloatMask& mask, float cx, float cy, float radius, float hardness, float value) {
    const SoftDab d = soft_dab(cx, cy, radius, hardness, mask.width, mask.height);
    if (d.box.empty() || !std::isfinite(value)) return d.box;
    for (std::uint32_t j = d.box.y0; j < d.box.y1; ++j) {
        float* row = mask.data.data() + std::size_t(j) * mask.width;
        for (std::uint32_t i = d.box.x0; i < d.box.x1; ++i) {
            const float s = d.value_at(i, j);
            if (s < 0.0f) continue;
            const float v = s * value;
            // Raising takes the maximum, so overlapping dabs do not build up; lowering adds, so
            // they do: at value -0.5, two dabs at full strength take a pixel from 1 to 0.5 and
            // then to 0.
            row[i] = value >= 0.0f ? std::max(row[i], v) : std::max(row[i] + v, 0.0f);
        }
    }
    return d.box;
}

PixelRect stamp_mask_segment(FloatMask& mask, MaskPoint from, MaskPoint to, float radius, float hardness, float value) {
    PixelRect rect;
    bool first = true;
    for_each_segment_dab(from[0], from[1], to[0], to[1], radius, mask.width, mask.height, [&](float x, float y) {
        const PixelRect box = stamp_mask_dab(mask, x, y, radius, hardness, value);
        // Boxes wholly outside the mask are empty and add nothing.
        if (first) rect = box;
        else rect = union_rect(rect, box);
        first = false;
    });
    return rect;
}

namespace {

// A crossing rounded half away from zero to a column, limited to 0 .. width.
std::uint32_t crossing_column(float x, std::uint32_t width) {
    const float r = std::round(x);
    if (!(r > 0.0f)) return 0;
    // Compared before the cast, since converting a float beyond the u32 range is undefined.
    return r >= float(width) ? width : std::uint32_t(r);
}

}  // namespace

void fill_mask_polygon(FloatMask& mask, std::span<const MaskPoint> points, float value) {
    const std::size_t n = points.size();
    if (n < 3 || mask.height == 0 || mask.width == 0 || !std::isfinite(value)) return;
    float top = points[0][1], bottom = points[0][1];
    for (const MaskPoint& p : points) {
        // Checked for every point before any row is written, so one bad point leaves the mask
        // untouched.
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]))) return;
        top = std::min(top, p[1]);
        bottom = std::max(bottom, p[1]);
    }
    // Rows whose scan line misses the polygon's vertical extent have no crossings.
    const auto j0 = std::uint32_t(std::clamp(std::floor(top - 0.5f), 0.0f, float(mask.height)));
    // The range may hold a spare row at either end: top 1.2 and bottom 3.4 give rows 0 to 3, of
    // which 0 and 3 find no crossings.
    const auto j1 = std::uint32_t(std::clamp(std::ceil(bottom + 0.5f), 0.0f, float(mask.height)));
    std::vector<float> xs;
    for (std::uint32_t j = j0; j < j1; ++j) {
        const float y = float(j) + 0.5f;
        xs.clear();
        for (std::size_t k = 0; k < n; ++k) {
            const MaskPoint& a = points[k];
            const MaskPoint& b = points[(k + 1) % n];
            // The end with the smaller y counts, the other does not; horizontal edges never cross.
            if ((a[1] <= y && y < b[1]) || (b[1] <= y && y < a[1]))
                xs.push_back(a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]));
        }
        // A closed outline crosses a scan line an even number of times, so once sorted, each pair
        // of crossings bounds an inside span.
        std::sort(xs.begin(), xs.end());
        float* row = mask.data.data() + std::size_t(j) * mask.width;
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            const std::uint32_t c0 = crossing_column(xs[k], mask.width);
            const std::uint32_t c1 = crossing_column(xs[k + 1], mask.width);
            // Crossings 2.4 and 5.5 round to 2 and 6, filling columns 2 to 5, whose centres are
            // 2.5 to 5.5. A negative value clears whatever its size.
            for (std::uint32_t c = c0; c < c1; ++c) row[c] = value >= 0.0f ? std::max(row[c], value) : 0.0f;
        }
    }
}

}  // namespace vx
