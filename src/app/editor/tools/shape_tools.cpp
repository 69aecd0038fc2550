// Shape Crop and Shape Mask: a crop shape in a frame that a drag moves or, from its bottom-right
// corner, resizes. Shape Crop cuts the flattened picture into the shape at its first Apply (then
// offers a border); Shape Mask covers what lies outside the shape with a colour, a blur or dots
// on a layer of its own.
#include "app/editor/tools/shape_tools.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/editor/mask_overlay.hpp"

#include "app/editor/option_sheet.hpp"
#include "app/editor/overlays.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/shape_mask.hpp"

namespace vx {

// Moves and resizes a shape's frame over the canvas and turns it into either a cropped document or
// a covering layer. Both tools share the frame, its drag and its overlay, all kept in the tool
// settings. A drag changes the frame and raises shape_dirty, which makes the dimmed picture be
// drawn again. The results are computed from the flattened source, not from an earlier result, so
// repeated changes don't add up. Shape Crop shows its frame until tool_step is set and its border
// controls after that, while Shape Mask renews its layer as settings change.
RgbaBitmap shape_dim_overlay(std::uint32_t canvas_w, std::uint32_t canvas_h, CropShape shape,
                             const std::array<float, 4>& frame) {
    // The larger of 1 and the reduction needed, so a small canvas is not enlarged. A 2800 x 1400
    // canvas gives k = 4 and a 700 x 350 picture, and a frame at x = 400 lands at 100.
    const float k = std::max(float(std::max(canvas_w, canvas_h)) / 700.0f, 1.0f);
    // The floor of 1 matters for very long canvases: 7000 x 4 gives k = 10 and a height of 0.4,
    // which would truncate to 0.
    const std::uint32_t w = std::max<std::uint32_t>(saturating_u32(float(canvas_w) / k), 1);
    const std::uint32_t h = std::max<std::uint32_t>(saturating_u32(float(canvas_h) / k), 1);
    const FloatMask inside = rasterize_shape_mask(shape, w, h, {frame[0] / k, frame[1] / k, frame[2] / k, frame[3] / k});
    return mask_dim_overlay(w, h, inside);
}

namespace {

constexpr float kResizeReach = 18.0f;  // points from the frame's bottom-right corner
constexpr float kLeastSide = 16.0f;     // canvas pixels

ShapeRect frame_rect(const ToolSettings& s) {
    return {s.shape_frame[0], s.shape_frame[1], s.shape_frame[2], s.shape_frame[3]};
}

// Limits the stored number to 11 before the cast, so a larger value such as 200 becomes shape 11
// and not an invalid enum value.
CropShape chosen_shape(const ToolSettings& s) { return CropShape(std::min<std::uint8_t>(s.shape, 11)); }

// The frame drag; true when it changed the frame this frame.
bool drag_shape_frame(App& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    // A press stores the frame, the pointer's canvas position and the kind of drag. Later frames
    // measure from these, so they must not change until the next press.
    if (in.press) {
        const auto& r = s.shape_frame;
        // The corner is compared in screen points, so the reach stays 18 points at every zoom.
        const ScreenPoint corner = image_to_screen(app, f.area, {r[0] + r[2], r[1] + r[3]});
        const float d = std::hypot(corner[0] - in.p[0], corner[1] - in.p[1]);
        s.shape_drag_rect = r;
        // 1 resizes and 0 moves. The pointer handlers set 2 when a drag stops, which the test
        // below takes as no drag.
        s.shape_drag_mode = d < kResizeReach ? 1 : 0;
        s.shape_drag_point = {in.q[0], in.q[1]};
    }
    bool changed = false;
    if (in.drag && s.shape_drag_mode != 2) {
        // Measured from the press, not from the last frame, so rounding does not build up over a
        // long drag.
        const float dx = in.q[0] - s.shape_drag_point.first, dy = in.q[1] - s.shape_drag_point.second;
        const auto& r0 = s.shape_drag_rect;
        if (s.shape_drag_mode == 0) {
            s.shape_frame = {r0[0] + dx, r0[1] + dy, r0[2], r0[3]};
        } else {
            // Stands in for a width of zero or less, which k below divides by.
            const float w0 = r0[2] > 0 ? r0[2] : 1.0f;
            // Only the sideways movement sets the scale, and the height follows it. A 200 x 100
            // frame dragged 100 to the right gets k = 1.5 and becomes 300 x 150. Dragged 190 to
            // the left, the width stops at 16; the height would be 8 and is raised to 16, so the
            // proportions give way at the smallest sizes.
            const float k = std::max(dx + w0, kLeastSide) / w0;
            s.shape_frame = {r0[0], r0[1], w0 * k, std::max(r0[3] * k, kLeastSide)};
        }
        // Tells paint_shape_dim that its texture no longer matches the frame.
        s.shape_dirty = true;
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------- Shape Crop

PointerAnswer shape_crop_pointer(App& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    // Once the first Apply has cut the picture the frame has no more use, so drags must not change
    // it.
    if (s.tool_step) return PointerAnswer::TakenEndsFrame;
    drag_shape_frame(app, f);
    if (f.input.drag_stopped) s.shape_drag_mode = 2;
    return PointerAnswer::Taken;
}

// Makes the cropped picture with its border as the whole document. Before tool_step is set there
// is nothing to show, which counts as success; without a flattened source it fails.
bool shape_crop_result(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_step) return true;
    if (!s.flattened_source) return false;
    const ShapeRect rect = frame_rect(s);
    // A NaN height is taken as equal to the width, so that the border below is measured from a
    // usable side.
    const float h = std::isnan(rect.h) ? rect.w : rect.h;
    // At most 8 percent of the shorter side: a 500 x 400 frame with the slider at 0.5 gives 400 *
    // 0.5 * 0.08 = 16 pixels.
    float border = std::min(rect.w, h) * std::clamp(s.shape_border, 0.0f, 1.0f) * 0.08f;
    if (!std::isfinite(border) || border < 0) border = 0;
    // Everything is captured by value because the work may run on a job while the sheet goes on
    // changing the settings.
    auto cut = [source = s.flattened_source, shape = chosen_shape(s), rect, border,
                colour = packed_colour(s.shape_border_color)] { return shape_crop(*source, shape, rect, border, colour); };
    // Replaces the document, so the old selected id would point at no layer; the last layer of the
    // new one is selected instead. The picture's size can differ from the old canvas, hence the
    // new fit.
    auto show = [](App& app, RgbaBitmap picture) {
        app.document = Document::from_image(std::move(picture), "Shape crop");
        if (!app.document.layers.empty()) app.selected_layer = app.document.layers.back().id;
        app.fit_view = true;
    };
    return show_now_or_on_job(app, s.flattened_source->pixel_count(), cut, show);
}

void shape_crop_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    bool changed = false;
    if (s.tool_step) {
        changed |= param_slider("Border", s.shape_border, 0, 1, SliderDisplay::Hundredths);
        changed |= option_row_changed(s.shape_border_color);
        if (changed) apply_creative_tool_or_defer(app);
        return;
    }
    // A new shape reaches the screen through shape_dirty alone. `changed` is not read here, since
    // no result is made before the cut.
    crop_shape_row(s.shape, s.shape_dirty, changed);
    hint_line("Drag the shape to move it, drag the blue handle to resize · ✓ for border");
}

float shape_crop_sheet_height(const App& app) { return app.tool_settings.tool_step ? 120 : 150; }

// Shape Crop's dimmed outside (made again when the frame or the shape changed), stretched over
// the canvas.
void paint_shape_dim(App& app, ImDrawList* painter, const ViewTransform& view) {
    ToolSettings& s = app.tool_settings;
    // Also true when no texture could be made, so creation is tried again on the next frame.
    if (!s.shape_overlay || s.shape_dirty) {
        s.shape_overlay = create_texture(
            "shape-dim", shape_dim_overlay(app.document.width, app.document.height, chosen_shape(s), s.shape_frame),
            AlphaMode::Straight);
        s.shape_dirty = false;
    }
    // The picture is at most 700 pixels long, so it is stretched between the canvas's two screen
    // corners and follows zoom and pan without being made again.
    const ScreenPoint a = view.image_to_screen({0.0f, 0.0f});
    const ScreenPoint b = view.image_to_screen({view.canvas_w, view.canvas_h});
    if (s.shape_overlay) painter->AddImage(s.shape_overlay.id(), ImVec2(a[0], a[1]), ImVec2(b[0], b[1]));
}

// The shape inside its frame, the frame and the blue resize knob at its bottom-right corner;
// Shape Crop dims the outside first. Shape Crop shows none of it once its first Apply cut.
void shape_frame_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    const ToolSettings& s = app.tool_settings;
    if (app.tool == Tool::ShapeCrop) {
        if (s.tool_step) return;
        paint_shape_dim(app, painter, view);
    }
    const auto& r = s.shape_frame;
    const CropShape kind = chosen_shape(s);
    // Traces the same shape_sdf for the chosen shape that the frame stands for, so the outline
    // changes with the shape and the frame without a stored copy.
    const auto ring = overlay_ring_samples(view, [kind](float x, float y) { return shape_sdf(kind, x, y); }, r[0], r[1],
                                           r[2], r[3], 0, 96);
    std::vector<ImVec2> line;
    line.reserve(ring.size());
    for (const auto& p : ring) line.emplace_back(p[0], p[1]);
    // The closed flag joins the last sample to the first; the ring does not have to repeat a
    // point.
    painter->AddPolyline(line.data(), int(line.size()), im_color(kWhite), ImDrawFlags_Closed, 2.0f);
    const ScreenPoint a = view.image_to_screen({r[0], r[1]}), b = view.image_to_screen({r[0] + r[2], r[1] + r[3]});
    painter->AddRect(ImVec2(a[0], a[1]), ImVec2(b[0], b[1]), im_color(Color{90, 90, 90, 90}), 0, 0, 1.0f);  // white at 90
    // The knob's radius of 9 is half of kResizeReach, so a press just outside the drawn circle
    // still resizes.
    painter->AddCircleFilled(ImVec2(b[0], b[1]), 9.0f, im_color(kAccentFixed), 24);
    painter->AddCircle(ImVec2(b[0], b[1]), 9.0f, im_color(kWhite), 24, 2.0f);
    ImFont* glyph_font = font(FontFamily::Proportional, 11.0f);
    const char* glyph = "⤡";
    // Measured so that the glyph can be centred on the corner by moving it back half its width and
    // height.
    const ImVec2 size = glyph_font->CalcTextSizeA(11.0f, 1e9f, 0.0f, glyph);
    painter->AddText(glyph_font, 11.0f, ImVec2(b[0] - size.x / 2.0f, b[1] - size.y / 2.0f), im_color(kWhite), glyph);
}

// ---------------------------------------------------------------- Shape Mask

PointerAnswer shape_mask_pointer(App& app, const CanvasFrame& f) {
    // While the drag runs, a changed frame only marks the preview as pending; the end of the drag
    // asks for the result directly.
    ToolSettings& s = app.tool_settings;
    if (drag_shape_frame(app, f)) s.creative_preview_pending = true;
    if (f.input.drag_stopped) {
        s.shape_drag_mode = 2;
        apply_creative_tool(app);
    }
    return PointerAnswer::Taken;
}

bool shape_mask_result(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.flattened_source) return false;
    // 1 is Blur and 2 is Dots; every other number falls back to Color.
    const auto fill = s.shape_mask_fill == 1 ? ShapeMaskFill::Blur : s.shape_mask_fill == 2 ? ShapeMaskFill::Dots
                                                                                            : ShapeMaskFill::Color;
    // As with Shape Crop, the settings are copied into the closure so that a job does not see
    // later changes.
    auto cover = [source = s.flattened_source, shape = chosen_shape(s), rect = frame_rect(s), fill,
                  colour = packed_colour(s.shape_mask_color), invert = s.shape_mask_invert] {
        return shape_mask(*source, shape, rect, fill, colour, invert);
    };
    // Non-finite values are caught first because clamp would pass a NaN through. They become fully
    // opaque, while 1.7 is limited to 1.
    const float opacity = std::isfinite(s.shape_mask_opacity) ? std::clamp(s.shape_mask_opacity, 0.0f, 1.0f) : 1.0f;
    // The picture goes onto a layer through creative_overlay_layer, with opacity and blend given
    // to the layer and not worked into the pixels.
    auto show = [opacity, blend = s.shape_mask_blend](App& app, RgbaBitmap picture) {
        creative_overlay_layer(app, "Shape mask", std::move(picture), opacity, blend);
    };
    return show_now_or_on_job(app, s.flattened_source->pixel_count(), cover, show);
}

