#include "engine/smart/object_removal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/parallel.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/smart/patch_search.hpp"
#include "engine/smart/seam_blend.hpp"

namespace vx {

namespace {

constexpr float kMaxDistance = std::numeric_limits<float>::max();
// The hole's shorter side past which the working rectangle's margin is half that side.
constexpr std::uint32_t kFarSide = 160;
constexpr std::uint64_t kMaxRadius = 16;
// How far (in x and in y) a finer level's match may move from the one carried up from the coarser
// level: kRefineReach full-size pixels on every level, at least kLeastReach of the level's own.
// The finer levels refine the structure the coarse ones chose; free to search the whole
// rectangle they made up their own (a lump of bark beside a trunk, a slab of grey in a defocused
// garden) wherever it matched the enlarged coarse colours better.
constexpr std::int64_t kRefineReach = 128;
constexpr std::int64_t kLeastReach = 4;
std::int64_t refine_reach(std::size_t li) { return std::max<std::int64_t>(kRefineReach >> li, kLeastReach); }
// The mean step between neighbouring known pixels around the hole (per channel) below which the
// ground there counts as smooth.
constexpr float kSmoothBorder = 2.5f;
// The largest RGB difference (summed) between a known pixel and the sources' continuation onto it
// that still counts as the same texture continuing.
constexpr float kExactStep = 6.0f;
// The share of the ring pixels beside the hole whose ring neighbours within kFlatReach (in x and
// in y) span at most kFlatRange (summed over RGB): flat paint. From kFlatFrom of them to kFlatTo
// the fill moves all the way to the smooth fill from the border.
constexpr std::int64_t kFlatReach = 8;
constexpr float kFlatRange = 3.0f, kFlatFrom = 0.6f, kFlatTo = 0.8f;
// The search starts on a level whose known patches can carry the fill's structure: at least
// kSourcesPerTarget of them per target, or kEnoughSources in all. Coarser levels are given up
// only while the next finer one has at most kMaxCoarsestTargets targets (the coarsest level's
// first fill looks at every source for every target).
constexpr double kSourcesPerTarget = 2.0;
constexpr std::size_t kEnoughSources = 1024;
constexpr std::size_t kMaxCoarsestTargets = 4096;
// The screening of the fill's reconstruction from the sources' steps (per pixel): jumps between
// unlike sources spread into ramps about 1 / sqrt(kJumpScreen) pixels long, i.e. over the whole
// hole: its low frequencies come from the border (a blotch copied into defocus does not stay).
constexpr float kJumpScreen = 0.000001f;

// The coarsest level (when coarser than the finest) compares patches by the texture energy of
// their fine pixels too: kGuideScale times the mean luma gradient, counted like one colour channel.
constexpr float kGuideScale = 5.0f;
// A coarse fill holding a piece of texture that nothing on the hole's border supports (a piece
// of twig floating in defocus beside the twig's end) is chosen again with the guide weighed
// kStrongGuideScale. A hole pixel counts as too busy where its source's energy exceeds
// kIslandRatio times the strict guide's there (see energy_guide) plus kIslandFloor; a piece of
// at least kIslandPixels such pixels that meets the border is supported where a border pixel
// beside it has kIslandSupport of its sources' mean energy. (Pieces inside the hole, away from
// its border, are left alone: the guide there is only a guess, and ripples or grain under a
// calm guess are right.)
constexpr float kStrongGuideScale = 10.0f;
constexpr float kIslandRatio = 2.0f, kIslandFloor = 2.0f, kIslandSupport = 0.5f;
constexpr std::size_t kIslandPixels = 4;

// A source patch holding a colour farther than kForeignReach (in some channel) from every colour
// of the hole's border brings in a structure that touches no part of that border (a distinct
// object elsewhere in the working rectangle): it is not taken. Colours are compared in bins of
// kColourBin levels a channel.
constexpr int kColourBin = 4, kColourBins = 256 / kColourBin;
constexpr int kForeignReach = 40 / kColourBin;

PyramidLevel halve(const PyramidLevel& fine) {
    const std::uint64_t w = fine.region.width, h = fine.region.height;
    PyramidLevel out;
    out.region.width = std::max<std::uint64_t>(w / 2, 1);
    out.region.height = std::max<std::uint64_t>(h / 2, 1);
    const std::uint64_t cw = out.region.width, ch = out.region.height;
    out.region.pixels.resize(cw * ch * 4);
    out.hole.assign(cw * ch, 0);
    parallel_rows(
        ch,
        [&](std::size_t ra, std::size_t rb) {
            for (std::uint64_t y = ra; y < rb; ++y) {
                const std::uint64_t ya = std::min(2 * y, h - 1), yb = std::min(2 * y + 1, h - 1);
                for (std::uint64_t x = 0; x < cw; ++x) {
                    const std::uint64_t xa = std::min(2 * x, w - 1), xb = std::min(2 * x + 1, w - 1);
                    const float* a = fine.region.at(xa, ya);
                    const float* b = fine.region.at(xb, ya);
                    const float* c = fine.region.at(xa, yb);
                    const float* d = fine.region.at(xb, yb);
                    float* o = out.region.at(x, y);
                    for (int k = 0; k < 4; ++k) o[k] = (a[k] + b[k] + c[k] + d[k]) * 0.25f;
                    out.hole[y * cw + x] = fine.hole[ya * w + xa] | fine.hole[ya * w + xb] | fine.hole[yb * w + xa] |
                                           fine.hole[yb * w + xb];
                }
            }
        },
        8);
    return out;
}

// The texture energy of the finest level's known pixels for the coarse levels' patch distance:
// channel 0 the luma gradient's magnitude times channel 1, which is 1 where the gradient sees
// known pixels only and 0 elsewhere (halved like the colours, the two give the mean energy of the
// known part of every coarse pixel).
FloatRegion known_energy(const FloatRegion& region, const std::vector<std::uint8_t>& hole) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    FloatRegion e;
    e.width = region.width;
    e.height = region.height;
    e.pixels.resize(region.pixels.size());
    auto luma = [&](std::int64_t x, std::int64_t y) {
        const float* p = region.at(std::uint64_t(x), std::uint64_t(y));
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    };
    parallel_rows(
        std::size_t(h),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = std::int64_t(a); y < std::int64_t(b); ++y)
                for (std::int64_t x = 0; x < w; ++x) {
                    float* o = e.at(std::uint64_t(x), std::uint64_t(y));
                    o[0] = o[1] = o[2] = o[3] = 0.0f;
                    if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) continue;
                    if (hole[std::size_t(y * w + x)] || hole[std::size_t(y * w + x - 1)] ||
                        hole[std::size_t(y * w + x + 1)] || hole[std::size_t((y - 1) * w + x)] ||
                        hole[std::size_t((y + 1) * w + x)])
                        continue;
                    const float gx = (luma(x + 1, y) - luma(x - 1, y)) * 0.5f;
                    const float gy = (luma(x, y + 1) - luma(x, y - 1)) * 0.5f;
                    o[0] = std::sqrt(gx * gx + gy * gy);
                    o[1] = 1.0f;
                }
        },
        8);
    return e;
}

