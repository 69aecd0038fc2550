// Comparing two bitmaps tile by tile, and keeping, writing and patching in tiles.
#include "engine/core/bitmap_tiles.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/parallel.hpp"
#include "engine/core/sparse_copy.hpp"

namespace vx {

namespace {

// Finds the tiles where two bitmaps differ, packs their pixels into fixed-size slots, and writes
// or swaps them back. A list from differing_tiles goes to gather_tiles, and the delta it returns
// goes to put_tiles, exchange_tiles or patched_copy. Gathering, writing and swapping all take a
// tile's rectangle from tile_box, so they agree on which part of a slot holds pixels. The loops
// need no locks as long as a delta lists no tile twice.
struct TileBox {
    std::uint32_t x0, y0, w, h;
};

// The index must lie inside the grid, or the unsigned subtractions wrap. In a 150 x 100 bitmap (3
// columns) tile 5 starts at (128, 64) and is cut to 22 x 36.
TileBox tile_box(std::uint32_t width, std::uint32_t height, std::uint32_t index) {
    const std::uint32_t columns = tile_columns(width);
    const std::uint32_t x0 = (index % columns) * kDeltaTile, y0 = (index / columns) * kDeltaTile;
    return {x0, y0, std::min(kDeltaTile, width - x0), std::min(kDeltaTile, height - y0)};
}

}  // namespace

// Rounds up without adding to width first, which could overflow: 130 gives 2 + 1 = 3, and 0 gives
// 0. It serves for rows as well, given a height.
std::uint32_t tile_columns(std::uint32_t width) { return width / kDeltaTile + (width % kDeltaTile != 0); }

std::size_t tile_count(std::uint32_t width, std::uint32_t height) {
    return std::size_t(tile_columns(width)) * tile_columns(height);
}

std::vector<std::uint32_t> differing_tiles(const RgbaBitmap& a, const RgbaBitmap& b) {
    std::vector<std::uint32_t> out;
    if (a.width != b.width || a.height != b.height || a.empty()) return out;
    const std::uint32_t columns = tile_columns(a.width), rows = tile_columns(a.height);
    // One byte a tile, not a packed bit, so tasks on neighbouring bands never write the same
    // memory location.
    std::vector<std::uint8_t> differs(std::size_t(columns) * rows, 0);
    // One band of tile rows a task: each pixel row of the band is compared tile by tile, and a
    // tile already found different is not read again.
    parallel_rows(rows, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) {
            std::uint8_t* flags = differs.data() + r * columns;
            const std::uint32_t y0 = std::uint32_t(r) * kDeltaTile, y1 = std::min(y0 + kDeltaTile, a.height);
            // Tiles of this band still found equal; at 0 the remaining pixel rows are skipped.
            std::uint32_t left = columns;
            for (std::uint32_t y = y0; y < y1 && left > 0; ++y) {
                const std::uint8_t* pa = a.row(y);
                const std::uint8_t* pb = b.row(y);
                for (std::uint32_t c = 0; c < columns; ++c) {
                    if (flags[c]) continue;
                    const std::size_t x0 = std::size_t(c) * kDeltaTile;
                    const std::size_t bytes = std::min<std::size_t>(kDeltaTile, a.width - x0) * 4;
                    if (std::memcmp(pa + x0 * 4, pb + x0 * 4, bytes) != 0) {
                        flags[c] = 1;
                        --left;
                    }
                }
            }
        }
    });
    // Collected on one thread after the comparison, which makes the indices ascending however the
    // bands were scheduled.
    for (std::size_t i = 0; i < differs.size(); ++i)
        if (differs[i]) out.push_back(std::uint32_t(i));
    return out;
}

TileDelta gather_tiles(const RgbaBitmap& source, std::vector<std::uint32_t> tiles) {
    TileDelta d;
    d.width = source.width;
    d.height = source.height;
    d.tiles = std::move(tiles);
    // The slots start uninitialised, so the loop below has to write all 16384 bytes of each,
    // padding included.
    d.pixels = HugeVec<std::uint8_t>(d.tiles.size() * kDeltaTileBytes);
    parallel_rows(d.tiles.size(), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            const TileBox box = tile_box(d.width, d.height, d.tiles[t]);
            // A slot is found by the tile's position in the list, not by its tile number.
            std::uint8_t* slot = d.pixels.data() + t * kDeltaTileBytes;
            for (std::uint32_t y = 0; y < box.h; ++y)
                std::memcpy(slot + std::size_t(y) * kDeltaTile * 4, source.at(box.x0, box.y0 + y),
                            std::size_t(box.w) * 4);
            // The unused part of an edge tile's slot is zeroed so a delta's bytes are its own.
            if (box.w < kDeltaTile)
                for (std::uint32_t y = 0; y < box.h; ++y)
                    std::memset(slot + std::size_t(y) * kDeltaTile * 4 + std::size_t(box.w) * 4, 0,
                                std::size_t(kDeltaTile - box.w) * 4);
            // Rows below a cut tile are cleared at full slot width; the step above cleared only
            // the right-hand part of the rows in use.
            if (box.h < kDeltaTile)
                std::memset(slot + std::size_t(box.h) * kDeltaTile * 4, 0,
                            std::size_t(kDeltaTile - box.h) * kDeltaTile * 4);
        }
    });
    return d;
}

// Leaves the target's write stamp as it is; a bitmap that caches may know gets its new stamp from
// bitmap_make_mut. A tile listed twice would have two tasks writing the same pixels.
void put_tiles(RgbaBitmap& target, const TileDelta& delta) {
    if (target.width != delta.width || target.height != delta.height) return;
    parallel_rows(delta.tiles.size(), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            const TileBox box = tile_box(delta.width, delta.height, delta.tiles[t]);
            const std::uint8_t* slot = delta.pixels.data() + t * kDeltaTileBytes;
            for (std::uint32_t y = 0; y < box.h; ++y)
                std::memcpy(target.at(box.x0, box.y0 + y), slot + std::size_t(y) * kDeltaTile * 4,
                            std::size_t(box.w) * 4);
        }
    });
}

// Calling it twice with the same delta restores both sides, so one delta can serve to step back
// and forward again. Only the box.w x box.h part is swapped, which keeps the zero padding of edge
// slots.
void exchange_tiles(RgbaBitmap& target, TileDelta& delta) {
    if (target.width != delta.width || target.height != delta.height) return;
    parallel_rows(delta.tiles.size(), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            const TileBox box = tile_box(delta.width, delta.height, delta.tiles[t]);
            std::uint8_t* slot = delta.pixels.data() + t * kDeltaTileBytes;
            for (std::uint32_t y = 0; y < box.h; ++y) {
                std::uint8_t* row = slot + std::size_t(y) * kDeltaTile * 4;
                std::swap_ranges(row, row + std::size_t(box.w) * 4, target.at(box.x0, box.y0 + y));
            }
        }
    });
}

RgbaBitmap patched_copy(const RgbaBitmap& reference, const TileDelta& delta) {
    RgbaBitmap out = RgbaBitmap::uninitialized(reference.width, reference.height);
    // This comes before put_tiles, as it overwrites the whole buffer and may hand whole 2 MiB runs
    // of it back to the kernel. If the delta has another size, put_tiles does nothing and the
    // result is a plain copy.
    copy_into_new_buffer(out.pixels.data(), reference.pixels.data(), reference.pixels.size());
    put_tiles(out, delta);
    return out;
}

}  // namespace vx
