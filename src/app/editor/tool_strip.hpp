// The editor's bottom tool strip: one scrolling row of eighteen 70-point chips (sixteen tools,
// "Tools", which opens the Tools sheet, and "Add Photo"), the `StripItem` a tap produces, and
// what the update does with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/framework/tool_catalogue.hpp"
#include "app/shell/texture.hpp"
#include "app/widgets/icons.hpp"

namespace vx {

class App;

// What a chip of the strip stands for.
enum class StripChip : std::uint8_t { AddPhoto, ToolsSheet, OpenTool };

struct StripItem {
    StripChip chip = StripChip::OpenTool;
    Tool tool = Tool::None;  // the tool an OpenTool chip opens
    friend constexpr bool operator==(const StripItem&, const StripItem&) = default;
};
constexpr StripItem strip_tool(Tool tool) { return {StripChip::OpenTool, tool}; }
inline constexpr StripItem kStripAddPhoto{StripChip::AddPhoto};
inline constexpr StripItem kStripTools{StripChip::ToolsSheet};

inline constexpr float kStripChipWidth = 70.0f;
inline constexpr float kStripIconSize = 26.0f;

// The items, left to right: the catalogue's strip tools by position, with Add Photo and Tools at
// theirs.
inline constexpr auto kStripOrder = [] {
    constexpr auto tools = placed_tools<Placement::Strip>();
    std::array<StripItem, tools.size() + 2> out{};
    std::size_t n = 0;
    bool add_photo = false, tools_chip = false;
    for (Tool t : tools) {
        const std::uint8_t at = tool_info(t).place.position;
        if (!add_photo && at > kStripAddPhotoPosition) out[n++] = kStripAddPhoto, add_photo = true;
        if (!tools_chip && at > kStripToolsPosition) out[n++] = kStripTools, tools_chip = true;
        out[n++] = strip_tool(t);
    }
    if (!add_photo) out[n++] = kStripAddPhoto;
    if (!tools_chip) out[n++] = kStripTools;
    return out;
}();

// Every tool chip opens a tool of the catalogue (never "Edit"), and no item appears twice.
static_assert(
    [] {
        for (std::size_t i = 0; i < kStripOrder.size(); ++i) {
            const StripItem& item = kStripOrder[i];
            if (item.chip == StripChip::OpenTool &&
                (item.tool == Tool::None || std::size_t(item.tool) >= kToolCatalogue.size() ||
                 kToolCatalogue[std::size_t(item.tool)].tool != item.tool))
                return false;
            if (item.chip != StripChip::OpenTool && item.tool != Tool::None) return false;
            for (std::size_t j = 0; j < i; ++j)
                if (kStripOrder[j] == item) return false;
        }
        return true;
    }(),
    "strip items must name catalogue tools, each once");

// The chip's label: the tool's label, "Tools" or "Add Photo".
std::string_view strip_item_label(StripItem item);

// A strip item with its icon.
struct StripIcon {
    StripItem item;
    TextureId texture = nullptr;
};
// The 26-point icons of the strip items; the Tools icon takes the accent tone while the Tools
// sheet is open. Fills `out` (reused between frames).
void tool_strip_icons(std::span<const StripItem> items, bool tools_sheet_open, IconCache& cache,
                      std::vector<StripIcon>& out);

// Draws the row (inside the "strip" section) and writes the tapped item into `result`.
void editor_tool_strip(std::string_view group, float content_width, std::span<const StripIcon> items,
                       bool tools_sheet_open, float chip_width, std::optional<StripItem>& result);

// What a tap does: toggles the Tools sheet, opens the picker to add photos, or applies the open
// tool and opens the tapped one (only the sheet closes while a job is awaited).
void act_on_strip_item(App& app, StripItem item);

// The bottom panel's content without a tool: the strip; returns the tapped item, which the
// caller hands to act_on_strip_item.
std::optional<StripItem> tool_strip_host(App& app, float t);

}  // namespace vx