// The guide of a coarse level from its halved known energy: the mean energy where the level's
// pixel holds known fine pixels, carried into the rest from the border inwards, then averaged
// over a 5 x 5 box. Inside the hole this is the texture the surroundings promise there, which a
// coarse fill (smooth at that scale, fur or not) cannot tell by itself.
// Strict: each line through a place counts the lower of its two border energies (a structure
// runs through the hole only where it meets the border at both ends), and the cap holds after
// the box too; the guide of what the border surely supports, for finding what it does not.
std::vector<float> energy_guide(FloatRegion energy, bool strict) {
    const std::int64_t w = std::int64_t(energy.width), h = std::int64_t(energy.height);
    std::vector<std::uint8_t> unknown(std::size_t(w * h));
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        float* p = energy.pixels.data() + i * 4;
        unknown[i] = !(p[1] > 0.0f);
        const float v = unknown[i] ? 0.0f : p[0] / p[1];
        p[0] = p[1] = p[2] = v;
        p[3] = 255.0f;
    }
    std::vector<float> known(unknown.size());
    for (std::size_t i = 0; i < known.size(); ++i) known[i] = energy.pixels[i * 4];
    inpaint_telea(energy, unknown, 5.0f);
    // The fill from the nearest border carries the texture of a busy edge into smooth ground
    // beside it: a lump of bark or foliage grows out of the edge into the sky, and the fill
    // copies it. A place whose border is calm across the hole in most directions is calm too:
    // its energy is at most the mean, over four lines through it, of the energies of the two
    // border pixels each line meets, interpolated by distance.
    constexpr std::int64_t kDirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    std::vector<float> cap(std::size_t(w * h), std::numeric_limits<float>::max());
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (!unknown[std::size_t(y * w + x)]) continue;
            float sum = 0.0f;
            int lines = 0;
            for (const auto& d : kDirs) {
                float end[2];
                std::int64_t dist[2];
                bool found = true;
                for (int side = 0; side < 2 && found; ++side) {
                    const std::int64_t sx = side ? -d[0] : d[0], sy = side ? -d[1] : d[1];
                    std::int64_t px = x + sx, py = y + sy, n = 1;
                    while (px >= 0 && py >= 0 && px < w && py < h && unknown[std::size_t(py * w + px)])
                        px += sx, py += sy, ++n;
                    found = px >= 0 && py >= 0 && px < w && py < h;
                    if (found) end[side] = known[std::size_t(py * w + px)], dist[side] = n;
                }
                if (!found) continue;
                sum += strict ? std::min(end[0], end[1])
                              : (end[0] * float(dist[1]) + end[1] * float(dist[0])) / float(dist[0] + dist[1]);
                ++lines;
            }
            if (!lines) continue;
            float* p = energy.pixels.data() + std::size_t(y * w + x) * 4;
            p[0] = std::min(p[0], sum / float(lines));
            if (strict) cap[std::size_t(y * w + x)] = p[0];
        }
    constexpr std::int64_t kBox = 2;
    std::vector<float> rows(std::size_t(w * h)), out(std::size_t(w * h));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            int n = 0;
            for (std::int64_t k = std::max<std::int64_t>(x - kBox, 0); k <= std::min(x + kBox, w - 1); ++k, ++n)
                sum += energy.at(std::uint64_t(k), std::uint64_t(y))[0];
            rows[std::size_t(y * w + x)] = sum / float(n);
        }
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            int n = 0;
            for (std::int64_t k = std::max<std::int64_t>(y - kBox, 0); k <= std::min(y + kBox, h - 1); ++k, ++n)
                sum += rows[std::size_t(k * w + x)];
            out[std::size_t(y * w + x)] = std::min(sum / float(n), cap[std::size_t(y * w + x)]);
        }
    return out;
}

// Whether the coarsest level's fill holds an island of texture the hole's border does not
// support: hole pixels whose source is much busier than the guide promises there, joined into
// pieces, none of whose border pixels is nearly as busy as the piece's sources.
bool unsupported_island(const SearchLevel& s, const std::vector<std::uint8_t>& hole, const std::vector<float>& guide,
                        const std::vector<float>& target_guide, const std::vector<float>& border) {
    const std::int64_t w = s.w, h = s.h;
    std::vector<float> source(std::size_t(w * h), -1.0f);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            if (!hole[i] || !s.is_target(x, y)) continue;
            const std::size_t t = s.at(x, y);
            const std::int64_t mx = s.match[t * 2], my = s.match[t * 2 + 1];
            if (mx < 0) continue;
            const float es = guide[std::size_t(my * w + mx)];
            if (es > kIslandRatio * target_guide[i] + kIslandFloor) source[i] = es;
        }
    std::vector<std::uint8_t> seen(source.size(), 0);
    std::vector<std::int64_t> stack;
    for (std::size_t start = 0; start < source.size(); ++start) {
        if (source[start] < 0.0f || seen[start]) continue;
        stack.assign(1, std::int64_t(start));
        seen[start] = 1;
        double sum = 0.0;
        std::size_t n = 0;
        float busiest_border = 0.0f;
        bool touches = false;
        while (!stack.empty()) {
            const std::int64_t i = stack.back();
            stack.pop_back();
            sum += source[std::size_t(i)], ++n;
            const std::int64_t x = i % w, y = i / w;
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    const std::int64_t px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= w || py >= h) continue;
                    const std::size_t j = std::size_t(py * w + px);
                    if (!hole[j]) touches = true, busiest_border = std::max(busiest_border, border[j]);
                    else if (source[j] >= 0.0f && !seen[j] && (dx == 0 || dy == 0))
                        seen[j] = 1, stack.push_back(std::int64_t(j));
                }
        }
        if (n >= kIslandPixels && touches && busiest_border < kIslandSupport * float(sum / double(n))) return true;
    }
    return false;
}

std::size_t colour_bin(const float* p) {
    const auto bin = [](float v) { return std::size_t(std::clamp(int(v), 0, 255) / kColourBin); };
    return (bin(p[0]) * kColourBins + bin(p[1])) * kColourBins + bin(p[2]);
}

// The colours of the hole's border: per colour bin, 1 when it lies within kForeignReach bins (in
// every channel) of the bin of a known pixel beside the hole.
std::vector<std::uint8_t> border_colours(const FloatRegion& region, const std::vector<std::uint8_t>& hole) {
    constexpr std::size_t n = kColourBins;
    std::vector<std::uint8_t> near(n * n * n, 0);
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const RingBox rb = ring_box(hole, w, h);
    const std::vector<std::uint8_t> ring = hole_ring(hole, w, h, rb);
    for (std::int64_t y = rb.y0; y < rb.y1; ++y)
        for (std::int64_t x = rb.x0; x < rb.x1; ++x)
            if (ring[std::size_t((y - rb.y0) * rb.width() + (x - rb.x0))])
                near[colour_bin(region.at(std::uint64_t(x), std::uint64_t(y)))] = 1;
    // Grown by kForeignReach along each channel in turn (a cube around every border colour): per
    // line, the distance to the nearest set bin from either side.
    const std::size_t stride[3] = {n * n, n, 1};
    std::vector<std::uint8_t> line(n);
    for (int axis = 0; axis < 3; ++axis) {
        const std::size_t step = stride[axis];
        const std::size_t o1 = stride[(axis + 1) % 3], o2 = stride[(axis + 2) % 3];
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b) {
                const std::size_t base = a * o1 + b * o2;
                int last = -1000;
                for (int k = 0; k < int(n); ++k) {
                    if (near[base + std::size_t(k) * step]) last = k;
                    line[std::size_t(k)] = k - last <= kForeignReach;
                }
                last = 1000;
                for (int k = int(n) - 1; k >= 0; --k) {
                    if (near[base + std::size_t(k) * step]) last = k;
                    line[std::size_t(k)] |= last - k <= kForeignReach;
                }
                for (std::size_t k = 0; k < n; ++k) near[base + k * step] = line[k];
            }
    }
    return near;
}

