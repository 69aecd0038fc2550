// The records of the layout tools: Border's and Frame's style (kept between uses) and Grid's
// collage while it is open.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

// Border uses styles 0 and 1, Frame 2 and up; each starts from the other's style in its own range.
struct FrameChoices {
    std::uint8_t style = 0;
    float thickness = 0.03f;
};

// Grid's working record.
struct CollageState {
    std::vector<RgbaBitmap> photos;
    std::uint8_t layout = 0;
    std::uint8_t canvas_preset = 0;
    float spacing = 0.015f;
    float corners = 0.0f;
    Rgba background{233, 228, 218, 255};
};

}  // namespace vx
