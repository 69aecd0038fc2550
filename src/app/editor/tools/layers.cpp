// The editor without a tool ("Edit"), whose canvas hook holds the layer gestures and click
// selection the tools working on whole layers hand their pointer on to, and Text (a new text
// layer or the selected one). With each the wheel or a pinch over the selected layer turns or
// scales it.
#include <algorithm>

#include "app/editor/layer_gestures.hpp"
#include "app/editor/tools/tool_records.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {
namespace {

bool always(const App&) { return true; }

// Text edits the selected text layer, or starts a new "Your text" layer centred on the canvas.
void start_text_edit(App& app) {
    if (app.selected_layer)
        if (const Layer* l = app.document.layer_by_id(*app.selected_layer); l && l->text) {
            app.tools.working().text.layer = l->id;
            app.tools.working().text.spec = *l->text;
            return;
        }
    TextSpec spec = default_text_spec();
    spec.text = "Your text";
    spec.size = std::max(0.1f * float(std::min(app.document.width, app.document.height)), 16.0f);
    const std::uint64_t id = app.document.add_image_layer("Text", LayerKind::Text, render_text_layer(spec), 10.0f);
    if (Layer* l = app.document.layer_by_id(id)) l->text = spec;
    app.tools.working().text.layer = id;
    app.selected_layer = id;
    app.tools.working().text.spec = std::move(spec);
}

}  // namespace

constinit const ToolHooks kEditHooks{
    .sheet = {.draw = [](App&) {}, .height = 0},
    .canvas = {.dispatch = CanvasDispatch::First,
               .pointer = layer_canvas_hook,
               .stop = stop_layer_gestures,
               .moves_layers = always}};
constinit const ToolHooks kTextHooks{
    .start = start_text_edit,
    .canvas = {.dispatch = CanvasDispatch::First, .edit_gestures = true, .moves_layers = always}};

}  // namespace vx
