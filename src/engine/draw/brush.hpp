// Brush strokes: one stroke paints into one bitmap from pointer down to pointer up. Every
// pointer move adds soft round dabs to a coverage map (taking the maximum), and every covered
// pixel of the area just touched is recomputed from its value before the stroke began, so
// overlapping dabs never build up. Pre-stroke pixels and coverage live in 64 x 64 tiles made
// only where the stroke goes.
//
// Modes: Paint lays the brush colour over a pixel, Erase lowers its alpha, Restore moves it
// toward the same pixel of a source picture (colour weighted by alpha, so a transparent pixel
// takes the source's colour), Clone toward the pixel at a fixed offset, Heal
// clones the texture at the offset but keeps the local colour (a blurred grid of mean colours).
//
// A stroke and its bitmap belong to one thread at a time. Within one call the 64 x 64 blocks the
// dabs touch are stamped, saved and repainted on the worker pool, block by block: a pixel's
// coverage is the maximum over the dabs (the same in any order) and its new value depends only on
// its own saved value, coverage and source, so the result never depends on the thread count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/document/live.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

enum class BrushMode : std::uint8_t { Paint = 0, Erase = 1, Restore = 2, Clone = 3, Heal = 4 };

struct BrushParams {
    float size = 40.0f;        // diameter in bitmap pixels; the dab radius is size / 2
    float hardness = 0.5f;     // the part of the radius at full strength, used clamped to 0..0.99
    float flow = 1.0f;         // a pixel's weight is flow x coverage; 0 only collects coverage
    Rgba color{0, 0, 0, 255};  // straight alpha; Paint only
    BrushMode mode = BrushMode::Paint;
};

// The colour reference of Heal: the blurred mean colour of each cell of a grid over the bitmap.
struct HealGrid {
    std::vector<std::array<float, 4>> cells;  // columns x rows, row-major: mean R, G, B, A (0..255)
    std::uint32_t columns = 1, rows = 1;
    float cell = 1.0f;  // the cell size in bitmap pixels
};

inline constexpr std::uint32_t kStrokeTile = 64;
using SavedTile = std::array<std::uint8_t, kStrokeTile * kStrokeTile * 4>;  // RGBA rows of 256 bytes
using CoverageTile = std::array<float, kStrokeTile * kStrokeTile>;

// Where a stroke's tiles live: 2 MiB slabs (huge pages), handed out 16 KiB at a time. Fresh
// small pages would cost a page fault each, more than the dabs that touch them.
class TileArena {
public:
    // Makes room for n more tiles, which take_reserved then hands out, from any number of
    // threads at once.
    void reserve(std::size_t n);
    void* take_reserved();

private:
    std::vector<HugeVec<std::uint8_t>> slabs_;
    std::size_t taken_ = 0;  // tiles handed out, over every slab in order
};

struct BrushStroke {
    // Per 64 x 64 block, row-major with tiles_x blocks a row: the block's pixels before the
    // stroke first wrote there (outside the bitmap zero), and its coverage (0 untouched .. 1);
    // null where the stroke has not been. The tiles belong to the stroke's arena.
    std::vector<SavedTile*> saved;
    std::uint32_t tiles_x = 0;
    std::vector<CoverageTile*> coverage;
    std::uint32_t width = 0, height = 0;
    SharedBitmap source;                       // what Restore, Clone and Heal read, when present
    std::optional<HealGrid> heal;              // needed by Heal
    std::array<std::int32_t, 2> offset{0, 0};  // Clone and Heal give (x, y) the colour of (x+dx, y+dy)
    std::optional<std::array<float, 2>> last;  // where the previous call ended
    BrushParams params;
    TileArena arena;

    // A stroke over a bitmap of this size; no tile exists until the stroke reaches it. The
    // caller sets offset (Clone, Heal) and heal (Heal) before the first point.
    BrushStroke(const RgbaBitmap& bitmap, const BrushParams& params, SharedBitmap source = {});
    BrushStroke(BrushStroke&&) = default;
    BrushStroke& operator=(BrushStroke&&) = default;
    BrushStroke(const BrushStroke&) = delete;  // the tiles are the arena's
    BrushStroke& operator=(const BrushStroke&) = delete;

    // Adds one dab of full strength to the coverage; returns its box clipped to the bitmap.
    PixelRect stamp_dab(float cx, float cy, float radius, float hardness);
    // Keeps the pixels of every block the rectangle meets that has no saved copy yet, before
    // anything is written there: how a stroke painted by other means (the decorative brushes)
    // keeps what its undo step needs.
    void save_blocks(const RgbaBitmap& bitmap, const PixelRect& r);
    // The pixel's value before the stroke.
    Rgba original_pixel(const RgbaBitmap& bitmap, std::uint32_t x, std::uint32_t y) const;
    // The coverage as 8-bit grey, width x height row-major: trunc(clamp(c, 0, 1) x 255).
    GrayMask coverage_mask() const;

    std::uint32_t tiles_y() const { return (height + kStrokeTile - 1) / kStrokeTile; }
    const CoverageTile* coverage_tile(std::uint32_t x, std::uint32_t y) const {
        return coverage[std::size_t(y / kStrokeTile) * tiles_x + x / kStrokeTile];
    }
};

// Continues the stroke to (x, y) in bitmap pixels and repaints the covered pixels of the area
// its dabs touched. bitmap is the stroke's own (the size it was made for), already private to
// the caller (bitmap_make_mut). Returns the union of this call's dab boxes, which holds every
// pixel written. A point that is not a finite number paints nothing and is not remembered.
PixelRect draw_brush_stroke(BrushStroke& stroke, float x, float y, RgbaBitmap& bitmap);

// The coverage tiles as 8-bit grey (absent tiles 0).
GrayMask mask_tiles_to_gray(const BrushStroke& stroke);

// The Heal colour grid of a bitmap for a brush span in pixels (the editor passes
// max(0.6 x brush size, 4)).
HealGrid build_heal_grid(const RgbaBitmap& bitmap, float span);

// The grid's mean colour at a bitmap position, bilinearly interpolated between cell centres.
std::array<float, 4> sample_heal_grid(const HealGrid& grid, float x, float y);

}  // namespace vx
