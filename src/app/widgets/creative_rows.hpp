// The style rows of the creative tools' sheets: the liquify modes ("stretch"), the retouch modes
// ("retouch"), the decorative brush kinds ("deco"), the overlay textures ("ov"), the flare
// styles ("flare") and the crop-shape tiles ("shapes"). Each shows its field's value, writes a
// tapped one and, where the sheet recomputes a picture, sets the sheet's change flag. The chip
// orders are plain tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/overlay_textures.hpp"
#include "engine/document/document.hpp"

namespace vx {

// "{group} · {name}" of an overlay texture.
std::string overlay_chip_label(std::uint8_t texture);
// A tap on an overlay chip: the selected one only moves the seed on; another one becomes the
// texture with the blend it calls for (Multiply for Grunge, Soft Light for Sunset, else Screen).
void pick_overlay_texture(std::uint8_t tapped, std::uint8_t& texture, BlendMode& blend, std::uint64_t& seed);

void stretch_mode_row(std::uint8_t& mode);
void retouch_mode_row(std::uint8_t& mode);
void deco_kind_row(std::uint8_t& kind);
void mask_texture_row(std::uint8_t& texture, BlendMode& blend, std::uint64_t& seed, bool& changed);
void flare_style_row(std::uint8_t& style, bool& changed);
// The twelve 56 x 56 shape tiles; a tap also marks the shape frame's overlay stale.
void crop_shape_row(std::uint8_t& shape, bool& shape_dirty, bool& changed);

}  // namespace vx
