/*
 * Finds, for each pixel whose patch overlaps a hole, a similar patch in the known surroundings,
 * and turns those matches into colours. A SearchLevel carries the shared state: grow_targets fixes
 * the box by which grown, match and dist are indexed, so it has to run before anything that uses
 * them. search_pass compares patches through the byte features and not the float pixels, so once
 * pixels change, update_features and then rescore must run before another pass, or old distances
 * decide which candidates win. vote reads matches and distances and writes to a separate buffer,
 * while fill_from_border writes pixels and matches straight into the level.
 */
#include "engine/smart/patch_search.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/parallel.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/smart/object_removal.hpp"

namespace vx {

namespace {

// Marks a patch as rejected or not yet scored. Candidates are accepted with a strict less-than, so
// a rejected one cannot replace a match.
constexpr float kMaxDistance = std::numeric_limits<float>::max();
// Tile side in pixels. It also fixes how the random sequences are dealt out, so another value
// gives another result for the same seed.
constexpr std::int64_t kTile = 32;
// The smallest squared bandwidth of the vote's mean shift (RGB summed).
constexpr float kMinBand = 9.0f;

// Converting an out-of-range float to an integer is undefined in C++, hence the explicit bounds.
// 2147483647 is not a float and rounds up to 2^31, so the test with >= catches the first value
// that no longer fits.
std::int32_t trunc_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return std::int32_t(v);
}

// Rounds halves up, then clamps: 127.5 becomes 128, -3 becomes 0 and 300 becomes 255.
std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f)); }

float luma(const float* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

// The generator of one tile of one pass: the pass's seed mixed with the tile (splitmix64).
std::uint64_t tile_state(std::uint64_t seed, std::uint64_t tile) {
    // Seeding by tile number and not by thread keeps the random sequence of a tile the same
    // however the tiles are shared out.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (tile + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return xorshift_seed_state(z ^ (z >> 31));
}

// Rewrites the feature bytes of the columns x0 to x1 - 1 and rows y0 to y1 - 1 from the pixels.
// Each row reads the pixel rows above and below but writes its own feature row, so rows can run in
// parallel.
void features_of_rows(PatchFeatures& f, const FloatRegion& region, std::int64_t x0, std::int64_t x1, std::int64_t y0,
                      std::int64_t y1) {
    const std::int64_t w = f.width, h = f.height;
    parallel_rows(
        std::size_t(y1 - y0),
        [&](std::size_t a, std::size_t b) {
            for (std::int64_t y = y0 + std::int64_t(a); y < y0 + std::int64_t(b); ++y) {
                // At the level's edge the missing neighbour is replaced by the pixel itself. The
                // difference is still halved, so an edge pixel shows half the slope that the same
                // ramp has inside.
                const std::int64_t yu = std::max<std::int64_t>(y - 1, 0), yd = std::min(y + 1, h - 1);
                for (std::int64_t x = x0; x < x1; ++x) {
                    const std::int64_t xl = std::max<std::int64_t>(x - 1, 0), xr = std::min(x + 1, w - 1);
                    const float* p = region.at(std::uint64_t(x), std::uint64_t(y));
                    const float gx = (luma(region.at(std::uint64_t(xr), std::uint64_t(y))) -
                                      luma(region.at(std::uint64_t(xl), std::uint64_t(y)))) *
                                     0.5f;
                    const float gy = (luma(region.at(std::uint64_t(x), std::uint64_t(yd))) -
                                      luma(region.at(std::uint64_t(x), std::uint64_t(yu)))) *
                                     0.5f;
                    std::uint8_t* o = f.bytes.data() + (y * w + x) * 8;
                    o[0] = to_byte(p[0]);
                    o[1] = to_byte(p[1]);
                    o[2] = to_byte(p[2]);
                    // The offset of 128 lets a signed slope fit a byte: luma 100 on the left and
                    // 200 on the right give 50, stored as 178. For pixels from 0 to 255 the halved
                    // difference stays within 127.5 either way, so almost nothing is clamped.
                    o[3] = to_byte(gx + 128.0f);
                    o[4] = to_byte(gy + 128.0f);
                    o[5] = f.guide ? to_byte(f.guide[y * w + x] * f.guide_scale) : 0;
                    // Padding to 8 bytes puts exactly two pixels in an SSE register. The two bytes
                    // must be equal in every pixel, or they would add to each distance.
                    o[6] = o[7] = 0;
                }
            }
        },
        8);
}

// The weight scale: the upper quartile of the finite distances of the targets, at least 1.
float weight_scale(const SearchLevel& s) {
    // An upper quartile is not moved by a few very bad matches as a mean would be. With 10
    // distances the index is 7, the eighth smallest. The lower bound of 1 keeps the division in
    // vote from reaching zero when the matches are perfect.
    std::vector<float> ranked;
    for (std::size_t i = 0; i < s.grown.size(); ++i)
        if (s.grown[i] && std::isfinite(s.dist[i])) ranked.push_back(s.dist[i]);
    if (ranked.empty()) return 1.0f;
    const std::size_t kth = std::min(3 * ranked.size() / 4, ranked.size() - 1);
    std::nth_element(ranked.begin(), ranked.begin() + std::ptrdiff_t(kth), ranked.end());
    return std::max(ranked[kth], 1.0f);
}

}  // namespace

