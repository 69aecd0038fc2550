// Brush strokes: dabs into coverage tiles, pre-stroke tiles, the five repaint modes, the
// coverage mask and the Heal colour grid. See brush.hpp.
#include "engine/draw/brush.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/byte_float.hpp"
#include "engine/core/parallel.hpp"
#include "engine/draw/dab.hpp"

namespace vx {

namespace {

constexpr std::uint32_t T = kStrokeTile;

float lerp(float a, float b, float p) { return a + p * (b - a); }

Rgba read_rgba(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

bool inside(const RgbaBitmap& b, std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < std::int64_t(b.width) && y < std::int64_t(b.height);
}

Rgba paint_over(const Rgba& o, const Rgba& color, float p) {
    const float q = p * float(color[3]) / 255.0f;
    const float oa = float(o[3]) / 255.0f;
    const float s = q + oa * (1.0f - q);
    if (!(s > 0.0f)) return {0, 0, 0, 0};
    Rgba out;
    for (int c = 0; c < 3; ++c) out[c] = round_to_byte((q * float(color[c]) + oa * float(o[c]) * (1.0f - q)) / s);
    out[3] = round_to_byte(255.0f * s);
    return out;
}

Rgba lerp_rgba(const Rgba& o, const Rgba& t, float p) {
    Rgba out;
    for (int c = 0; c < 4; ++c) out[c] = round_to_byte(lerp(float(o[c]), float(t[c]), p));
    return out;
}

// Restore's blend: colour weighted by alpha, so a transparent pixel (a Markup layer's) takes the
// source's colour instead of darkening toward its black, and one fading toward a transparent
// source keeps its own; pixels of one alpha (an opaque layer) blend as the plain lerp, which is
// the same blend.
Rgba restore_rgba(const Rgba& o, const Rgba& t, float p) {
    if (o[3] == t[3]) return lerp_rgba(o, t, p);
    const float oa = float(o[3]), ta = float(t[3]);
    const float a = lerp(oa, ta, p);
    if (!(a > 0.0f)) return {0, 0, 0, 0};
    Rgba out;
    for (int c = 0; c < 3; ++c) out[c] = round_to_byte(lerp(oa * float(o[c]), ta * float(t[c]), p) / a);
    out[3] = round_to_byte(a);
    return out;
}

}  // namespace

constexpr std::size_t kSlab = std::size_t(2) << 20, kTileBytes = sizeof(SavedTile), kTilesPerSlab = kSlab / kTileBytes;
static_assert(sizeof(CoverageTile) == kTileBytes && kSlab % kTileBytes == 0);

void TileArena::reserve(std::size_t n) {
    // Left uninitialised; every tile is written when taken.
    while (slabs_.size() * kTilesPerSlab < taken_ + n) slabs_.emplace_back(kSlab);
}

void* TileArena::take_reserved() {
    const std::size_t g = std::atomic_ref<std::size_t>(taken_).fetch_add(1, std::memory_order_relaxed);
    return slabs_[g / kTilesPerSlab].data() + (g % kTilesPerSlab) * kTileBytes;
}

BrushStroke::BrushStroke(const RgbaBitmap& bitmap, const BrushParams& p, SharedBitmap src)
    : tiles_x((bitmap.width + T - 1) / T),
      width(bitmap.width),
      height(bitmap.height),
      source(std::move(src)),
      params(p) {
    const std::size_t tiles = std::size_t(tiles_x) * tiles_y();
    saved.resize(tiles);
    coverage.resize(tiles);
}

namespace {

// The dabs' coverage within the part of block t. A coverage tile is made (from reserved room)
// when a disc reaches the block, even where its value there is 0; pixels beyond a radius carry -1
// and leave their entry as it is.
void stamp_block(BrushStroke& s, std::size_t t, const PixelRect& part, const SoftDab* dabs, std::size_t count) {
    float v[T];
    for (const SoftDab* d = dabs; d != dabs + count; ++d) {
        const std::uint32_t i0 = std::max(d->box.x0, part.x0), i1 = std::min(d->box.x1, part.x1);
        const std::uint32_t j0 = std::max(d->box.y0, part.y0), j1 = std::min(d->box.y1, part.y1);
        if (i0 >= i1 || j0 >= j1) continue;
        const std::uint32_t n = i1 - i0;
        for (std::uint32_t j = j0; j < j1; ++j) {
            if (!dab_run(*d, i0, j, n, v)) continue;
            CoverageTile*& tile = s.coverage[t];
            if (!tile) {
                tile = static_cast<CoverageTile*>(s.arena.take_reserved());
                tile->fill(0.0f);
            }
            float* e = tile->data() + std::size_t(j % T) * T + i0 % T;
            for (std::uint32_t k = 0; k < n; ++k) e[k] = std::max(e[k], v[k]);
        }
    }
}

// The blocks a rectangle of the stroke's bitmap meets, in row-major order.
struct BlockSpan {
    std::uint32_t tx0 = 0, ty0 = 0, columns = 0, count = 0;
    explicit BlockSpan(const PixelRect& r)
        : tx0(r.x0 / T),
          ty0(r.y0 / T),
          columns((r.x1 - 1) / T - r.x0 / T + 1),
          count(columns * ((r.y1 - 1) / T - r.y0 / T + 1)) {}
    // Block b's index among the stroke's tiles and the part of r inside it.
    std::size_t tile(const BrushStroke& s, std::size_t b) const {
        return std::size_t(ty0 + b / columns) * s.tiles_x + tx0 + b % columns;
    }
    PixelRect part(const PixelRect& r, std::size_t b) const {
        const auto tx = std::uint32_t(tx0 + b % columns), ty = std::uint32_t(ty0 + b / columns);
        return {std::max(r.x0, tx * T), std::max(r.y0, ty * T), std::min(r.x1, (tx + 1) * T),
                std::min(r.y1, (ty + 1) * T)};
    }
};

}  // namespace

PixelRect BrushStroke::stamp_dab(float cx, float cy, float radius, float hard_part) {
    const SoftDab d = soft_dab(cx, cy, radius, hard_part, width, height);
    if (d.box.empty()) return d.box;
    const BlockSpan blocks(d.box);
    arena.reserve(blocks.count);
    for (std::size_t b = 0; b < blocks.count; ++b)
        stamp_block(*this, blocks.tile(*this, b), blocks.part(d.box, b), &d, 1);
    return d.box;
}

Rgba BrushStroke::original_pixel(const RgbaBitmap& bitmap, std::uint32_t x, std::uint32_t y) const {
    const SavedTile* tile = saved[std::size_t(y / T) * tiles_x + x / T];
    if (tile) return read_rgba(tile->data() + std::size_t(y % T) * (T * 4) + std::size_t(x % T) * 4);
    return bitmap.pixel(x, y);
}

GrayMask BrushStroke::coverage_mask() const { return mask_tiles_to_gray(*this); }

GrayMask mask_tiles_to_gray(const BrushStroke& stroke) {
    GrayMask out(stroke.width, stroke.height, 0);
    for (std::uint32_t y = 0; y < stroke.height; ++y) {
        std::uint8_t* row = out.data.data() + std::size_t(y) * stroke.width;
        for (std::uint32_t x0 = 0; x0 < stroke.width; x0 += T) {
            const CoverageTile* tile = stroke.coverage_tile(x0, y);
            if (!tile) continue;
            const float* src = tile->data() + std::size_t(y % T) * T;
            const std::uint32_t n = std::min(T, stroke.width - x0);
            for (std::uint32_t i = 0; i < n; ++i) row[x0 + i] = std::uint8_t(std::clamp(src[i], 0.0f, 1.0f) * 255.0f);
        }
    }
    return out;
}

namespace {

// Copies the block's current pixels into the tile (which is zero outside the bitmap).
void save_block(SavedTile& tile, const RgbaBitmap& bitmap, std::uint32_t tx, std::uint32_t ty) {
    const std::uint32_t x0 = tx * T, y0 = ty * T;
    const std::uint32_t w = std::min(T, bitmap.width - x0), h = std::min(T, bitmap.height - y0);
    for (std::uint32_t r = 0; r < h; ++r)
        std::memcpy(tile.data() + std::size_t(r) * T * 4, bitmap.at(x0, y0 + r), std::size_t(w) * 4);
}

// Block t's saved copy, made from reserved room.
void save_new_tile(BrushStroke& s, const RgbaBitmap& bitmap, std::size_t t) {
    SavedTile* tile = static_cast<SavedTile*>(s.arena.take_reserved());
    tile->fill(0);
    save_block(*tile, bitmap, std::uint32_t(t % s.tiles_x), std::uint32_t(t / s.tiles_x));
    s.saved[t] = tile;
}

// The pixel (x, y) of the stroke would take from (sx, sy) under Clone and Heal, or nothing
// when that point lies outside the bitmap or outside the source.
std::optional<Rgba> offset_pixel(const BrushStroke& s, const RgbaBitmap& bitmap, std::int64_t sx, std::int64_t sy) {
    if (!inside(bitmap, sx, sy)) return std::nullopt;
    if (s.source) {
        if (!inside(*s.source, sx, sy)) return std::nullopt;
        return s.source->pixel(std::uint32_t(sx), std::uint32_t(sy));
    }
    // Without a source the pre-stroke pixels serve, so cloning never reads its own paint.
    return s.original_pixel(bitmap, std::uint32_t(sx), std::uint32_t(sy));
}

// The new value of a covered pixel at weight p > 0, or nothing when it stays as it is.
template <BrushMode M>
std::optional<Rgba> repaint_pixel(const BrushStroke& s, const RgbaBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                                  const Rgba& o, float p) {
    if constexpr (M == BrushMode::Paint) {
        return paint_over(o, s.params.color, p);
    } else if constexpr (M == BrushMode::Erase) {
        return Rgba{o[0], o[1], o[2], round_to_byte(float(o[3]) * (1.0f - p))};
    } else if constexpr (M == BrushMode::Restore) {
        Rgba t = o;
        // A source smaller than the bitmap counts as transparent beyond its edges.
        if (s.source) t = inside(*s.source, x, y) ? s.source->pixel(x, y) : Rgba{0, 0, 0, 0};
        return restore_rgba(o, t, p);
    } else if constexpr (M == BrushMode::Clone) {
        const auto t = offset_pixel(s, bitmap, std::int64_t(x) + s.offset[0], std::int64_t(y) + s.offset[1]);
        if (!t) return std::nullopt;
        return lerp_rgba(o, *t, p);
    } else {
        if (!s.heal) return std::nullopt;
        const std::int64_t sx = std::int64_t(x) + s.offset[0], sy = std::int64_t(y) + s.offset[1];
        const auto t = offset_pixel(s, bitmap, sx, sy);
        if (!t) return std::nullopt;
        const auto ms = sample_heal_grid(*s.heal, float(sx), float(sy));
        const auto md = sample_heal_grid(*s.heal, float(x), float(y));
        Rgba out = o;
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(float((*t)[c]) - ms[c] + md[c], 0.0f, 255.0f);
            out[c] = round_to_byte(lerp(float(o[c]), v, p));
        }
        return out;
    }
}

// Recomputes the covered pixels of the rectangle inside one tile from their saved values.
template <BrushMode M>
void repaint_block(const BrushStroke& s, RgbaBitmap& bitmap, const CoverageTile& cov, const SavedTile& orig,
                   const PixelRect& r) {
    const float flow = s.params.flow;
    for (std::uint32_t py = r.y0; py < r.y1; ++py) {
        const float* crow = cov.data() + std::size_t(py % T) * T;
        const std::uint8_t* orow = orig.data() + std::size_t(py % T) * T * 4;
        std::uint8_t* drow = bitmap.row(py);
        for (std::uint32_t px = r.x0; px < r.x1; ++px) {
            const float p = flow * crow[px % T];
            if (!(p > 0.0f)) continue;
            const Rgba o = read_rgba(orow + std::size_t(px % T) * 4);
            if (const auto v = repaint_pixel<M>(s, bitmap, px, py, o, p))
                std::memcpy(drow + std::size_t(px) * 4, v->data(), 4);
        }
    }
}

void repaint(const BrushStroke& s, RgbaBitmap& bitmap, const CoverageTile& cov, const SavedTile& orig,
             const PixelRect& r) {
    switch (s.params.mode) {
        case BrushMode::Paint: return repaint_block<BrushMode::Paint>(s, bitmap, cov, orig, r);
        case BrushMode::Erase: return repaint_block<BrushMode::Erase>(s, bitmap, cov, orig, r);
        case BrushMode::Restore: return repaint_block<BrushMode::Restore>(s, bitmap, cov, orig, r);
        case BrushMode::Clone: return repaint_block<BrushMode::Clone>(s, bitmap, cov, orig, r);
        case BrushMode::Heal: return repaint_block<BrushMode::Heal>(s, bitmap, cov, orig, r);
    }
}

}  // namespace

void BrushStroke::save_blocks(const RgbaBitmap& bitmap, const PixelRect& r) {
    if (r.empty() || bitmap.width != width || bitmap.height != height) return;
    const PixelRect clipped{r.x0, r.y0, std::min(r.x1, width), std::min(r.y1, height)};
    if (clipped.empty()) return;
    const BlockSpan blocks(clipped);
    arena.reserve(blocks.count);
    for (std::size_t b = 0; b < blocks.count; ++b) {
        const std::size_t t = blocks.tile(*this, b);
        if (!saved[t]) save_new_tile(*this, bitmap, t);
    }
}

PixelRect draw_brush_stroke(BrushStroke& stroke, float x, float y, RgbaBitmap& bitmap) {
    if (!(std::isfinite(x) && std::isfinite(y))) return {};
    if (bitmap.width != stroke.width || bitmap.height != stroke.height) return {};
    const std::array<float, 2> from = stroke.last.value_or(std::array<float, 2>{x, y});
    const float radius = stroke.params.size / 2.0f;
    PixelRect rect;
    std::vector<SoftDab> dabs;
    // Dabs wholly outside the bitmap have empty boxes; they add nothing to the rectangle.
    for_each_segment_dab(from[0], from[1], x, y, radius, stroke.width, stroke.height, [&](float cx, float cy) {
        const SoftDab d = soft_dab(cx, cy, radius, stroke.params.hardness, stroke.width, stroke.height);
        if (d.box.empty()) return;
        rect = union_rect(rect, d.box);
        dabs.push_back(d);
    });
    stroke.last = std::array<float, 2>{x, y};
    if (rect.empty()) return rect;

    const BlockSpan blocks(rect);
    // Each block gets at most a new coverage tile and a new saved tile.
    stroke.arena.reserve(2 * std::size_t(blocks.count));
    auto each_block = [&](auto&& fn) {
        parallel_rows(blocks.count, [&](std::size_t b0, std::size_t b1) {
            for (std::size_t b = b0; b < b1; ++b) fn(blocks.tile(stroke, b), blocks.part(rect, b));
        });
    };

    each_block([&](std::size_t t, const PixelRect& part) { stamp_block(stroke, t, part, dabs.data(), dabs.size()); });
    // Save before anything of this call is written. A block without coverage is never
    // written, so it needs no saved copy: its pixels are still the pre-stroke ones.
    each_block([&](std::size_t t, const PixelRect&) {
        if (stroke.coverage[t] && !stroke.saved[t]) save_new_tile(stroke, bitmap, t);
    });
    each_block([&](std::size_t t, const PixelRect& part) {
        if (const CoverageTile* cov = stroke.coverage[t]) repaint(stroke, bitmap, *cov, *stroke.saved[t], part);
    });
    return rect;
}

// ---- Heal colour grid

HealGrid build_heal_grid(const RgbaBitmap& bitmap, float span) {
    HealGrid g;
    const std::uint32_t W = bitmap.width, H = bitmap.height;
    const float cell = std::fmax(1.0f, std::fmin(std::fmax(span / 3.0f, 1.0f), float(std::max(W, H)) / 64.0f));
    g.cell = cell;
    g.columns = std::max<std::uint32_t>(std::uint32_t(std::ceil(float(W) / cell)), 1);
    g.rows = std::max<std::uint32_t>(std::uint32_t(std::ceil(float(H) / cell)), 1);
    const std::uint32_t C = g.columns, R = g.rows;
    g.cells.assign(std::size_t(C) * R, {0.0f, 0.0f, 0.0f, 0.0f});
    if (bitmap.empty()) return g;

    std::vector<std::uint32_t> col_of(W);
    for (std::uint32_t x = 0; x < W; ++x) col_of[x] = std::min(std::uint32_t(std::floor(float(x) / cell)), C - 1);
    // The pixel rows of each cell row, in order (row_start[r] .. row_start[r + 1]).
    std::vector<std::uint32_t> row_start(R + 1, H);
    for (std::uint32_t y = H; y-- > 0;) row_start[std::min(std::uint32_t(std::floor(float(y) / cell)), R - 1)] = y;
    for (std::uint32_t r = R; r-- > 0;) row_start[r] = std::min(row_start[r], row_start[r + 1]);

    // Sums are exact integers, so the means do not depend on how rows are split.
    parallel_rows(R, [&](std::size_t r0, std::size_t r1) {
        std::vector<std::array<std::uint64_t, 5>> sums(C);
        for (std::size_t r = r0; r < r1; ++r) {
            std::fill(sums.begin(), sums.end(), std::array<std::uint64_t, 5>{});
            for (std::uint32_t y = row_start[r]; y < row_start[r + 1]; ++y) {
                const std::uint8_t* p = bitmap.row(y);
                for (std::uint32_t x = 0; x < W; ++x, p += 4) {
                    auto& s = sums[col_of[x]];
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                    s[4] += 1;
                }
            }
            for (std::uint32_t c = 0; c < C; ++c) {
                const float n = float(std::max<std::uint64_t>(sums[c][4], 1));
                for (int k = 0; k < 4; ++k) g.cells[r * C + c][k] = float(sums[c][k]) / n;
            }
        }
    });

    const float sigma = std::fmax(span / cell, 0.6f);
    // Taps past every edge only repeat the edge cells; an absurd span is held to a radius that
    // still spans the whole grid several times.
    const int radius = int(std::min(std::ceil(2.5f * sigma), float(4 * std::max(C, R) + 8)));
    std::vector<float> w(std::size_t(2 * radius + 1));
    float total = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        total += (w[std::size_t(i + radius)] = std::exp(-(float(i) * float(i)) / (2.0f * sigma * sigma)));
    for (float& v : w) v /= total;

    // One pass of the kernel along rows (across columns) or along columns, edges clamped.
    auto pass = [&](const std::vector<std::array<float, 4>>& in, std::vector<std::array<float, 4>>& out,
                    bool along_rows) {
        parallel_rows(R, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r)
                for (std::uint32_t c = 0; c < C; ++c) {
                    std::array<float, 4> acc{0.0f, 0.0f, 0.0f, 0.0f};
                    for (int i = -radius; i <= radius; ++i) {
                        const std::size_t at =
                            along_rows ? r * C + std::size_t(std::clamp<std::int64_t>(std::int64_t(c) + i, 0, C - 1))
                                       : std::size_t(std::clamp<std::int64_t>(std::int64_t(r) + i, 0, R - 1)) * C + c;
                        const float wi = w[std::size_t(i + radius)];
                        for (int k = 0; k < 4; ++k) acc[k] += wi * in[at][k];
                    }
                    out[r * C + c] = acc;
                }
        });
    };
    std::vector<std::array<float, 4>> tmp(g.cells.size());
    pass(g.cells, tmp, true);
    pass(tmp, g.cells, false);
    return g;
}

std::array<float, 4> sample_heal_grid(const HealGrid& g, float x, float y) {
    if (g.cells.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float fx = std::fmin(std::fmax((x + 0.5f) / g.cell - 0.5f, 0.0f), float(g.columns - 1));
    const float fy = std::fmin(std::fmax((y + 0.5f) / g.cell - 0.5f, 0.0f), float(g.rows - 1));
    const auto c0 = std::uint32_t(fx), r0 = std::uint32_t(fy);
    const std::uint32_t c1 = std::min(c0 + 1, g.columns - 1), r1 = std::min(r0 + 1, g.rows - 1);
    const float tx = fx - float(c0), ty = fy - float(r0);
    const auto& a = g.cells[std::size_t(r0) * g.columns + c0];
    const auto& b = g.cells[std::size_t(r0) * g.columns + c1];
    const auto& c = g.cells[std::size_t(r1) * g.columns + c0];
    const auto& d = g.cells[std::size_t(r1) * g.columns + c1];
    std::array<float, 4> out;
    for (int k = 0; k < 4; ++k)
        out[k] = (1.0f - ty) * ((1.0f - tx) * a[k] + tx * b[k]) + ty * ((1.0f - tx) * c[k] + tx * d[k]);
    return out;
}

}  // namespace vx