// The source positions of a level whose patch holds a known pixel of a colour the border does
// not hold (dilated by the patch radius); empty when that would leave the level no source.
std::vector<std::uint8_t> refused_sources(const SearchLevel& s, const std::vector<std::uint8_t>& border) {
    const std::int64_t w = s.w, h = s.h;
    std::vector<std::uint8_t> foreign(std::size_t(w * h), 0);
    parallel_rows(
        std::size_t(h),
        [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a * std::size_t(w); i < b * std::size_t(w); ++i)
                foreign[i] = !(*s.hole)[i] && !border[colour_bin(s.px->pixels.data() + i * 4)];
        },
        16);
    if (std::find(foreign.begin(), foreign.end(), 1) == foreign.end()) return {};
    std::vector<std::uint8_t> refused = dilate_mask(foreign, std::uint32_t(w), std::uint32_t(h), std::uint32_t(s.r));
    for (std::int64_t y = s.r; y + s.r < h; ++y)
        for (std::int64_t x = s.r; x + s.r < w; ++x)
            if (!refused[std::size_t(y * w + x)] && !s.is_target(x, y)) return refused;
    return {};
}

// Larger side of the box of set flags; 0 when none is set.
std::uint64_t hole_extent(const std::vector<std::uint8_t>& flags, std::uint64_t w) {
    const LevelBox b = flag_box(flags, std::int64_t(w), std::int64_t(flags.size() / w));
    return b.width() > 0 ? std::uint64_t(std::max(b.width(), b.height())) : 0;
}

// Search-and-vote iterations and passes per iteration on level li (0 the finest). The coarse
// levels settle the structure with `iterations` + 2 iterations of `passes` passes, the coarsest,
// where the structure is chosen and the work is least, three times as many; the two finest
// levels, which hold nearly all the work, only refine the matches carried up to them.
struct Schedule {
    std::uint64_t rounds, passes;
};
Schedule schedule(const InpaintParams& params, std::size_t li, bool coarsest) {
    if (coarsest) return {3 * (params.iterations + 2), params.passes};
    if (li == 0) return {std::max<std::uint64_t>(params.iterations / 4, 1), std::min<std::uint64_t>(params.passes, 2)};
    if (li == 1) return {std::max<std::uint64_t>(params.iterations / 2, 1), std::min<std::uint64_t>(params.passes, 2)};
    return {params.iterations + 2, params.passes};
}

// The search state of a level, with its grown hole; no pixels or features yet.
SearchLevel level_search(PyramidLevel& level, std::int64_t r) {
    SearchLevel s;
    s.px = &level.region;
    s.hole = &level.hole;
    s.w = std::int64_t(level.region.width);
    s.h = std::int64_t(level.region.height);
    s.r = r;
    grow_targets(s);
    return s;
}

// Whether the level has a valid source position: a complete patch clear of the grown hole.
bool has_source(const SearchLevel& s) {
    for (std::int64_t y = s.r; y + s.r < s.h; ++y)
        for (std::int64_t x = s.r; x + s.r < s.w; ++x)
            if (!s.is_target(x, y)) return true;
    return false;
}

// The number of valid source positions and of targets of a level.
std::pair<std::size_t, std::size_t> sources_and_targets(const SearchLevel& s) {
    std::size_t sources = 0, targets = 0;
    for (std::int64_t y = s.r; y + s.r < s.h; ++y)
        for (std::int64_t x = s.r; x + s.r < s.w; ++x) sources += !s.is_target(x, y);
    for (std::uint8_t g : s.grown) targets += g;
    return {sources, targets};
}

// A valid source position drawn with the generator (one draw per try; after 64 tries the next
// valid position in row-major order from the last draw, wrapping). The level has one.
std::pair<std::int32_t, std::int32_t> random_source(const SearchLevel& s, std::uint64_t& state) {
    const std::uint64_t n = std::uint64_t(s.w * s.h);
    std::uint64_t i = 0;
    for (int tries = 0; tries < 64; ++tries) {
        i = xorshift64(state) % n;
        if (s.valid_source(std::int64_t(i) % s.w, std::int64_t(i) / s.w)) break;
    }
    while (!s.valid_source(std::int64_t(i) % s.w, std::int64_t(i) / s.w)) i = (i + 1) % n;
    return {std::int32_t(std::int64_t(i) % s.w), std::int32_t(std::int64_t(i) / s.w)};
}

// Whether every pixel of the hole lies within `reach` pixels (in x and in y) of a known one: a
// thin hole, such as a brush stroke, whose patches see known pixels on both sides.
bool thin_hole(const std::vector<std::uint8_t>& hole, std::int64_t w, std::int64_t h, std::int64_t reach) {
    const LevelBox hb = flag_box(hole, w, h);
    if (hb.width() <= 0) return false;
    // Only the hole's box grown by `reach` matters: the known pixels beyond it are too far.
    const LevelBox b{std::max<std::int64_t>(hb.x0 - reach, 0), std::max<std::int64_t>(hb.y0 - reach, 0),
                     std::min(hb.x1 + reach, w), std::min(hb.y1 + reach, h)};
    std::vector<std::uint8_t> known(std::size_t(b.width() * b.height()));
    for (std::int64_t y = b.y0; y < b.y1; ++y)
        for (std::int64_t x = b.x0; x < b.x1; ++x)
            known[std::size_t((y - b.y0) * b.width() + (x - b.x0))] = !hole[std::size_t(y * w + x)];
    const std::vector<std::uint8_t> near =
        dilate_mask(known, std::uint32_t(b.width()), std::uint32_t(b.height()), std::uint32_t(reach));
    for (std::size_t i = 0; i < known.size(); ++i)
        if (!known[i] && !near[i]) return false;
    return true;
}