void shape_mask_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    bool shape_changed = false;
    crop_shape_row(s.shape, s.shape_dirty, shape_changed);
    // A picked shape is applied at once. The other controls use the deferring call, as a slider
    // can change on every frame of a drag.
    if (shape_changed) apply_creative_tool(app);
    bool changed = false;
    shape_mask_fill_row(s.shape_mask_fill, s.shape_mask_invert, s.shape_mask_blend, changed);
    changed |= param_slider("Opacity", s.shape_mask_opacity, 0, 1, SliderDisplay::Hundredths);
    // Blur (1) offers no colour row.
    if (s.shape_mask_fill != 1) changed |= option_row_changed(s.shape_mask_color);
    if (changed) apply_creative_tool_or_defer(app);
}

// ---------------------------------------------------------------- scripted run

// --run: the heart in a plum colour (Shape Mask shows it at once), and Shape Crop's border
// ready for its second step.
void shape_run(App& app) {
    ToolSettings& s = app.tool_settings;
    s.shape = 3;
    s.shape_dirty = true;
    s.shape_mask_color = Rgba{42, 30, 46, 255};
    // Shape Crop is left out because its result hook does nothing until tool_step is set.
    if (app.tool == Tool::ShapeMask) apply_creative_tool(app);
    s.shape_border = 0.4f;
    app.needs_render = true;
}

