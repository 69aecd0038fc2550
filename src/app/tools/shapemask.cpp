// Shape Mask: covers what lies outside the shape with a colour, a blur or dots on a layer of its
// own (shape_frame.hpp).
#include "app/tools/shape_frame.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/framework/mask_overlay.hpp"

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/overlays.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/shape_mask.hpp"

namespace vx {
namespace {

// Covers the picture around a shape, or inside it when inverted, and shows the result as an
// overlay layer. Pointer drags and sheet changes both write to ToolSettings and then ask for the
// creative preview, which comes back to shape_mask_result. That function builds the cover from the
// flattened source, so it does not feed on an earlier cover. A drag just marks the preview as
// pending, and its release applies it directly.
PointerAnswer shape_mask_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    if (drag_shape_frame(app, f)) s.creative_preview_pending = true;
    if (f.input.drag_stopped) {
        // The mode is cleared before the preview is applied, so the frame is at rest by then and
        // no later drag can continue this one without a new press.
        s.shape_drag_mode = ShapeFrameDrag::None;
        apply_creative_tool(app);
    }
    return PointerAnswer::Taken;
}

bool shape_mask_result(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // The cover is computed from this picture, so without it the result is reported as not made.
    if (!s.flattened_source) return false;
    // Numbers other than 1 and 2, including ones out of range, fall back to the plain colour.
    const auto fill = s.shape_mask_fill == 1   ? ShapeMaskFill::Blur
                      : s.shape_mask_fill == 2 ? ShapeMaskFill::Dots
                                               : ShapeMaskFill::Color;
    // Settings are copied into the closure, so a cover made on a job keeps the shape, frame and
    // colour it was started with.
    auto cover = [source = s.flattened_source, shape = chosen_shape(s), rect = frame_rect(s), fill,
                  colour = packed_colour(s.shape_mask_color),
                  invert = s.shape_mask_invert] { return shape_mask(*source, shape, rect, fill, colour, invert); };
    // Checked for finiteness first because clamping would pass NaN on. A value of 1.7 becomes 1
    // and -0.2 becomes 0, while NaN or an infinity gives a fully opaque cover.
    const float opacity = std::isfinite(s.shape_mask_opacity) ? std::clamp(s.shape_mask_opacity, 0.0f, 1.0f) : 1.0f;
    // Opacity and blend go to the layer and not into the pixels. Both are captured now, so they
    // match the cover they are shown with.
    auto show = [opacity, blend = s.shape_mask_blend](EditorContext& app, RgbaBitmap picture) {
        creative_overlay_layer(app, "Shape mask", std::move(picture), opacity, blend);
    };
    return show_now_or_on_job(app, s.flattened_source->pixel_count(), cover, show);
}

void shape_mask_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    bool shape_changed = false;
    crop_shape_row(s.shape, s.shape_dirty, shape_changed);
    // A new shape is applied at once, whereas the fill, opacity and colour changes below may be
    // deferred. The two flags are kept apart for this reason.
    if (shape_changed) apply_creative_tool(app);
    bool changed = false;
    shape_mask_fill_row(s.shape_mask_fill, s.shape_mask_invert, s.shape_mask_blend, changed);
    changed |= param_slider("Opacity", s.shape_mask_opacity, 0, 1, SliderDisplay::Hundredths);
    // A blur takes its look from the picture, so the colour row is left out while fill 1 is
    // chosen.
    if (s.shape_mask_fill != 1) changed |= option_row_changed(s.shape_mask_color);
    if (changed) apply_creative_tool_or_defer(app);
}

}  // namespace

// With first_preview set, the cover is asked for when the tool opens. There is no two_step flag:
// the frame stays on screen and can be dragged for as long as the tool is open, since the shared
// overlay checks tool_step for Shape Crop alone.
constinit const ToolHooks kShapeMaskHooks{.flags = {.bakes_layers = true},
                                          .start = prepare_open_tool,
                                          .commit = commit_after_preview_job,
                                          .prepare = {.picture = StartPicture::Flattened, .first_preview = true},
                                          .sheet = {.draw = shape_mask_sheet, .height = 200},
                                          .canvas = {.pointer = shape_mask_pointer, .overlay = shape_frame_overlay},
                                          .preview = {.creative = shape_mask_result},
                                          .scripted = {.run = shape_run}};

}  // namespace vx