// A thin hole takes its smooth part from the border-inwards fill and its detail (the fill minus
// its Gaussian blur) from the patch search: a few pixels across, copied patches get the fine
// texture right but their mean colour is a guess, while the fill from both borders gets the
// mean right and no texture (structure and texture filled apart, then added).
void smooth_part_from_border(FloatRegion& region, const std::vector<std::uint8_t>& hole,
                             const std::vector<std::uint8_t>& painted, FloatRegion smooth) {
    constexpr float kSigma = 2.0f;
    constexpr std::int64_t kReach = 6;  // 3 sigma
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const LevelBox hb = flag_box(hole, w, h);
    if (hb.width() <= 0) return;
    inpaint_telea(smooth, painted, 5.0f);
    float kernel[2 * kReach + 1];
    float ksum = 0.0f;
    for (std::int64_t k = -kReach; k <= kReach; ++k)
        ksum += kernel[k + kReach] = std::exp(-float(k * k) / (2 * kSigma * kSigma));
    for (float& k : kernel) k /= ksum;
    // The blur of the fill over the hole's box: rows first (over the box grown in y), then columns.
    const std::int64_t y0 = std::max<std::int64_t>(hb.y0 - kReach, 0), y1 = std::min(hb.y1 + kReach, h);
    const std::int64_t bw = hb.width();
    std::vector<float> rows(std::size_t(bw * (y1 - y0)) * 4);
    parallel_rows(
        std::size_t(y1 - y0),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = y0 + std::int64_t(a); y < y0 + std::int64_t(b); ++y)
                for (std::int64_t x = hb.x0; x < hb.x1; ++x) {
                    float acc[4] = {0, 0, 0, 0};
                    for (std::int64_t k = -kReach; k <= kReach; ++k) {
                        const std::int64_t xx = std::clamp<std::int64_t>(x + k, 0, w - 1);
                        const float* p = region.at(std::uint64_t(xx), std::uint64_t(y));
                        for (int c = 0; c < 4; ++c) acc[c] += kernel[k + kReach] * p[c];
                    }
                    std::copy_n(acc, 4, rows.data() + std::size_t((y - y0) * bw + (x - hb.x0)) * 4);
                }
        },
        8);
    std::vector<float> out(std::size_t(bw * hb.height()) * 4);
    parallel_rows(
        std::size_t(hb.height()),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = hb.y0 + std::int64_t(a); y < hb.y0 + std::int64_t(b); ++y)
                for (std::int64_t x = hb.x0; x < hb.x1; ++x) {
                    const std::size_t i = std::size_t(y * w + x);
                    if (!painted[i]) continue;
                    float blur[4] = {0, 0, 0, 0};
                    for (std::int64_t k = -kReach; k <= kReach; ++k) {
                        const std::int64_t yy = std::clamp<std::int64_t>(y + k, y0, y1 - 1);
                        const float* p = rows.data() + std::size_t((yy - y0) * bw + (x - hb.x0)) * 4;
                        for (int c = 0; c < 4; ++c) blur[c] += kernel[k + kReach] * p[c];
                    }
                    float* o = out.data() + std::size_t((y - hb.y0) * bw + (x - hb.x0)) * 4;
                    const float* own = region.at(std::uint64_t(x), std::uint64_t(y));
                    const float* base = smooth.at(std::uint64_t(x), std::uint64_t(y));
                    for (int c = 0; c < 4; ++c) o[c] = base[c] + own[c] - blur[c];
                }
        },
        8);
    // The ring around the painted pixels keeps its known colours there.
    for (std::int64_t y = hb.y0; y < hb.y1; ++y)
        for (std::int64_t x = hb.x0; x < hb.x1; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            if (!hole[i]) continue;
            const float* from = painted[i] ? out.data() + std::size_t((y - hb.y0) * bw + (x - hb.x0)) * 4
                                           : smooth.at(std::uint64_t(x), std::uint64_t(y));
            std::copy_n(from, 4, region.at(std::uint64_t(x), std::uint64_t(y)));
        }
}

// Colours of the next finer level's hole from the current level, and the matches of its
// targets from those of the current targets (doubled).
void carry_up(const PyramidLevel& coarse, const SearchLevel& cs, PyramidLevel& fine, SearchLevel& fs,
              std::int64_t reach) {
    const std::int64_t cw = std::int64_t(coarse.region.width), ch = std::int64_t(coarse.region.height);
    const LevelBox hb = flag_box(fine.hole, fs.w, fs.h);
    parallel_rows(std::size_t(std::max<std::int64_t>(hb.height(), 0)), [&](std::size_t ya, std::size_t yb) {
        for (std::int64_t y = hb.y0 + std::int64_t(ya); y < hb.y0 + std::int64_t(yb); ++y)
            for (std::int64_t x = hb.x0; x < hb.x1; ++x) {
                if (!fine.hole[std::size_t(y * fs.w + x)]) continue;
                const float sx = std::clamp((float(x) + 0.5f) * 0.5f - 0.5f, 0.0f, float(cw - 1));
                const float sy = std::clamp((float(y) + 0.5f) * 0.5f - 0.5f, 0.0f, float(ch - 1));
                const std::int64_t x0 = std::int64_t(std::floor(sx)), y0 = std::int64_t(std::floor(sy));
                const std::int64_t x1 = std::min(x0 + 1, cw - 1), y1 = std::min(y0 + 1, ch - 1);
                const float fx = sx - float(x0), fy = sy - float(y0);
                const float* p00 = coarse.region.at(x0, y0);
                const float* p10 = coarse.region.at(x1, y0);
                const float* p01 = coarse.region.at(x0, y1);
                const float* p11 = coarse.region.at(x1, y1);
                float* o = fine.region.at(x, y);
                for (int k = 0; k < 4; ++k)
                    o[k] = p00[k] * (1 - fx) * (1 - fy) + p10[k] * fx * (1 - fy) + p01[k] * (1 - fx) * fy +
                           p11[k] * fx * fy;
            }
    });
    fs.match.assign(fs.grown.size() * 2, -1);
    parallel_rows(
        std::size_t(fs.box.height()),
        [&](std::size_t ya, std::size_t yb) {
            for (std::int64_t y = fs.box.y0 + std::int64_t(ya); y < fs.box.y0 + std::int64_t(yb); ++y)
                for (std::int64_t x = fs.box.x0; x < fs.box.x1; ++x) {
                    const std::int64_t cx = std::min(x / 2, cw - 1), cy = std::min(y / 2, ch - 1);
                    if (!cs.box.contains(cx, cy)) continue;
                    const std::size_t ci = cs.at(cx, cy);
                    const std::int32_t mx = cs.match[ci * 2], my = cs.match[ci * 2 + 1];
                    if (mx == -1) continue;
                    const std::size_t fi = fs.at(x, y);
                    fs.match[fi * 2] = 2 * mx + std::int32_t(x % 2);
                    fs.match[fi * 2 + 1] = 2 * my + std::int32_t(y % 2);
                }
        },
        8);
    fs.anchor = fs.match;
    fs.reach = reach;
}

// The valid source nearest to (x, y) within `reach` (in x and in y; nearest in the larger of the
// two offsets, then in row-major order), or (-1, -1).
std::pair<std::int32_t, std::int32_t> source_near(const SearchLevel& s, std::size_t t, std::int64_t x, std::int64_t y,
                                                  std::int64_t reach) {
    for (std::int64_t d = 0; d <= reach; ++d)
        for (std::int64_t yy = y - d; yy <= y + d; ++yy)
            for (std::int64_t xx = x - d; xx <= x + d; xx += (yy == y - d || yy == y + d) ? 1 : 2 * d)
                if (xx >= 0 && yy >= 0 && s.valid_source(xx, yy) && s.near_anchor(t, xx, yy))
                    return {std::int32_t(xx), std::int32_t(yy)};
    return {-1, -1};
}

}  // namespace

