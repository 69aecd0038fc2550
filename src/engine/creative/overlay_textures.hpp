// Overlay textures: procedural, opaque, canvas-sized pictures (light leaks, bokeh, a rainbow,
// dust, grunge, a sunset tint, hearts, a prism arc) painted from a seed, which the Masks tool lays
// over the photo with a blend mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

enum class MaskTexture : std::uint8_t { LightLeak, Bokeh, Rainbow, Dust, Grunge, Sunset, Hearts, Prism };
inline constexpr std::size_t kMaskTextureCount = 8;

struct MaskTextureInfo {
    MaskTexture texture;
    std::string_view name;  // also the layer's name
    std::string_view group;
    std::uint8_t display_position;  // 1 = the first chip
    BlendMode blend;                // the blend mode picking the texture selects
};

// In code order.
inline constexpr std::array<MaskTextureInfo, kMaskTextureCount> kMaskTextures{{
    {MaskTexture::LightLeak, "Light leak", "Lights", 1, BlendMode::Screen},
    {MaskTexture::Bokeh, "Bokeh", "Lights", 2, BlendMode::Screen},
    {MaskTexture::Rainbow, "Rainbow", "Fun", 4, BlendMode::Screen},
    {MaskTexture::Dust, "Dust", "Texture", 7, BlendMode::Screen},
    {MaskTexture::Grunge, "Grunge", "Texture", 8, BlendMode::Multiply},
    {MaskTexture::Sunset, "Sunset", "Lights", 3, BlendMode::SoftLight},
    {MaskTexture::Hearts, "Hearts", "Fun", 6, BlendMode::Screen},
    {MaskTexture::Prism, "Prism", "Lights", 5, BlendMode::Screen},
}};

// The textures in chip order.
std::array<MaskTexture, kMaskTextureCount> mask_texture_display_order();

// The opaque W x H texture for a seed (Sunset ignores the seed). A code above 7 paints Light leak.
RgbaBitmap generate_mask_texture(std::uint32_t width, std::uint32_t height, MaskTexture texture, std::uint64_t seed);

}  // namespace vx