// Sets box and grown but leaves match, dist and anchor as they are; these must be sized for the
// new box before at() is used to index them.
void grow_targets(SearchLevel& s) {
    const LevelBox hb = flag_box(*s.hole, s.w, s.h);
    // Without a hole the box is empty, so is_target is false everywhere and the loops over targets
    // do nothing.
    if (hb.width() <= 0) {
        s.box = LevelBox{};
        s.grown.clear();
        return;
    }
    // A hole in columns 10 to 12 with r = 3 gives x0 = 7 and x1 = 16. Every pixel the dilation can
    // reach lies in this box, so dilating the crop gives the same flags as dilating the whole
    // level.
    s.box = LevelBox{std::max<std::int64_t>(hb.x0 - s.r, 0), std::max<std::int64_t>(hb.y0 - s.r, 0),
                     std::min(hb.x1 + s.r, s.w), std::min(hb.y1 + s.r, s.h)};
    const std::int64_t bw = s.box.width(), bh = s.box.height();
    std::vector<std::uint8_t> crop(std::size_t(bw * bh));
    for (std::int64_t y = 0; y < bh; ++y)
        std::copy_n(s.hole->data() + std::size_t((s.box.y0 + y) * s.w + s.box.x0), std::size_t(bw),
                    crop.data() + std::size_t(y * bw));
    s.grown = dilate_mask(crop, std::uint32_t(bw), std::uint32_t(bh), std::uint32_t(s.r));
}

// The guide is kept as a pointer, not copied, because update_features reads it again; it must live
// as long as the features are updated.
PatchFeatures make_features(const FloatRegion& region, const float* guide, float guide_scale) {
    PatchFeatures f;
    f.guide = guide;
    f.guide_scale = guide_scale;
    f.width = std::int64_t(region.width);
    f.height = std::int64_t(region.height);
    f.bytes.resize(std::size_t(f.width * f.height) * 8);
    features_of_rows(f, region, 0, f.width, 0, f.height);
    return f;
}

void update_features(PatchFeatures& f, const FloatRegion& region, std::int64_t y0, std::int64_t y1) {
    // The vertical slope of a row depends on the rows beside it, so a change in rows 10 to 19 also
    // alters the features of rows 9 and 20.
    features_of_rows(f, region, 0, f.width, std::max<std::int64_t>(y0 - 1, 0), std::min(y1 + 1, f.height));
}

