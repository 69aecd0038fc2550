// The colour row of every option sheet (twelve swatches and a custom colour picker) and the
// builders of the pictures panels show: effect thumbnails and the icons of option
// tiles. The swatch maths (which swatch is current, the picker's premultiplied copy and
// its way back) are plain functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/shell/texture.hpp"
#include "app/widgets/icons.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/creative/crop_shapes.hpp"

namespace vx {

inline constexpr std::array<Rgba, 12> kSwatchColours{{
    {0xFF, 0xFF, 0xFF, 255},
    {0x00, 0x00, 0x00, 255},
    {0x2D, 0x5B, 0xE3, 255},
    {0xE0, 0x50, 0x3A, 255},
    {0xD9, 0xA4, 0x41, 255},
    {0x2A, 0x1E, 0x2E, 255},
    {0xE9, 0xE4, 0xDA, 255},
    {0x2E, 0xCC, 0x71, 255},
    {0x9B, 0x59, 0xB6, 255},
    {0xF1, 0xC4, 0x0F, 255},
    {0x1A, 0xBC, 0x9C, 255},
    {0xFF, 0x69, 0xB4, 255},
}};

// The swatch equal to the colour (all four bytes), or -1.
int swatch_index_of(Rgba colour);
// The picker works on a premultiplied copy: alpha 0 gives transparent black.
Rgba premultiplied_for_picker(Rgba straight);
// And back: for 0 < alpha < 255, min(255, c x 255 / alpha + 0.5) truncated.
Rgba straight_from_picker(Rgba premultiplied);

// The row of swatches and the picker inside the current layout; true when the colour changed.
bool colour_swatches_body(Rgba& colour);

// One effect thumbnail: its catalogue entry and the texture that shows it.
struct EffectThumb {
    std::uint8_t effect = 0;
    Texture texture;
};

// The display order of the Effects list, as the thumbnails are built.
std::span<const std::uint8_t> effect_thumbnail_order();
// One thumbnail's pixels: entry 0 is the base itself, the others the filter at setting 0.5.
RgbaBitmap effect_thumbnail_pixels(const RgbaBitmap& base, std::uint8_t effect);
// Textures named "fx-{index}" for each index in order.
std::vector<EffectThumb> effect_thumbnails(std::span<const std::uint8_t> indices, const RgbaBitmap& base);

struct TileIcon {
    std::string_view icon;
    std::string_view label;
    TextureId texture = nullptr;
};
// The 22-point icons of option tiles, in the tone of the theme shown.
void tile_icons(std::span<const std::pair<std::string_view, std::string_view>> pairs, IconCache& cache,
                std::vector<TileIcon>& out);

// The sticker sheet's thumbnails: each name's sticker drawn at 128 pixels and uploaded as the
// texture "st-{name}", in the order given (an unknown name shows what render_sticker draws for it).
inline constexpr std::uint32_t kStickerThumbnailSide = 128;
std::vector<std::pair<std::string, Texture>> sticker_thumbnails(std::span<const std::string_view> names);

// The outline of a crop shape's chip: for each ray index k of first..last (inclusive) at angle
// k/64 of a turn (screen y down), the shape's boundary radius found by bisecting its signed
// distance, as centre + direction * radius * scale. The shapes section draws the 64 points of
// 0..63 as a closed outline; an empty range gives no points.
std::vector<std::array<float, 2>> shape_outline_points(CropShape shape, std::array<float, 2> centre, float scale,
                                                       int first, int last);

}  // namespace vx
