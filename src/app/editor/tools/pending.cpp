// The rows of the tools whose sheets, canvas gestures and creative results are built with those
// tools: how each opens (the shared start prepares its layer and pictures), how it applies (the
// shared step commit) and how tall its sheet is. Until its sheet lands a tool's sheet shows its
// description.
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/room/app.hpp"

namespace vx {
namespace {

bool always(const App&) { return true; }

float shape_crop_sheet_height(const App& app) { return app.tool_settings.tool_step ? 120 : 150; }
float dispersion_sheet_height(const App& app) { return app.tool_settings.tool_step ? 186 : 150; }
float selection_sheet_height(const App& app) {
    const ToolSettings& s = app.tool_settings;
    float h = (s.sel_mode == 3 || s.sel_mode == 4) ? 196 : 160;
    if (s.fill_color != Rgba{255, 255, 255, 255}) h += 34;
    return h;
}

constexpr ToolFlags kBaking{.bakes_layers = true};
constexpr ToolFlags kBakingOwnUndo{.bakes_layers = true, .own_undo = true};

}  // namespace

constinit const ToolHooks kFreeCropHooks{
    .flags = kBakingOwnUndo, .start = prepare_open_tool, .sheet = {.height = 150}, .brush_start = {0.05f, 8.0f}};
constinit const ToolHooks kShapeCropHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = prepare_open_tool,
                                          .sheet = {.height_now = shape_crop_sheet_height},
                                          .scripted = {.step_applied = tool_step_applied}};
constinit const ToolHooks kDispersionHooks{.flags = kBaking,
                                           .start = prepare_open_tool,
                                           .sheet = {.height_now = dispersion_sheet_height},
                                           .scripted = {.step_applied = tool_step_applied}};
constinit const ToolHooks kCloneHooks{.flags = kBakingOwnUndo, .start = prepare_open_tool, .sheet = {.height = 150}};
constinit const ToolHooks kStretchHooks{.flags = kBakingOwnUndo, .start = prepare_open_tool, .sheet = {.height = 150}};
constinit const ToolHooks kMotionHooks{.flags = kBaking,
                                       .start = prepare_open_tool,
                                       .sheet = {.height = 150},
                                       .scripted = {.step_applied = tool_step_applied}};
constinit const ToolHooks kSelectionHooks{
    .flags = kBakingOwnUndo, .start = prepare_open_tool, .sheet = {.height_now = selection_sheet_height}};
constinit const ToolHooks kEnhanceHooks{.start = prepare_open_tool, .sheet = {.height = 96}};
constinit const ToolHooks kTiltShiftHooks{.flags = kBaking, .start = prepare_open_tool, .sheet = {.height = 150}};
constinit const ToolHooks kPerspectiveHooks{.flags = kBaking, .start = prepare_open_tool, .sheet = {.height = 120}};
constinit const ToolHooks kRetouchHooks{.flags = kBakingOwnUndo, .start = prepare_open_tool};
constinit const ToolHooks kStickerHooks{
    .flags = {.own_undo = true},
    .sheet = {.height = 206},
    .canvas = {.dispatch = CanvasDispatch::First, .edit_gestures = true, .moves_layers = always}};
constinit const ToolHooks kBrushesHooks{
    .flags = kBakingOwnUndo, .start = prepare_open_tool, .brush_start = {0.035f, 10.0f}};
constinit const ToolHooks kMasksHooks{.flags = kBaking, .start = prepare_open_tool, .sheet = {.height = 160}};
constinit const ToolHooks kLensFlareHooks{.flags = kBaking, .start = prepare_open_tool};
constinit const ToolHooks kShapeMaskHooks{.flags = kBaking, .start = prepare_open_tool, .sheet = {.height = 200}};
constinit const ToolHooks kCalloutHooks{
    .start = prepare_open_tool,
    .canvas = {.dispatch = CanvasDispatch::First, .edit_gestures = true, .moves_layers = always}};

}  // namespace vx
