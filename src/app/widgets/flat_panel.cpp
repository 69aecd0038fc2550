// Flat panels.
#include "app/widgets/flat_panel.hpp"

namespace vx {

// The style is pushed before Begin, which reads it for this window, and popped right after it,
// open or not, so that windows begun inside the panel do not inherit it.
bool begin_flat_panel(const char* id, ImVec2 pos, ImVec2 size, Color fill, ImVec2 padding, ImGuiWindowFlags flags) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color(fill));
    const bool open = ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return open;
}

}  // namespace vx
