#include "engine/smart/seam_blend.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/smart/object_removal.hpp"

namespace vx {

namespace {

enum : std::uint8_t { kNone = 0, kFixed = 1, kUnknown = 2 };

// `sweeps` red-black sweeps over a w x h grid: cell(i, x, y) on the cells of one colour of the
// checkerboard in parallel, then on the other, so the result does not depend on how the rows are
// split. Returns false when stopped.
template <class Cell>
bool red_black(std::int64_t w, std::int64_t h, int sweeps, const std::stop_token& stop, const Cell& cell) {
    for (int it = 0; it < sweeps; ++it) {
        if (stop.stop_requested()) return false;
        for (std::int64_t colour = 0; colour < 2; ++colour)
            parallel_rows(
                std::size_t(h),
                [&](std::size_t a, std::size_t b) {
                    for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                        for (std::int64_t x = (y + colour) % 2; x < w; x += 2) cell(std::size_t(y * w + x), x, y);
                },
                16);
    }
    return true;
}

// Over-relaxed Gauss-Seidel sweeps of the Laplace equation on the unknown cells: each becomes
// the mean of its 4-neighbours inside the grid (unknown or fixed; an unknown cell has no other
// kind of neighbour).
bool relax(HugeVec<float>& v, const std::vector<std::uint8_t>& state, std::int64_t w, std::int64_t h, int sweeps,
           float omega, const std::stop_token& stop) {
    return red_black(w, h, sweeps, stop, [&](std::size_t i, std::int64_t x, std::int64_t y) {
        if (state[i] != kUnknown) return;
        // The four channels at once, each summed in the same order as alone.
        __m128 sum = _mm_setzero_ps();
        int n = 0;
        auto add = [&](std::size_t j) {
            sum = _mm_add_ps(sum, _mm_loadu_ps(v.data() + j * 4));
            ++n;
        };
        if (x > 0) add(i - 1);
        if (x + 1 < w) add(i + 1);
        if (y > 0) add(i - std::size_t(w));
        if (y + 1 < h) add(i + std::size_t(w));
        if (n == 0) return;
        float* cell = v.data() + i * 4;
        const __m128 old = _mm_loadu_ps(cell);
        const __m128 target = _mm_div_ps(sum, _mm_set1_ps(float(n)));
        _mm_storeu_ps(cell, _mm_add_ps(old, _mm_mul_ps(_mm_set1_ps(omega), _mm_sub_ps(target, old))));
    });
}

// Solves for the unknown cells from the fixed ones: on a grid of half the size first (a cell
// unknown when all its cells are, fixed with their mean when any is fixed), whose solution
// starts the sweeps on this one.
bool solve(HugeVec<float>& v, const std::vector<std::uint8_t>& state, std::int64_t w, std::int64_t h,
           const std::stop_token& stop, int depth = 0) {
    // depth: 0 on the full-size grid, one more on each halved grid.
    std::size_t unknown = 0;
    for (std::uint8_t s : state) unknown += s == kUnknown;
    if (unknown == 0) return true;
    if (unknown <= 4096 || w < 4 || h < 4) {
        float mean[4] = {0, 0, 0, 0};
        std::size_t fixed = 0;
        for (std::size_t i = 0; i < state.size(); ++i)
            if (state[i] == kFixed) {
                for (int k = 0; k < 4; ++k) mean[k] += v[i * 4 + k];
                ++fixed;
            }
        for (std::size_t i = 0; i < state.size(); ++i)
            if (state[i] == kUnknown)
                for (int k = 0; k < 4; ++k) v[i * 4 + k] = fixed ? mean[k] / float(fixed) : 0.0f;
        const int sweeps = int(4.0 * std::sqrt(double(unknown))) + 50;
        return relax(v, state, w, h, sweeps, 1.85f, stop);
    }
    const std::int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<std::uint8_t> cstate(std::size_t(cw * ch), kNone);
    HugeVec<float> cv(std::size_t(cw * ch) * 4, 0.0f);
    for (std::int64_t y = 0; y < ch; ++y)
        for (std::int64_t x = 0; x < cw; ++x) {
            bool all_unknown = true;
            int fixed = 0;
            float sum[4] = {0, 0, 0, 0};
            for (std::int64_t yy = 2 * y; yy < std::min(2 * y + 2, h); ++yy)
                for (std::int64_t xx = 2 * x; xx < std::min(2 * x + 2, w); ++xx) {
                    const std::size_t i = std::size_t(yy * w + xx);
                    all_unknown = all_unknown && state[i] == kUnknown;
                    if (state[i] != kFixed) continue;
                    for (int k = 0; k < 4; ++k) sum[k] += v[i * 4 + k];
                    ++fixed;
                }
            const std::size_t c = std::size_t(y * cw + x);
            if (all_unknown) {
                cstate[c] = kUnknown;
            } else if (fixed) {
                cstate[c] = kFixed;
                for (int k = 0; k < 4; ++k) cv[c * 4 + k] = sum[k] / float(fixed);
            }
        }
    if (!solve(cv, cstate, cw, ch, stop, depth + 1)) return false;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            if (state[i] == kUnknown)
                std::copy_n(cv.data() + std::size_t((y / 2) * cw + x / 2) * 4, 4, v.data() + i * 4);
        }
    // The full-size grid starts from a close solution: a few sweeps remove what the half grid
    // could not hold; the smaller grids, where they cost little, take more.
    return relax(v, state, w, h, depth == 0 ? 8 : 24, 1.5f, stop);
}

}  // namespace