// The limit is taken for the full patch area but the result is divided by the pixels really
// compared. With r = 3 and threshold 10 the limit is 490; a target patch cut to 28 pixels with a
// sum of 400 passes it and returns about 14.3. Callers must therefore still compare the result
// with their best.
float feature_distance(const PatchFeatures& f, std::int64_t tx, std::int64_t ty, std::int64_t sx, std::int64_t sy,
                       std::int64_t r, float threshold) {
    const std::int64_t w = f.width, h = f.height;
    // Offsets are cut where the target's patch leaves the level. The source is not checked here,
    // so its whole patch has to lie inside, which valid_source ensures for searched candidates.
    const std::int64_t dx0 = std::max(-r, -tx), dx1 = std::min(r, w - 1 - tx);
    const std::int64_t dy0 = std::max(-r, -ty), dy1 = std::min(r, h - 1 - ty);
    if (dx0 > dx1 || dy0 > dy1) return kMaxDistance;
    const std::int64_t n = dx1 - dx0 + 1;
    const double limit = double(threshold) * double((2 * r + 1) * (2 * r + 1));
    // Each SAD yields two sums, one per pixel, in the two 64-bit halves; they are joined after
    // every row for the early exit.
    __m128i acc = _mm_setzero_si128();
    std::int64_t sum = 0;
    for (std::int64_t dy = dy0; dy <= dy1; ++dy) {
        const std::uint8_t* t = f.at(tx + dx0, ty + dy);
        const std::uint8_t* s = f.at(sx + dx0, sy + dy);
        std::int64_t k = 0;
        for (; k + 2 <= n; k += 2)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8 * k)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * k))));
        // An uncut patch has an odd width, so one pixel is left over. Loading just 8 bytes keeps
        // it from counting the next column and from reading past the end of the last row.
        if (k < n)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + 8 * k)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8 * k))));
        sum = _mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
        if (double(sum) > limit) return kMaxDistance;
    }
    return float(sum) / float(n * (dy1 - dy0 + 1));
}

// Improves match and dist in place. A match changes only for a strictly smaller distance, so a
// pass cannot make a target worse, and dist must already belong to the current features.
bool search_pass(SearchLevel& s, bool forward, std::uint64_t seed, float search_radius, const std::stop_token& stop) {
    const std::int64_t tw = (s.box.width() + kTile - 1) / kTile, th = (s.box.height() + kTile - 1) / kTile;
    // Forward passes look at the left and upper neighbours, backward ones at the right and lower,
    // which inside a tile were visited just before. A good match can so travel across a whole tile
    // in one pass.
    const std::int64_t o = forward ? -1 : 1;
    std::atomic<bool> stopped{false};
    // A target reads the matches of direct neighbours, and across a tile's edge these belong to
    // the other colour. As that colour is not running, no match is read while another thread
    // writes it.
    for (int colour = 0; colour < 2; ++colour) {
        std::vector<std::int64_t> tiles;
        for (std::int64_t ty = 0; ty < th; ++ty)
            for (std::int64_t tx = 0; tx < tw; ++tx)
                if ((tx + ty) % 2 == colour) tiles.push_back(ty * tw + tx);
        parallel_rows(tiles.size(), [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) {
                // Stopping is looked at between tiles, so each target keeps a match and distance
                // that belong together even when the pass ends early.
                if (stop.stop_requested()) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                const std::int64_t tile = tiles[i];
                const std::int64_t x0 = s.box.x0 + (tile % tw) * kTile, y0 = s.box.y0 + (tile / tw) * kTile;
                const std::int64_t x1 = std::min(x0 + kTile, s.box.x1), y1 = std::min(y0 + kTile, s.box.y1);
                std::uint64_t state = tile_state(seed, std::uint64_t(tile));
                const std::int64_t n = (x1 - x0) * (y1 - y0);
                for (std::int64_t k = 0; k < n; ++k) {
                    const std::int64_t kk = forward ? k : n - 1 - k;
                    const std::int64_t x = x0 + kk % (x1 - x0), y = y0 + kk / (x1 - x0);
                    const std::size_t t = s.at(x, y);
                    if (!s.grown[t]) continue;
                    std::int64_t bx = s.match[t * 2], by = s.match[t * 2 + 1];
                    float bd = s.dist[t];
                    auto consider = [&](std::int64_t cx, std::int64_t cy) {
                        // A neighbour without a match holds (-1, -1). The shift can raise one
                        // coordinate to 0, but the other stays -1, so the sign test still drops
                        // it.
                        if (cx < 0 || cy < 0 || !s.valid_source(cx, cy) || !s.near_anchor(t, cx, cy)) return;
                        const float d = feature_distance(s.features, x, y, cx, cy, s.r, bd);
                        if (d < bd) {
                            bd = d;
                            bx = cx;
                            by = cy;
                        }
                    };
                    if (s.is_target(x + o, y)) {
                        const std::size_t q = s.at(x + o, y);
                        // The neighbour's source is shifted back by the step between the two
                        // targets: if the left neighbour was matched to column 40, this pixel
                        // tries column 41, which continues the same copied piece.
                        consider(std::int64_t(s.match[q * 2]) - o, s.match[q * 2 + 1]);
                    }
                    if (s.is_target(x, y + o)) {
                        const std::size_t q = s.at(x, y + o);
                        consider(s.match[q * 2], std::int64_t(s.match[q * 2 + 1]) - o);
                    }
                    // A radius of 8 gives four tries, at 8, 4, 2 and 1. The centre is the best
                    // source so far, so a hit at a wide radius is refined by the narrower ones.
                    float R = search_radius;
                    do {
                        const float u = xorshift_unit(xorshift64(state)) * 2.0f - 1.0f;
                        const float v = xorshift_unit(xorshift64(state)) * 2.0f - 1.0f;
                        consider(bx + trunc_to_i32(u * R), by + trunc_to_i32(v * R));
                        R *= 0.5f;
                    } while (R >= 1.0f);
                    s.match[t * 2] = std::int32_t(bx);
                    s.match[t * 2 + 1] = std::int32_t(by);
                    s.dist[t] = bd;
                }
            }
        });
        if (stopped.load()) return false;
    }
    return true;
}

