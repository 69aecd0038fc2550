// One-tap enhance: each colour channel's levels stretched between robust black and white points,
// dull colours saturated more than vivid ones, a gentle sharpening, and the result mixed with the
// untouched photo by a strength.
#pragma once

#include "engine/core/bitmap.hpp"

namespace vx {

// The sharpening between the vibrance step and the mix: radius, amount, and a threshold of two
// levels on the unsharp mask's scale (a difference divided by 255).
inline constexpr float kEnhanceSharpenRadius = 1.2f;
inline constexpr float kEnhanceSharpenAmount = 0.6f;
inline constexpr float kEnhanceSharpenThreshold = 2.0f / 255.0f;

// Levels and vibrance without the sharpening or the mix (alpha kept).
RgbaBitmap enhance_levels_vibrance(const RgbaBitmap& source);

// Same size; strength is clamped to 0..1 (0 gives the source's colours, 1 the enhanced picture).
RgbaBitmap auto_enhance(const RgbaBitmap& source, float strength);

}  // namespace vx
