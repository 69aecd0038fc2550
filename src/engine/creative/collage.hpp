// Grid collages: the twelve layouts, the collage renderer that lays photos into a layout's
// cells on a plain background, and the cover fit that scales a photo to fill a cell and keeps
// its centre.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// One cell: top-left corner and size as fractions of the canvas width and height.
struct CollageCell {
    float x = 0.0f;
    float y = 0.0f;
    float w = 1.0f;
    float h = 1.0f;
};

struct CollageLayout {
    std::string_view name;
    std::span<const CollageCell> cells;
};

// The built-in layouts, in the order of the option sheet (that order is also their index).
std::span<const CollageLayout> collage_layouts();
// The layout with this index; the first one ("1") past the end.
const CollageLayout& collage_layout(std::size_t index);

struct CollageParams {
    std::uint32_t width = 2048;
    std::uint32_t height = 2048;
    float spacing = 0.015f;  // a fraction of the shorter canvas side
    float corners = 0.0f;    // 0..1, a fraction of a cell's shorter half-side
    Rgba background{233, 228, 218, 255};
};

// The colour of a cell when there are no photos.
inline constexpr Rgba kCollagePlaceholder{200, 194, 184, 255};

// A new document: a Background layer of the colour, then one Photo layer "Cell N" per cell of
// the layout in its order, each holding photo number (N - 1) mod (number of photos) cover-fitted
// to the cell. Gaps are min(width, height) x spacing between cells and along the outer edges.
// A canvas past the import limits shrinks in proportion until it fits; cells that round to
// nothing still get a 1 x 1 tile.
Document render_collage(std::span<const RgbaBitmap> photos, const CollageLayout& layout, const CollageParams& params);
// render_collage over shared photos, which it only reads (an empty handle counts as an empty photo).
Document render_shared_collage(std::span<const SharedBitmap> photos, const CollageLayout& layout,
                               const CollageParams& params);

// The photo scaled with Lanczos3 until it covers width x height, then the centre block of that
// size. An empty photo gives a transparent block; a zero side gives an empty bitmap of that size.
RgbaBitmap fit_cover(const RgbaBitmap& photo, std::uint32_t width, std::uint32_t height);

}  // namespace vx
