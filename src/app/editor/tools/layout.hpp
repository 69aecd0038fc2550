// The records of the layout tools: Border's and Frame's style, kept between uses.
#pragma once

#include <cstdint>

namespace vx {

// Border uses styles 0 and 1, Frame 2 and up; each starts from the other's style in its own range.
struct FrameChoices {
    std::uint8_t style = 0;
    float thickness = 0.03f;
};

}  // namespace vx