// The maximal threshold turns the early exit off, so dist receives true values. Matches are read
// unchecked: every target must already have a source whose patch lies inside the level.
void rescore(SearchLevel& s) {
    parallel_rows(std::size_t(s.box.height()), [&](std::size_t a, std::size_t b) {
        for (std::int64_t y = s.box.y0 + std::int64_t(a); y < s.box.y0 + std::int64_t(b); ++y)
            for (std::int64_t x = s.box.x0; x < s.box.x1; ++x) {
                const std::size_t t = s.at(x, y);
                if (s.grown[t])
                    s.dist[t] =
                        feature_distance(s.features, x, y, s.match[t * 2], s.match[t * 2 + 1], s.r, kMaxDistance);
            }
    });
}

LevelBox flag_box(const std::vector<std::uint8_t>& flags, std::int64_t w, std::int64_t h) {
    // The columns each row spans, found in parallel, then joined row by row.
    std::vector<std::int64_t> first(std::size_t(std::max<std::int64_t>(h, 0)), w), last(first.size(), -1);
    parallel_rows(
        first.size(),
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y) {
                const std::uint8_t* row = flags.data() + y * std::size_t(w);
                for (std::int64_t x = 0; x < w; ++x)
                    if (row[x]) {
                        // Columns are kept half-open: flags at 4 and 9 give first 4 and last 10. A
                        // row without flags keeps last at -1, by which the joining loop skips it.
                        first[y] = std::min(first[y], x);
                        last[y] = x + 1;
                    }
            }
        },
        64);
    LevelBox b{w, h, -1, -1};
    for (std::int64_t y = 0; y < h; ++y) {
        if (last[std::size_t(y)] < 0) continue;
        b.x0 = std::min(b.x0, first[std::size_t(y)]), b.x1 = std::max(b.x1, last[std::size_t(y)]);
        b.y0 = std::min(b.y0, y), b.y1 = y + 1;
    }
    return b.x1 < 0 ? LevelBox{} : b;
}

