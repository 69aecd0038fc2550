// The built-in stickers: one table of name, category and drawing (an SVG document compiled in
// from assets/stickers/), the questions the sticker sheet asks of it, and the rasteriser.
//
// Every drawing follows one convention: a 240-unit square view box from (-20, -20) with the art
// in the 200-unit square from (0, 0), flat fills outlined in #241A2B, and one group that uses
// the filter "cut": the art's alpha dilated by 7 units in white (the die-cut border) over a
// shadow of that border moved 5 units down, blurred with a standard deviation of 4 units and
// filled black at 30 %.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

struct StickerEntry {
    std::string_view name;
    std::string_view category;
    std::string_view asset_path;  // the SVG document among the embedded assets

    // The SVG text (empty when the asset is missing).
    std::string_view svg() const;
};

// The 28 stickers in catalogue order.
std::span<const StickerEntry> sticker_catalogue();

// "All", then every category once, in the order it first appears in the catalogue.
std::vector<std::string_view> sticker_categories();
// Every name for "All"; otherwise the names whose category equals the text exactly.
std::vector<std::string_view> stickers_in_category(std::string_view category);
std::vector<std::string_view> sticker_names();

// The sticker whose name matches ignoring ASCII case, else the first one (Heart), drawn on a
// transparent square of side clamp(side, 16, 4096), straight alpha. A drawing that does not
// parse gives the transparent square.
RgbaBitmap render_sticker(std::string_view name, std::uint32_t side);

// render_sticker cut down to the pixels of alpha 25 or more, with 2 pixels kept around them.
RgbaBitmap sticker_layer_image(std::string_view name, std::uint32_t side);

// The smallest and largest side render_sticker draws.
inline constexpr std::uint32_t kStickerMinSide = 16;
inline constexpr std::uint32_t kStickerMaxSide = 4096;

}  // namespace vx
