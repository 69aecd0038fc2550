#include "engine/smart/object_removal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/parallel.hpp"

namespace vx {

namespace {

constexpr float kMaxDistance = std::numeric_limits<float>::max();

std::int32_t trunc_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return std::int32_t(v);
}

// The working state of one level: its grown hole, targets and sources.
struct LevelSearch {
    const FloatRegion& px;
    std::int64_t w, h, r;
    std::vector<std::uint8_t> grown;
    std::vector<std::uint32_t> targets;
    std::vector<std::uint32_t> sources;

    bool valid_source(std::int64_t x, std::int64_t y) const {
        return x >= r && y >= r && x + r < w && y + r < h && !grown[std::size_t(y * w + x)];
    }
    bool is_target(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < w && y < h && grown[std::size_t(y * w + x)];
    }
};

PyramidLevel halve(const PyramidLevel& fine) {
    const std::uint64_t w = fine.region.width, h = fine.region.height;
    PyramidLevel out;
    out.region.width = std::max<std::uint64_t>(w / 2, 1);
    out.region.height = std::max<std::uint64_t>(h / 2, 1);
    const std::uint64_t cw = out.region.width, ch = out.region.height;
    out.region.pixels.resize(cw * ch * 4);
    out.hole.assign(cw * ch, 0);
    for (std::uint64_t y = 0; y < ch; ++y) {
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
    return out;
}

// Larger side of the box of set flags; 0 when none is set.
std::uint64_t hole_extent(const std::vector<std::uint8_t>& flags, std::uint64_t w) {
    std::uint64_t x0 = UINT64_MAX, y0 = UINT64_MAX, x1 = 0, y1 = 0;
    bool any = false;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) continue;
        any = true;
        const std::uint64_t x = i % w, y = i / w;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return any ? std::max(x1 - x0, y1 - y0) + 1 : 0;
}

// Whether the level has a valid source position: a complete patch clear of the hole grown by r.
bool has_source(const PyramidLevel& level, std::int64_t r) {
    const std::int64_t w = std::int64_t(level.region.width), h = std::int64_t(level.region.height);
    const std::vector<std::uint8_t> grown = dilate_mask(level.hole, std::uint32_t(w), std::uint32_t(h), std::uint32_t(r));
    for (std::int64_t y = r; y + r < h; ++y)
        for (std::int64_t x = r; x + r < w; ++x)
            if (!grown[std::size_t(y * w + x)]) return true;
    return false;
}

// Colours and matches of the next finer level from the current one.
void carry_up(const PyramidLevel& coarse, const MatchField& coarse_match, PyramidLevel& fine, MatchField& fine_match) {
    const std::int64_t cw = std::int64_t(coarse.region.width), ch = std::int64_t(coarse.region.height);
    const std::int64_t fw = std::int64_t(fine.region.width), fh = std::int64_t(fine.region.height);
    for (std::int64_t y = 0; y < fh; ++y)
        for (std::int64_t x = 0; x < fw; ++x) {
            if (!fine.hole[std::size_t(y * fw + x)]) continue;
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
    for (std::int64_t y = 0; y < fh; ++y)
        for (std::int64_t x = 0; x < fw; ++x) {
            const std::size_t ci = std::size_t(std::min(y / 2, ch - 1) * cw + std::min(x / 2, cw - 1));
            const std::int32_t mx = coarse_match.xy[ci * 2], my = coarse_match.xy[ci * 2 + 1];
            if (mx == -1) continue;
            const std::size_t fi = std::size_t(y * fw + x);
            fine_match.xy[fi * 2] = 2 * mx + std::int32_t(x % 2);
            fine_match.xy[fi * 2 + 1] = 2 * my + std::int32_t(y % 2);
        }
}

// The vote of pixel (x, y): the overlapping source patches weighted by their distances.
void vote_pixel(const LevelSearch& s, const MatchField& match, const std::vector<float>& dist, float m,
                std::int64_t x, std::int64_t y, float out[4]) {
    float acc[4] = {0, 0, 0, 0};
    float wsum = 0.0f;
    for (std::int64_t dy = -s.r; dy <= s.r; ++dy)
        for (std::int64_t dx = -s.r; dx <= s.r; ++dx) {
            const std::int64_t qx = x - dx, qy = y - dy;
            if (!s.is_target(qx, qy)) continue;
            const std::size_t qi = std::size_t(qy * s.w + qx);
            const std::int64_t mx = match.xy[qi * 2], my = match.xy[qi * 2 + 1];
            const float wgt = std::max(std::exp(-dist[qi] / (2.0f * m)), 1e-8f);
            const float* p = s.px.at(std::uint64_t(mx + dx), std::uint64_t(my + dy));
            for (int k = 0; k < 4; ++k) acc[k] += wgt * p[k];
            wsum += wgt;
        }
    const float* own = s.px.at(std::uint64_t(x), std::uint64_t(y));
    for (int k = 0; k < 4; ++k) out[k] = wsum > 0.0f ? acc[k] / wsum : own[k];
}

}  // namespace

std::vector<std::uint8_t> dilate_mask(std::span<const std::uint8_t> flags, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t radius) {
    const std::size_t n = std::size_t(width) * height;
    if (n == 0) return {};
    std::vector<std::uint8_t> rows(n, 0), out(n, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            if (i >= flags.size() || !flags[i]) continue;
            const std::uint32_t a = x > radius ? x - radius : 0;
            const std::uint32_t b = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(x) + radius, width - 1));
            std::fill(rows.begin() + std::ptrdiff_t(std::size_t(y) * width + a),
                      rows.begin() + std::ptrdiff_t(std::size_t(y) * width + b + 1), 1);
        }
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!rows[std::size_t(y) * width + x]) continue;
            const std::uint32_t a = y > radius ? y - radius : 0;
            const std::uint32_t b = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(y) + radius, height - 1));
            for (std::uint32_t yy = a; yy <= b; ++yy) out[std::size_t(yy) * width + x] = 1;
        }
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