RingBox ring_box(const std::vector<std::uint8_t>& hole, std::int64_t w, std::int64_t h) {
    std::vector<std::int64_t> first(std::size_t(std::max<std::int64_t>(h, 0)), w), last(first.size(), -1);
    parallel_rows(
        first.size(),
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y)
                for (std::int64_t x = 0; x < w; ++x)
                    if (hole[y * std::size_t(w) + std::size_t(x)]) {
                        first[y] = std::min(first[y], x);
                        last[y] = x;
                    }
        },
        64);
    RingBox b{w, h, -1, -1};
    for (std::int64_t y = 0; y < h; ++y) {
        if (last[std::size_t(y)] < 0) continue;
        b.x0 = std::min(b.x0, first[std::size_t(y)]), b.x1 = std::max(b.x1, last[std::size_t(y)]);
        b.y0 = std::min(b.y0, y), b.y1 = y;
    }
    if (b.x1 < 0) return RingBox{};
    return RingBox{std::max<std::int64_t>(b.x0 - 1, 0), std::max<std::int64_t>(b.y0 - 1, 0), std::min(b.x1 + 2, w),
                   std::min(b.y1 + 2, h)};
}

std::vector<std::uint8_t> hole_ring(const std::vector<std::uint8_t>& hole, std::int64_t w, std::int64_t h,
                                    const RingBox& box) {
    const std::int64_t bw = box.width();
    std::vector<std::uint8_t> ring(std::size_t(bw * box.height()), 0);
    parallel_rows(
        std::size_t(box.height()),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = box.y0 + std::int64_t(a); y < box.y0 + std::int64_t(b); ++y)
                for (std::int64_t x = box.x0; x < box.x1; ++x) {
                    if (hole[std::size_t(y * w + x)]) continue;
                    bool next = false;
                    for (std::int64_t yy = std::max<std::int64_t>(y - 1, 0); yy <= std::min(y + 1, h - 1) && !next;
                         ++yy)
                        for (std::int64_t xx = std::max<std::int64_t>(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx)
                            next = next || hole[std::size_t(yy * w + xx)];
                    ring[std::size_t((y - box.y0) * bw + (x - box.x0))] = next;
                }
        },
        16);
    return ring;
}