std::vector<std::uint8_t> dilate_mask(std::span<const std::uint8_t> flags, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t radius) {
    const std::size_t n = std::size_t(width) * height;
    if (n == 0) return {};
    std::vector<std::uint8_t> rows(n, 0), out(n, 0);
    // Row pass: each set pixel sets its span of the row. Column pass: a pixel is set when any
    // of the rows within `radius` is set in its column (the same as each set pixel setting its
    // span of the column).
    parallel_rows(
        height,
        [&](std::size_t ya, std::size_t yb) {
            for (std::size_t y = ya; y < yb; ++y)
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::size_t i = y * width + x;
                    if (i >= flags.size() || !flags[i]) continue;
                    const std::uint32_t a = x > radius ? x - radius : 0;
                    const std::uint32_t b =
                        std::uint32_t(std::min<std::uint64_t>(std::uint64_t(x) + radius, width - 1));
                    std::fill(rows.begin() + std::ptrdiff_t(y * width + a),
                              rows.begin() + std::ptrdiff_t(y * width + b + 1), 1);
                }
        },
        16);
    parallel_rows(
        height,
        [&](std::size_t ya, std::size_t yb) {
            for (std::size_t y = ya; y < yb; ++y) {
                const std::size_t a = y > radius ? y - radius : 0;
                const std::size_t b = std::min<std::size_t>(y + radius, height - 1);
                std::uint8_t* o = out.data() + y * width;
                for (std::size_t yy = a; yy <= b; ++yy) {
                    const std::uint8_t* src = rows.data() + yy * width;
                    for (std::uint32_t x = 0; x < width; ++x) o[x] |= src[x];
                }
            }
        },
        16);
    return out;
}

float patch_distance(const FloatRegion& level, std::int64_t tx, std::int64_t ty, std::int64_t sx, std::int64_t sy,
                     std::int64_t r, float threshold) {
    const std::int64_t w = std::int64_t(level.width), h = std::int64_t(level.height);
    const float limit = threshold * float((2 * r + 1) * (2 * r + 1));
    const std::int64_t dx0 = std::max(-r, -tx), dx1 = std::min(r, w - 1 - tx);
    float sum = 0.0f;
    std::int64_t count = 0;
    for (std::int64_t dy = -r; dy <= r; ++dy) {
        const std::int64_t y = ty + dy;
        if (y < 0 || y >= h) continue;
        if (dx0 <= dx1) {
            const float* t = level.at(std::uint64_t(tx + dx0), std::uint64_t(y));
            const float* s = level.at(std::uint64_t(sx + dx0), std::uint64_t(sy + dy));
            for (std::int64_t k = 0, e = dx1 - dx0 + 1; k < e; ++k, t += 4, s += 4) {
                const float dr = t[0] - s[0], dg = t[1] - s[1], db = t[2] - s[2];
                sum += dr * dr + dg * dg + db * db;
            }
            count += dx1 - dx0 + 1;
        }
        if (sum > limit) return kMaxDistance;
    }
    return count > 0 ? sum / float(count) : kMaxDistance;
}

RgbaBitmap inpaint(const RgbaBitmap& picture, const GrayMask& mask, const InpaintParams& params) {
    return *inpaint(picture, mask, params, std::stop_token());
}

