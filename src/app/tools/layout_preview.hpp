// What the layout tools (Fit, Border, Frame) share: their preview, made again from the opening
// snapshot each time, and their Apply.
#pragma once

#include <functional>

#include "app/framework/tool_hooks.hpp"
#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

// Opening bakes the layers; cancelling fits the view again (the canvas size comes back).
inline constexpr ToolFlags kLayoutFlags{.bakes_layers = true, .fit_on_cancel = true};

// The preview made by `make` from the opening snapshot (nothing without one): at once on a
// small canvas, on a job labelled `label` past kReducePreviewAbove pixels, landing when it ends.
void layout_preview(EditorContext& app, const char* label, std::function<void(Document&)> make);
// Apply: waits for a preview job still running, else keeps the last preview and fits the view.
CommitAnswer commit_layout(EditorContext& app);

}  // namespace vx
