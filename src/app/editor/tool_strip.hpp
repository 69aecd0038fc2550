// The editor's bottom tool strip: one scrolling row of eighteen 70-point chips (sixteen tools,
// "Tools", which opens the Tools sheet, and "Add Photo"), the `StripItem` byte a tap produces,
// and what the update does with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/widgets/swatches.hpp"

namespace vx {

class App;
enum class Sheet : std::uint8_t;

inline constexpr std::uint8_t kStripTools = 37;
inline constexpr std::uint8_t kStripAddPhoto = 39;
inline constexpr std::uint8_t kStripNone = 255;
inline constexpr float kStripChipWidth = 70.0f;
inline constexpr float kStripIconSize = 26.0f;

// The items, left to right.
inline constexpr std::array<std::uint8_t, 18> kStripOrder{
    kStripAddPhoto, 20, 24, 25, 26, kStripTools, 18, 19, 21, 22, 23, 27, 28, 36, 29, 30, 31, 32,
};

// The chip's label: the tool's label, "Tools" or "Add Photo".
std::string_view strip_item_label(std::uint8_t item);

// Draws the row (inside the "strip" section) and writes the tapped item into `result`.
void editor_tool_strip(std::string_view group, float content_width, std::span<const StripIcon> items,
                       bool tools_sheet_open, float chip_width, std::uint8_t& result);

// What a tap does: toggles the Tools sheet, opens the picker to add photos, or applies the open
// tool and opens the tapped one (only the sheet closes while a job is awaited).
void act_on_strip_item(App& app, std::uint8_t item);

}  // namespace vx
