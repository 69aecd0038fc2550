/*
 * Fills a marked hole in a picture from its edge inwards. inpaint_fast finds the hole's box, crops
 * it with a margin to floats, runs inpaint_telea on the crop and pastes just the marked pixels
 * back, so the others keep their bytes. During the fill, March holds the state and arrival time of
 * the pixels, and MinQueue hands out the border pixel with the smallest time. A filled pixel
 * becomes a source for later ones, so the visiting order shapes the result and the march runs on
 * one thread; the conversions around it run in parallel.
 */
#include "engine/smart/fast_fill.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/parallel.hpp"

namespace vx {

// ---- MinQueue

void MinQueue::sift_up(std::size_t i) {
    // The item is held aside while larger parents move down, then written once into the slot that
    // is left.
    const Item item = heap_[i];
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        // An equal key stops the climb, so a newer item stays below an equal parent. Changing this
        // changes the fill order.
        if (!(item.key < heap_[parent].key)) break;
        heap_[i] = heap_[parent];
        i = parent;
    }
    heap_[i] = item;
}

void MinQueue::push(std::uint64_t index, float key) {
    heap_.push_back(Item{index, key});
    sift_up(heap_.size() - 1);
}

std::optional<MinQueue::Item> MinQueue::pop() {
    if (heap_.empty()) return std::nullopt;
    const Item last = heap_.back();
    heap_.pop_back();
    if (heap_.empty()) return last;
    const Item top = heap_[0];
    // The gap walks down to the smaller child (the right one on ties) while two children exist.
    const std::size_t n = heap_.size();
    std::size_t gap = 0;
    for (;;) {
        const std::size_t l = 2 * gap + 1, r = l + 1;
        if (r < n) {
            const std::size_t c = heap_[r].key <= heap_[l].key ? r : l;
            heap_[gap] = heap_[c];
            gap = c;
        } else {
            // A lone left child is the last element of the heap, so the walk ends after it.
            if (l < n) {
                heap_[gap] = heap_[l];
                gap = l;
            }
            break;
        }
    }
    // The item was not compared on the way down and may be smaller than its new parent. Popping 0
    // from 0, 1, 2, 8, 9, 3, 4 puts 4 under 8, and sift_up then exchanges them.
    heap_[gap] = last;
    sift_up(gap);
    return top;
}

// ---- conversions

FloatRegion crop_to_float(const RgbaBitmap& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                          std::uint32_t height) {
    // Only what lies inside the picture: a rectangle reaching past its edges is cut there.
    x0 = std::min(x0, picture.width);
    // Both origins are cut before the sizes, so the subtractions below cannot wrap; an origin past
    // the edge gives size 0.
    y0 = std::min(y0, picture.height);
    width = std::min(width, picture.width - x0);
    height = std::min(height, picture.height - y0);
    FloatRegion r;
    r.width = width;
    r.height = height;
    r.pixels.resize(std::size_t(width) * height * 4);
    parallel_rows(
        height,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y) {
                const std::uint8_t* s = picture.at(x0, y0 + std::uint32_t(y));
                float* d = r.pixels.data() + y * width * 4;
                for (std::size_t k = 0, e = std::size_t(width) * 4; k < e; ++k) d[k] = float(s[k]);
            }
        },
        16);
    return r;
}

RgbaBitmap paste_region(const RgbaBitmap& picture, const FloatRegion& region, std::span<const std::uint8_t> flags,
                        std::uint32_t x0, std::uint32_t y0) {
    RgbaBitmap out = picture;
    // Rows below the picture are dropped here, columns past its right edge in the loop.
    const std::uint64_t rows = y0 >= out.height ? 0 : std::min<std::uint64_t>(region.height, out.height - y0);
    parallel_rows(
        rows,
        [&](std::size_t a, std::size_t b) {
            for (std::uint64_t y = a; y < b; ++y)
                for (std::uint64_t x = 0; x < region.width; ++x) {
                    const std::uint64_t i = y * region.width + x;
                    // Pixels beyond the end of a short flag list count as unmarked. The sum is
                    // 64-bit, so it cannot wrap back into the picture.
                    if (i >= flags.size() || !flags[i] || x0 + x >= out.width) continue;
                    const float* s = region.at(x, y);
                    std::uint8_t* d = out.at(std::uint32_t(x0 + x), std::uint32_t(y0 + y));
                    // The clamp must come before the cast, since converting a float outside the
                    // byte's range is undefined. 254.9 becomes 254.
                    for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(std::clamp(s[c], 0.0f, 255.0f));
                }
        },
        16);
    return out;
}

// ---- the march

namespace {

constexpr float kFar = 1e6f;

// State of the march over one region. T holds a real arrival time once a pixel is no longer
// Inside; time() checks no bounds, so ask usable() first.
struct March {
    std::int64_t w, h;
    std::vector<FillFlag> flag;
    std::vector<float> T;

    bool usable(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < w && y < h && flag[std::size_t(y * w + x)] != FillFlag::Inside;
    }
    float time(std::int64_t x, std::int64_t y) const { return T[std::size_t(y * w + x)]; }

