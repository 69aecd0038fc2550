// The example tool: a commented tool showing every hook of a tool's row (tool_hooks.hpp), why
// each exists and what the core does with it. It is the pattern to copy for a new tool; it ships
// in no catalogue, and its test (tests/app/tools/example_tool_test.cpp) builds it into a
// scratch catalogue and drives it through opening, its option, the canvas, Apply and Cancel.
//
// What it does: it lightens the selected layer by the sheet's "Strength", live while the slider
// moves, and a tap on the canvas drops a mark the overlay rings.
//
// Adding a real tool takes two edits (README.md, "Adding a tool"):
//   1. its own file, tools/{word}.cpp (with {word}.hpp when others read its records),
//      holding its records, its sheet and `constinit const ToolHooks k{Variant}Hooks`;
//   2. its one line in framework/tool_catalogue.def, which names its `Tool` value, its word and
//      label (--tool takes either), declares the hooks row, places it in the strip or the Tools
//      sheet and, with `home_card("sample", place)`, gives it a card on the Home feed that the
//      `card` hook below makes.
// Nothing else: the CMake globs pick the file up, the records need no central list, and the
// tests that walk the tools read the catalogue.
#include "app/tools/example_tool.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {
namespace {

// The effect, a plain function of the pixels and the choice: the same result at any reduction,
// so the reduced preview and the full-resolution job agree.
RgbaBitmap lightened(const RgbaBitmap& picture, float strength) {
    AdjustParams p;
    p.brightness = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 0.0f;
    return apply_adjustments(picture, p);
}

// ---- opening

// `start`: called once the core has taken the opening snapshot (what Cancel puts back) and set
// App::tool. The tool picks its target and fills its working record; here also a first preview.
void example_start(EditorContext& app) {
    ExampleWorking& w = app.tools.working<ExampleWorking>();
    if (const std::optional<std::uint64_t> id = ensure_selected_layer(app)) w.target = *id;
    schedule_preview_refresh(app);
}

// ---- the live preview

// `preview.refresh`: the core calls it after schedule_preview_refresh (at once, or deferred to
// the pointer's release when the last refresh was slow) and before Apply when one is owed.
// refresh_layer_preview runs the effect over the layer as the tool found it: into the layer on a
// small one, at the canvas's reduced resolution on a large one.
void example_refresh(EditorContext& app) {
    const float strength = app.tools.kept<ExampleChoices>().strength;
    refresh_layer_preview(app, [strength](const RgbaBitmap& b) { return lightened(b, strength); });
}

// `preview.start_full_resolution_job`: only when the preview was reduced, Apply calls this
// instead of committing; the tool stays open until the job's pixels land (`job.take_result`,
// here the framework's take_full_resolution_result, which puts them in place and applies).
void example_full_resolution_job(EditorContext& app, const Layer& source) {
    start_job(app, kAdjustJobLabel,
              [picture = source.bitmap, id = source.id,
               strength = app.tools.kept<ExampleChoices>().strength](JobSender sender) {
                  LayerPixels done{id, lightened(*picture, strength)};
                  sender.send(JobResult(std::move(done)));
                  request_repaint_from_any_thread();
              });
}

// `preview.edit_record`: the line Apply adds to the target layer's edit list when its pixels
// changed (shown in the layer's history of edits).
std::string example_edit_record(const EditorContext& app) {
    return "example strength " + std::to_string(int(std::lround(app.tools.kept<ExampleChoices>().strength * 100)));
}

// ---- the option sheet

// `sheet.draw`: the sheet's content inside the sheet the core frames (grabber, Cancel and Apply
// are the core's). A change of the tool's choice asks for a new preview.
void example_sheet(EditorContext& app) {
    if (param_slider("Strength", app.tools.kept<ExampleChoices>().strength, 0.0f, 1.0f, SliderDisplay::Hundredths))
        schedule_preview_refresh(app);
}

// ---- the canvas

// `canvas.pointer`: the frame's pointer over the canvas, not called while the view pans. The
// answer says who owns it: PassThrough lets the next in line (the layer gestures) have it.
PointerAnswer example_pointer(EditorContext& app, const CanvasFrame& f) {
    if (!f.sample.press_wide()) return PointerAnswer::PassThrough;
    ExampleWorking& w = app.tools.working<ExampleWorking>();
    w.mark = f.sample.q;
    ++w.taps;
    request_repaint();
    return PointerAnswer::Taken;
}

// `canvas.stop`: the drag the tool holds ends without a release (the tool closes, or a pan took
// the pointer). The example holds none; a brush ends its stroke here.
void example_stop(EditorContext&) {}

// `canvas.overlay`: paints over the canvas picture after it is drawn, in screen points.
void example_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const ExampleWorking& w = app.tools.working<ExampleWorking>();
    if (!w.mark) return;
    const ScreenPoint c = view.image_to_screen(*w.mark);
    painter->AddCircle(ImVec2(c[0], c[1]), 12.0f, IM_COL32(255, 255, 255, 255), 0, 2.0f);
}

