// The option sheet of the open tool: the bottom-area hosts the editor's update places (the
// sliding sheet of the open tool, or the tool strip when none is open) and the sheet and height
// of the open tool from its hooks row. Tools whose sheets come later show their description as
// the sheet's hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace vx {

class EditorContext;

inline constexpr float kSheetMaxWidth = 720.0f;
inline constexpr float kSheetSlide = 14.0f;
inline constexpr double kSheetSlideSeconds = 0.24;

// The slide-in progress of the bottom area, eased: 1 under reduced motion.
float sheet_progress(double now, double opened_at, bool reduced_motion);
// The sheet's rectangle inside the bottom panel's available rectangle at progress t: at most
// 720 wide, centred, 14 points lower while it fades in.
ImRect sheet_rect(const ImRect& available, float t);

// Draws the sheet of the App's active tool into the current window and acts on it.
void tool_options_panel(EditorContext& app);
// The bottom panel's content while a tool is open: the sliding, fading sheet.
void tool_options_host(EditorContext& app, float t);
// Height in points of the open tool's bottom sheet (0 with no tool).
float tool_sheet_height(const EditorContext& app);
// A sheet's wrapped hint in the muted text colour.
void hint_line(std::string_view text);

}  // namespace vx