constexpr ToolFlags kBaking{.bakes_layers = true};

}  // namespace

// two_step separates the cut from the border: shape_crop_result and the sheet both look at
// tool_step to know which stage they are in.
constinit const ToolHooks kShapeCropHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = prepare_open_tool,
                                          .commit = commit_after_preview_job,
                                          .prepare = {.picture = StartPicture::Flattened},
                                          .step = {.two_step = true},
                                          .sheet = {.draw = shape_crop_sheet, .height_now = shape_crop_sheet_height},
                                          .canvas = {.pointer = shape_crop_pointer, .overlay = shape_frame_overlay},
                                          .preview = {.creative = shape_crop_result},
                                          .scripted = {.run = shape_run, .step_applied = tool_step_applied}};
// first_preview asks for a result as the tool opens, so the layer is there before the first drag.
// There is no second step, and the frame stays adjustable throughout.
constinit const ToolHooks kShapeMaskHooks{.flags = kBaking,
                                          .start = prepare_open_tool,
                                          .commit = commit_after_preview_job,
                                          .prepare = {.picture = StartPicture::Flattened, .first_preview = true},
                                          .sheet = {.draw = shape_mask_sheet, .height = 200},
                                          .canvas = {.pointer = shape_mask_pointer, .overlay = shape_frame_overlay},
                                          .preview = {.creative = shape_mask_result},
                                          .scripted = {.run = shape_run}};

}  // namespace vx
