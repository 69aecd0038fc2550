// A hint line of a tool sheet in a colour of its own (Crop's size, Resize's note, Upscale's
// warning when the result would be too large).
#pragma once

#include <string_view>

#include "app/shell/theme.hpp"

namespace vx {

void hint_line(std::string_view text, Color colour);

}  // namespace vx