// A pixel's colour is the weighted mean of what each overlapping target patch would copy there.
// `out` must not be the level's own pixels, since other threads still read those as sources. When
// it returns false, `out` may be partly written.
bool vote(const SearchLevel& s, const std::vector<std::uint8_t>& flags, const LevelBox& box, const VoteOptions& options,
          float* out, const std::stop_token& stop) {
    const float m = weight_scale(s);
    // The scratch belongs to the level although the level is const, so two votes on the same level
    // must not run at once.
    std::vector<float>& weight = s.weight;
    weight.resize(s.grown.size());
    parallel_rows(std::size_t(s.box.height()), [&](std::size_t a, std::size_t b) {
        const std::size_t bw = std::size_t(s.box.width());
        // A distance equal to the scale gives a weight of about 0.61, twice the scale 0.37. The
        // floor keeps a pixel covered by hopeless matches alone from ending with a weight sum of
        // zero.
        for (std::size_t i = a * bw; i < b * bw; ++i)
            if (s.grown[i]) weight[i] = std::max(std::exp(-s.dist[i] / (2.0f * m)), 1e-8f);
    });
    std::atomic<bool> stopped{false};
    const std::int64_t r = s.r;
    parallel_rows(std::size_t(box.height()), [&](std::size_t a, std::size_t b) {
        if (stop.stop_requested()) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        // R, G, B, A and the weight of each overlapping patch's pixel.
        std::vector<__m128> cand(std::size_t((2 * r + 1) * (2 * r + 1)));
        std::vector<float> cand_w(cand.size());
        // The pixels right of and below each candidate in its source (cut at the level's edge).
        std::vector<float> cand_r(options.steps ? cand.size() * 4 : 0), cand_d(cand_r.size());
        std::vector<float> final_w(cand_r.size() / 4);
        for (std::int64_t y = box.y0 + std::int64_t(a); y < box.y0 + std::int64_t(b); ++y)
            for (std::int64_t x = box.x0; x < box.x1; ++x) {
                if (!flags[std::size_t(y * s.w + x)]) continue;
                std::size_t nc = 0;
                __m128 acc = _mm_setzero_ps();
                float wsum = 0.0f;
                for (std::int64_t dy = -r; dy <= r; ++dy) {
                    // The patch centred on q covers this pixel at offset (dx, dy). For x = 10 and
                    // dx = 2, q is column 8; if it was matched to column 50, the colour comes from
                    // column 52.
                    const std::int64_t qy = y - dy;
                    for (std::int64_t dx = -r; dx <= r; ++dx) {
                        const std::int64_t qx = x - dx;
                        if (!s.is_target(qx, qy)) continue;
                        const std::size_t qi = s.at(qx, qy);
                        const float wgt = weight[qi];
                        const std::int64_t sx = s.match[qi * 2] + dx, sy = s.match[qi * 2 + 1] + dy;
                        const __m128 p = _mm_loadu_ps(s.px->at(std::uint64_t(sx), std::uint64_t(sy)));
                        if (options.steps) {
                            std::copy_n(s.px->at(std::uint64_t(std::min(sx + 1, s.w - 1)), std::uint64_t(sy)), 4,
                                        cand_r.data() + nc * 4);
                            std::copy_n(s.px->at(std::uint64_t(sx), std::uint64_t(std::min(sy + 1, s.h - 1))), 4,
                                        cand_d.data() + nc * 4);
                        }
                        cand[nc] = p;
                        cand_w[nc++] = wgt;
                        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(wgt), p));
                        wsum += wgt;
                    }
                }
                const std::size_t oi = std::size_t((y - box.y0) * box.width() + (x - box.x0));
                float* o = out + oi * 4;
                // No target patch covers the pixel, so it keeps its present colour and gets zero
                // steps. The negated test catches a NaN sum as well.
                if (!(wsum > 0.0f)) {
                    std::copy_n(s.px->at(std::uint64_t(x), std::uint64_t(y)), 4, o);
                    if (options.steps) std::fill_n(options.steps + oi * 8, 8, 0.0f);
                    continue;
                }
                // The weights the colour was last taken with, for the steps.
                for (std::size_t c = 0; c < nc && options.steps; ++c) final_w[c] = cand_w[c];
                __m128 mean = _mm_div_ps(acc, _mm_set1_ps(wsum));
                // The squared RGB distance of a candidate from the mean, summed in R, G, B order.
                auto dist2 = [&](const __m128 p) {
                    const __m128 d = _mm_sub_ps(p, mean);
                    alignas(16) float sq[4];
                    _mm_store_ps(sq, _mm_mul_ps(d, d));
                    return sq[0] + sq[1] + sq[2];
                };
                if (options.mean_shift) {
                    // Mean shift: weights fall with the distance from the current mean (a Cauchy
                    // kernel whose bandwidth follows the spread), so the colours of the majority
                    // of the overlapping patches win over those of a few unlike ones.
                    for (int step = 0; step < 2; ++step) {
                        float spread = 0.0f;
                        for (std::size_t c = 0; c < nc; ++c) spread += cand_w[c] * dist2(cand[c]);
                        // The band is a quarter of the mean squared distance: a spread of 100
                        // gives 25, and a colour at squared distance 75 keeps a quarter of its
                        // weight. The floor avoids a division by zero when all candidates agree.
                        const float inv_band = 1.0f / std::max(spread / wsum * 0.25f, kMinBand);
                        __m128 nacc = _mm_setzero_ps();
                        float nsum = 0.0f;
                        for (std::size_t c = 0; c < nc; ++c) {
                            // Starts from the distance weights again in each step, so the
                            // penalties of the two steps do not multiply.
                            const float wgt = cand_w[c] / (1.0f + dist2(cand[c]) * inv_band);
                            if (options.steps) final_w[c] = wgt;
                            nacc = _mm_add_ps(nacc, _mm_mul_ps(_mm_set1_ps(wgt), cand[c]));
                            nsum += wgt;
                        }
                        if (!(nsum > 0.0f)) break;
                        mean = _mm_div_ps(nacc, _mm_set1_ps(nsum));
                    }
                }
                _mm_storeu_ps(o, mean);
                if (options.steps) {
                    __m128 sr = _mm_setzero_ps(), sd = _mm_setzero_ps();
                    float fsum = 0.0f;
                    for (std::size_t c = 0; c < nc; ++c) {
                        const __m128 wv = _mm_set1_ps(final_w[c]);
                        // The step is taken inside each source, between adjacent pixels of the
                        // same patch, so it is free of the jumps that arise where neighbouring
                        // pixels come from unlike sources.
                        sr = _mm_add_ps(sr, _mm_mul_ps(wv, _mm_sub_ps(_mm_loadu_ps(cand_r.data() + c * 4), cand[c])));
                        sd = _mm_add_ps(sd, _mm_mul_ps(wv, _mm_sub_ps(_mm_loadu_ps(cand_d.data() + c * 4), cand[c])));
                        fsum += final_w[c];
                    }
                    const __m128 inv = _mm_set1_ps(fsum > 0.0f ? 1.0f / fsum : 0.0f);
                    _mm_storeu_ps(options.steps + oi * 8, _mm_mul_ps(sr, inv));
                    _mm_storeu_ps(options.steps + oi * 8 + 4, _mm_mul_ps(sd, inv));
                }
            }
    });
    return !stopped.load();
}

