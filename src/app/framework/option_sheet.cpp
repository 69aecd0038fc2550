// The option sheet of the open tool and the bottom-area hosts.
#include "app/framework/option_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// Places and draws the bottom sheet of the open tool. sheet_progress turns the time since opening
// into an eased 0 to 1 value, which tool_options_host takes as t for both the fade and the slide.
// The host sets up style, clip and child window around tool_options_panel, which runs the draw
// hook of app.tool or falls back to its description.
float sheet_progress(double now, double opened_at, bool reduced_motion) {
    if (reduced_motion) return 1.0f;
    const double raw = std::clamp((now - opened_at) / kSheetSlideSeconds, 0.0, 1.0);
    return cubic_bezier_ease(0.23f, 1.0f, 0.32f, float(raw));
}

ImRect sheet_rect(const ImRect& a, float t) {
    const float width = std::min(a.GetWidth(), kSheetMaxWidth);
    const float left = a.GetCenter().x - width / 2;
    // At t = 0 the sheet sits kSheetSlide (14) lower and at t = 0.5 it sits 7 lower; its height
    // stays the same, so its bottom edge overhangs the area until t reaches 1.
    const float top = a.Min.y + (1 - t) * kSheetSlide;
    return ImRect(left, top, left + width, top + a.GetHeight());
}

void hint_line(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void tool_options_panel(EditorContext& app) {
    if (const auto sheet = tool_hooks(app.tool).sheet.draw) {
        sheet(app);
        return;
    }
    // The sheets of the other tools arrive with those tools; until then the sheet says what the
    // tool does.
    hint_line(tool_description(app.tool));
}

void tool_options_host(EditorContext& app, float t) {
    // std::clamp passes NaN through, so a t that is not finite keeps the current alpha. Both
    // branches push one value, which keeps the last PopStyleVar balanced.
    if (std::isfinite(t)) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(t, 0.0f, 1.0f));
    else ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 min = w->DC.CursorPos;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImRect area = sheet_rect(ImRect(min, ImVec2(min.x + avail.x, min.y + avail.y)), std::isfinite(t) ? t : 1.0f);
    ImGui::SetCursorScreenPos(area.Min);
    ImGui::PushClipRect(ImVec2(area.Min.x - 2, area.Min.y - 2), ImVec2(area.Max.x + 2, area.Max.y + 2), true);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The zero padding is meant for this child alone, so each branch pops it before anything else
    // is drawn. EndChild is due even when BeginChild returns false.
    if (ImGui::BeginChild("tool-options", area.GetSize(), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
        ImGui::PopStyleVar();
        tool_options_panel(app);
    } else {
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopClipRect();
    ImGui::PopStyleVar();
}

float tool_sheet_height(const EditorContext& app) {
    const SheetHooks& sheet = tool_hooks(app.tool).sheet;
    // A tool whose height varies supplies height_now, which wins over the fixed height.
    return sheet.height_now ? sheet.height_now(app) : sheet.height;
}

}  // namespace vx
