// Point markers over the canvas.
#include "app/framework/markers.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/shell/theme.hpp"

namespace vx {

// Draws the creative tools' point markers as ImGui rings, lines and dots over the canvas. The
// three overlay hooks read the tool settings and hand them to the paint functions, which convert
// canvas positions to screen points through the view on each call, so no state is kept here
// between frames. Tilt Shift and Lens Flare positions are fractions of the canvas, while Clone
// works in canvas pixels. Centre dots and the flare ring have a fixed size on screen; the focus
// radius follows the zoom.
float focus_radius(float canvas_w, float canvas_h, float band, float zoom) {
    return std::min(canvas_w, canvas_h) * band * 0.5f * zoom;
}

// A brush of 20 at zoom 2 gives a ring of 20 points; at zoom 0.5 it would give 5, so the floor of
// 8 applies.
float clone_marker_radius(float zoom, float brush_size) { return std::max(zoom * brush_size * 0.5f, 8.0f); }

std::optional<std::array<float, 2>> clone_marker_point(std::optional<std::array<float, 2>> pointer,
                                                       std::optional<std::array<float, 2>> offset, bool painting,
                                                       std::optional<std::array<float, 2>> source) {
    // All three conditions must hold: pointer (100, 50) with offset (-30, 10) gives (70, 60).
    // Otherwise the source is returned, and an empty source means no marker.
    if (pointer && offset && painting)
        return std::array<float, 2>{(*pointer)[0] + (*offset)[0], (*pointer)[1] + (*offset)[1]};
    return source;
}

void paint_tilt_shift_marker(ImDrawList* painter, const ViewTransform& view, float fx, float fy, float band,
                             bool radial) {
    const ScreenPoint c = view.image_to_screen({fx * view.canvas_w, fy * view.canvas_h});
    // On a 4000 x 3000 canvas at zoom 0.25, a band of 0.4 gives 3000 x 0.4 x 0.5 x 0.25 = 150
    // points to either side of the centre.
    const float r = focus_radius(view.canvas_w, view.canvas_h, band, view.zoom);
    const ImU32 white = IM_COL32(255, 255, 255, 200);
    if (radial) {
        painter->AddCircle(ImVec2(c[0], c[1]), r, white, 0, 1.5f);
    } else {
        // The lines end at the canvas's own left and right sides, wherever panning and zooming
        // have put them.
        const float left = view.image_to_screen({0, 0})[0], right = view.image_to_screen({view.canvas_w, 0})[0];
        painter->AddLine(ImVec2(left, c[1] - r), ImVec2(right, c[1] - r), white, 1.5f);
        painter->AddLine(ImVec2(left, c[1] + r), ImVec2(right, c[1] + r), white, 1.5f);
    }
    // Drawn last, so the dot and its white rim stay on top of the focus lines.
    painter->AddCircleFilled(ImVec2(c[0], c[1]), 7, im_color(accent_color()), 24);
    painter->AddCircle(ImVec2(c[0], c[1]), 7, IM_COL32(255, 255, 255, 255), 24, 2.0f);
}

void paint_lens_flare_marker(ImDrawList* painter, const ViewTransform& view, float fx, float fy) {
    const ScreenPoint p = view.image_to_screen({fx * view.canvas_w, fy * view.canvas_h});
    painter->AddCircle(ImVec2(p[0], p[1]), 16, IM_COL32(255, 255, 255, 255), 32, 2.0f);
    painter->AddCircleFilled(ImVec2(p[0], p[1]), 4, IM_COL32(255, 255, 255, 255), 12);
}

void paint_clone_marker(ImDrawList* painter, const ViewTransform& view, std::array<float, 2> at, float brush_size) {
    const ScreenPoint s = view.image_to_screen(at);
    const float r = clone_marker_radius(view.zoom, brush_size);
    const ImU32 gold = IM_COL32(217, 164, 65, 255);
    const ImVec2 c(s[0], s[1]);
    painter->AddCircle(c, r, gold, 0, 2.0f);
    // Each tick crosses the ring, from 4 points inside it to 6 outside.
    painter->AddLine(ImVec2(c.x - r + 4, c.y), ImVec2(c.x - r - 6, c.y), gold, 2.0f);
    painter->AddLine(ImVec2(c.x + r - 4, c.y), ImVec2(c.x + r + 6, c.y), gold, 2.0f);
    painter->AddLine(ImVec2(c.x, c.y - r + 4), ImVec2(c.x, c.y - r - 6), gold, 2.0f);
    painter->AddLine(ImVec2(c.x, c.y + r - 4), ImVec2(c.x, c.y + r + 6), gold, 2.0f);
}

void tilt_shift_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const TiltShiftParams& t = app.tool_settings.tilt_shift;
    paint_tilt_shift_marker(painter, view, t.centre_x, t.centre_y, t.band, t.radial);
}

void lens_flare_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    paint_lens_flare_marker(painter, view, app.tool_settings.flare_pos.first, app.tool_settings.flare_pos.second);
}

void clone_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const ImGuiIO& io = ImGui::GetIO();
    std::optional<std::array<float, 2>> pointer;
    // The flag keeps the window hovered while a pressed item holds the mouse; without it the
    // pointer would be lost in the middle of a stroke.
    if (ImGui::IsMousePosValid() && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        pointer = view.screen_to_image({io.MousePos.x, io.MousePos.y});
    const ToolSettings& s = app.tool_settings;
    if (const auto at =
            clone_marker_point(pointer, s.clone_offset, app.tools.active_stroke.has_value(), s.clone_source))
        paint_clone_marker(painter, view, *at, s.brush_size);
}

}  // namespace vx
