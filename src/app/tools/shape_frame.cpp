// The crop shape in its frame that Shape Crop and Shape Mask share: a drag moves the frame or,
// from its bottom-right corner, resizes it; the overlay shows the shape, the frame and its knob
// (Shape Crop's dimmed outside first).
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

// Keeps the crop frame that two tools share: it turns pointer samples into a new frame and paints
// the shape, frame and knob over the canvas. The state lives in ToolSettings. A press records the
// starting frame, the grabbed point and the mode, later drag samples are measured against that
// record, and the calling tool puts the mode back to None when the drag stops. A change sets
// shape_dirty, which makes the next Shape Crop overlay rebuild its dimmed picture. That picture is
// made small to keep it cheap: a 2800 x 1400 canvas gives k = 4, so 700 x 350 with the frame
// divided by 4.
RgbaBitmap shape_dim_overlay(std::uint32_t canvas_w, std::uint32_t canvas_h, CropShape shape,
                             const std::array<float, 4>& frame) {
    const float k = std::max(float(std::max(canvas_w, canvas_h)) / 700.0f, 1.0f);
    const std::uint32_t w = std::max<std::uint32_t>(saturating_u32(float(canvas_w) / k), 1);
    const std::uint32_t h = std::max<std::uint32_t>(saturating_u32(float(canvas_h) / k), 1);
    const FloatMask inside =
        rasterize_shape_mask(shape, w, h, {frame[0] / k, frame[1] / k, frame[2] / k, frame[3] / k});
    return mask_dim_overlay(w, h, inside);
}

namespace {

// Compared with a distance on screen, so the grab area keeps its size at any zoom.
constexpr float kResizeReach = 18.0f;  // points from the frame's bottom-right corner
// Floor for both sides while resizing, so the frame can't collapse or flip over.
constexpr float kLeastSide = 16.0f;    // canvas pixels

}  // namespace

ShapeRect frame_rect(const ToolSettings& s) {
    return {s.shape_frame[0], s.shape_frame[1], s.shape_frame[2], s.shape_frame[3]};
}

// The cap comes before the cast, so a stored number such as 200 becomes 11 and the enum gets a
// value from 0 to 11.
CropShape chosen_shape(const ToolSettings& s) { return CropShape(std::min<std::uint8_t>(s.shape, 11)); }

// Two coordinate spaces meet here: the corner is tested in screen points (in.p), while movement is
// measured in canvas pixels (in.q), the unit of the frame. A drag sample reports true even when
// the pointer has not moved.
bool drag_shape_frame(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    if (in.press) {
        const auto& r = s.shape_frame;
        const ScreenPoint corner = image_to_screen(app, f.area, {r[0] + r[2], r[1] + r[3]});
        const float d = std::hypot(corner[0] - in.p[0], corner[1] - in.p[1]);
        // The drag works from this copy, not from the live frame. Adding the whole offset to a
        // frame that had already moved would count the same movement again at each sample.
        s.shape_drag_rect = r;
        s.shape_drag_mode = d < kResizeReach ? ShapeFrameDrag::Resize : ShapeFrameDrag::Move;
        s.shape_drag_point = {in.q[0], in.q[1]};
    }
    bool changed = false;
    if (in.drag && s.shape_drag_mode != ShapeFrameDrag::None) {
        const float dx = in.q[0] - s.shape_drag_point.first, dy = in.q[1] - s.shape_drag_point.second;
        const auto& r0 = s.shape_drag_rect;
        if (s.shape_drag_mode == ShapeFrameDrag::Move) {
            s.shape_frame = {r0[0] + dx, r0[1] + dy, r0[2], r0[3]};
        } else {
            // Width is divided by below, so a zero or negative starting width is taken as 1.
            const float w0 = r0[2] > 0 ? r0[2] : 1.0f;
            // Horizontal movement alone sets the scale, and the height follows it. A 200 x 100
            // frame dragged 50 to the right gets k = 1.25 and becomes 250 x 125. Dragged 190 to
            // the left, k = 16 / 200 = 0.08, and the height of 8 is raised to 16, so at the floor
            // the proportions may change.
            const float k = std::max(dx + w0, kLeastSide) / w0;
            s.shape_frame = {r0[0], r0[1], w0 * k, std::max(r0[3] * k, kLeastSide)};
        }
        s.shape_dirty = true;
        changed = true;
    }
    return changed;
}

