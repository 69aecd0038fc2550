// The geometry tools: Crop, Resize, Flip/Rotate and Upscale. Crop and Resize change the canvas
// on apply; Upscale hands the whole document to a background job whose result records its own
// "Upscale" step, even after the tool closed.
#include <algorithm>
#include <cstdio>

#include "app/editor/tools/tool_records.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"

namespace vx {
namespace {

void start_crop(App& app) {
    app.tools.working().crop.rect = CropRect{0.0f, 0.0f, float(app.document.width), float(app.document.height)};
    app.tools.working().crop.preset = 0;
}

CommitAnswer commit_crop(App& app) {
    app.document.crop(app.tools.working().crop.rect);
    app.fit_view = true;
    return CommitAnswer::Done;
}

void start_resize(App& app) { app.tools.working().resize.target = {app.document.width, app.document.height}; }

CommitAnswer commit_resize(App& app) {
    app.document.resize(std::max(app.tools.working().resize.target[0], 1u), std::max(app.tools.working().resize.target[1], 1u),
                        ResizeFilter::Lanczos3);
    app.fit_view = true;
    return CommitAnswer::Done;
}

void start_transform(App& app) {
    TransformWorking& t = app.tools.working().transform;
    t = {};
    if (app.selected_layer)
        if (const Layer* l = app.document.layer_by_id(*app.selected_layer))
            t.source = TransformWorking::Source{
                l->bitmap, l->id, l->x + std::int32_t(l->width() / 2), l->y + std::int32_t(l->height() / 2)};
}

// The step of the upscale's own sheet, built with that sheet.
CommitAnswer commit_upscale_step_stub(App&) { return CommitAnswer::Done; }

// Apply starts the upscale and leaves the tool open; Apply again while the job runs records the
// tool's own step.
bool start_upscale(App& app) {
    UpscaleJobInput input{Document{app.document.layers, app.document.width, app.document.height}, UpscaleParams{}};
    start_upscale_job(app, std::move(input));
    return true;
}

void take_upscaled(App& app, JobResult& result, float seconds) {
    auto* r = std::get_if<Upscaled>(&result);
    if (!r) return;
    if (!r->outcome.ok()) {
        app.set_status(r->outcome.error());
        return;
    }
    // The opening snapshot is the before-state only while Upscale itself is still open.
    const bool upscale_open = app.tool == Tool::Upscale;
    Document before = upscale_open && app.tools.tool_opening_snapshot ? std::move(*app.tools.tool_opening_snapshot) : app.document;
    if (upscale_open) close_tool_state(app);
    app.document = std::move(*r->outcome);
    record_step(app, "Upscale", std::move(before), StepRule::OnHistory);
    app.fit_view = true;
    char buf[128];
    std::snprintf(buf, sizeof buf, "Upscaled to %u\u00d7%u (%.1fs)", app.document.width, app.document.height,
                  double(seconds));
    app.set_status(buf);
}

}  // namespace

constinit const ToolHooks kCropHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                     .start = start_crop,
                                     .commit = commit_crop,
                                     .sheet = {.height = 116},
                                     .canvas = {.dispatch = CanvasDispatch::First}};
constinit const ToolHooks kResizeHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                       .start = start_resize,
                                       .commit = commit_resize,
                                       .sheet = {.height = 150}};
constinit const ToolHooks kTransformHooks{
    .flags = {.bakes_layers = true, .fit_on_cancel = true}, .start = start_transform, .sheet = {.height = 150}};
constinit const ToolHooks kUpscaleHooks{.flags = {.bakes_layers = true},
                                        .commit = commit_upscale_step_stub,
                                        .sheet = {.height = 170},
                                        .job = {.start_on_apply = start_upscale, .take_result = take_upscaled}};

}  // namespace vx
