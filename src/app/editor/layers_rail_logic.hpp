// The layers rail's geometry and its result: where the rail, its tab, tiles, drop line and
// footer sit, which row a dragged tile drops on, and what each thing the user did in the rail
// means for the document. The rail's widget paints from these and returns a RailResult; the
// editor applies it with apply_rail_result, one undo step per change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/document.hpp"

namespace vx {

class App;

inline constexpr float kRailWidth = 92.0f;
inline constexpr float kRailSlot = 84.0f;  // one tile's slot
inline constexpr float kRailTileHeight = 78.0f;
inline constexpr float kRailTilesTop = 10.0f;  // below the rail's top
inline constexpr float kRailFooterHeight = 150.0f;
inline constexpr float kRailFooterGap = 36.0f;  // between the footer buttons' centres

// A rail action's id: "eye", "lock", "select", "duplicate", "merge" or "trash".
struct RailAction {
    std::string id;
    std::uint64_t layer = 0;
    bool operator==(const RailAction&) const = default;
};
struct RailReorder {
    std::uint64_t layer = 0;
    std::size_t row = 0;  // rows from the top of the rail (row 0 = the top layer)
    bool operator==(const RailReorder&) const = default;
};

// What the rail returns each frame.
struct RailResult {
    bool tab_clicked = false;
    bool add_photo = false;
    std::optional<RailAction> action;
    std::optional<RailReorder> reorder;
};

// The rail's footer buttons in order: key (icon) and tooltip.
struct RailFooterButton {
    const char* key;
    const char* tooltip;
};
inline constexpr std::array<RailFooterButton, 4> kRailFooter{
    {{"addphoto", "Add photo"}, {"duplicate", "Duplicate"}, {"merge", "Merge down"}, {"trash", "Delete"}}};

// The layer ids top first: the rail's row k is entry k.
std::vector<std::uint64_t> rail_row_ids(const Document& document);

// The rail's rectangle from the content rectangle: top 56 below the content top, the bottom
// above the open tool's sheet (sheet_height) or the tool strip (84) when no tool is open.
struct RailBounds {
    float top = 0.0f, bottom = 0.0f;
};
RailBounds rail_bounds(float content_top, float content_bottom, bool tool_open, float sheet_height);
// The rail's left edge for the eased slide value p: open at the content's left edge, closed 92
// points further left.
float rail_left(float content_left, float p);

// How many tiles fit: slots are drawn while their bottom stays 150 points above the rail's bottom.
std::size_t rail_tiles_shown(float top, float bottom);
float rail_slot_top(float top, std::size_t slot);
// The row under the pointer's height: max(0, round((y - (top + 10)) / 84)).
std::size_t rail_drop_index(float top, float pointer_y);
// The row a dragged tile drops on among n rows (the last one when the pointer is below).
std::size_t rail_target_row(std::size_t drop_index, std::size_t n);
// The drop line's height: the gap above the target slot when moving up, below it moving down.
float rail_drop_line_y(float top, std::size_t target_row, std::size_t dragged_row);
// The document index a target row means with n layers.
std::size_t rail_row_to_index(std::size_t row, std::size_t n);
// The footer button i's centre height.
float rail_footer_centre_y(float bottom, std::size_t i);

// Carries out what the rail returned, in the order tab, add photo, reorder, action.
void apply_rail_result(App& app, const RailResult& result);

}  // namespace vx
