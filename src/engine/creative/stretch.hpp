// Stretch: one step of the liquify brush under the pointer, changing a layer's pixels in place
// within the brush disc (warp along the drag, swirl either way, squeeze, inflate, or paint the
// layer's earlier pixels back).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

enum class StretchMode : std::uint8_t { Warp, Swirl, SwirlCcw, Squeeze, Inflate, Restore };
inline constexpr std::size_t kStretchModeCount = 6;

struct StretchModeInfo {
    StretchMode mode;
    std::string_view label;
};

// In code order, which is also the option sheet's order.
inline constexpr std::array<StretchModeInfo, kStretchModeCount> kStretchModes{{
    {StretchMode::Warp, "Warp"},
    {StretchMode::Swirl, "Swirl"},
    {StretchMode::SwirlCcw, "Swirl CCW"},
    {StretchMode::Squeeze, "Squeeze"},
    {StretchMode::Inflate, "Inflate"},
    {StretchMode::Restore, "Restore"},
}};

// One brush step at (cx, cy) in the target's pixels with the given radius (at least 2), strength
// 0..1 and drag since the previous step. Every sample reads the target as it was before this
// call; only pixels inside the disc change. Restore mixes towards the reference, which must have
// the target's size (otherwise Restore changes nothing).
void liquify_step(RgbaBitmap& target, const RgbaBitmap& reference, StretchMode mode, float cx, float cy, float radius,
                  float strength, float dx, float dy);

}  // namespace vx
