// The editor's tool strip and the follow-up of a tap.
#include "app/editor/tool_strip.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/option_sheet.hpp"
#include "app/room/app.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// Turns the fixed list of strip items into a row of icon chips, draws it and carries out a tap.
// `tool_strip_host` rebuilds the icons and draws them through `editor_tool_strip`, which merely
// notes the tapped item, so sheet and tool stay as they are while the row is drawn. The caller
// then passes that item to `act_on_strip_item`, which changes them. Label and icon lookups go to
// the tool's own data just for OpenTool chips, because the other two kinds carry no tool.
std::string_view strip_item_label(StripItem item) {
    switch (item.chip) {
        case StripChip::ToolsSheet: return "Tools";
        case StripChip::AddPhoto: return "Add Photo";
        case StripChip::OpenTool: break;
    }
    return tool_label(item.tool);
}

void tool_strip_icons(std::span<const StripItem> items, bool tools_sheet_open, IconCache& cache,
                      std::vector<StripIcon>& out) {
    out.clear();
    const IconTone plain = is_light_theme() ? IconTone::Light : IconTone::Dark;
    const IconTone accent = is_light_theme() ? IconTone::AccentLight : IconTone::AccentDark;
    for (const StripItem& item : items) {
        std::string_view name;
        IconTone tone = plain;
        switch (item.chip) {
            case StripChip::ToolsSheet:
                name = "tools";
                if (tools_sheet_open) tone = accent;
                break;
            case StripChip::AddPhoto: name = "addphoto"; break;
            case StripChip::OpenTool: name = tool_icon(item.tool); break;
        }
        out.push_back({item, icon(cache, name, 26, 26, tone)});
    }
}

void editor_tool_strip(std::string_view group, float content_width, std::span<const StripIcon> items,
                       bool tools_sheet_open, float chip_width, std::optional<StripItem>& result) {
    selection_indicator_begin(group);
    // Without horizontal spacing the chips touch, so the row can match the width the host centres
    // by: 18 chips of 70 points make 1260.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    // The section shrinks to its content, so centring uses the region the section sits in.
    const float available = ImGui::GetCurrentWindow()->ParentWindow
                                ? ImGui::GetCurrentWindow()->ParentWindow->WorkRect.GetWidth()
                                : ImGui::GetContentRegionAvail().x;
    const float lead = centring_space(available, content_width);
    // The row is as tall as the chips' labels reach (they hang a few points below the chip's
    // box), so the section does not cut them off.
    ImGui::Dummy(ImVec2(lead, 64));
    ImGui::SameLine();
    bool first = true;
    for (const StripIcon& it : items) {
        // The first chip already shares the line of the leading spacer through the call above.
        if (!first) ImGui::SameLine();
        first = false;
        const bool selected = it.item == kStripTools && tools_sheet_open;
        const Response r = tab_button(it.texture, strip_item_label(it.item), selected, chip_width, kStripIconSize);
        // Written on a tap alone, so the host's empty result stays empty in a frame without one.
        if (r.clicked) result = it.item;
    }
    ImGui::PopStyleVar();
    selection_indicator_end();
}

void act_on_strip_item(App& app, StripItem item) {
    switch (item.chip) {
        // Returns before the shared close below, which would undo the toggle.
        case StripChip::ToolsSheet: app.sheet = app.sheet == Sheet::Tools ? Sheet::None : Sheet::Tools; return;
        case StripChip::AddPhoto:
            app.sheet = Sheet::None;
            // Picks and a pending tool left from an earlier use of the picker are dropped before
            // it opens, so they cannot leak into this one.
            app.picked.clear();
            app.picker_then_tool.reset();
            open_picker(app, PickerMode::AddPhoto);
            return;
        case StripChip::OpenTool: break;
    }
    app.sheet = Sheet::None;
    // Tapping the tool that is already open just closes the sheet; it is neither applied nor
    // opened again.
    if (app.job || item.tool == app.tool) return;
    if (app.tool != Tool::None) apply_tool(app);
    open_tool(app, item.tool);
}

std::optional<StripItem> tool_strip_host(App& app, float t) {
    thread_local std::vector<StripIcon> icons;
    tool_strip_icons(kStripOrder, app.sheet == Sheet::Tools, app.icons, icons);
    // Clamping would let a NaN through, so a non-finite `t` keeps the current alpha. Both branches
    // push one value to match the single pop below.
    if (std::isfinite(t)) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(t, 0.0f, 1.0f));
    else ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    // The row slides up as `t` grows: 0.5 leaves half of `kSheetSlide` above it, 1 or a non-finite
    // `t` leaves nothing, and above 1 the negative offset is skipped. The spacer is rounded to
    // 1/32 of a point.
    const float s = (1 - (std::isfinite(t) ? t : 1.0f)) * kSheetSlide;
    if (s > 0) ImGui::Dummy(ImVec2(1, std::round(s * 32) / 32));
    std::optional<StripItem> result;
    const float content = kStripChipWidth * float(icons.size());
    panel_section("strip", [&](std::string_view group) {
        editor_tool_strip(group, content, icons, app.sheet == Sheet::Tools, kStripChipWidth, result);
    });
    ImGui::PopStyleVar();
    return result;
}

}  // namespace vx