    // Arrival time from one vertical and one horizontal neighbour, solving (t - ta)^2 + (t - tb)^2
    // = 1. Times 0 and 0 give 0.707, the front arriving diagonally. A root counts only if it is
    // not earlier than either neighbour: 0 and 1.2 give 0.974, which fails, so the result is the
    // earlier time plus one step, 1.
    float eikonal(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) const {
        const bool ua = usable(ax, ay), ub = usable(bx, by);
        if (ua && ub) {
            const float ta = time(ax, ay), tb = time(bx, by);
            const float q = 2.0f - (ta - tb) * (ta - tb);
            if (q > 0.0f) {
                const float sq = std::sqrt(q);
                const float s = (ta + tb - sq) / 2.0f;
                if (s >= ta && s >= tb) return s;
                if (s + sq >= ta && s + sq >= tb) return s + sq;
            }
            return std::min(ta, tb) + 1.0f;
        }
        if (ua) return time(ax, ay) + 1.0f;
        if (ub) return time(bx, by) + 1.0f;
        return kFar;
    }

    // One-sided or central difference of T along an axis at n, from the usable neighbours.
    float gradient(std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy) const {
        const bool lo = usable(x - dx, y - dy), hi = usable(x + dx, y + dy);
        const float tn = time(x, y);
        if (lo && hi) return (time(x + dx, y + dy) - time(x - dx, y - dy)) / 2.0f;
        if (lo) return tn - time(x - dx, y - dy);
        if (hi) return time(x + dx, y + dy) - tn;
        return 0.0f;
    }
};

// Rounds up and saturates, because casting NaN or an out-of-range float to an integer is
// undefined. 2.1 gives 3.
std::int32_t ceil_to_i32(float radius) {
    const float c = std::ceil(radius);
    if (std::isnan(c)) return 0;
    if (c >= 2147483647.0f) return 2147483647;
    if (c <= -2147483648.0f) return -2147483647 - 1;
    return std::int32_t(c);
}

}  // namespace

// An empty region or a short mask leaves everything unchanged. Alpha is filled just like the
// colours. A pixel is coloured once, when the front first touches it, and is not revised if a
// shorter path turns up later.
void inpaint_telea(FloatRegion& region, std::span<const std::uint8_t> mask, float radius) {
    const std::int64_t w = std::int64_t(region.width), h = std::int64_t(region.height);
    const std::size_t n = std::size_t(w * h);
    if (n == 0 || mask.size() < n) return;
    March m{w, h, std::vector<FillFlag>(n, FillFlag::Known), std::vector<float>(n, 0.0f)};
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i]) {
            m.flag[i] = FillFlag::Inside;
            m.T[i] = kFar;
        }
    MinQueue queue;
    auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && m.flag[std::size_t(y * w + x)] == FillFlag::Inside;
    };
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            if (m.flag[i] != FillFlag::Known) continue;
            // Known pixels with a hole pixel above, below, left or right start the front at time
            // 0. If the mask covers the whole region there are none, and nothing is filled.
            if (inside(x, y + 1) || inside(x + 1, y) || inside(x, y - 1) || inside(x - 1, y)) {
                m.flag[i] = FillFlag::Band;
                queue.push(i, 0.0f);
            }
        }
    // The search square uses the rounded-up radius and radius2 then cuts it to a disc: with 2.5
    // the square reaches 3, offset (3, 0) is dropped as 9 > 6.25, and (2, 1) stays as 5.
    const std::int64_t rad = ceil_to_i32(radius);
    const float radius2 = radius * radius;
    constexpr std::int64_t kNeighbours[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    while (std::optional<MinQueue::Item> item = queue.pop()) {
        const std::size_t p = std::size_t(item->index);
        if (m.flag[p] == FillFlag::Known) continue;
        m.flag[p] = FillFlag::Known;
        const std::int64_t px = std::int64_t(p) % w, py = std::int64_t(p) / w;
        for (const auto& d : kNeighbours) {
            const std::int64_t nx = px + d[0], ny = py + d[1];
            if (!inside(nx, ny)) continue;
            const std::size_t ni = std::size_t(ny * w + nx);
            // The four pairs cover the corners around the pixel, and the earliest arrival wins.
            // The pixel just popped is in two of them, so at least one usable neighbour exists.
            const float t = std::min(std::min(m.eikonal(nx, ny - 1, nx - 1, ny), m.eikonal(nx, ny - 1, nx + 1, ny)),
                                     std::min(m.eikonal(nx, ny + 1, nx - 1, ny), m.eikonal(nx, ny + 1, nx + 1, ny)));
            // Stored before the gradients are taken, as their one-sided differences read this
            // pixel's own time.
            m.T[ni] = t;
            const float gx = m.gradient(nx, ny, 1, 0);
            const float gy = m.gradient(nx, ny, 0, 1);
            float acc[4] = {0, 0, 0, 0};
            float wsum = 0.0f;
            const std::int64_t qy0 = std::max<std::int64_t>(ny - rad, 0), qy1 = std::min(ny + rad, h - 1);
            const std::int64_t qx0 = std::max<std::int64_t>(nx - rad, 0), qx1 = std::min(nx + rad, w - 1);
            for (std::int64_t qy = qy0; qy <= qy1; ++qy)
                for (std::int64_t qx = qx0; qx <= qx1; ++qx) {
                    const std::size_t qi = std::size_t(qy * w + qx);
                    // Band pixels count as sources too, both the original border and pixels filled
                    // earlier.
                    if (m.flag[qi] == FillFlag::Inside) continue;
                    const float dx = float(nx - qx), dy = float(ny - qy);
                    const float len2 = dx * dx + dy * dy;
                    if (!(len2 > 0.0f) || !(len2 <= radius2)) continue;
                    const float len = std::sqrt(len2);
                    // Favours sources lying along the front's direction of travel. The floor keeps
                    // a source at right angles to it from dropping to weight 0, which could leave
                    // wsum empty.
                    const float dir = std::max(std::fabs(dx * gx + dy * gy) / len, 1e-6f);
                    // Twice the distance counts an eighth as much.
                    const float dst = 1.0f / (len * len * len);
                    // Favours sources the front reached at about the same time as this pixel.
                    const float lev = 1.0f / (1.0f + std::fabs(m.T[qi] - t));
                    const float wgt = dir * dst * lev;
                    const float* q = region.pixels.data() + qi * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += wgt * q[c];
                    wsum += wgt;
                }
            // With a radius below 1 no source qualifies; the pixel keeps its input values and the
            // march goes on past it. Otherwise, values 80 and 170 with weights 1 and 0.125 give
            // 101.25 / 1.125 = 90.
            if (wsum > 0.0f) {
                float* o = region.pixels.data() + ni * 4;
                for (int c = 0; c < 4; ++c) o[c] = acc[c] / wsum;
            }
            // Leaves Inside only after its colour is written, so its old content is not used as a
            // source.
            m.flag[ni] = FillFlag::Band;
            queue.push(ni, t);
        }
    }
}

