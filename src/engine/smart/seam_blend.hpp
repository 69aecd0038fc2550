// The blend at a filled hole's border, in the gradient domain: the fill keeps its own gradients
// while its values are pulled to meet the known pixels around it. With S the synthesised
// colours, the fill becomes S + c, where c is the membrane (harmonic in the hole, solved coarse
// to fine) that equals known - S on the ring of known pixels around the hole: the solution of
// the Poisson equation whose guidance field is S's gradient, S on the ring being the fill's own
// continuation there (what its source patches hold beside the hole's pixels).
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "engine/smart/fast_fill.hpp"

namespace vx {

// The box of a w x h raster's set flags grown by one pixel and cut at the raster's edges
// (x0, y0 inclusive, x1, y1 exclusive); all 0 when no flag is set.
struct RingBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t width() const { return x1 - x0; }
    std::int64_t height() const { return y1 - y0; }
};
RingBox ring_box(const std::vector<std::uint8_t>& hole, std::int64_t w, std::int64_t h);

// `region` holds S in the pixels whose `hole` flag is set and the known pixels elsewhere;
// `ring_fill` holds S (4 floats per pixel of ring_box(hole), row-major) on the known pixels
// 8-adjacent to the hole. Adds the membrane to the hole's pixels. Returns false when stopped
// (the region is then unchanged).
bool blend_seam(FloatRegion& region, const std::vector<std::uint8_t>& hole, const float* ring_fill,
                const std::stop_token& stop);

// The steps between neighbouring hole pixels made to follow `steps` (8 floats per pixel of the
// box at sx0, sy0 of width sw holding the hole: the wanted step to the right and down, as the
// vote gives them) in the least-squares sense, screened by `lambda` towards the present values;
// the known pixels take no part (blend_seam meets them afterwards). Where neighbouring pixels
// were copied from unlike sources, the jump between them becomes a ramp. Returns false when
// stopped (the region is then unchanged).
bool smooth_jumps(FloatRegion& region, const std::vector<std::uint8_t>& hole, std::int64_t sx0, std::int64_t sy0,
                  std::int64_t sw, const float* steps, float lambda, const std::stop_token& stop);

// The known pixels 8-adjacent to a set flag (1), other pixels 0, over ring_box(hole) (row-major
// in that box).
std::vector<std::uint8_t> hole_ring(const std::vector<std::uint8_t>& hole, std::int64_t w, std::int64_t h,
                                    const RingBox& box);

// Mean absolute step (per RGB channel) between 4-neighbouring known pixels that both lie next to
// the hole: how much the ground around the hole varies from pixel to pixel. 0 without such pairs.
float border_variation(const FloatRegion& region, const std::vector<std::uint8_t>& hole);

// The share of the known pixels 8-adjacent to the hole whose such neighbours within `reach` (in x
// and in y, themselves included) span at most `range` per channel, summed over RGB (max minus
// min): how much of the ground around the hole is flat paint. 0 without such pixels.
float flat_border_share(const FloatRegion& region, const std::vector<std::uint8_t>& hole, std::int64_t reach,
                        float range);

// Each hole pixel within `band` pixels (in x and in y) of a known one becomes the mean of the
// 3 x 3 pixels around it (cut at the region's edges), all read before any is written.
void feather_border(FloatRegion& region, const std::vector<std::uint8_t>& hole, std::int64_t band);

}  // namespace vx
