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

// How many whole tiles fit at once: slots whose bottom stays 150 points above the rail's bottom.
std::size_t rail_tiles_shown(float top, float bottom);
// The tiles scroll in the region from 10 below the rail's top to the footer. How far they scroll
// at most with n rows: the rows' height past the region's, never below 0.
float rail_scroll_limit(float top, float bottom, std::size_t n);
// One wheel turn over the tiles (wheel in points, positive away from the user: towards the top
// rows), kept within 0..limit.
float rail_wheel_scroll(float scroll, float wheel_points, float limit);
inline constexpr float kRailEdgeZone = 36.0f;       // points inside the region's ends
inline constexpr float kRailEdgeSpeed = 720.0f;     // points a second at the very end
// While a tile is dragged with the pointer near an end of the region: the scroll's speed in
// points a second, growing towards the end (negative near the top); 0 elsewhere.
float rail_edge_scroll_speed(float top, float bottom, float pointer_y);
// A slot's top for a rail top; the scrolled tiles take the rail's top less the scroll.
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
