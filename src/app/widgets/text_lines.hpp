// Lines of text in the interface fonts: measured, painted at a point, or laid as an item at
// the cursor (one line, or wrapped at a width).
#pragma once

#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"

namespace vx {

ImVec2 measure_text(FontId font, std::string_view text);
void paint_text(ImDrawList* painter, FontId font, ImVec2 pos, Color colour, std::string_view text);
// A line of text as an item at the cursor.
void outer_text(FontId font, Color colour, std::string_view text);
// Lines of `text` broken at `width` in `font`, as byte ranges into `lines` (cleared first; the
// caller keeps its capacity, so a steady frame allocates nothing).
void wrap_lines(FontId font, std::string_view text, float width, std::vector<std::string_view>& lines);
// Text wrapped at `width` as one item at the cursor; centred lines when `centred`.
void outer_wrapped_text(FontId font, Color colour, std::string_view text, float width, bool centred = false);

}  // namespace vx
