// Eraser: the pen erasing from the selected layer (pen.hpp).
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_target.hpp"
#include "app/tools/brush_stroke.hpp"
#include "app/tools/pen.hpp"

namespace vx {
namespace {

// Unlike Draw, which adds a Drawing layer when none is selected, the eraser adds none itself,
// since a blank layer would hold nothing to erase.
void start_eraser(EditorContext& app) { ensure_selected_layer(app); }

}  // namespace

// The pointer, stop and cursor functions are the ones Draw uses; there is no overlay because no
// shape is dragged here. Layer transforms are baked into the pixels on opening, as the strokes
// change those pixels directly.
constinit const ToolHooks kEraserHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                       .start = start_eraser,
                                       .sheet = {.draw = pen_sheet},
                                       .canvas = {.dispatch = CanvasDispatch::First,
                                                  .pointer = pen_pointer,
                                                  .stop = pen_stop,
                                                  .cursor_size = pen_cursor_size},
                                       .scripted = {.begin_stroke = begin_brush_stroke}};

}  // namespace vx
