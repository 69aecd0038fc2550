// The screens' status toast and the details list. See status_toast.hpp.
#include "app/room/status_toast.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/text_lines.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// Shows the App's current status as a toast, and the lines attached to it as a scrolling list in a
// modal card. While a status has lines, the toast's code adds a small window of its own with a
// button that sets status_details_open; the sheet reads that flag in its own call and draws the
// card until the flag is cleared. Both work straight from the App's status fields and keep no
// state themselves.
std::string warning_count_text(std::size_t count) {
    return " (" + std::to_string(count) + (count == 1 ? " warning)" : " warnings)");
}

// Details can only lengthen the time: 4 s becomes 8 s, while 10 s stays 10 s.
float status_toast_seconds(const App& app, float duration) {
    return app.status_details.empty() ? duration : std::max(duration, kDetailedToastSeconds);
}

void status_toast(App& app, float duration, float offset) {
    if (app.status_text.empty()) return;
    const float seconds = status_toast_seconds(app, duration);
    const float age = seconds_between(app.status_time, app.now());
    show_toast(std::string_view(app.status_text), age, seconds, offset);
    if (app.status_details.empty() || app.status_details_open) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The layout gets the same text, age, time and offset as show_toast, so the button follows the
    // capsule as drawn. Without a layout there is nothing to attach it to.
    const auto layout = toast_layout(app.status_text, age, seconds, offset, vp->Size);
    if (!layout) return;
    constexpr float kWidth = 96.0f, kHeight = 30.0f;
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + layout->capsule.GetCenter().x - kWidth / 2,
                                   vp->Pos.y + layout->capsule.Min.y - kHeight - 8.0f));
    ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("status-details-button", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    // This changes the display order only and leaves the keyboard focus where it was.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (text_button("Details", kWidth, kHeight).clicked) app.status_details_open = true;
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void status_details_sheet(App& app) {
    if (!app.status_details_open) return;
    // The flag can outlive the details when a status without any replaces them. Clearing it keeps
    // the sheet from opening by itself on the next status that has some.
    if (app.status_details.empty()) {
        app.status_details_open = false;
        return;
    }
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    // A display 400 wide gives a card of 360; from 320 down it stays at 280, from 600 up at 560.
    const float width = std::clamp(ds.x - 40.0f, 280.0f, 560.0f);
    if (begin_modal_card("status-details", width, 150)) app.status_details_open = false;
    const float inner = width - 40.0f;
    outer_wrapped_text(display_font(20), text_color(), app.status_text, inner);
    ImGui::Dummy(ImVec2(0, 10));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    const float list_height = std::clamp(ds.y * 0.5f, 80.0f, 420.0f);
    if (ImGui::BeginChild("status-details-list", ImVec2(inner, list_height), false)) {
        for (const std::string& line : app.status_details) {
            outer_wrapped_text(FontId{13}, muted_text_color(), "\u2022 " + line, inner - 12.0f);
            ImGui::Dummy(ImVec2(0, 4));
        }
    }
    // Dear ImGui wants EndChild whatever BeginChild returned; a false result only skips the lines.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 10));
    if (display_button("Close", inner, 40).clicked) app.status_details_open = false;
    end_modal_card();
}

}  // namespace vx