namespace {

// The corrections v that make the steps between unknown cells follow a field: per cell the
// wanted change of v to the cell on the right (gx) and below (gy), 4 channels each, 0 where the
// neighbour is not unknown. v minimises the squared misfit of its steps plus lambda v^2.
struct JumpGrid {
    std::int64_t w = 0, h = 0;
    std::vector<std::uint8_t> unknown;
    HugeVec<float> gx, gy;
};

// Over-relaxed sweeps of the grid's equation: each unknown cell becomes (the sum over
// its unknown neighbours of their value plus the wanted step from them) / (their count + lambda).
bool relax_jumps(HugeVec<float>& v, const JumpGrid& g, int sweeps, float omega, float lambda,
                 const std::stop_token& stop) {
    const std::int64_t w = g.w, h = g.h;
    return red_black(w, h, sweeps, stop, [&](std::size_t i, std::int64_t x, std::int64_t y) {
        if (!g.unknown[i]) return;
        __m128 sum = _mm_setzero_ps();
        int n = 0;
        if (x + 1 < w && g.unknown[i + 1]) {
            sum = _mm_add_ps(sum, _mm_sub_ps(_mm_loadu_ps(v.data() + (i + 1) * 4), _mm_loadu_ps(g.gx.data() + i * 4)));
            ++n;
        }
        if (x > 0 && g.unknown[i - 1]) {
            sum = _mm_add_ps(sum,
                             _mm_add_ps(_mm_loadu_ps(v.data() + (i - 1) * 4), _mm_loadu_ps(g.gx.data() + (i - 1) * 4)));
            ++n;
        }
        const std::size_t up = i - std::size_t(w), down = i + std::size_t(w);
        if (y + 1 < h && g.unknown[down]) {
            sum = _mm_add_ps(sum, _mm_sub_ps(_mm_loadu_ps(v.data() + down * 4), _mm_loadu_ps(g.gy.data() + i * 4)));
            ++n;
        }
        if (y > 0 && g.unknown[up]) {
            sum = _mm_add_ps(sum, _mm_add_ps(_mm_loadu_ps(v.data() + up * 4), _mm_loadu_ps(g.gy.data() + up * 4)));
            ++n;
        }
        if (n == 0 && lambda <= 0.0f) return;
        float* cell = v.data() + i * 4;
        const __m128 old = _mm_loadu_ps(cell);
        const __m128 target = _mm_mul_ps(sum, _mm_set1_ps(1.0f / (float(n) + lambda)));
        _mm_storeu_ps(cell, _mm_add_ps(old, _mm_mul_ps(_mm_set1_ps(omega), _mm_sub_ps(target, old))));
    });
}

// Solves the grid's equation coarse to fine: on a grid of half the size first (a cell unknown
// when any of its cells is; its wanted step to the next cell the mean over its rows of the
// steps between the two cells' centres: half the step inside each, the whole step between),
// whose solution starts the sweeps on this one. The screening is four times as strong there
// (the same equation at twice the pixel size). Halving the field rather than the equation's right
// side keeps a jump between two cells of the same coarse cell: the sum of the right side would
// cancel it there, leaving the fine sweeps a long-range correction they cannot make.
bool solve_jumps(HugeVec<float>& v, const JumpGrid& g, float lambda, const std::stop_token& stop, int depth = 0) {
    const std::int64_t w = g.w, h = g.h;
    std::size_t unknown = 0;
    for (std::uint8_t u : g.unknown) unknown += u;
    if (unknown == 0) return true;
    if (unknown <= 4096 || w < 4 || h < 4)
        return relax_jumps(v, g, int(4.0 * std::sqrt(double(unknown))) + 50, 1.85f, lambda, stop);
    JumpGrid c;
    c.w = (w + 1) / 2, c.h = (h + 1) / 2;
    c.unknown.assign(std::size_t(c.w * c.h), 0);
    c.gx.assign(std::size_t(c.w * c.h) * 4, 0.0f);
    c.gy.assign(c.gx.size(), 0.0f);
    auto fine = [&](std::int64_t x, std::int64_t y) { return x < w && y < h && g.unknown[std::size_t(y * w + x)]; };
    parallel_rows(
        std::size_t(c.h),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < c.w; ++x) {
                    const std::size_t ci = std::size_t(y * c.w + x);
                    c.unknown[ci] = fine(2 * x, 2 * y) || fine(2 * x + 1, 2 * y) || fine(2 * x, 2 * y + 1) ||
                                    fine(2 * x + 1, 2 * y + 1);
                }
        },
        16);
    // The step from coarse cell (x, y) to the next along one axis: along x, per row of the cell
    // (2y, 2y + 1), the fine steps 2x -> 2x+1 (half), 2x+1 -> 2x+2 (whole), 2x+2 -> 2x+3 (half),
    // those between unknown cells only, averaged over the rows that cross between the cells.
    auto restrict_axis = [&](bool along_x) {
        const HugeVec<float>& src = along_x ? g.gx : g.gy;
        HugeVec<float>& dst = along_x ? c.gx : c.gy;
        parallel_rows(
            std::size_t(c.h),
            [&](std::size_t a, std::size_t b) {
                for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                    for (std::int64_t x = 0; x < c.w; ++x) {
                        const std::size_t ci = std::size_t(y * c.w + x);
                        const std::int64_t nx = along_x ? x + 1 : x, ny = along_x ? y : y + 1;
                        if (nx >= c.w || ny >= c.h || !c.unknown[ci] || !c.unknown[std::size_t(ny * c.w + nx)])
                            continue;
                        float acc[4] = {0, 0, 0, 0};
                        int rows = 0;
                        for (std::int64_t k = 0; k < 2; ++k) {
                            // Fine cells along the line: m0..m3 (2x .. 2x+3 along the axis, k across).
                            auto cell = [&](std::int64_t m) {
                                return along_x ? std::pair{2 * x + m, 2 * y + k} : std::pair{2 * x + k, 2 * y + m};
                            };
                            const auto [bx0, by0] = cell(1);
                            const auto [bx1, by1] = cell(2);
                            if (!fine(bx0, by0) || !fine(bx1, by1)) continue;
                            ++rows;
                            for (std::int64_t m = 0; m < 3; ++m) {
                                const auto [ax, ay] = cell(m);
                                const auto [qx, qy] = cell(m + 1);
                                if (!fine(ax, ay) || !fine(qx, qy)) continue;
                                const float share = m == 1 ? 1.0f : 0.5f;
                                const float* e = src.data() + std::size_t(ay * w + ax) * 4;
                                for (int ch = 0; ch < 4; ++ch) acc[ch] += share * e[ch];
                            }
                        }
                        if (rows == 0) continue;
                        for (int ch = 0; ch < 4; ++ch) dst[ci * 4 + std::size_t(ch)] = acc[ch] / float(rows);
                    }
            },
            16);
    };
    restrict_axis(true);
    restrict_axis(false);
    HugeVec<float> cv(std::size_t(c.w * c.h) * 4, 0.0f);
    if (!solve_jumps(cv, c, 4.0f * lambda, stop, depth + 1)) return false;
    parallel_rows(
        std::size_t(h),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < w; ++x) {
                    const std::size_t i = std::size_t(y * w + x);
                    if (g.unknown[i])
                        std::copy_n(cv.data() + std::size_t((y / 2) * c.w + x / 2) * 4, 4, v.data() + i * 4);
                }
        },
        16);
    return relax_jumps(v, g, depth == 0 ? 8 : 24, 1.5f, lambda, stop);
}

