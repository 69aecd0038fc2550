// The wrapped, coloured hint line of a tool sheet.
#include "app/tools/coloured_hint.hpp"

#include <imgui.h>

namespace vx {

void hint_line(std::string_view text, Color colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(colour));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace vx
