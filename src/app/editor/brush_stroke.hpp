// Two small operations the canvas gestures and the option sheets call while a tool is open: the
// start of a Draw or Eraser stroke on the right layer with the right brush, and the refresh of
// the text layer the Text tool edits after each change of its settings.
#pragma once

#include <string>
#include <string_view>

namespace vx {

class App;

// Starts the stroke of the open Draw or Eraser tool with the brush Draw's and Eraser's options
// give: on the selected layer, else the topmost Photo layer, else the top layer (which becomes
// the selection). The layer as it was is one step of the open tool's own; a text layer painted
// on becomes plain pixels. Any stroke in progress is replaced; nothing starts when the target
// layer does not exist.
void begin_brush_stroke(App& app);

// Draws the Text tool's layer again from its spec, keeping its centre, and names it after the
// first line of its text. Nothing without a layer being edited.
void update_text_layer(App& app);

// "Text: " and the first line of the text (without a closing carriage return), cut to its first
// 14 characters.
std::string text_layer_name(std::string_view text);

}  // namespace vx