// The solved corrections v (four channels a pixel of the box) added to the box's unknown pixels.
void add_corrections(FloatRegion& region, const RingBox& box, const HugeVec<float>& v,
                     const std::vector<std::uint8_t>& state) {
    const std::int64_t w = std::int64_t(region.width), x0 = box.x0, y0 = box.y0, bw = box.width();
    parallel_rows(
        std::size_t(box.height()),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < bw; ++x) {
                    const std::size_t i = std::size_t((y0 + y) * w + x0 + x), c = std::size_t(y * bw + x);
                    if (state[c] == kUnknown)
                        for (int k = 0; k < 4; ++k) region.pixels[i * 4 + k] += v[c * 4 + k];
                }
        },
        16);
}

// A ring pixel unlike the calm ground around it (a left-over tip of the removed object, a speck
// on sky) would pull the whole membrane towards its colour and spread it far into the fill. Such
// a pixel takes instead the median, per channel, of the corrections of the cells around it that
// are unlike it: when, of the fixed cells within kOddReach in x and in y, fewer than two in five
// have its colour (within kAlike summed over RGB) and most of the others (their median) lie
// within kCalm of their own median colour: the odd pixel may fade into the ground through a few
// shades (a blurred beak), but the ground itself is calm. (On busy ground, bark or foliage, the
// pixels around differ among themselves as much as from it: nothing there is odd.) All read
// before any is written.
constexpr std::int64_t kOddReach = 24;
constexpr float kAlike = 60.0f, kCalm = 15.0f;
void quiet_odd_ring_cells(HugeVec<float>& v, const std::vector<std::uint8_t>& state, const FloatRegion& region,
                          const RingBox& box) {
    const std::int64_t bw = box.width(), bh = box.height();
    auto colour = [&](std::int64_t x, std::int64_t y) {
        return region.at(std::uint64_t(box.x0 + x), std::uint64_t(box.y0 + y));
    };
    auto median = [](std::vector<float>& o) {
        const auto mid = o.begin() + std::ptrdiff_t(o.size() / 2);
        std::nth_element(o.begin(), mid, o.end());
        return *mid;
    };
    std::vector<std::uint8_t> odd(state.size(), 0);
    HugeVec<float> quiet(v.size(), 0.0f);
    parallel_rows(
        std::size_t(bh),
        [&](std::size_t a, std::size_t b) {
            std::vector<float> corrections[4], colours[3], scratch;
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < bw; ++x) {
                    const std::size_t c = std::size_t(y * bw + x);
                    if (state[c] != kFixed) continue;
                    const float* own = colour(x, y);
                    std::size_t fixed = 0, alike = 0;
                    for (auto& o : corrections) o.clear();
                    for (auto& o : colours) o.clear();
                    for (std::int64_t yy = std::max<std::int64_t>(y - kOddReach, 0);
                         yy <= std::min(y + kOddReach, bh - 1); ++yy)
                        for (std::int64_t xx = std::max<std::int64_t>(x - kOddReach, 0);
                             xx <= std::min(x + kOddReach, bw - 1); ++xx) {
                            const std::size_t d = std::size_t(yy * bw + xx);
                            if (state[d] != kFixed) continue;
                            ++fixed;
                            const float* p = colour(xx, yy);
                            if (std::fabs(p[0] - own[0]) + std::fabs(p[1] - own[1]) + std::fabs(p[2] - own[2]) <=
                                kAlike) {
                                ++alike;
                                continue;
                            }
                            for (int k = 0; k < 4; ++k) corrections[k].push_back(v[d * 4 + std::size_t(k)]);
                            for (int k = 0; k < 3; ++k) colours[k].push_back(p[k]);
                        }
                    if (fixed < 8 || 5 * alike >= 2 * fixed) continue;
                    float ground[3];
                    for (int k = 0; k < 3; ++k) {
                        scratch = colours[k];
                        ground[k] = median(scratch);
                    }
                    scratch.resize(colours[0].size());
                    for (std::size_t i = 0; i < scratch.size(); ++i)
                        scratch[i] = std::fabs(colours[0][i] - ground[0]) + std::fabs(colours[1][i] - ground[1]) +
                                     std::fabs(colours[2][i] - ground[2]);
                    if (median(scratch) > kCalm) continue;
                    odd[c] = 1;
                    for (int k = 0; k < 4; ++k) quiet[c * 4 + std::size_t(k)] = median(corrections[k]);
                }
        },
        16);
    for (std::size_t c = 0; c < odd.size(); ++c)
        if (odd[c]) std::copy_n(quiet.data() + c * 4, 4, v.data() + c * 4);
}

}  // namespace

