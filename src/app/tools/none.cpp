// The row of None: the editor without a tool ("Edit"), whose canvas hook holds the layer
// gestures and click selection the tools working on whole layers hand their pointer on to. The
// wheel or a pinch over the selected layer turns or scales it.
#include <algorithm>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/layer_gestures.hpp"

namespace vx {
namespace {

bool always(const EditorContext&) { return true; }

}  // namespace

constinit const ToolHooks kNoneHooks{.sheet = {.draw = [](EditorContext&) {}, .height = 0},
                                     .canvas = {.dispatch = CanvasDispatch::First,
                                                .pointer = layer_canvas_hook,
                                                .stop = stop_layer_gestures,
                                                .moves_layers = always}};

}  // namespace vx
