// Shape Crop: cuts the flattened picture into the shape at its first Apply, then offers a
// border (shape_frame.hpp).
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
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/shape_mask.hpp"
#include "engine/document/document.hpp"

namespace vx {
namespace {

// Runs a crop in two stages, told apart by tool_step. While it is zero the pointer moves the
// shared frame and the sheet offers shapes; afterwards the pointer leaves the frame alone and the
// sheet offers a border. shape_crop_result then cuts from the flattened source with the frame left
// by the first stage and replaces the document with the result. As it starts from that source and
// not from the last result, changing the border does not stack one border on another.
PointerAnswer shape_crop_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    if (s.tool_step) return PointerAnswer::TakenEndsFrame;
    drag_shape_frame(app, f);
    // Cleared after the drag call, so a movement arriving in the same frame as the release still
    // counts.
    if (f.input.drag_stopped) s.shape_drag_mode = ShapeFrameDrag::None;
    return PointerAnswer::Taken;
}

bool shape_crop_result(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // Before the first Apply there is nothing to cut. The dimmed overlay stands in for a preview,
    // so this counts as done.
    if (!s.tool_step) return true;
    if (!s.flattened_source) return false;
    const ShapeRect rect = frame_rect(s);
    // A height that is not a number falls back to the width, leaving the border to be worked out
    // from the width alone.
    const float h = std::isnan(rect.h) ? rect.w : rect.h;
    // The border is at most 8% of the shorter side. A 300 x 200 frame with the slider at 0.5 gets
    // 200 x 0.5 x 0.08 = 8 pixels.
    float border = std::min(rect.w, h) * std::clamp(s.shape_border, 0.0f, 1.0f) * 0.08f;
    // Clamping lets NaN through, and a negative frame side gives a negative product; both end as
    // no border.
    if (!std::isfinite(border) || border < 0) border = 0;
    // The cut carries its own copies of the settings, since it may run as a job while the sheet
    // goes on changing them.
    auto cut = [source = s.flattened_source, shape = chosen_shape(s), rect, border,
                colour = packed_colour(s.shape_border_color)] {
        return shape_crop(*source, shape, rect, border, colour);
    };
    auto show = [](EditorContext& app, RgbaBitmap picture) {
        // The whole document is replaced, so an earlier selection would point at a layer that is
        // gone. The last layer is selected instead, and the view is fitted again because the
        // picture may have a new size.
        app.document = Document::from_image(std::move(picture), "Shape crop");
        if (!app.document.layers.empty()) app.selected_layer = app.document.layers.back().id;
        app.fit_view = true;
    };
    return show_now_or_on_job(app, s.flattened_source->pixel_count(), cut, show);
}

void shape_crop_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = false;
    if (s.tool_step) {
        changed |= param_slider("Border", s.shape_border, 0, 1, SliderDisplay::Hundredths);
        changed |= option_row_changed(s.shape_border_color);
        // Reached in the border stage, where a change needs a new cut from the source.
        if (changed) apply_creative_tool_or_defer(app);
        return;
    }
    // The row is handed shape_dirty so that a newly picked shape gets its dimmed overlay rebuilt.
    // No preview is applied at this stage.
    crop_shape_row(s.shape, s.shape_dirty, changed);
    hint_line("Drag the shape to move it, drag the blue handle to resize · ✓ for border");
}

// Must follow the same test as the sheet: the border stage has a slider and a colour row, the
// first stage the shape row and a hint.
float shape_crop_sheet_height(const EditorContext& app) { return app.tool_settings.tool_step ? 120 : 150; }

// The Home card: a heart cut from the photo, outlined in white, centred on a dark plum canvas.
// The cut is taken 10 px right of and 10 px above where it is placed.
Document shape_crop_card(const RgbaBitmap& photo) {
    // The frame is square and spans x 140 to 360 and y 40 to 260 in the photo, with a 6-pixel
    // border.
    RgbaBitmap heart = shape_crop(photo, CropShape::Heart, ShapeRect{140, 40, 220, 220}, 6.0f, 0xFFFFFFFFu);
    Document doc = Document::new_filled(kToolCardWidth, kToolCardHeight, Rgba{42, 30, 46, 255});
    doc.layers.push_back(new_layer_from_image("Shape crop", LayerKind::Photo, std::move(heart), 130, 50));
    return doc;
}

}  // namespace

// The overlay and scripted run are the ones shared with Shape Mask. The two_step flag goes with
// the tool_step tests above, and constinit has the table ready before any dynamic initialisation
// runs.
constinit const ToolHooks kShapeCropHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = prepare_open_tool,
                                          .commit = commit_after_preview_job,
                                          .prepare = {.picture = StartPicture::Flattened},
                                          .step = {.two_step = true},
                                          .sheet = {.draw = shape_crop_sheet, .height_now = shape_crop_sheet_height},
                                          .canvas = {.pointer = shape_crop_pointer, .overlay = shape_frame_overlay},
                                          .preview = {.creative = shape_crop_result},
                                          .scripted = {.run = shape_run, .step_applied = tool_step_applied},
                                          .card = shape_crop_card};

}  // namespace vx
