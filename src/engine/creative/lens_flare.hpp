// Lens flare: a bright core, bloom, rays, rings and a chain of coloured ghost discs along the line
// from the light through the picture's centre, drawn on black into an opaque canvas-sized
// picture (the editor lays it over the photo with the Screen blend).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

enum class FlareStyle : std::uint8_t { Classic, Sun, Streak, Halo, Spark, Orbs };
inline constexpr std::size_t kFlareStyleCount = 6;

struct FlareStyleInfo {
    FlareStyle style;
    std::string_view label;
    bool ghosts;  // draws the chain of ghost discs
};

// In code order, which is also the option sheet's order.
inline constexpr std::array<FlareStyleInfo, kFlareStyleCount> kFlareStyles{{
    {FlareStyle::Classic, "Classic", true},
    {FlareStyle::Sun, "Sun", false},
    {FlareStyle::Streak, "Streak", true},
    {FlareStyle::Halo, "Halo", true},
    {FlareStyle::Spark, "Spark", false},
    {FlareStyle::Orbs, "Orbs", true},
}};

// The flare of a light at (x, y) canvas pixels, of the given size in pixels (at least 4) and hue
// in degrees, on an opaque black W x H picture. A style code above 5 draws Classic.
RgbaBitmap render_lens_flare(std::uint32_t width, std::uint32_t height, float x, float y, float size, FlareStyle style,
                             float hue);

}  // namespace vx