namespace {

// The hole as the mask bytes of a box of the picture: `height` rows of `width` bytes whose first
// lies at (x, y) of the picture; no pixel outside the box is in the hole.
struct MaskBox {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Level 0 of a finished search: the working rectangle's pixels from (x0, y0) of the picture and
// their hole flags. `fast` when some level had no source: the fast fill then takes the hole.
struct SearchFill {
    FloatRegion region;
    std::vector<std::uint8_t> hole;
    std::uint32_t x0 = 0, y0 = 0;
    bool fast = false;
};

// The patch search over the working rectangle around the hole's box (picture coordinates); it
// reads only that rectangle of the picture. None once `stop` is requested.
std::optional<SearchFill> search_fill(const RgbaBitmap& picture, const MaskBox& mask, const HoleBox& box,
                                      const InpaintParams& params, const std::stop_token& stop,
                                      std::atomic<float>* progress) {
    const std::uint32_t W = picture.width, H = picture.height;
    // Patches wider than 33 pixels would only blur; the search compares at most that.
    const std::int64_t r = std::int64_t(std::min<std::uint64_t>(std::max<std::uint64_t>(params.radius, 1), kMaxRadius));

    // Working rectangle around the hole.
    // The margin follows the hole's shorter side: a long strip or stroke takes its patches from
    // beside it, not from the far end of the picture.
    const std::uint32_t side = std::min(box.x1 - box.x0, box.y1 - box.y0);
    // Past kFarSide the margin is half the side (at least kFarSide): a large hole takes its
    // texture first from the ground around it; a whole side's margin reached as far as the
    // other side of a trunk, and the fill pasted slabs of its bark beside the trunk's edge.
    const std::uint32_t margin =
        std::min(side <= kFarSide ? std::max(side, 48u) : std::max(side / 2, kFarSide), std::max(W, H));
    const std::uint32_t x0 = box.x0 > margin ? box.x0 - margin : 0;
    const std::uint32_t y0 = box.y0 > margin ? box.y0 - margin : 0;
    const std::uint32_t x1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(box.x1) + margin, W));
    const std::uint32_t y1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(box.y1) + margin, H));
    const std::uint32_t rw = x1 - x0, rh = y1 - y0;

    std::vector<PyramidLevel> levels(1);
    levels[0].region = crop_to_float(picture, x0, y0, rw, rh);
    std::vector<std::uint8_t> painted(std::size_t(rw) * rh, 0);
    {
        // The hole's box lies inside the rectangle, and the mask's bytes cover it.
        parallel_rows(
            box.y1 - box.y0,
            [&](std::size_t ya, std::size_t yb) {
                for (std::size_t y = box.y0 + ya; y < box.y0 + yb; ++y) {
                    const std::uint8_t* row = mask.bytes + (y - mask.y) * mask.width - mask.x;
                    for (std::uint32_t x = box.x0; x < box.x1; ++x) painted[(y - y0) * rw + (x - x0)] = row[x] >= 128;
                }
            },
            16);
        levels[0].hole = dilate_mask(painted, rw, rh, 1);
    }
    for (;;) {
        const PyramidLevel& last = levels.back();
        const std::uint64_t extent = hole_extent(last.hole, last.region.width);
        if (extent == 0 || extent <= std::uint64_t(4 * r) ||
            std::min(last.region.width, last.region.height) / 2 < std::uint64_t(4 * r + 4) || levels.size() >= 8)
            break;
        levels.push_back(halve(last));
    }
    // A level so small that its grown hole leaves no complete known patch could only send the
    // whole removal to the fast fill, throwing away the finer levels that do have sources: the
    // search starts on the coarsest level that has one instead.
    std::vector<SearchLevel> search;
    for (PyramidLevel& level : levels) search.push_back(level_search(level, r));
    // Nor does it start on a level whose known patches are too few to choose the fill's structure
    // from: a hole that fills nearly all of its level sees only the patches of one side there.
    while (levels.size() > 1) {
        const auto [sources, targets] = sources_and_targets(search.back());
        if (sources > 0 && (double(sources) >= kSourcesPerTarget * double(targets) || sources >= kEnoughSources)) break;
        const SearchLevel& finer = search[search.size() - 2];
        if (sources > 0 && std::size_t(std::count(finer.grown.begin(), finer.grown.end(), 1)) > kMaxCoarsestTargets)
            break;
        levels.pop_back(), search.pop_back();
    }

    // The coarsest level, where the fill's structure is chosen, compares patches by the texture
    // energy of their fine pixels too: at that scale fur and a smooth face beside it look alike,
    // and the fill would take the face.
    // (A long thin hole, a stroke, sees its texture on both sides at every level already.)
    const std::int64_t reach = 2 * r + 2;
    const bool stroke = hole_extent(levels[0].hole, levels[0].region.width) > std::uint64_t(8 * reach) &&
                        thin_hole(levels[0].hole, std::int64_t(rw), std::int64_t(rh), reach);
    std::vector<std::vector<float>> guides(levels.size());
    std::vector<float> border_energy, strict_guide;
    if (!stroke && levels.size() > 1) {
        PyramidLevel e{known_energy(levels[0].region, levels[0].hole), levels[0].hole};
        for (std::size_t li = 1; li < levels.size(); ++li) e = halve(e);
        border_energy.assign(e.region.width * e.region.height, 0.0f);
        for (std::size_t i = 0; i < border_energy.size(); ++i)
            if (e.region.pixels[i * 4 + 1] > 0.0f)
                border_energy[i] = e.region.pixels[i * 4] / e.region.pixels[i * 4 + 1];
        guides.back() = energy_guide(e.region, false);
        strict_guide = energy_guide(e.region, true);
    }

    // The share of the work done, for the progress: target visits of every pass and vote.
    std::vector<double> level_work(levels.size());
    double total_work = 0.0, done_work = 0.0;
    for (std::size_t li = 0; li < levels.size(); ++li) {
        level_work[li] = double(std::count(search[li].grown.begin(), search[li].grown.end(), 1));
        const Schedule sch = schedule(params, li, li + 1 == levels.size());
        total_work += level_work[li] * double(sch.rounds * (sch.passes + 1) + 1);
    }
    auto report = [&](double amount) {
        done_work += amount;
        if (progress)
            progress->store(float(std::min(done_work / std::max(total_work, 1.0), 1.0)), std::memory_order_relaxed);
    };
    if (progress) progress->store(0.0f, std::memory_order_relaxed);

    // Sources holding a colour the hole's border does not hold are refused on every level.
    const std::vector<std::uint8_t> border = border_colours(levels[0].region, levels[0].hole);
    std::vector<std::vector<std::uint8_t>> refused(levels.size());
    for (std::size_t li = 0; li < levels.size(); ++li) {
        refused[li] = refused_sources(search[li], border);
        if (!refused[li].empty()) search[li].refused = &refused[li];
    }

    std::uint64_t state = xorshift_seed_state(params.seed);
    HugeVec<float> voted, steps, coarse_start;
    float guide_scale = kGuideScale;
    for (std::size_t li = levels.size(); li-- > 0;) {
        PyramidLevel& level = levels[li];
        SearchLevel& s = search[li];
        const bool coarsest = li + 1 == levels.size();
        if (coarsest && !border_energy.empty() && coarse_start.empty()) coarse_start = level.region.pixels;
        if (coarsest) s.match.assign(s.grown.size() * 2, -1);
        if (!has_source(s)) return SearchFill{{}, {}, 0, 0, true};
        if (stop.stop_requested()) return std::nullopt;
        const std::int64_t w = s.w;

        // The coarsest level starts from a fill from the border inwards that copies the best
        // matches of the known surroundings (a smooth fill here would be matched by the
        // smoothest sources and stay smooth all the way up).
        if (coarsest) fill_from_border(s);
        for (std::size_t t = 0; t < s.grown.size(); ++t) {
            if (!s.grown[t] || s.valid_source(s.match[t * 2], s.match[t * 2 + 1])) continue;
            // A match carried up onto the hole's margin of this level moves to the nearest valid
            // source; only one with none near it (or none carried) takes a random one, free.
            if (!s.anchor.empty() && s.anchor[t * 2] >= 0) {
                std::tie(s.match[t * 2], s.match[t * 2 + 1]) =
                    source_near(s, t, s.anchor[t * 2], s.anchor[t * 2 + 1], std::min<std::int64_t>(s.reach, 2 * r + 2));
                if (s.match[t * 2] >= 0) continue;
                s.anchor[t * 2] = s.anchor[t * 2 + 1] = -1;
            }
            std::tie(s.match[t * 2], s.match[t * 2 + 1]) = random_source(s, state);
        }
        s.features = make_features(level.region, guides[li].empty() ? nullptr : guides[li].data(), guide_scale);
        s.dist.assign(s.grown.size(), kMaxDistance);
        rescore(s);

        const LevelBox hole_box_of_level = flag_box(level.hole, s.w, s.h);
        voted.resize(std::size_t(hole_box_of_level.width() * hole_box_of_level.height()) * 4);
        // The vote of every hole pixel from the pixels as they were, written all at once, then
        // the features and distances of the new colours.
        auto vote_and_rescore = [&](float* steps, bool mean_shift) -> bool {
            if (!vote(s, level.hole, hole_box_of_level, VoteOptions{mean_shift, steps}, voted.data(), stop))
                return false;
            const LevelBox& b = hole_box_of_level;
            for (std::int64_t y = b.y0; y < b.y1; ++y)
                for (std::int64_t x = b.x0; x < b.x1; ++x)
                    if (level.hole[std::size_t(y * w + x)])
                        std::copy_n(voted.data() + std::size_t((y - b.y0) * b.width() + (x - b.x0)) * 4, 4,
                                    level.region.at(std::uint64_t(x), std::uint64_t(y)));
            update_features(s.features, level.region, b.y0, b.y1);
            rescore(s);
            report(level_work[li]);
            return true;
        };
        // A finer level starts from the coarser level's colours enlarged, which are smooth: one
        // vote of the matches carried up first paints the hole with the full-resolution pixels
        // those matches point at, so the search compares real texture. (Only the search reads
        // these colours: the plain weighted mean serves, without the mean shift.)
        if (!coarsest && !vote_and_rescore(nullptr, false)) return std::nullopt;
        const Schedule sch = schedule(params, li, li + 1 == levels.size());
        // Matches carried up from a coarser level are close already: the random search looks
        // around them, within their reach, not over the whole level.
        const float radius = coarsest ? float(std::max(s.w, s.h)) : float(s.reach);
        for (std::uint64_t it = 0; it < sch.rounds; ++it) {
            for (std::uint64_t p = 0; p < sch.passes; ++p) {
                const std::uint64_t pass_seed =
                    params.seed * 0x9E3779B97F4A7C15ull + (std::uint64_t(li) << 40) + (it << 20) + p;
                if (!search_pass(s, p % 2 == 0, pass_seed, radius, stop)) return std::nullopt;
                report(level_work[li]);
            }
            const bool last = li == 0 && it + 1 == sch.rounds;
            if (last) steps.resize(voted.size() * 2);
            if (!vote_and_rescore(last ? steps.data() : nullptr, true)) return std::nullopt;
        }
        if (li == 0) {
            // Neighbours copied from unlike sources leave jumps inside the fill that no source
            // holds: the fill's steps are made to follow the sources' own (a screened Poisson
            // reconstruction), so the jumps become ramps.
            if (!smooth_jumps(level.region, level.hole, hole_box_of_level.x0, hole_box_of_level.y0,
                              hole_box_of_level.width(), steps.data(), kJumpScreen, stop))
                return std::nullopt;
            // The blend at the border: the fill keeps its gradients and meets the known pixels.
            // The fill's continuation onto each known pixel beside the hole: from each hole
            // neighbour's colour, the step its source patch takes towards that pixel.
            const bool smooth_border = border_variation(level.region, level.hole) < kSmoothBorder;
            // (Beside smooth ground the sources' steps are noise: the border is met without one.)
            const float exact_step = smooth_border ? 0.0f : kExactStep;
            const RingBox rb = ring_box(level.hole, s.w, s.h);
            const std::vector<std::uint8_t> ring = hole_ring(level.hole, s.w, s.h, rb);
            HugeVec<float> ring_fill(std::size_t(rb.width() * rb.height()) * 4);
            parallel_rows(std::size_t(rb.height()), [&](std::size_t ya, std::size_t yb) {
                for (std::int64_t y = rb.y0 + std::int64_t(ya); y < rb.y0 + std::int64_t(yb); ++y)
                    for (std::int64_t x = rb.x0; x < rb.x1; ++x) {
                        const std::size_t c = std::size_t((y - rb.y0) * rb.width() + (x - rb.x0));
                        if (!ring[c]) continue;
                        float sum[4] = {0, 0, 0, 0}, plain[4] = {0, 0, 0, 0};
                        int n = 0;
                        for (std::int64_t py = std::max<std::int64_t>(y - 1, 0); py <= std::min(y + 1, s.h - 1); ++py)
                            for (std::int64_t px = std::max<std::int64_t>(x - 1, 0); px <= std::min(x + 1, w - 1);
                                 ++px) {
                                if (!level.hole[std::size_t(py * w + px)]) continue;
                                const std::size_t t = s.at(px, py);
                                const std::int64_t mx = s.match[t * 2], my = s.match[t * 2 + 1];
                                const float* beside =
                                    level.region.at(std::uint64_t(mx + (x - px)), std::uint64_t(my + (y - py)));
                                const float* centre = level.region.at(std::uint64_t(mx), std::uint64_t(my));
                                const float* own = level.region.at(std::uint64_t(px), std::uint64_t(py));
                                for (int k = 0; k < 4; ++k)
                                    sum[k] += own[k] + beside[k] - centre[k], plain[k] += own[k];
                                ++n;
                            }
                        float* o = ring_fill.data() + c * 4;
                        const float* known = level.region.at(std::uint64_t(x), std::uint64_t(y));
                        float dc = 0.0f;
                        for (int k = 0; k < 3; ++k) dc += std::fabs(known[k] - sum[k] / float(n));
                        // Where the sources continue exactly into the known pixel, the fill's step
                        // across the border is the sources' own (a texture copied in phase keeps
                        // its edges); elsewhere the border is met without a step.
                        const float* pick = dc < exact_step ? sum : plain;
                        for (int k = 0; k < 4; ++k) o[k] = pick[k] / float(n);
                    }
            });
            if (!blend_seam(level.region, level.hole, ring_fill.data(), stop)) return std::nullopt;
            // Beside smooth ground (sky, mist, defocus) the steps between copied patches are
            // the only edges left at the border: the pixels next to it are smoothed.
            if (smooth_border) feather_border(level.region, level.hole, 2);
            // A long thin hole (a stroke): the smooth part from the border-inwards fill.
            if (stroke)
                smooth_part_from_border(level.region, level.hole, painted, crop_to_float(picture, x0, y0, rw, rh));
            // On flat paint (the ground around the hole is of a few constant colours) the smooth
            // fill from the border is exact but for the edges between the colours, and a copied
            // edge out of place costs more than a soft one in place: the fill moves towards it.
            const float flat = flat_border_share(level.region, level.hole, kFlatReach, kFlatRange);
            const float trust = std::clamp((flat - kFlatFrom) / (kFlatTo - kFlatFrom), 0.0f, 1.0f);
            if (trust > 0.0f) {
                FloatRegion smooth = crop_to_float(picture, x0, y0, rw, rh);
                inpaint_telea(smooth, painted, 6.0f);
                for (std::size_t i = 0; i < level.hole.size(); ++i)
                    if (level.hole[i])
                        for (int k = 0; k < 4; ++k)
                            level.region.pixels[i * 4 + std::size_t(k)] +=
                                trust *
                                (smooth.pixels[i * 4 + std::size_t(k)] - level.region.pixels[i * 4 + std::size_t(k)]);
            }
            report(level_work[li]);
            break;
        }
        // The structure is chosen once more, with the texture weighed more, when the fill holds
        // an island of texture the border does not support (the finer levels would keep it).
        if (coarsest && guide_scale == kGuideScale && !border_energy.empty() &&
            unsupported_island(s, level.hole, guides[li], strict_guide, border_energy)) {
            level.region.pixels = coarse_start;
            guide_scale = kStrongGuideScale;
            ++li;  // the loop's step comes back to this level
            continue;
        }
        carry_up(level, s, levels[li - 1], search[li - 1], refine_reach(li - 1));
        s = SearchLevel();  // done with this level
        level = PyramidLevel();
    }
    if (progress) progress->store(1.0f, std::memory_order_relaxed);
    // The write-back truncates: half a level added first makes it round, so that a smooth fill
    // is not half a level darker than the pixels around it.
    parallel_rows(
        levels[0].region.height,
        [&](std::size_t a, std::size_t b) {
            FloatRegion& reg = levels[0].region;
            for (std::size_t i = a * reg.width; i < b * reg.width; ++i)
                if (levels[0].hole[i])
                    for (int k = 0; k < 4; ++k) reg.pixels[i * 4 + k] += 0.5f;
        },
        16);
    return SearchFill{std::move(levels[0].region), std::move(levels[0].hole), x0, y0};
}

