// The option sheet of the open tool: the bottom-area hosts the editor's update places (the
// sliding sheet of the open tool, or the tool strip when none is open), the dispatch on the
// active tool, and the sheets of Curves, Adjust and Effects with the follow-up of their
// choices. Tools whose sheets come later show their description as the sheet's hint.
#pragma once

#include <cstdint>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/choosers.hpp"

namespace vx {

class App;

inline constexpr float kSheetMaxWidth = 720.0f;
inline constexpr float kSheetSlide = 14.0f;
inline constexpr double kSheetSlideSeconds = 0.24;

// The slide-in progress of the bottom area, eased: 1 under reduced motion.
float sheet_progress(double now, double opened_at, bool reduced_motion);
// The sheet's rectangle inside the bottom panel's available rectangle at progress t: at most
// 720 wide, centred, 14 points lower while it fades in.
ImRect sheet_rect(const ImRect& available, float t);

// Draws the sheet of the App's active tool into the current window and acts on it.
void tool_options_panel(App& app);
// The bottom panel's content while a tool is open: the sliding, fading sheet.
void tool_options_host(App& app, float t);
// The bottom panel's content without a tool: the strip; returns the tapped item (255 = none).
// The caller hands it to act_on_strip_item.
std::uint8_t tool_strip_host(App& app, float t);

// ---- the colour tools' follow-up, apart from drawing
// Adjust: a picked row becomes the slider shown; Reset restores the identity and refreshes.
void adjust_follow_up(App& app, const AdjustChoice& choice, bool slider_changed);
// Effects: the chosen thumbnail again toggles the sliders; another one becomes the choice with
// setting 0.5, hides the sliders and refreshes at once.
void effect_picked(App& app, std::uint8_t effect);
// Makes the thumbnails for the open Effects session when they are missing.
void ensure_effect_thumbs(App& app);

}  // namespace vx

namespace vx {
// Height in points of the open tool's bottom sheet (0 with no tool).
float tool_sheet_height(const App& app);
}  // namespace vx
