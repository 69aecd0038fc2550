// What the editor asks of a tool, as one row of hooks per tool. Each row is defined in the
// tool's own file under editor/tools/ and named by the tool's row of the catalogue. The core
// (opening, applying and cancelling, the option sheet host, the canvas, the job hand-over, the
// scripted runs) reads the open tool's row and never looks at the tool's code.
//
// A hook left null means the tool has nothing to do at that point.
#pragma once

#include <string>

#include "app/editor/tool_catalogue.hpp"
#include "app/shell/job_runner.hpp"

struct ImDrawList;

namespace vx {

class App;
struct Layer;
struct CanvasArea;
struct CanvasInput;
struct ViewTransform;

// The brush size a tool starts with: a share of the canvas's longer side, never below `least`.
struct BrushStart {
    float share = 0.04f;
    float least = 8.0f;
};

struct ToolHooks {
    // ---- opening, applying, cancelling
    bool bakes_layers = false;   // opening bakes the layers' transforms into their pixels
    bool own_undo = false;       // the tool's bar offers Undo and Redo of its own steps
    bool fit_on_cancel = false;  // cancelling fits the view again (the canvas size comes back)
    // Runs after the opening snapshot and the baking, with App::tool already the tool: picks the
    // target layer, fills the working record, starts a first job.
    void (*start)(App&) = nullptr;
    // Apply's own part, before the History step is recorded; false stops apply there (the tool
    // stays open while its job runs, or the step is recorded elsewhere).
    bool (*commit)(App&) = nullptr;

    // ---- the option sheet
    void (*sheet)(App&) = nullptr;  // null: the sheet shows the tool's description
    float sheet_height = 196.0f;    // points
    float (*sheet_height_now)(const App&) = nullptr;  // when the height follows the sheet's state

    // ---- the canvas
    // Whether the wheel or a pinch over the selected layer turns or scales it.
    bool (*moves_layers)(const App&) = nullptr;
    // The frame's pointer input over the canvas (not called while the view pans).
    void (*canvas_input)(App&, const CanvasArea&, const CanvasInput&) = nullptr;
    // Paints the tool's guides over the canvas picture.
    void (*overlay)(const App&, ImDrawList*, const ViewTransform&) = nullptr;

    // ---- live previews and their full-resolution job
    void (*refresh_preview)(App&) = nullptr;
    // Starts the full-resolution job of a reduced preview from the layer as the tool found it.
    void (*start_full_resolution_job)(App&, const Layer& source) = nullptr;
    // The edit record added to the target layer when apply changed its pixels.
    std::string (*edit_record)(const App&) = nullptr;

    // ---- jobs: the result of a job the tool started (a job of the open tool only arrives while
    // the tool still holds its ticket)
    void (*take_job_result)(App&, JobResult& result, float seconds) = nullptr;

    // ---- scripted runs
    void (*begin_scripted_stroke)(App&) = nullptr;  // the pen tools' VELUNATRIX_AUTOSTROKE stroke
    bool scripted_step = false;                      // --step commits the tool's demonstration step
    BrushStart brush_start = {};
};

// The row of a tool.
inline const ToolHooks& tool_hooks(Tool tool) { return *tool_info(tool).hooks; }

}  // namespace vx
