// A bitmap kept as the 64 x 64 tiles where it differs from another of the same size: the undo
// history keeps a version of a layer this way, so a stroke over a few per cent of a large photo
// costs a few per cent of its pixels, not a copy of all of them.
//
// Tiles are numbered row-major, tile_columns(width) to a row; the tiles of the right and bottom
// edges are cut to the bitmap. Comparing, gathering and writing tiles run on the pool, one tile
// row or one tile a task, so the results never depend on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

inline constexpr std::uint32_t kDeltaTile = 64;
inline constexpr std::size_t kDeltaTileBytes = std::size_t(kDeltaTile) * kDeltaTile * 4;

std::uint32_t tile_columns(std::uint32_t width);
std::size_t tile_count(std::uint32_t width, std::uint32_t height);

// Some tiles of a width x height bitmap: their indices, ascending, and their pixels, each tile
// in a slot of kDeltaTileBytes whose rows are 256 bytes apart (an edge tile uses part of it).
struct TileDelta {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> tiles;
    HugeVec<std::uint8_t> pixels;

    std::size_t byte_size() const { return pixels.size() + tiles.size() * sizeof(std::uint32_t); }
};

// The tiles where a and b (the same size) differ, ascending; empty when the sizes differ.
std::vector<std::uint32_t> differing_tiles(const RgbaBitmap& a, const RgbaBitmap& b);
// The pixels of `source` under the given tiles (ascending indices inside the bitmap).
TileDelta gather_tiles(const RgbaBitmap& source, std::vector<std::uint32_t> tiles);
// Writes the delta's tiles into a bitmap of its size (a bitmap of another size is left alone).
void put_tiles(RgbaBitmap& target, const TileDelta& delta);
// Swaps the delta's tiles with the bitmap's pixels under them: the bitmap takes the delta's
// version and the delta keeps the one the bitmap had.
void exchange_tiles(RgbaBitmap& target, TileDelta& delta);
// A copy of `reference` with the delta's tiles written over it.
RgbaBitmap patched_copy(const RgbaBitmap& reference, const TileDelta& delta);

}  // namespace vx