bool blend_seam(FloatRegion& region, const std::vector<std::uint8_t>& hole, const float* ring_fill,
                const std::stop_token& stop) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const RingBox box = ring_box(hole, w, h);
    if (box.width() <= 0) return true;
    const std::int64_t x0 = box.x0, y0 = box.y0, bw = box.width(), bh = box.height();
    const std::vector<std::uint8_t> ring = hole_ring(hole, w, h, box);
    std::vector<std::uint8_t> state(std::size_t(bw * bh), kNone);
    HugeVec<float> v(std::size_t(bw * bh) * 4, 0.0f);
    parallel_rows(
        std::size_t(bh),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < bw; ++x) {
                    const std::size_t i = std::size_t((y0 + y) * w + x0 + x), c = std::size_t(y * bw + x);
                    if (hole[i]) {
                        state[c] = kUnknown;
                    } else if (ring[c]) {
                        state[c] = kFixed;
                        for (int k = 0; k < 4; ++k) v[c * 4 + k] = region.pixels[i * 4 + k] - ring_fill[c * 4 + k];
                    }
                }
        },
        16);
    quiet_odd_ring_cells(v, state, region, box);
    if (!solve(v, state, bw, bh, stop)) return false;
    add_corrections(region, box, v, state);
    return true;
}

