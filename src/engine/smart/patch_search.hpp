// The pieces of the removal's patch search that run on many pixels at once: the 8-bit features a
// patch is compared by (colour and the luma gradient, so that a smooth patch no longer passes for
// a textured one), their sum of absolute differences with SSE2 and early exit, one propagation
// and random-search pass over a level in checkerboard tiles (the same result for any thread
// count), the vote that turns the matches into colours (a mean-shift step keeps the dominant
// colour instead of averaging unlike patches into a blur), and the first fill of the coarsest
// level from its border inwards, each pixel copied from the best match of its known part.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stop_token>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/smart/fast_fill.hpp"

namespace vx {

// Per pixel 8 bytes: R, G, B, the horizontal and vertical luma differences (halved, + 128), the
// guide (its value times guide_scale, or 0 without one), 0, 0.
struct PatchFeatures {
    std::int64_t width = 0, height = 0;
    HugeVec<std::uint8_t> bytes;
    // One float per pixel of the region that no vote changes (the texture energy the known
    // surroundings give each place), or none.
    const float* guide = nullptr;
    float guide_scale = 0.0f;
    const std::uint8_t* at(std::int64_t x, std::int64_t y) const { return bytes.data() + (y * width + x) * 8; }
};

// Features of the whole region.
PatchFeatures make_features(const FloatRegion& region, const float* guide = nullptr, float guide_scale = 0.0f);
// Features again for the rows y0 .. y1 - 1 (and the rows beside them), after those pixels changed.
void update_features(PatchFeatures& f, const FloatRegion& region, std::int64_t y0, std::int64_t y1);

// Sum of absolute feature differences of the target's in-level pixels against the source patch,
// over the number of pixels compared; the largest finite float once a row ends above
// threshold x patch area. The source patch lies inside the level.
float feature_distance(const PatchFeatures& f, std::int64_t tx, std::int64_t ty, std::int64_t sx, std::int64_t sy,
                       std::int64_t r, float threshold);

// A rectangle of a level: x0, y0 inclusive, x1, y1 exclusive.
struct LevelBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t width() const { return x1 - x0; }
    std::int64_t height() const { return y1 - y0; }
    bool contains(std::int64_t x, std::int64_t y) const { return x >= x0 && y >= y0 && x < x1 && y < y1; }
};
// The box of the set flags of a w x h raster; empty (all 0) when none is set.
LevelBox flag_box(const std::vector<std::uint8_t>& flags, std::int64_t w, std::int64_t h);

// The working state of one level: pixels, features and hole flags of the whole level; the grown
// hole (the hole dilated by r: the targets, whose patches overlap the hole), the matches (x, y
// per pixel, level coordinates) and their distances, kept for the box of the grown hole only.
struct SearchLevel {
    FloatRegion* px = nullptr;
    const std::vector<std::uint8_t>* hole = nullptr;
    PatchFeatures features;
    std::int64_t w = 0, h = 0, r = 0;
    LevelBox box;
    std::vector<std::uint8_t> grown;
    std::vector<std::int32_t> match;
    std::vector<float> dist;
    // On a finer level, where each target's match was carried up from (x, y per target, -1 for
    // none); a source farther than `reach` from it in x or in y is never taken, so that the
    // finer levels refine the structure the coarser ones chose instead of making up their own.
    // Empty: every valid source may be taken.
    std::vector<std::int32_t> anchor;
    std::int64_t reach = 0;
    // Per pixel of the level, 1 where a source patch would bring in a colour that the hole's
    // border does not hold (a distinct object elsewhere); such a source is never taken. None: every
    // source may be.
    const std::vector<std::uint8_t>* refused = nullptr;
    mutable std::vector<float> weight;  // the vote's scratch: each target's weight

    std::size_t at(std::int64_t x, std::int64_t y) const {
        return std::size_t((y - box.y0) * box.width() + (x - box.x0));
    }
    bool is_target(std::int64_t x, std::int64_t y) const { return box.contains(x, y) && grown[at(x, y)]; }
    bool valid_source(std::int64_t x, std::int64_t y) const {
        return x >= r && y >= r && x + r < w && y + r < h && !is_target(x, y) &&
               !(refused && (*refused)[std::size_t(y * w + x)]);
    }
    // Whether the source lies within reach of the target's anchor (always without one).
    bool near_anchor(std::size_t t, std::int64_t x, std::int64_t y) const {
        if (anchor.empty() || anchor[t * 2] < 0) return true;
        return std::abs(x - anchor[t * 2]) <= reach && std::abs(y - anchor[t * 2 + 1]) <= reach;
    }
};

// The box of the level's hole grown by r (cut at the level's edges) and the grown hole inside it.
void grow_targets(SearchLevel& s);

// One pass of propagation and random search over every target, forward (from the top left) or
// backward. The level is cut into square tiles coloured like a checkerboard; the tiles of one
// colour run in parallel, each with its own generator seeded from `seed` and the tile, then those
// of the other colour. The random search starts at `search_radius` and halves down to 1. Returns
// false when stopped.
bool search_pass(SearchLevel& s, bool forward, std::uint64_t seed, float search_radius, const std::stop_token& stop);

// Distances of every target's match, computed afresh.
void rescore(SearchLevel& s);

// Options of the vote.
struct VoteOptions {
    bool mean_shift = true;  // refine the weighted mean towards the dominant colour
    // When given, the voted forward differences too: per pixel of the box 8 floats, the step to
    // the pixel on the right (R, G, B, A) and to the pixel below, each the mean of the steps the
    // overlapping source patches take there, with the weights of the colour's vote.
    float* steps = nullptr;
};

// New colours of every pixel of `box` whose `flags` byte is set, from the patches overlapping it,
// written into `out` (4 floats per pixel of the box, row-major; other pixels untouched). Returns
// false when stopped.
bool vote(const SearchLevel& s, const std::vector<std::uint8_t>& flags, const LevelBox& box, const VoteOptions& options,
          float* out, const std::stop_token& stop);

// The coarsest level's first fill: the hole is filled layer by layer from its border inwards, each
// pixel taking the centre of the source patch that best matches the known and already filled
// part of its own patch, and keeping that source as its match.
void fill_from_border(SearchLevel& s);

}  // namespace vx
