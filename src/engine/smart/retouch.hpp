// Retouch: a retouched copy of a whole layer bitmap in one of six modes, which the Retouch brush
// then paints in locally. Blemish fix is not computed here (the editor fills the stroke with the
// fast fill); asked for, it returns an unchanged copy.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

enum class RetouchMode : std::uint8_t {
    Smooth = 0,
    BlemishFix = 1,
    Whiten = 2,
    Details = 3,
    HairColor = 4,
    EyeColor = 5,
    RedEye = 6,
};
inline constexpr int kRetouchModeCount = 7;
// The chip label of a mode ("" for values beyond the last mode).
std::string_view retouch_mode_label(RetouchMode mode);

// Threshold of the Details sharpening: the adjustment pipeline's sharpen threshold.
inline constexpr float kRetouchDetailsThreshold = 0.01f;

// The retouched copy; alpha is never changed. An empty bitmap gives an empty bitmap.
RgbaBitmap retouch(const RgbaBitmap& src, RetouchMode mode, Rgba colour, float amount);

}  // namespace vx