bool smooth_jumps(FloatRegion& region, const std::vector<std::uint8_t>& hole, std::int64_t sx0, std::int64_t sy0,
                  std::int64_t sw, const float* steps, float lambda, const std::stop_token& stop) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const RingBox box = ring_box(hole, w, h);
    if (box.width() <= 0) return true;
    const std::int64_t x0 = box.x0, y0 = box.y0, bw = box.width(), bh = box.height();
    JumpGrid g;
    g.w = bw, g.h = bh;
    g.unknown.assign(std::size_t(bw * bh), 0);
    g.gx.assign(std::size_t(bw * bh) * 4, 0.0f);
    g.gy.assign(g.gx.size(), 0.0f);
    auto step = [&](std::int64_t x, std::int64_t y, int axis) {
        return steps + std::size_t((y - sy0) * sw + (x - sx0)) * 8 + std::size_t(axis) * 4;
    };
    // Per edge between two hole pixels: the step the sources want there less the step the fill
    // takes now (the known pixels take no part: the border is met afterwards, by the blend).
    parallel_rows(
        std::size_t(bh),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = y0 + std::int64_t(a); y < y0 + std::int64_t(b); ++y)
                for (std::int64_t x = x0; x < x0 + bw; ++x) {
                    const std::size_t i = std::size_t(y * w + x), c = std::size_t((y - y0) * bw + (x - x0));
                    if (!hole[i]) continue;
                    g.unknown[c] = 1;
                    const float* p = region.at(std::uint64_t(x), std::uint64_t(y));
                    if (x + 1 < w && hole[i + 1]) {
                        const float* q = region.at(std::uint64_t(x + 1), std::uint64_t(y));
                        const float* want = step(x, y, 0);
                        for (int k = 0; k < 4; ++k) g.gx[c * 4 + std::size_t(k)] = want[k] - (q[k] - p[k]);
                    }
                    if (y + 1 < h && hole[i + std::size_t(w)]) {
                        const float* q = region.at(std::uint64_t(x), std::uint64_t(y + 1));
                        const float* want = step(x, y, 1);
                        for (int k = 0; k < 4; ++k) g.gy[c * 4 + std::size_t(k)] = want[k] - (q[k] - p[k]);
                    }
                }
        },
        16);
    HugeVec<float> v(std::size_t(bw * bh) * 4, 0.0f);
    if (!solve_jumps(v, g, lambda, stop)) return false;
    std::vector<std::uint8_t> state(g.unknown.size(), kNone);
    for (std::size_t c = 0; c < state.size(); ++c)
        if (g.unknown[c]) state[c] = kUnknown;
    add_corrections(region, box, v, state);
    return true;
}

float border_variation(const FloatRegion& region, const std::vector<std::uint8_t>& hole) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const RingBox box = ring_box(hole, w, h);
    if (box.width() <= 0) return 0.0f;
    const std::vector<std::uint8_t> ring = hole_ring(hole, w, h, box);
    const std::int64_t bw = box.width();
    double sum = 0.0;
    std::size_t n = 0;
    auto pair = [&](std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2) {
        const float* a = region.at(std::uint64_t(x), std::uint64_t(y));
        const float* b = region.at(std::uint64_t(x2), std::uint64_t(y2));
        for (int k = 0; k < 3; ++k) sum += std::fabs(double(a[k]) - double(b[k]));
        n += 3;
    };
    for (std::int64_t y = 0; y < box.height(); ++y)
        for (std::int64_t x = 0; x < bw; ++x) {
            if (!ring[std::size_t(y * bw + x)]) continue;
            if (x + 1 < bw && ring[std::size_t(y * bw + x + 1)])
                pair(box.x0 + x, box.y0 + y, box.x0 + x + 1, box.y0 + y);
            if (y + 1 < box.height() && ring[std::size_t((y + 1) * bw + x)])
                pair(box.x0 + x, box.y0 + y, box.x0 + x, box.y0 + y + 1);
        }
    return n ? float(sum / double(n)) : 0.0f;
}

