// Flip/Rotate: turns and mirrors of the whole document, straightening, and the selected layer's
// size and angle.
#include "app/tools/fliprotate.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/framework/canvas_warmup.hpp"
#include "app/framework/crop_overlay.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/coloured_hint.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/document/geometry.hpp"

namespace vx {

std::optional<TransformWorking::Source> transform_source_of(const Document& doc,
                                                            std::optional<std::uint64_t> selected) {
    if (!selected) return std::nullopt;
    for (const Layer& l : doc.layers)
        if (l.id == *selected)
            return TransformWorking::Source{l.bitmap, l.id, l.x + std::int32_t(l.width() / 2),
                                            l.y + std::int32_t(l.height() / 2)};
    return std::nullopt;
}

namespace {

// The opening layers with the tool's layer size and angle and its straightening: the document
// the preview shows.
void lay_out_transform(Document& doc, const TransformWorking& t, std::atomic<float>* done = nullptr) {
    if (t.source && t.source->bitmap &&
        (std::fabs(t.layer_scale - 1.0f) > 0.001f || std::fabs(t.layer_angle) > 0.001f)) {
        RgbaBitmap picture = rotate_image_scaled(*t.source->bitmap, t.layer_scale, t.layer_angle);
        if (Layer* l = doc.layer_by_id(t.source->layer_id)) {
            l->x = t.source->centre_x - std::int32_t(picture.width / 2);
            l->y = t.source->centre_y - std::int32_t(picture.height / 2);
            l->bitmap = share_bitmap(std::move(picture));
        }
    }
    (void)straighten_document(doc, t.straighten, done);
}

// Whether the preview needs any pixel work at all.
bool transform_changes_pixels(const TransformWorking& t) {
    return std::fabs(t.straighten) >= 0.001f ||
           (t.source && (std::fabs(t.layer_scale - 1.0f) > 0.001f || std::fabs(t.layer_angle) > 0.001f));
}

// What waits for the preview job: a change made while it worked is laid out once it lands;
// `snapshot` counts the turns and mirrors, so a job made from an older snapshot lands nothing.
struct TransformJobState {
    bool again = false;
    std::uint64_t snapshot = 0;
};

}  // namespace

void refresh_transform_preview(EditorContext& app) {
    if (!app.tools.tool_opening_snapshot) return;
    const Document& snap = *app.tools.tool_opening_snapshot;
    const TransformWorking& t = app.tools.working<TransformWorking>();
    TransformJobState& waiting = app.tools.working<TransformJobState>();
    // A large document is straightened on a job (a 20-megapixel photo takes over a second): the
    // canvas keeps the last preview until the next one lands, and one job runs at a time.
    const bool large = std::uint64_t(snap.width) * snap.height > kReducePreviewAbove;
    if (large && transform_changes_pixels(t)) {
        if (open_tool_job_running(app)) {
            waiting.again = true;
            return;
        }
        waiting.again = false;
        auto made = std::make_shared<Document>(snap);
        const std::uint64_t from = waiting.snapshot;
        // The canvas's reduced copies of the new pixels are made on the job as well.
        const std::uint32_t k = app.canvas.preview_factor;
        auto progress = std::make_shared<std::atomic<float>>(0.0f);
        start_preview_job(
            app, kStraightenJobLabel, [made, t, from, k, progress, snap_layers = snap.layers]() -> PreviewLanding {
                lay_out_transform(*made, t, progress.get());
                auto reduced = std::make_shared<std::vector<SharedBitmap>>(made->layers.size());
                for (std::size_t i = 0; i < made->layers.size(); ++i) {
                    const Layer& l = made->layers[i];
                    const bool same = i < snap_layers.size() && snap_layers[i].bitmap == l.bitmap;
                    if (l.bitmap && !same) (*reduced)[i] = reduce_for_canvas(*l.bitmap, k);
                }
                return [made, from, k, reduced](EditorContext& app) {
                    TransformJobState& w = app.tools.working<TransformJobState>();
                    if (w.snapshot == from) {
                        app.document.layers = std::move(made->layers);
                        app.document.width = made->width;
                        app.document.height = made->height;
                        for (std::size_t i = 0; i < app.document.layers.size() && i < reduced->size(); ++i)
                            adopt_reduced_copy(app, app.document.layers[i], k, (*reduced)[i]);
                    }
                    if (std::exchange(w.again, false)) refresh_transform_preview(app);
                };
            });
        // Straightening a camera photo takes over a second: the busy ring gets a bar.
        if (app.job && std::fabs(t.straighten) >= 0.001f) app.job->progress = progress;
        return;
    }
    // Nothing to lay out, or a small document: at once. A job still on its way is let go, its
    // result no longer wanted; an Apply that waited for it goes on now.
    bool apply_now = false;
    if (open_tool_job_running(app)) {
        let_go_job(app);
        app.tools.job_ticket.reset();
        apply_now = std::exchange(app.tools.apply_when_job_lands, false);
    }
    waiting.again = false;
    app.document.layers = snap.layers;
    app.document.width = snap.width;
    app.document.height = snap.height;
    lay_out_transform(app.document, t);
    app.needs_render = true;
    if (apply_now) apply_tool(app);
}

CommitAnswer commit_transform(EditorContext& app) {
    if (apply_after_open_tool_job(app)) return CommitAnswer::StayOpen;
    return commit_tool_step(app) ? CommitAnswer::Done : CommitAnswer::Refused;
}

bool flip_rotate_action(EditorContext& app, FlipRotate action) {
    if (!app.tools.tool_opening_snapshot) return false;
    // A straightening still on its way was made from the snapshot before this action, and the
    // step below would drop it when it lands: it goes now, and the turned snapshot is laid out
    // afresh below (an Apply that waited for it waits for that one).
    bool apply_waiting = false;
    if (open_tool_job_running(app)) {
        let_go_job(app);
        app.tools.job_ticket.reset();
        apply_waiting = std::exchange(app.tools.apply_when_job_lands, false);
    }
    Document snap = std::move(*app.tools.tool_opening_snapshot);
    app.tools.tool_opening_snapshot.reset();
    static constexpr const char* kLabels[] = {"Rotate left", "Rotate right", "Flip horizontal", "Flip vertical"};
    // The History step before this action, recorded whatever tool is open.
    record_step(app, kLabels[std::size_t(action)], snap, StepRule::OnHistory);
    switch (action) {
        case FlipRotate::Left: snap.rotate_90(false); break;
        case FlipRotate::Right: snap.rotate_90(true); break;
        case FlipRotate::FlipH: snap.flip(true); break;
        case FlipRotate::FlipV: snap.flip(false); break;
    }
    app.tools.working<TransformWorking>().source = transform_source_of(snap, app.selected_layer);
    ++app.tools.working<TransformJobState>().snapshot;
    // A turn swaps the canvas sides: the view fits the new shape.
    if (snap.width != app.document.width || snap.height != app.document.height) app.fit_view = true;
    app.tools.tool_opening_snapshot = std::move(snap);
    refresh_transform_preview(app);
    if (apply_waiting) {
        if (open_tool_job_running(app)) app.tools.apply_when_job_lands = true;
        else apply_tool(app);
    }
    return true;
}

namespace {

void start_transform(EditorContext& app) {
    TransformWorking& t = app.tools.working<TransformWorking>();
    t = {};
    t.source = transform_source_of(app.document, app.selected_layer);
}

void transform_sheet(EditorContext& app) {
    TransformWorking& t = app.tools.working<TransformWorking>();
    if (const std::optional<FlipRotate> action = flip_rotate_row(app.icons)) flip_rotate_action(app, *action);
    bool changed = param_slider("Straighten", t.straighten, -45.0f, 45.0f, SliderDisplay::Degrees);
    if (t.source && app.document.layers.size() >= 2) {
        changed |= param_slider("Layer size", t.layer_scale, 0.1f, 4.0f, SliderDisplay::Hundredths);
        changed |= param_slider("Layer angle", t.layer_angle, -180.0f, 180.0f, SliderDisplay::Degrees);
    }
    if (changed) refresh_transform_preview(app);
}

void transform_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.selected_layer) return;
    const Layer* layer = app.document.layer_by_id(*app.selected_layer);
    if (!layer) return;
    if (const std::optional<LayerOutlinePlan> plan = layer_outline_plan(view, *layer))
        paint_layer_outline(painter, *plan);
}

}  // namespace

constinit const ToolHooks kTransformHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = start_transform,
                                          .commit = commit_transform,
                                          .sheet = {.draw = transform_sheet, .height = 150},
                                          .canvas = {.overlay = transform_overlay}};

}  // namespace vx
