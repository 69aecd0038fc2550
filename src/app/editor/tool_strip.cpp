// The editor's tool strip and the follow-up of a tap.
#include "app/editor/tool_strip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/app.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

std::string_view strip_item_label(std::uint8_t item) {
    if (item == kStripTools) return "Tools";
    if (item == kStripAddPhoto) return "Add Photo";
    return tool_label(Tool(item));
}

void editor_tool_strip(std::string_view group, float content_width, std::span<const StripIcon> items,
                       bool tools_sheet_open, float chip_width, std::uint8_t& result) {
    selection_indicator_begin(group);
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
        if (!first) ImGui::SameLine();
        first = false;
        const bool selected = it.item == kStripTools && tools_sheet_open;
        const Response r = tab_button(it.texture, strip_item_label(it.item), selected, chip_width, kStripIconSize);
        if (r.clicked) result = it.item;
    }
    ImGui::PopStyleVar();
    selection_indicator_end();
}

void act_on_strip_item(App& app, std::uint8_t item) {
    if (item == kStripNone) return;
    if (item == kStripTools) {
        app.sheet = app.sheet == Sheet::Tools ? Sheet::None : Sheet::Tools;
        return;
    }
    if (item == kStripAddPhoto) {
        app.sheet = Sheet::None;
        app.picked.clear();
        app.picker_then_tool = kNoTool;
        open_picker(app, PickerMode::AddPhoto);
        return;
    }
    if (item >= kToolCount) return;
    app.sheet = Sheet::None;
    const Tool t = Tool(item);
    if (app.job || t == app.tool) return;
    if (app.tool != Tool::None) apply_tool(app);
    open_tool(app, t);
}

}  // namespace vx