constexpr float kFastRadius = 6.0f;
constexpr InpaintParams kRemovalParams{3, 4, 4, 1234};
// The fast fill reads the hole's box and a margin of its radius plus 4 (at least 8) around it:
// the window it is run on for a patch holds more than that, so that it fills as it does on the
// whole picture.
constexpr std::uint32_t kFastWindow = std::uint32_t(kFastRadius) + 8;

// The pixels of the picture under the hole's box with the fast fill in it.
PicturePatch fast_patch(const RgbaBitmap& picture, const MaskBox& mask, const HoleBox& box) {
    const std::uint32_t x0 = box.x0 > kFastWindow ? box.x0 - kFastWindow : 0;
    const std::uint32_t y0 = box.y0 > kFastWindow ? box.y0 - kFastWindow : 0;
    const std::uint32_t x1 = std::min(box.x1 + kFastWindow, picture.width);
    const std::uint32_t y1 = std::min(box.y1 + kFastWindow, picture.height);
    const RgbaBitmap window = sub_bitmap(picture, x0, y0, x1 - x0, y1 - y0);
    GrayMask hole(x1 - x0, y1 - y0);
    for (std::uint32_t y = box.y0; y < box.y1; ++y)
        std::copy_n(mask.bytes + std::size_t(y - mask.y) * mask.width + (box.x0 - mask.x), box.x1 - box.x0,
                    hole.data.begin() + std::ptrdiff_t(std::size_t(y - y0) * hole.width + (box.x0 - x0)));
    const RgbaBitmap filled = inpaint_fast(window, hole, kFastRadius);
    return PicturePatch{box.x0, box.y0, sub_bitmap(filled, box.x0 - x0, box.y0 - y0, box.x1 - box.x0, box.y1 - box.y0)};
}