// `canvas.cursor_size`: the brush ring's diameter in canvas pixels while the pointer is over the
// canvas; 0 is the pointer alone, none no cursor of the tool's.
std::optional<float> example_cursor(const EditorContext&) { return 0.0f; }

// ---- Apply

// `commit`: Apply's own part, after any owed preview and before the core records the History
// step (labelled with the catalogue's label) and closes the tool. Done goes on; StayOpen keeps
// the tool open while a job runs; Refused records nothing (say why in the status).
CommitAnswer example_commit(EditorContext& app) {
    if (!app.tools.working<ExampleWorking>().target) {
        app.set_status("Pick a layer to lighten first");
        return CommitAnswer::Refused;
    }
    return CommitAnswer::Done;
}

// ---- scripted runs

// `scripted.run`: --tool example --run, what a screenshot run shows of the tool.
void example_run(EditorContext& app) {
    app.tools.kept<ExampleChoices>().strength = 0.5f;
    example_refresh(app);
    app.needs_render = true;
}

// ---- the Home card

// `card`: what the tool does to the sample its catalogue row's `home_card` names, handed at
// kToolCardWidth x kToolCardHeight; the Home feed flattens the document onto black and shows it
// in its "Try something new" grid. Made once a run on the interface thread with the same effect
// the tool applies, so the card shows what the tool does. Read only for a row with a card.
Document example_card(const RgbaBitmap& sample) { return Document::from_image(lightened(sample, 0.5f), "Photo"); }

}  // namespace

constinit const ToolHooks kExampleHooks{
    // What the lifecycle does around the tool: bake the layers' transforms into their pixels on
    // opening (tools that paint pixels), offer the tool's own Undo and Redo (tools that record
    // their own steps), fit the view again on Cancel (tools that change the canvas size).
    .flags = {.bakes_layers = false, .own_undo = false, .fit_on_cancel = false},
    .start = example_start,
    .commit = example_commit,
    // The shared start of the creative and brush tools (tool_start.hpp, run by prepare_open_tool
    // as `start`): which picture the previews start from, a blank tool mask, a first creative
    // preview and a working layer the tool paints on. The example prepares its own start.
    .prepare = {.picture = StartPicture::None, .blank_mask = false, .first_preview = false, .working_layer = nullptr},
    // The shared step commit (used when `commit` is null): a two-step tool's first Apply shows
    // its result and keeps the tool open; `needs_mask` refuses an empty tool mask.
    .step = {.two_step = false, .needs_mask = nullptr},
    // The sheet: its content, and its height in points (or `height_now` when it follows the
    // sheet's state). Without `draw` the sheet shows the tool's description.
    .sheet = {.draw = example_sheet, .height = 120, .height_now = nullptr},
    .canvas =
        {
            // First: the plain press, drag and release, and `edit_gestures` hands what the tool
            // passes through to the layer gestures of "Edit". Second: taps and drag segments.
            .dispatch = CanvasDispatch::First,
            .edit_gestures = true,
            .pointer = example_pointer,
            .stop = example_stop,
            // Whether the wheel or a pinch turns and scales the selected layer while the tool is open.
            .moves_layers = nullptr,
            // The frame's keys before the editor's shortcuts (a tool's text field takes its typing).
            .keys = nullptr,
            // Once a frame while the tool is open (timed overlays ask for their repaints here).
            .update = nullptr,
            .overlay = example_overlay,
            .cursor_size = example_cursor,
        },
    .preview =
        {
            .refresh = example_refresh,
            // The creative preview (framework/creative_preview.hpp) of tools that compose a result
            // from the pictures captured at the start; the example refreshes the layer itself.
            .creative = nullptr,
            .creative_at_once = false,
            .start_full_resolution_job = example_full_resolution_job,
            .edit_record = example_edit_record,
        },
    .job =
        {
            // A job Apply starts before anything is committed (Upscale's); none here.
            .start_on_apply = nullptr,
            // Every result of a job the open tool started; a result arriving after the tool closed
            // is dropped by the core before it gets here.
            .take_result = take_full_resolution_result,
        },
    .scripted =
        {
            .run = example_run,
            // --step: whether a two-step tool's first step is shown yet.
            .step_applied = nullptr,
            // VELUNATRIX_AUTOSTROKE: the stroke the pen tools paint in a scripted session.
            .begin_stroke = nullptr,
        },
    // The brush size the option record starts with: a share of the canvas's longer side, never
    // below `least` (read by renewed_tool_settings when a tool is prepared).
    .brush_start = {.share = 0.04f, .least = 8.0f},
    .card = example_card,
};

}  // namespace vx
