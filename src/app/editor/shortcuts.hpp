// The editor's keyboard shortcuts, run at the start of the Editor screen's frame: undo and redo,
// save, export, cancel and apply, deleting the selected layer, and the view keys. The checks run
// in a fixed order and each consumes the presses it matches, so Ctrl+Shift+Z is one redo and
// Ctrl+Shift+S never reaches plain Ctrl+S. While a text field has focus only save and export
// run, so typing never cancels, applies, deletes or zooms, and the field undoes its own typing.
#pragma once

#include <functional>

#include "app/editor/editor.hpp"
#include "app/shell/frame.hpp"

namespace vx {

inline constexpr float kKeyZoomStep = 1.25f;

// What the shortcuts call in the open tool's life.
struct ToolActions {
    std::function<void(App&)> apply_tool;
    std::function<void(App&)> cancel_tool;
};

void editor_shortcuts(App& app, Frame& frame, bool focused, const ToolActions& tools);

}  // namespace vx