std::optional<HoleBox> hole_box(const GrayMask& mask) {
    if (mask.width == 0) return std::nullopt;
    // The columns each row spans, found in parallel, then joined row by row.
    const std::size_t rows = mask.data.size() / mask.width;
    // These start values mark a row without hole pixels. Each worker writes the entries of its own
    // rows only.
    std::vector<std::uint32_t> first(rows, UINT32_MAX), last(rows, 0);
    parallel_rows(
        rows,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y) {
                const std::uint8_t* row = mask.data.data() + y * mask.width;
                for (std::uint32_t x = 0; x < mask.width; ++x)
                    if (row[x] >= 128) {
                        first[y] = std::min(first[y], x);
                        last[y] = x + 1;
                    }
            }
        },
        64);
    std::uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    for (std::size_t y = 0; y < rows; ++y) {
        if (first[y] == UINT32_MAX) continue;
        x0 = std::min(x0, first[y]);
        x1 = std::max(x1, last[y]);
        y0 = std::min(y0, std::uint32_t(y));
        y1 = std::uint32_t(y) + 1;
    }
    // Ends are exclusive, so any hole pixel makes x1 at least 1. A single pixel at (3, 2) gives
    // the box 3, 2, 4, 3.
    if (x1 == 0) return std::nullopt;
    return HoleBox{x0, y0, x1, y1};
}

RgbaBitmap inpaint_fast(const RgbaBitmap& picture, const GrayMask& mask, float radius) {
    const std::optional<HoleBox> box = hole_box(mask);
    // A mask of another size than the picture also returns the picture unchanged.
    if (!box || mask.width != picture.width || mask.height != picture.height) return picture;
    const float r = radius > 0.0f ? radius : 0.0f;  // a negative radius counts as 0
    // The margin exceeds the radius, so the crop cuts off no source the fill could reach. Radius 3
    // gives 8, radius 5 gives 9. The cap keeps the conversion and the sums in range.
    const std::uint32_t margin = std::max<std::uint32_t>(8, std::uint32_t(std::min(r, 1e6f)) + 4);
    // Compared before subtracting, as an unsigned difference below 0 would wrap.
    const std::uint32_t x0 = box->x0 > margin ? box->x0 - margin : 0;
    const std::uint32_t y0 = box->y0 > margin ? box->y0 - margin : 0;
    const std::uint32_t x1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(box->x1) + margin, picture.width));
    const std::uint32_t y1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(box->y1) + margin, picture.height));
    FloatRegion region = crop_to_float(picture, x0, y0, x1 - x0, y1 - y0);
    std::vector<std::uint8_t> flags(std::size_t(x1 - x0) * (y1 - y0));
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            flags[std::size_t(y - y0) * (x1 - x0) + (x - x0)] = mask.data[std::size_t(y) * mask.width + x] >= 128;
    // A negative radius makes the search square empty, which has the same effect as 0.
    inpaint_telea(region, flags, radius);
    return paste_region(picture, region, flags, x0, y0);
}

}  // namespace vx
