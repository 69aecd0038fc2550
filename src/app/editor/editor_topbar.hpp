// The editor's top bar in its two forms (the editor's own bar with Close, Undo, Redo, the theme
// switch, the layers toggle, quick export and Export; the open tool's bar with Cancel, the
// tool's name, its own Undo and Redo where it has them, and Apply) and the discard dialog.
#pragma once

#include <cstdint>
#include <string>

#include "app/room/app_fwd.hpp"

namespace vx {

class App;

// The bar is 56 points high with 6 points of margin on each side.
inline constexpr float kBarContentHeight = 44.0f;

// The tool bar of the open tool.
void editor_tool_bar(App& app, float bar_width);
// The editor's own bar (no tool open).
void editor_main_bar(App& app, float bar_width);
// The "Discard changes?" dialog's content; returns the button pressed this frame.
DiscardAnswer discard_changes_dialog(float appear, bool closing, float screen_width);

// The dialog's content width for a screen width.
float discard_dialog_width(float screen_width);
// Tooltips of the editor bar's Undo and Redo, naming the step they act on.
std::string undo_tooltip(const App& app);
std::string redo_tooltip(const App& app);
// The layer badge's bump at appear progress t.
float layer_badge_bump(float t);

}  // namespace vx