namespace {

// Shape Crop's dimmed outside (made again when the frame or the shape changed), stretched over
// the canvas.
void paint_shape_dim(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    ToolSettings& s = app.tool_settings;
    if (!s.shape_overlay || s.shape_dirty) {
        // Rebuilding costs a rasterised mask and a texture, so frames without a change reuse the
        // stored one.
        s.shape_overlay = create_texture(
            "shape-dim", shape_dim_overlay(app.document.width, app.document.height, chosen_shape(s), s.shape_frame),
            AlphaMode::Straight);
        s.shape_dirty = false;
    }
    // The canvas corners are mapped, not the texture's size, which brings the reduced picture back
    // to full scale and keeps it aligned under zoom and pan.
    const ScreenPoint a = view.image_to_screen({0.0f, 0.0f});
    const ScreenPoint b = view.image_to_screen({view.canvas_w, view.canvas_h});
    if (s.shape_overlay) painter->AddImage(s.shape_overlay.id(), ImVec2(a[0], a[1]), ImVec2(b[0], b[1]));
}

}  // namespace

void shape_frame_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const ToolSettings& s = app.tool_settings;
    if (app.tool == Tool::ShapeCrop) {
        if (s.tool_step) return;
        // Painted before the outline and knob, since later draw calls land on top.
        paint_shape_dim(app, painter, view);
    }
    const auto& r = s.shape_frame;
    const CropShape kind = chosen_shape(s);
    // The outline is sampled from the shape's distance function, so it follows the chosen shape
    // without a separate path for each kind.
    const auto ring = overlay_ring_samples(
        view, [kind](float x, float y) { return shape_sdf(kind, x, y); }, r[0], r[1], r[2], r[3], 0, 96);
    std::vector<ImVec2> line;
    line.reserve(ring.size());
    for (const auto& p : ring) line.emplace_back(p[0], p[1]);
    painter->AddPolyline(line.data(), int(line.size()), im_color(kWhite), ImDrawFlags_Closed, 2.0f);
    const ScreenPoint a = view.image_to_screen({r[0], r[1]}), b = view.image_to_screen({r[0] + r[2], r[1] + r[3]});
    painter->AddRect(ImVec2(a[0], a[1]), ImVec2(b[0], b[1]), im_color(Color{90, 90, 90, 90}), 0, 0,
                     1.0f);  // white at 90
    // Centred on the corner that drag_shape_frame measures from. The knob's radius of 9 is half
    // the grab reach of 18, so a near miss still resizes.
    painter->AddCircleFilled(ImVec2(b[0], b[1]), 9.0f, im_color(kAccentFixed), 24);
    painter->AddCircle(ImVec2(b[0], b[1]), 9.0f, im_color(kWhite), 24, 2.0f);
    ImFont* glyph_font = font(FontFamily::Proportional, 11.0f);
    const char* glyph = "⤡";
    // The huge width limit and zero wrap width keep the glyph on one line. Half the measured size
    // is then taken off to centre it on the knob.
    const ImVec2 size = glyph_font->CalcTextSizeA(11.0f, 1e9f, 0.0f, glyph);
    painter->AddText(glyph_font, 11.0f, ImVec2(b[0] - size.x / 2.0f, b[1] - size.y / 2.0f), im_color(kWhite), glyph);
}

void shape_run(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    s.shape = 3;
    s.shape_dirty = true;
    s.shape_mask_color = Rgba{42, 30, 46, 255};
    // Comes after the shape and colour are set, because the preview takes its values from the
    // settings when it is applied. The border below can wait, as Shape Mask does not read it.
    if (app.tool == Tool::ShapeMask) apply_creative_tool(app);
    s.shape_border = 0.4f;
    app.needs_render = true;
}

}  // namespace vx
