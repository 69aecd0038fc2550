// The flat panel: a square-cornered, strokeless window filled with a palette colour, placed and
// sized by the caller. The screens' bars and bodies are flat panels.
#pragma once

#include <imgui.h>

#include "app/shell/theme.hpp"

namespace vx {

inline constexpr ImGuiWindowFlags kFlatPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;

// Begins the panel (end it with ImGui::End whatever this returns). ImGui pads symmetrically, so
// `padding` is the left and top margin and the content is clipped by the right and bottom edge.
bool begin_flat_panel(const char* id, ImVec2 pos, ImVec2 size, Color fill, ImVec2 padding,
                      ImGuiWindowFlags flags = kFlatPanelFlags);

}  // namespace vx