// Needs grow_targets done and match sized. It sets matches for hole pixels, not for the ring of
// targets around them, and leaves features and dist as they were, so both must be renewed before a
// search.
void fill_from_border(SearchLevel& s) {
    const std::int64_t w = s.w, h = s.h, r = s.r;
    std::vector<std::uint32_t> sources;
    // valid_source rules out centres within r of the hole, so no source patch contains a pixel
    // that is still to be filled.
    for (std::int64_t y = r; y + r < h; ++y)
        for (std::int64_t x = r; x + r < w; ++x)
            if (s.valid_source(x, y)) sources.push_back(std::uint32_t(y * w + x));
    if (sources.empty()) return;
    std::vector<std::uint8_t> filled(s.hole->size());
    for (std::size_t i = 0; i < filled.size(); ++i) filled[i] = !(*s.hole)[i];
    FloatRegion& px = *s.px;
    std::vector<std::uint32_t> layer;
    std::vector<std::uint32_t> chosen;
    for (;;) {
        layer.clear();
        // The whole layer is collected before any of it is filled, so each of its pixels is
        // matched against earlier layers alone and the scan order has no influence. Diagonal
        // neighbours count too.
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                if (filled[std::size_t(y * w + x)]) continue;
                bool next = false;
                for (std::int64_t dy = -1; dy <= 1 && !next; ++dy)
                    for (std::int64_t dx = -1; dx <= 1 && !next; ++dx) {
                        const std::int64_t xx = x + dx, yy = y + dy;
                        next = xx >= 0 && yy >= 0 && xx < w && yy < h && filled[std::size_t(yy * w + xx)];
                    }
                if (next) layer.push_back(std::uint32_t(y * w + x));
            }
        if (layer.empty()) break;
        // Very large coarsest levels look at every stride-th source only.
        const std::size_t stride = std::max<std::size_t>(1, layer.size() * sources.size() / 400'000'000 + 1);
        chosen.assign(layer.size(), 0);
        parallel_rows(layer.size(), [&](std::size_t a, std::size_t b) {
            std::vector<std::int64_t> offsets;  // dx, dy of the known part of the patch
            for (std::size_t li = a; li < b; ++li) {
                const std::int64_t x = layer[li] % w, y = layer[li] / w;
                offsets.clear();
                for (std::int64_t dy = -r; dy <= r; ++dy)
                    for (std::int64_t dx = -r; dx <= r; ++dx) {
                        const std::int64_t xx = x + dx, yy = y + dy;
                        // A layer pixel has at least one filled neighbour, so with r of 1 or more
                        // the list is not empty and the division by count is defined.
                        if (xx >= 0 && yy >= 0 && xx < w && yy < h && filled[std::size_t(yy * w + xx)])
                            offsets.insert(offsets.end(), {dx, dy});
                    }
                const float count = float(offsets.size() / 2);
                float best = kMaxDistance;
                std::uint32_t best_src = sources[0];
                // The stride bounds the pairs compared per layer to about 400 million: 1000 pixels
                // and 900,000 sources give 900 million, 2 after the integer division, and so a
                // stride of 3.
                for (std::size_t si = 0; si < sources.size(); si += stride) {
                    const std::int64_t sx = sources[si] % w, sy = sources[si] / w;
                    const float limit = best * count;
                    float sum = 0.0f;
                    for (std::size_t k = 0; k < offsets.size() && sum <= limit; k += 2) {
                        const float* t = px.at(std::uint64_t(x + offsets[k]), std::uint64_t(y + offsets[k + 1]));
                        const float* q = px.at(std::uint64_t(sx + offsets[k]), std::uint64_t(sy + offsets[k + 1]));
                        // Pixels are compared directly, because the features are not refreshed as
                        // the layers grow inwards.
                        const float d0 = t[0] - q[0], d1 = t[1] - q[1], d2 = t[2] - q[2];
                        sum += d0 * d0 + d1 * d1 + d2 * d2;
                    }
                    // The first source has to be let in explicitly, since there is no real best to
                    // beat yet; later ones need a sum below the limit.
                    if (sum < limit || best == kMaxDistance) {
                        const float d = sum / count;
                        if (d < best) {
                            best = d;
                            best_src = sources[si];
                        }
                    }
                }
                chosen[li] = best_src;
            }
        });
        // Copying waits until all threads are done, since they read these pixels. Each source is
        // known from the start, so the order of the copies does not matter.
        for (std::size_t li = 0; li < layer.size(); ++li) {
            const std::size_t p = layer[li];
            std::copy_n(px.pixels.data() + std::size_t(chosen[li]) * 4, 4, px.pixels.data() + p * 4);
            const std::size_t t = s.at(std::int64_t(p % std::size_t(w)), std::int64_t(p / std::size_t(w)));
            s.match[t * 2] = std::int32_t(chosen[li] % std::uint64_t(w));
            s.match[t * 2 + 1] = std::int32_t(chosen[li] / std::uint64_t(w));
            filled[p] = 1;
        }
    }
}

}  // namespace vx
