// Flip/Rotate: turns and mirrors of the whole document, straightening, and the selected layer's
// size and angle.
#include "app/editor/tools/fliprotate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/editor/tools/coloured_hint.hpp"
#include "app/framework/crop_overlay.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/document/geometry.hpp"

namespace vx {

// Copies what the preview needs from the selected layer: its bitmap, id and centre. The halves are
// whole numbers, so a layer at x 10 with width 101 has its centre at 10 + 50 = 60. Without a
// selection, or with an id the document lacks, the answer is empty.
std::optional<TransformWorking::Source> transform_source_of(const Document& doc,
                                                            std::optional<std::uint64_t> selected) {
    if (!selected) return std::nullopt;
    for (const Layer& l : doc.layers)
        if (l.id == *selected)
            return TransformWorking::Source{l.bitmap, l.id, l.x + std::int32_t(l.width() / 2),
                                            l.y + std::int32_t(l.height() / 2)};
    return std::nullopt;
}

void refresh_transform_preview(EditorContext& app) {
    if (!app.tools.tool_opening_snapshot) return;
    const Document& snap = *app.tools.tool_opening_snapshot;
    // Each refresh starts from the snapshot, so slider moves replace one another and do not add
    // up. The layer list is a copy: giving a layer a new bitmap or position below leaves the
    // snapshot as it was.
    app.document.layers = snap.layers;
    app.document.width = snap.width;
    app.document.height = snap.height;
    const TransformWorking& t = app.tools.working<TransformWorking>();
    // Within 0.001 of scale 1 and angle 0 the layer keeps its own bitmap and is not resampled.
    if (t.source && t.source->bitmap &&
        (std::fabs(t.layer_scale - 1.0f) > 0.001f || std::fabs(t.layer_angle) > 0.001f)) {
        RgbaBitmap picture = rotate_image_scaled(*t.source->bitmap, t.layer_scale, t.layer_angle);
        if (Layer* l = app.document.layer_by_id(t.source->layer_id)) {
            // The new picture is placed around the stored centre. With the centre at 60, a picture
            // 203 wide starts at 60 - 101 = -41. This comes before the straightening, which then
            // acts on the placed layer.
            l->x = t.source->centre_x - std::int32_t(picture.width / 2);
            l->y = t.source->centre_y - std::int32_t(picture.height / 2);
            l->bitmap = share_bitmap(std::move(picture));
        }
    }
    (void)straighten_document(app.document, t.straighten);
    app.needs_render = true;
}

bool flip_rotate_action(EditorContext& app, FlipRotate action) {
    if (!app.tools.tool_opening_snapshot) return false;
    Document snap = std::move(*app.tools.tool_opening_snapshot);
    // Moving from an optional leaves it filled, so it is emptied by hand. It must be filled again
    // before refresh_transform_preview, which returns at once without a snapshot.
    app.tools.tool_opening_snapshot.reset();
    // Indexed by the action's value, so the order must match the enumerators of FlipRotate.
    static constexpr const char* kLabels[] = {"Rotate left", "Rotate right", "Flip horizontal", "Flip vertical"};
    // The History step before this action, recorded whatever tool is open.
    record_step(app, kLabels[std::size_t(action)], snap, StepRule::OnHistory);
    switch (action) {
        case FlipRotate::Left: snap.rotate_90(false); break;
        case FlipRotate::Right: snap.rotate_90(true); break;
        case FlipRotate::FlipH: snap.flip(true); break;
        case FlipRotate::FlipV: snap.flip(false); break;
    }
    // The turn changed the snapshot's layers, so the stored bitmap and centre are read again from
    // it. The slider values stay and are applied to the turned layer.
    app.tools.working<TransformWorking>().source = transform_source_of(snap, app.selected_layer);
    // A turn swaps the canvas sides: the view fits the new shape.
    if (snap.width != app.document.width || snap.height != app.document.height) app.fit_view = true;
    app.tools.tool_opening_snapshot = std::move(snap);
    refresh_transform_preview(app);
    return true;
}

namespace {

void start_transform(EditorContext& app) {
    TransformWorking& t = app.tools.working<TransformWorking>();
    // The reset also clears the source, so it has to come before the source is read.
    t = {};
    t.source = transform_source_of(app.document, app.selected_layer);
}

void transform_sheet(EditorContext& app) {
    TransformWorking& t = app.tools.working<TransformWorking>();
    if (const std::optional<FlipRotate> action = flip_rotate_row(app.icons)) flip_rotate_action(app, *action);
    bool changed = param_slider("Straighten", t.straighten, -45.0f, 45.0f, SliderDisplay::Degrees);
    // The layer sliders need a layer to act on and at least one more beside it; with a single
    // layer only Straighten is shown.
    if (t.source && app.document.layers.size() >= 2) {
        changed |= param_slider("Layer size", t.layer_scale, 0.1f, 4.0f, SliderDisplay::Hundredths);
        changed |= param_slider("Layer angle", t.layer_angle, -180.0f, 180.0f, SliderDisplay::Degrees);
    }
    // Only the sliders need this refresh, since flip_rotate_action makes its own.
    if (changed) refresh_transform_preview(app);
}

void transform_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.selected_layer) return;
    const Layer* layer = app.document.layer_by_id(*app.selected_layer);
    if (!layer) return;
    // The outline follows the layer in the current document, so it shows the previewed size and
    // position, not those the tool opened with.
    if (const std::optional<LayerOutlinePlan> plan = layer_outline_plan(view, *layer))
        paint_layer_outline(painter, *plan);
}

}  // namespace

constinit const ToolHooks kTransformHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = start_transform,
                                          .sheet = {.draw = transform_sheet, .height = 150},
                                          .canvas = {.overlay = transform_overlay}};

}  // namespace vx
