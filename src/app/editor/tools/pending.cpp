// The rows of the tools whose sheets, canvas gestures and commits are built with those tools:
// how each opens and closes and how tall its sheet is. Until its sheet lands a tool's sheet
// shows its description, and its working layer is prepared by the stand-in below.
#include "app/editor/tool_hooks.hpp"
#include "app/shell/app.hpp"

namespace vx {
namespace {

// The working layer (flattened target, masks, overlays) is prepared with each tool's sheet.
void prepare_tool_layer_stub(App&) {}

bool always(const App&) { return true; }

float shape_crop_sheet_height(const App& app) { return app.tool_settings.stage ? 120 : 150; }
float dispersion_sheet_height(const App& app) { return app.tool_settings.stage ? 186 : 150; }
float selection_sheet_height(const App& app) {
    const ToolSettings& s = app.tool_settings;
    float h = (s.sel_mode == 3 || s.sel_mode == 4) ? 196 : 160;
    if (s.fill_color != Rgba{255, 255, 255, 255}) h += 34;
    return h;
}

}  // namespace

const ToolHooks kFreeCropHooks{.bakes_layers = true, .own_undo = true, .start = prepare_tool_layer_stub,
                               .sheet_height = 150, .brush_start = {0.05f, 8.0f}};
const ToolHooks kShapeCropHooks{.bakes_layers = true, .fit_on_cancel = true, .start = prepare_tool_layer_stub,
                                .sheet_height_now = shape_crop_sheet_height, .scripted_step = true};
const ToolHooks kDispersionHooks{.bakes_layers = true, .start = prepare_tool_layer_stub,
                                 .sheet_height_now = dispersion_sheet_height, .scripted_step = true};
const ToolHooks kCloneHooks{.bakes_layers = true, .own_undo = true, .start = prepare_tool_layer_stub, .sheet_height = 150};
const ToolHooks kStretchHooks{.bakes_layers = true, .own_undo = true, .start = prepare_tool_layer_stub, .sheet_height = 150};
const ToolHooks kMotionHooks{
    .bakes_layers = true, .start = prepare_tool_layer_stub, .sheet_height = 150, .scripted_step = true};
const ToolHooks kSelectionHooks{.bakes_layers = true, .own_undo = true, .start = prepare_tool_layer_stub,
                                .sheet_height_now = selection_sheet_height};
const ToolHooks kEnhanceHooks{.start = prepare_tool_layer_stub, .sheet_height = 96};
const ToolHooks kTiltShiftHooks{.bakes_layers = true, .start = prepare_tool_layer_stub, .sheet_height = 150};
const ToolHooks kPerspectiveHooks{.bakes_layers = true, .start = prepare_tool_layer_stub, .sheet_height = 120};
const ToolHooks kRetouchHooks{.bakes_layers = true, .own_undo = true, .start = prepare_tool_layer_stub};
const ToolHooks kStickerHooks{.own_undo = true, .sheet_height = 206, .moves_layers = always};
const ToolHooks kBrushesHooks{.bakes_layers = true, .own_undo = true, .start = prepare_tool_layer_stub,
                              .brush_start = {0.035f, 10.0f}};
const ToolHooks kMasksHooks{.bakes_layers = true, .start = prepare_tool_layer_stub, .sheet_height = 160};
const ToolHooks kLensFlareHooks{.bakes_layers = true, .start = prepare_tool_layer_stub};
const ToolHooks kShapeMaskHooks{.bakes_layers = true, .start = prepare_tool_layer_stub, .sheet_height = 200};
const ToolHooks kCalloutHooks{.start = prepare_tool_layer_stub, .moves_layers = always};

}  // namespace vx
