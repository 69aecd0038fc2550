// Shape Crop and Shape Mask: a crop shape in a frame that a drag moves or, from its bottom-right
// corner, resizes. Shape Crop cuts the flattened picture into the shape at its first Apply (then
// offers a border); Shape Mask covers what lies outside the shape with a colour, a blur or dots
// on a layer of its own.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/editor/option_sheet.hpp"
#include "app/editor/overlays.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/room/app.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/shape_mask.hpp"

namespace vx {
namespace {

constexpr float kResizeReach = 18.0f;  // points from the frame's bottom-right corner
constexpr float kLeastSide = 16.0f;     // canvas pixels

ShapeRect frame_rect(const ToolSettings& s) {
    return {s.shape_frame[0], s.shape_frame[1], s.shape_frame[2], s.shape_frame[3]};
}

CropShape chosen_shape(const ToolSettings& s) { return CropShape(std::min<std::uint8_t>(s.shape, 11)); }

// The frame drag; true when it changed the frame this frame.
bool drag_shape_frame(App& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    if (in.press) {
        const auto& r = s.shape_frame;
        const ScreenPoint corner = image_to_screen(app, f.area, {r[0] + r[2], r[1] + r[3]});
        const float d = std::hypot(corner[0] - in.p[0], corner[1] - in.p[1]);
        s.shape_drag_rect = r;
        s.shape_drag_mode = d < kResizeReach ? 1 : 0;
        s.shape_drag_point = {in.q[0], in.q[1]};
    }
    bool changed = false;
    if (in.drag && s.shape_drag_mode != 2) {
        const float dx = in.q[0] - s.shape_drag_point.first, dy = in.q[1] - s.shape_drag_point.second;
        const auto& r0 = s.shape_drag_rect;
        if (s.shape_drag_mode == 0) {
            s.shape_frame = {r0[0] + dx, r0[1] + dy, r0[2], r0[3]};
        } else {
            const float w0 = r0[2] > 0 ? r0[2] : 1.0f;
            const float k = std::max(dx + w0, kLeastSide) / w0;
            s.shape_frame = {r0[0], r0[1], w0 * k, std::max(r0[3] * k, kLeastSide)};
        }
        s.shape_dirty = true;
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------- Shape Crop

PointerAnswer shape_crop_pointer(App& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    if (s.tool_step) return PointerAnswer::TakenEndsFrame;
    drag_shape_frame(app, f);
    if (f.input.drag_stopped) s.shape_drag_mode = 2;
    return PointerAnswer::Taken;
}

bool shape_crop_result(App& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_step) return true;
    if (!s.flattened_source) return false;
    const ShapeRect rect = frame_rect(s);
    const float h = std::isnan(rect.h) ? rect.w : rect.h;
    float border = std::min(rect.w, h) * std::clamp(s.shape_border, 0.0f, 1.0f) * 0.08f;
    if (!std::isfinite(border) || border < 0) border = 0;
    RgbaBitmap cut = shape_crop(*s.flattened_source, chosen_shape(s), rect, border, packed_colour(s.shape_border_color));
    app.document = Document::from_image(std::move(cut), "Shape crop");
    if (!app.document.layers.empty()) app.selected_layer = app.document.layers.back().id;
    app.fit_view = true;
    return true;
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
    crop_shape_row(s.shape, s.shape_dirty, changed);
    hint_line("Drag the shape to move it, drag the blue handle to resize · ✓ for border");
}

float shape_crop_sheet_height(const App& app) { return app.tool_settings.tool_step ? 120 : 150; }

// The frame, the shape inside it and the blue resize handle at its bottom-right corner.
void shape_frame_overlay(App& app, ImDrawList* painter, const ViewTransform& view) {
    const ToolSettings& s = app.tool_settings;
    if (s.tool_step) return;
    const auto& r = s.shape_frame;
    const CropShape kind = chosen_shape(s);
    const auto ring = overlay_ring_samples(view, [kind](float x, float y) { return shape_sdf(kind, x, y); }, r[0], r[1],
                                           r[2], r[3], 0, 96);
    std::vector<ImVec2> line;
    line.reserve(ring.size());
    for (const auto& p : ring) line.emplace_back(p[0], p[1]);
    painter->AddPolyline(line.data(), int(line.size()), im_color(Color{255, 255, 255, 230}), ImDrawFlags_Closed, 2.0f);
    const ScreenPoint a = view.image_to_screen({r[0], r[1]}), b = view.image_to_screen({r[0] + r[2], r[1] + r[3]});
    painter->AddRect(ImVec2(a[0], a[1]), ImVec2(b[0], b[1]), im_color(Color{200, 200, 200, 160}), 0, 0, 1.0f);
    painter->AddCircleFilled(ImVec2(b[0], b[1]), 8.0f, im_color(kAccentFixed), 20);
    painter->AddCircle(ImVec2(b[0], b[1]), 8.0f, im_color(kWhite), 20, 2.0f);
}

// ---------------------------------------------------------------- Shape Mask

PointerAnswer shape_mask_pointer(App& app, const CanvasFrame& f) {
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
    const auto fill = s.shape_mask_fill == 1 ? ShapeMaskFill::Blur : s.shape_mask_fill == 2 ? ShapeMaskFill::Dots
                                                                                            : ShapeMaskFill::Color;
    RgbaBitmap cover = shape_mask(*s.flattened_source, chosen_shape(s), frame_rect(s), fill,
                                  packed_colour(s.shape_mask_color), s.shape_mask_invert);
    const float opacity = std::isfinite(s.shape_mask_opacity) ? std::clamp(s.shape_mask_opacity, 0.0f, 1.0f) : 1.0f;
    creative_overlay_layer(app, "Shape mask", std::move(cover), opacity, s.shape_mask_blend);
    return true;
}

void shape_mask_sheet(App& app) {
    ToolSettings& s = app.tool_settings;
    bool shape_changed = false;
    crop_shape_row(s.shape, s.shape_dirty, shape_changed);
    if (shape_changed) apply_creative_tool(app);
    bool changed = false;
    shape_mask_fill_row(s.shape_mask_fill, s.shape_mask_invert, s.shape_mask_blend, changed);
    changed |= param_slider("Opacity", s.shape_mask_opacity, 0, 1, SliderDisplay::Hundredths);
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
    if (app.tool == Tool::ShapeMask) apply_creative_tool(app);
    s.shape_border = 0.4f;
    app.needs_render = true;
}

constexpr ToolFlags kBaking{.bakes_layers = true};

}  // namespace

constinit const ToolHooks kShapeCropHooks{.flags = {.bakes_layers = true, .fit_on_cancel = true},
                                          .start = prepare_open_tool,
                                          .prepare = {.picture = StartPicture::Flattened},
                                          .step = {.two_step = true},
                                          .sheet = {.draw = shape_crop_sheet, .height_now = shape_crop_sheet_height},
                                          .canvas = {.pointer = shape_crop_pointer, .overlay = shape_frame_overlay},
                                          .preview = {.creative = shape_crop_result},
                                          .scripted = {.run = shape_run, .step_applied = tool_step_applied}};
constinit const ToolHooks kShapeMaskHooks{.flags = kBaking,
                                          .start = prepare_open_tool,
                                          .prepare = {.picture = StartPicture::Flattened, .first_preview = true},
                                          .sheet = {.draw = shape_mask_sheet, .height = 200},
                                          .canvas = {.pointer = shape_mask_pointer, .overlay = shape_frame_overlay},
                                          .preview = {.creative = shape_mask_result},
                                          .scripted = {.run = shape_run}};

}  // namespace vx