float flat_border_share(const FloatRegion& region, const std::vector<std::uint8_t>& hole, std::int64_t reach,
                        float range) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const RingBox box = ring_box(hole, w, h);
    if (box.width() <= 0) return 0.0f;
    const std::vector<std::uint8_t> ring = hole_ring(hole, w, h, box);
    const std::int64_t bw = box.width(), bh = box.height();
    std::vector<std::uint8_t> flat(ring.size(), 0);
    parallel_rows(
        std::size_t(bh),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < bw; ++x) {
                    if (!ring[std::size_t(y * bw + x)]) continue;
                    float lo[3] = {255.0f, 255.0f, 255.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
                    for (std::int64_t yy = std::max<std::int64_t>(y - reach, 0); yy <= std::min(y + reach, bh - 1);
                         ++yy)
                        for (std::int64_t xx = std::max<std::int64_t>(x - reach, 0); xx <= std::min(x + reach, bw - 1);
                             ++xx) {
                            if (!ring[std::size_t(yy * bw + xx)]) continue;
                            const float* p = region.at(std::uint64_t(box.x0 + xx), std::uint64_t(box.y0 + yy));
                            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
                        }
                    flat[std::size_t(y * bw + x)] = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]) <= range;
                }
        },
        16);
    std::size_t n = 0, f = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) n += ring[i], f += flat[i];
    return n ? float(double(f) / double(n)) : 0.0f;
}

void feather_border(FloatRegion& region, const std::vector<std::uint8_t>& hole, std::int64_t band) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const RingBox box = ring_box(hole, w, h);
    if (box.width() <= 0) return;
    const std::int64_t bw = box.width(), bh = box.height();
    std::vector<std::uint8_t> known(std::size_t(bw * bh));
    for (std::int64_t y = 0; y < bh; ++y)
        for (std::int64_t x = 0; x < bw; ++x)
            known[std::size_t(y * bw + x)] = !hole[std::size_t((box.y0 + y) * w + box.x0 + x)];
    const std::vector<std::uint8_t> near =
        dilate_mask(known, std::uint32_t(bw), std::uint32_t(bh), std::uint32_t(band));
    HugeVec<float> out(std::size_t(bw * bh) * 4);
    parallel_rows(
        std::size_t(bh),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < bw; ++x) {
                    const std::size_t c = std::size_t(y * bw + x);
                    if (known[c] || !near[c]) continue;
                    const std::int64_t gx = box.x0 + x, gy = box.y0 + y;
                    float acc[4] = {0, 0, 0, 0};
                    int n = 0;
                    for (std::int64_t yy = std::max<std::int64_t>(gy - 1, 0); yy <= std::min(gy + 1, h - 1); ++yy)
                        for (std::int64_t xx = std::max<std::int64_t>(gx - 1, 0); xx <= std::min(gx + 1, w - 1); ++xx) {
                            const float* p = region.at(std::uint64_t(xx), std::uint64_t(yy));
                            for (int k = 0; k < 4; ++k) acc[k] += p[k];
                            ++n;
                        }
                    for (int k = 0; k < 4; ++k) out[c * 4 + k] = acc[k] / float(n);
                }
        },
        16);
    for (std::int64_t y = 0; y < bh; ++y)
        for (std::int64_t x = 0; x < bw; ++x) {
            const std::size_t c = std::size_t(y * bw + x);
            if (!known[c] && near[c])
                std::copy_n(out.data() + c * 4, 4, region.at(std::uint64_t(box.x0 + x), std::uint64_t(box.y0 + y)));
        }
}

}  // namespace vx
