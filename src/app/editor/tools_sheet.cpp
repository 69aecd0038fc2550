// The Tools sheet's content.
#include "app/editor/tools_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/framework/tool_catalogue.hpp"
#include "app/shell/fonts.hpp"
#include "app/widgets/text_lines.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

ToolsSheetLayout tools_sheet_layout(float area_width) {
    ToolsSheetLayout l;
    l.width = std::min(area_width, 640.0f);
    const bool wide = l.width >= 560.0f;
    l.columns = wide ? 5 : 4;
    l.height = wide ? 396.0f : 482.0f;
    // Rounding down keeps a full row inside the width less its 20-point inset: an area 390 wide
    // leaves 370, so four cells of 92 take 368.
    l.cell = std::floor((l.width - 20.0f) / float(l.columns));
    return l;
}

std::size_t tools_sheet_row_count(std::size_t entries, int columns) {
    // Raising columns to 1 avoids a division by zero. The division below rounds up, so 11 entries
    // in 4 columns make (11 + 3) / 4 = 3 rows, and no entries make none.
    const std::size_t c = std::size_t(std::max(columns, 1));
    return (entries + c - 1) / c;
}

std::size_t tools_sheet_row_length(std::size_t entries, int columns, std::size_t row) {
    const std::size_t c = std::size_t(std::max(columns, 1));
    const std::size_t first = row * c;
    // A row past the end must be caught before the subtraction, which is unsigned and would wrap
    // around. With 11 entries in 4 columns, row 2 starts at 8 and holds 3.
    return first >= entries ? 0 : std::min(c, entries - first);
}

void tools_sheet_row(std::span<const std::pair<Tool, TextureId>> entries, float cell, std::optional<Tool>& pick) {
    // Cells must touch, since their width was worked out with no gaps between them; the vertical
    // spacing stays as it was.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    bool first = true;
    for (const auto& [tool, texture] : entries) {
        if (!first) ImGui::SameLine();
        first = false;
        ImGui::PushID(int(tool));
        const Response r = tab_button(texture, tool_label(tool), false, cell, 28.0f);
        hover_tooltip(r, tool_description(tool));
        if (r.clicked) pick = tool;
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

void tools_sheet(float width, float height, int columns, std::span<const TextureId> icons, std::optional<Tool>& pick) {
    const int c = std::max(columns, 1);
    ImGui::BeginGroup();
    // An invisible item with no height holds the group at its full inner width even when the rows
    // are narrower.
    ImGui::Dummy(ImVec2(width - 20.0f, 0));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - 20.0f - 36.0f) / 2.0f);
    sheet_grabber();
    ImGui::PushFont(font(FontFamily::Display, 16.0f));
    ImGui::TextUnformatted("  Tools");
    ImGui::PopFont();
    const float cell = std::floor((width - 20.0f) / float(c));
    // Both arrays are indexed by the same i below, so the shorter one sets the count.
    const std::size_t n = std::min(icons.size(), kToolsSheetTools.size());
    std::vector<std::pair<Tool, TextureId>> entries;
    for (std::size_t i = 0; i < n; ++i) entries.emplace_back(kToolsSheetTools[i], icons[i]);
    for (std::size_t row = 0; row < tools_sheet_row_count(n, c); ++row) {
        const std::size_t first = row * std::size_t(c);
        tools_sheet_row(std::span(entries).subspan(first, tools_sheet_row_length(n, c, row)), cell, pick);
        ImGui::Dummy(ImVec2(1, 14));
    }
    ImGui::EndGroup();
    (void)height;
}

}  // namespace vx
