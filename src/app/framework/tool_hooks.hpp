// What the editor asks of a tool, as one row of hooks per tool. Each row is defined in the
// tool's own file under tools/ (as `constinit const ToolHooks k{Variant}Hooks`) and named
// by the tool's row of the catalogue. The core (opening, applying and cancelling, the option
// sheet host, the canvas, the job hand-over, the scripted runs) reads the open tool's row and
// never looks at the tool's code.
//
// The row is grouped the way the core uses it: flags the lifecycle acts on, the option sheet,
// the canvas, the live preview, the jobs and the scripted runs. A hook left null means the tool
// has nothing to do at that point. Every hook is handed the editor context
// (editor_context.hpp), the part of the App record a tool works on, never the whole record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "app/framework/job_runner.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "engine/core/bitmap.hpp"

struct ImDrawList;

namespace vx {

class EditorContext;
struct Document;
struct Frame;
struct Layer;
struct CanvasFrame;
struct ViewTransform;

// The brush size a tool starts with: a share of the canvas's longer side, never below `least`.
struct BrushStart {
    float share = 0.04f;
    float least = 8.0f;
    float size_on(std::uint32_t canvas_w, std::uint32_t canvas_h) const {
        return std::max(share * float(std::max(canvas_w, canvas_h)), least);
    }
};

// The size of the sample a tool's Home card is made from, and of the card.
inline constexpr std::uint32_t kToolCardWidth = 480;
inline constexpr std::uint32_t kToolCardHeight = 320;

// What Apply's own part of a tool says.
enum class CommitAnswer : std::uint8_t {
    Done,      // go on: record the step and close the tool
    StayOpen,  // a job runs; the tool stays open and is applied again when the job lands
    Refused,   // nothing to record yet (a message says why, or a first step is shown); stays open
};

// What the canvas hook did with the frame's pointer. The first taker owns the pointer.
enum class PointerAnswer : std::uint8_t {
    PassThrough,     // not the tool's: the next in line may take it
    Taken,           // the tool took it
    TakenEndsFrame,  // taken, and the frame ends here (the previous pointer is not written)
};

// Which of the canvas's two dispatches a tool's pointer goes through: the first hands the plain
// press, drag and release; the second the widened forms (a tap is a press and a release), the
// segment start from the previous pointer, and it keeps the previous pointer afterwards.
enum class CanvasDispatch : std::uint8_t { First, Second };

struct ToolFlags {
    bool bakes_layers = false;   // opening bakes the layers' transforms into their pixels
    bool own_undo = false;       // the tool's bar offers Undo and Redo of its own steps
    bool fit_on_cancel = false;  // cancelling fits the view again (the canvas size comes back)
};

struct SheetHooks {
    void (*draw)(EditorContext&) = nullptr;               // null: the sheet shows the tool's description
    float height = 196.0f;                                // points
    float (*height_now)(const EditorContext&) = nullptr;  // when the height follows the sheet's state
};

struct CanvasHooks {
    CanvasDispatch dispatch = CanvasDispatch::Second;
    // First dispatch: a pointer the tool passes through goes on to the layer gestures and click
    // selection of "Edit" (the row of None).
    bool edit_gestures = false;
    // The frame's pointer over the canvas (not called while the view pans).
    PointerAnswer (*pointer)(EditorContext&, const CanvasFrame&) = nullptr;
    // The drag or stroke the tool holds ends now: the tool closes, or a pan took the pointer.
    void (*stop)(EditorContext&) = nullptr;
    // Whether the wheel or a pinch over the selected layer turns or scales it.
    bool (*moves_layers)(const EditorContext&) = nullptr;
    // The frame's key presses before the editor's shortcuts see them (a tool's text field takes
    // what it types).
    void (*keys)(EditorContext&, Frame&) = nullptr;
    // Once a frame while the tool is open (timed overlays ask for their repaints here).
    void (*update)(EditorContext&) = nullptr;
    // Paints the tool's guides over the canvas picture; may make the textures it paints.
    void (*overlay)(EditorContext&, ImDrawList*, const ViewTransform&) = nullptr;
    // The brush cursor's diameter in canvas pixels while the pointer is over the canvas (none:
    // no cursor; 0: the pointer only, no ring), painted over every other overlay.
    std::optional<float> (*cursor_size)(const EditorContext&) = nullptr;
};

struct PreviewHooks {
    void (*refresh)(EditorContext&) = nullptr;
    // The creative preview (framework/creative_preview.hpp) from the pictures captured at the
    // start; false when there was nothing to show (the canvas is not rendered again).
    bool (*creative)(EditorContext&) = nullptr;
    // The creative preview runs at once on any canvas (never deferred to the pointer's release).
    bool creative_at_once = false;
    // Starts the full-resolution job of a reduced preview from the layer as the tool found it.
    void (*start_full_resolution_job)(EditorContext&, const Layer& source) = nullptr;
    // The edit record added to the target layer when apply changed its pixels.
    std::string (*edit_record)(const EditorContext&) = nullptr;
};

struct JobHooks {
    // The job Apply starts: with no job awaited Apply calls it, and when it started one the tool
    // stays open until the result lands (the result's take then applies or records the step).
    // With a job already awaited Apply goes on to the commit. False when it started nothing.
    bool (*start_on_apply)(EditorContext&) = nullptr;
    // The result of a job the tool started (a job of the open tool only arrives while the tool
    // still holds its ticket).
    void (*take_result)(EditorContext&, JobResult& result, float seconds) = nullptr;
};

struct ScriptedHooks {
    // --run: the tool's scripted action, which renders the canvas again where it should; null:
    // the canvas is only rendered again.
    void (*run)(EditorContext&) = nullptr;
    bool (*step_applied)(const EditorContext&) = nullptr;  // --step: whether its first step is shown
    void (*begin_stroke)(EditorContext&) = nullptr;        // VELUNATRIX_AUTOSTROKE: the pen tools' stroke
};

// What the shared start of the creative and brush tools (framework/tool_start.hpp) prepares after
// renewing the option record: the pictures the previews start from, the tool mask, a first
// preview and the tool's own working layer.
enum class StartPicture : std::uint8_t {
    None,
    Target,     // the target layer (picked as the selection) and its pixels as the working source
    Flattened,  // the flattened document; the shape frame's overlay is made again
};
struct StartHooks {
    StartPicture picture = StartPicture::None;
    bool blank_mask = false;                          // with a working source: a zero tool mask of its size
    bool first_preview = false;                       // the creative preview runs once
    void (*working_layer)(EditorContext&) = nullptr;  // adds the layer the tool paints on (its target)
};

// The shared step commit: a two-step tool's first Apply shows its result and keeps it open.
struct StepHooks {
    bool two_step = false;
    // The refusal of the first Apply while the tool mask holds nothing; null: no mask needed.
    const char* needs_mask = nullptr;
};

struct ToolHooks {
    ToolFlags flags{};
    // Runs after the opening snapshot and the baking, with the context's tool already the tool:
    // picks the target layer, fills the working record, starts a first job.
    void (*start)(EditorContext&) = nullptr;
    // Apply's own part, before the History step is recorded; null: the shared step commit.
    CommitAnswer (*commit)(EditorContext&) = nullptr;
    StartHooks prepare{};
    StepHooks step{};
    SheetHooks sheet{};
    CanvasHooks canvas{};
    PreviewHooks preview{};
    JobHooks job{};
    ScriptedHooks scripted{};
    BrushStart brush_start = {};
    // The tool's card on the Home feed, for a catalogue row with a `home_card`: what the tool
    // does to the row's sample, handed at kToolCardWidth x kToolCardHeight, as a document of
    // that size (flattened onto black for the card). Made once a run, on the interface thread,
    // by the engine operations the tool runs, so the card shows what the tool does.
    Document (*card)(const RgbaBitmap& sample) = nullptr;
};

// The row of a tool.
inline const ToolHooks& tool_hooks(Tool tool) { return *tool_info(tool).hooks; }

}  // namespace vx