// The picture's pixels under the box of the fill's hole flags, the flagged ones taking the fill's
// values as paste_region writes them.
PicturePatch search_patch(const RgbaBitmap& picture, const SearchFill& fill) {
    const std::int64_t rw = std::int64_t(fill.region.width);
    const LevelBox b = flag_box(fill.hole, rw, std::int64_t(fill.region.height));
    if (b.width() <= 0) return PicturePatch{fill.x0, fill.y0, RgbaBitmap()};
    const std::uint32_t bx = fill.x0 + std::uint32_t(b.x0), by = fill.y0 + std::uint32_t(b.y0);
    PicturePatch out{bx, by, sub_bitmap(picture, bx, by, std::uint32_t(b.width()), std::uint32_t(b.height()))};
    parallel_rows(
        std::size_t(b.height()),
        [&](std::size_t ya, std::size_t yb) {
            for (std::int64_t y = b.y0 + std::int64_t(ya); y < b.y0 + std::int64_t(yb); ++y)
                for (std::int64_t x = b.x0; x < b.x1; ++x) {
                    if (!fill.hole[std::size_t(y * rw + x)]) continue;
                    const float* s = fill.region.at(std::uint64_t(x), std::uint64_t(y));
                    std::uint8_t* d = out.pixels.at(std::uint32_t(x - b.x0), std::uint32_t(y - b.y0));
                    for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(std::clamp(s[c], 0.0f, 255.0f));
                }
        },
        16);
    return out;
}

}  // namespace

std::optional<RgbaBitmap> inpaint(const RgbaBitmap& picture, const GrayMask& mask, const InpaintParams& params,
                                  const std::stop_token& stop, std::atomic<float>* progress) {
    if (mask.width != picture.width || mask.height != picture.height || mask.data.size() != picture.pixel_count())
        return picture;
    const std::optional<HoleBox> box = hole_box(mask);
    if (!box) return picture;
    std::optional<SearchFill> fill =
        search_fill(picture, MaskBox{mask.data.data(), 0, 0, mask.width, mask.height}, *box, params, stop, progress);
    if (!fill) return std::nullopt;
    if (fill->fast) return inpaint_fast(picture, mask, kFastRadius);
    return paste_region(picture, fill->region, fill->hole, fill->x0, fill->y0);
}

RgbaBitmap remove_object(const RgbaBitmap& picture, const GrayMask& mask, bool fast) {
    return *remove_object(picture, mask, fast, std::stop_token());
}

std::optional<RgbaBitmap> remove_object(const RgbaBitmap& picture, const GrayMask& mask, bool fast,
                                        const std::stop_token& stop, std::atomic<float>* progress) {
    if (fast) {
        RgbaBitmap out = inpaint_fast(picture, mask, kFastRadius);
        if (progress) progress->store(1.0f, std::memory_order_relaxed);
        return out;
    }
    return inpaint(picture, mask, kRemovalParams, stop, progress);
}

std::optional<PicturePatch> remove_object_patch(const RgbaBitmap& picture, const HoleMask& hole, bool fast,
                                                const std::stop_token& stop, std::atomic<float>* progress) {
    const GrayMask& m = hole.mask;
    const std::optional<HoleBox> in_mask =
        m.data.size() == std::size_t(m.width) * m.height ? hole_box(m) : std::nullopt;
    const bool inside =
        std::uint64_t(hole.x) + m.width <= picture.width && std::uint64_t(hole.y) + m.height <= picture.height;
    if (!in_mask || !inside) {
        if (progress) progress->store(1.0f, std::memory_order_relaxed);
        return PicturePatch{hole.x, hole.y, RgbaBitmap()};
    }
    const MaskBox mask{m.data.data(), hole.x, hole.y, m.width, m.height};
    const HoleBox box{in_mask->x0 + hole.x, in_mask->y0 + hole.y, in_mask->x1 + hole.x, in_mask->y1 + hole.y};
    if (!fast) {
        std::optional<SearchFill> fill = search_fill(picture, mask, box, kRemovalParams, stop, progress);
        if (!fill) return std::nullopt;
        if (!fill->fast) return search_patch(picture, *fill);
    }
    PicturePatch out = fast_patch(picture, mask, box);
    if (progress) progress->store(1.0f, std::memory_order_relaxed);
    return out;
}

HoleMask hole_of(const GrayMask& mask) {
    const std::optional<HoleBox> box =
        mask.data.size() == std::size_t(mask.width) * mask.height ? hole_box(mask) : std::nullopt;
    if (!box) return HoleMask{};
    HoleMask out{box->x0, box->y0, GrayMask(box->x1 - box->x0, box->y1 - box->y0)};
    for (std::uint32_t y = box->y0; y < box->y1; ++y)
        std::copy_n(mask.data.begin() + std::ptrdiff_t(std::size_t(y) * mask.width + box->x0), out.mask.width,
                    out.mask.data.begin() + std::ptrdiff_t(std::size_t(y - box->y0) * out.mask.width));
    return out;
}

void paste_patch(RgbaBitmap& picture, const PicturePatch& patch) {
    const RgbaBitmap& p = patch.pixels;
    if (patch.x >= picture.width || patch.y >= picture.height) return;
    const std::uint32_t w = std::min(p.width, picture.width - patch.x),
                        h = std::min(p.height, picture.height - patch.y);
    parallel_rows(
        h,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y)
                std::copy_n(p.row(std::uint32_t(y)), std::size_t(w) * 4,
                            picture.at(patch.x, patch.y + std::uint32_t(y)));
        },
        16);
}

}  // namespace vx
