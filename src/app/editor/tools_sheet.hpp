// The Tools sheet: the grid of the tools the strip does not carry (the catalogue's Tools sheet
// placement, in code order), each a button with its icon and label and its description as a
// tooltip. The editor frames the sheet and acts on the pick.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "app/shell/texture.hpp"

namespace vx {

enum class Tool : std::uint8_t;

// The sheet's size and columns for an editor area this wide: 640 points at most; five columns
// and 396 points high from 560 points on, else four columns and 482 points.
struct ToolsSheetLayout {
    float width = 0.0f, height = 0.0f;
    int columns = 4;
    float cell = 0.0f;  // floor((width - 20) / columns)
};
ToolsSheetLayout tools_sheet_layout(float area_width);
// How many buttons each row of the grid holds (the last may be shorter); columns at least 1.
std::size_t tools_sheet_row_length(std::size_t entries, int columns, std::size_t row);
std::size_t tools_sheet_row_count(std::size_t entries, int columns);

// The content: grabber, heading, the rows. `icons` pairs with the tools in order; with fewer
// icons only that many tools are shown. `pick` is left alone unless a tool is tapped.
void tools_sheet(float width, float height, int columns, std::span<const TextureId> icons, std::optional<Tool>& pick);
void tools_sheet_row(std::span<const std::pair<Tool, TextureId>> entries, float cell, std::optional<Tool>& pick);

}  // namespace vx