std::optional<RgbaBitmap> inpaint(const RgbaBitmap& picture, const GrayMask& mask, const InpaintParams& params,
                                  const std::stop_token& stop) {
    if (mask.width != picture.width || mask.height != picture.height || mask.data.size() != picture.pixel_count())
        return picture;
    const std::optional<HoleBox> box = hole_box(mask);
    if (!box) return picture;
    const std::uint32_t W = picture.width, H = picture.height;
    const std::int64_t r = std::int64_t(std::min<std::uint64_t>(std::max<std::uint64_t>(params.radius, 1), 1 << 20));

    // Working rectangle around the hole.
    const std::uint32_t side = std::max(box->x1 - box->x0, box->y1 - box->y0);
    const std::uint32_t margin = std::min(std::max(side, 48u), std::max(W, H));
    const std::uint32_t x0 = box->x0 > margin ? box->x0 - margin : 0;
    const std::uint32_t y0 = box->y0 > margin ? box->y0 - margin : 0;
    const std::uint32_t x1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(box->x1) + margin, W));
    const std::uint32_t y1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(box->y1) + margin, H));
    const std::uint32_t rw = x1 - x0, rh = y1 - y0;

    std::vector<PyramidLevel> levels(1);
    levels[0].region = crop_to_float(picture, x0, y0, rw, rh);
    {
        std::vector<std::uint8_t> painted(std::size_t(rw) * rh);
        for (std::uint32_t y = 0; y < rh; ++y)
            for (std::uint32_t x = 0; x < rw; ++x)
                painted[std::size_t(y) * rw + x] = mask.data[std::size_t(y0 + y) * W + (x0 + x)] >= 128;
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
    while (levels.size() > 1 && !has_source(levels.back(), r)) levels.pop_back();
    inpaint_telea(levels.back().region, levels.back().hole, 5.0f);

    std::uint64_t state = xorshift_seed_state(params.seed);
    MatchField match(std::uint32_t(levels.back().region.width), std::uint32_t(levels.back().region.height));
    std::vector<float> dist;
    for (std::size_t li = levels.size(); li-- > 0;) {
        PyramidLevel& level = levels[li];
        const std::int64_t w = std::int64_t(level.region.width), h = std::int64_t(level.region.height);
        const std::uint64_t rounds = li == 0 ? std::max<std::uint64_t>(params.iterations, 2) : params.iterations + 2;
        LevelSearch s{level.region, w, h, r, dilate_mask(level.hole, std::uint32_t(w), std::uint32_t(h), std::uint32_t(r)),
                      {}, {}};
        for (std::int64_t i = 0; i < w * h; ++i) {
            if (s.grown[std::size_t(i)]) s.targets.push_back(std::uint32_t(i));
            else if (s.valid_source(i % w, i / w)) s.sources.push_back(std::uint32_t(i));
        }
        if (s.sources.empty()) return inpaint_fast(picture, mask, 6.0f);

        auto mx_of = [&](std::uint32_t t) -> std::int32_t& { return match.xy[std::size_t(t) * 2]; };
        auto my_of = [&](std::uint32_t t) -> std::int32_t& { return match.xy[std::size_t(t) * 2 + 1]; };
        for (std::uint32_t t : s.targets) {
            if (s.valid_source(mx_of(t), my_of(t))) continue;
            const std::uint32_t src = s.sources[xorshift64(state) % s.sources.size()];
            mx_of(t) = std::int32_t(src % std::uint64_t(w));
            my_of(t) = std::int32_t(src / std::uint64_t(w));
        }
        dist.assign(std::size_t(w * h), kMaxDistance);
        auto rescore = [&] {
            for (std::uint32_t t : s.targets)
                dist[t] = patch_distance(level.region, t % w, t / w, mx_of(t), my_of(t), r, kMaxDistance);
        };
        rescore();

        std::vector<float> ranked;
        HugeVec<float> voted;
        // Weight scale (the upper quartile of the finite distances), the vote of every hole pixel
        // from the pixels as they were, written all at once, and the re-scoring.
        auto vote_and_rescore = [&] {
            ranked.clear();
            for (std::uint32_t t : s.targets)
                if (std::isfinite(dist[t])) ranked.push_back(dist[t]);
            float m = 1.0f;
            if (!ranked.empty()) {
                const std::size_t kth = std::min(3 * ranked.size() / 4, ranked.size() - 1);
                std::nth_element(ranked.begin(), ranked.begin() + std::ptrdiff_t(kth), ranked.end());
                m = std::max(ranked[kth], 1.0f);
            }
            voted.resize(std::size_t(w * h) * 4);
            parallel_rows(std::size_t(h), [&](std::size_t ya, std::size_t yb) {
                for (std::int64_t y = std::int64_t(ya); y < std::int64_t(yb); ++y)
                    for (std::int64_t x = 0; x < w; ++x)
                        if (level.hole[std::size_t(y * w + x)])
                            vote_pixel(s, match, dist, m, x, y, voted.data() + std::size_t(y * w + x) * 4);
            });
            for (std::size_t i = 0, n = std::size_t(w * h); i < n; ++i)
                if (level.hole[i]) std::copy_n(voted.data() + i * 4, 4, level.region.pixels.data() + i * 4);
            rescore();
        };
        // A finer level starts from the coarser level's colours enlarged, which are smooth: its
        // targets would then match the smoothest sources and the fill would lose the texture
        // level by level. One vote of the matches carried up first paints the hole with the
        // full-resolution pixels those matches point at, so the search compares real texture.
        if (li + 1 < levels.size()) vote_and_rescore();
        for (std::uint64_t it = 0; it < rounds; ++it) {
            for (std::uint64_t p = 0; p < params.passes; ++p) {
                if (stop.stop_requested()) return std::nullopt;
                const bool forward = p % 2 == 0;
                const std::int64_t o = forward ? -1 : 1;
                const std::size_t nt = s.targets.size();
                for (std::size_t k = 0; k < nt; ++k) {
                    const std::uint32_t t = s.targets[forward ? k : nt - 1 - k];
                    const std::int64_t x = t % w, y = t / w;
                    std::int64_t bx = mx_of(t), by = my_of(t);
                    float bd = dist[t];
                    auto consider = [&](std::int64_t cx, std::int64_t cy) {
                        if (cx < 0 || cy < 0 || !s.valid_source(cx, cy)) return;
                        const float d = patch_distance(level.region, x, y, cx, cy, r, bd);
                        if (d < bd) {
                            bd = d;
                            bx = cx;
                            by = cy;
                        }
                    };
                    if (s.is_target(x + o, y)) {
                        const std::uint32_t q = std::uint32_t(y * w + x + o);
                        consider(std::int64_t(mx_of(q)) - o, my_of(q));
                    }
                    if (s.is_target(x, y + o)) {
                        const std::uint32_t q = std::uint32_t((y + o) * w + x);
                        consider(mx_of(q), std::int64_t(my_of(q)) - o);
                    }
                    float R = float(std::max(w, h));
                    do {
                        const float u = xorshift_unit(xorshift64(state)) * 2.0f - 1.0f;
                        const float v = xorshift_unit(xorshift64(state)) * 2.0f - 1.0f;
                        consider(bx + trunc_to_i32(u * R), by + trunc_to_i32(v * R));
                        R *= 0.5f;
                    } while (R >= 1.0f);
                    mx_of(t) = std::int32_t(bx);
                    my_of(t) = std::int32_t(by);
                    dist[t] = bd;
                }
            }
            vote_and_rescore();
        }
        if (li == 0) break;
        PyramidLevel& finer = levels[li - 1];
        MatchField next(std::uint32_t(finer.region.width), std::uint32_t(finer.region.height));
        carry_up(level, match, finer, next);
        match = std::move(next);
    }
    return paste_region(picture, levels[0].region, levels[0].hole, x0, y0);
}

RgbaBitmap remove_object(const RgbaBitmap& picture, const GrayMask& mask, bool fast) {
    return *remove_object(picture, mask, fast, std::stop_token());
}

std::optional<RgbaBitmap> remove_object(const RgbaBitmap& picture, const GrayMask& mask, bool fast,
                                        const std::stop_token& stop) {
    if (fast) return inpaint_fast(picture, mask, 6.0f);
    return inpaint(picture, mask, InpaintParams{3, 4, 4, 1234}, stop);
}

}  // namespace vx
