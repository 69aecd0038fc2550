// The editor body and its view transform. The view steps work on the App and a CanvasInput;
// editor_body reads the toolkit into that record, runs them and paints the canvas, the toast
// and the busy overlay through the window's draw list.
#include "app/editor/editor.hpp"
#include "app/framework/brush_cursor.hpp"
#include "app/tools/brush_stroke.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/editor_topbar.hpp"
#include "app/editor/layer_gizmo.hpp"
#include "app/editor/layers_rail.hpp"
#include "app/editor/shortcuts.hpp"
#include "app/editor/tool_strip.hpp"
#include "app/editor/tools_sheet.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/kept_canvas.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/room/status_toast.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/flat_panel.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/document/layer_ops.hpp"

namespace vx {
namespace {

float snap_32(float v) { return std::round(v * 32.0f) / 32.0f; }
CanvasArea snap_32(const CanvasArea& a) { return {snap_32(a.x0), snap_32(a.y0), snap_32(a.x1), snap_32(a.y1)}; }

float min_or_other(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

float wrap_degrees(float a) {
    float m = std::fmod(a + 180.0f, 360.0f);
    if (m < 0.0f) m += 360.0f;
    return m - 180.0f;
}

ImU32 scaled(Color c, float f) {
    auto ch = [f](std::uint8_t v) { return std::uint8_t(std::min(255.0f, float(v) * f + 0.5f)); };
    return im_color(Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)});
}

ImU32 black_at(std::uint8_t a) { return im_color(Color{0, 0, 0, a}); }

// The wheel or a pinch over the selected layer turns or scales it (when the open tool lets it).
bool wheel_over_layer(App& app, const CanvasArea& area, const CanvasInput& in) {
    if (!in.hovered || !in.pointer || app.job) return false;
    if (!tool_can_edit_layer(app)) return false;
    Layer* layer = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    if (!layer) return false;
    if (!point_in_layer(editor_view(app, area), *layer, *in.pointer)) return false;
    if (in.wheel_x == 0.0f && in.wheel_y == 0.0f && in.zoom_factor == 1.0f && in.pinch_rotation == 0.0f) return false;
    const std::uint64_t id = layer->id;
    commit_step(
        app, "wheel" + std::to_string(id),
        [&] {
            Layer& l = *app.document.layer_by_id(id);
            const float q = in.wheel_y != 0.0f ? in.wheel_y : in.wheel_x;
            if (q != 0.0f && in.alt_or_shift()) {
                l.rotation = wrap_degrees(l.rotation - 0.12f * q);
            } else {
                const float f = in.zoom_factor != 1.0f ? in.zoom_factor : std::exp(0.0022f * q);
                const std::uint32_t m0 = std::max(l.width(), l.height());
                const float m = float(m0 == 0 ? 1 : m0);
                // Never below 4 pixels on the longer side, never past what a baked picture holds.
                Layer grown = l;
                grown.sx *= f;
                grown.sy *= f;
                if (std::fabs(l.sx) * f > 4.0f / m && (f <= 1.0f || bake_fits(grown))) {
                    l.sx = grown.sx;
                    l.sy = grown.sy;
                }
            }
            if (in.pinch_rotation != 0.0f) l.rotation += in.pinch_rotation * 57.29578f;
        },
        StepRule::MergeSameLabel);
    return true;
}

// Otherwise the wheel or a pinch zooms about the pointer.
void zoom_view(App& app, const CanvasArea& area, const CanvasInput& in) {
    if (!in.hovered || !in.pointer) return;
    float z = in.zoom_factor;
    if (z == 1.0f) {
        if (in.wheel_y == 0.0f) return;
        z = std::exp(0.0025f * in.wheel_y);
    }
    if (z == 1.0f) return;
    const float z_new = std::clamp(app.zoom * z, kMinZoom, kMaxZoom);
    const float cx = (area.x0 + area.x1) / 2.0f + app.pan[0], cy = (area.y0 + area.y1) / 2.0f + app.pan[1];
    const ScreenPoint p = *in.pointer;
    const float qx = (p[0] - cx) / app.zoom, qy = (p[1] - cy) / app.zoom;
    app.pan[0] += p[0] - (qx * z_new + cx);
    app.pan[1] += p[1] - (qy * z_new + cy);
    app.zoom = z_new;
}

}  // namespace

bool point_in_layer(const ViewTransform& view, const Layer& layer, ScreenPoint p) {
    const ScreenPoint q = view.screen_to_image(p);
    const float w = float(layer.width()), h = float(layer.height());
    const float cx = float(layer.x) + w / 2.0f, cy = float(layer.y) + h / 2.0f;
    const float dx = q[0] - cx, dy = q[1] - cy;
    const float t = layer.rotation * 3.14159265358979f / 180.0f;
    auto guard = [](float s) { return std::fabs(s) < 0.000001f ? 0.000001f : s; };
    const float u = (dx * std::cos(t) + dy * std::sin(t)) / guard(layer.sx) + w / 2.0f;
    const float v = (-dx * std::sin(t) + dy * std::cos(t)) / guard(layer.sy) + h / 2.0f;
    return u >= 0.0f && u < w && v >= 0.0f && v < h;  // false for NaN
}

float fit_zoom(float area_w, float area_h, float canvas_w, float canvas_h) {
    return std::clamp(min_or_other((area_w - 24.0f) / canvas_w, (area_h - 24.0f) / canvas_h), kMinZoom, kFitMaxZoom);
}

namespace {
void fit_view_if_asked(App& app, const CanvasArea& area) {
    if (!app.fit_view) return;
    app.zoom = fit_zoom(area.width(), area.height(), float(app.document.width), float(app.document.height));
    if (std::isnan(app.zoom)) app.zoom = 1.0f;
    app.pan = {0.0f, 0.0f};
    app.fit_view = false;
}

// Whether this frame's click lands on the busy indicator's cancel button.
bool clicks_cancel(const CanvasArea& area, const CanvasInput& in) {
    if (!in.clicked || !in.pointer) return false;
    const std::array<float, 4> x = busy_cancel_rect(area);
    const ScreenPoint p = *in.pointer;
    return p[0] >= x[0] && p[0] < x[2] && p[1] >= x[1] && p[1] < x[3];
}

// The time a frame gives to handing kept canvas frames to the open tool.
constexpr auto kKeptFramesShare = std::chrono::milliseconds(12);

// The canvas's pointer in the order the user gave it. While a job is awaited, or a stroke that
// waited for one catches up, or frames kept meanwhile are still being handed on, the frame is
// kept after the others instead of being lost: the kept frames go to a stroke that waits for its
// picture while it still takes the pointer, and to the open tool once nothing waits, a frame's
// share of time at a time. So a stroke begun while a job works is painted once the job lands.
void canvas_in_turn(App& app, const CanvasArea& area, const CanvasInput& in) {
    if (!app.job && !stroke_waits(app) && !oldest_kept_frame(app)) {
        canvas_interact(app, area, in);
        return;
    }
    if (frame_uses_primary(in) || stroke_takes_pointer(app)) keep_canvas_frame(app, area, in);
    const auto start = std::chrono::steady_clock::now();
    bool handed = false;
    while (const KeptCanvasFrame* oldest = oldest_kept_frame(app)) {
        if (stroke_takes_pointer(app)) {
            const KeptCanvasFrame frame = *oldest;
            drop_oldest_kept_frame(app);
            with_kept_view(app, frame, [&] { keep_waiting_stroke_point(app, frame.area, frame.input); });
            continue;
        }
        if (app.job || stroke_waits(app)) break;
        if (handed && std::chrono::steady_clock::now() - start >= kKeptFramesShare) {
            request_repaint();
            break;
        }
        replay_oldest_kept_frame(app);
        handed = true;
    }
    paint_waiting_stroke(app);
    if (oldest_kept_frame(app) && !app.job) request_repaint();
}

}  // namespace

bool editor_view_step(App& app, const CanvasArea& area, const CanvasInput& in) {
    fit_view_if_asked(app, area);
    if (!wheel_over_layer(app, area, in)) zoom_view(app, area, in);
    const bool space = in.space_held && !in.text_focus;
    const bool pans = in.dragging && (in.middle_down || in.secondary_down || (space && in.primary_down));
    // The frame in which the button went up also carries the pointer's moves since the last
    // frame: the pan ends where the button went up, not where the last frame left it.
    if (pans) {
        app.pan[0] += in.pointer_delta[0];
        app.pan[1] += in.pointer_delta[1];
    } else if (app.panning && in.release_delta) {
        app.pan[0] += (*in.release_delta)[0];
        app.pan[1] += (*in.release_delta)[1];
    }
    app.panning = pans;
    return pans;
}

std::vector<ScreenPoint> ring_points(int i0, int i1, float a0, float arc, ScreenPoint centre) {
    std::vector<ScreenPoint> out;
    for (int i = i0; i <= i1; ++i) {
        const float a = a0 + arc * float(i) / 24.0f;
        out.push_back({centre[0] + 20.0f * std::cos(a), centre[1] + 20.0f * std::sin(a)});
    }
    return out;
}

std::array<float, 4> busy_cancel_rect(const CanvasArea& area) {
    const float cx = (area.x0 + area.x1) / 2.0f, cy = (area.y0 + area.y1) / 2.0f;
    return {cx + 88.0f, cy + 36.0f, cx + 108.0f, cy + 56.0f};
}

std::string busy_text(std::string_view label, float seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\u2026 %.1fs", double(seconds));
    return std::string(label) + buf;
}

void editor_body(App& app, const CanvasArea& raw) {
    const CanvasArea area = snap_32(raw);
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
    const ImVec2 size(std::max(area.width(), 1.0f), std::max(area.height(), 1.0f));
    const bool pressed = ImGui::InvisibleButton(
        "editor-canvas-area", size,
        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
    CanvasInput in;
    in.hovered = ImGui::IsItemHovered();
    if (ImGui::IsMousePosValid()) in.pointer = ScreenPoint{io.MousePos.x, io.MousePos.y};
    // The area's response to the primary button. A drag starts once the pointer moved past the
    // toolkit's drag threshold with the button held on the area; a click is a press and release
    // on the area without one; a press the toolkit made from the keyboard is a synthesised click.
    const bool active = ImGui::IsItemActive();
    const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    const bool primary_dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    const bool was_dragging = std::exchange(app.canvas_pointer.dragging, primary_dragging);
    in.drag_started = primary_dragging && !was_dragging;
    in.dragged = primary_dragging;
    in.drag_stopped = was_dragging && !primary_dragging;
    // The button went down and up in consecutive frames, the release past the drag threshold
    // from the press (a quick drag over slow frames): the toolkit saw no frame of the drag, but
    // it is one, started and stopped in this frame, not a click where the button went up.
    const ImVec2 origin = io.MouseClickedPos[0];
    const bool flicked = !was_dragging && ImGui::IsItemDeactivated() && released && in.pointer &&
                         std::hypot((*in.pointer)[0] - origin.x, (*in.pointer)[1] - origin.y) >= io.MouseDragThreshold;
    if (flicked) {
        in.drag_started = in.drag_stopped = true;
        in.press_pos = ScreenPoint{origin.x, origin.y};
    }
    in.clicked = !was_dragging && ImGui::IsItemDeactivated() && released && in.hovered && !flicked;
    in.synthesised_click = pressed && !ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                           !ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                           !ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    in.primary_released = released;
    if (in.pointer && (active || in.clicked || in.drag_stopped)) in.interact_pos = in.pointer;
    if (in.pointer && in.hovered) in.hover_pos = in.pointer;
    if (active && ImGui::IsMouseDown(ImGuiMouseButton_Left))
        in.press_pos = ScreenPoint{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    const float wheel_points = 50.0f;  // one notch of the wheel
    if (io.KeyCtrl) {
        in.zoom_factor = std::exp(0.0025f * io.MouseWheel * wheel_points);
    } else {
        in.wheel_x = io.MouseWheelH * wheel_points;
        in.wheel_y = io.MouseWheel * wheel_points;
    }
    in.shift = io.KeyShift;
    in.alt = io.KeyAlt;
    in.dragging = ImGui::IsItemActive();
    in.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.secondary_down = ImGui::IsMouseDown(ImGuiMouseButton_Right);
    in.middle_down = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    in.space_held = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space));
    in.text_focus = io.WantTextInput;
    in.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
    // The area was let go this frame: the move up to the release still belongs to a pan.
    if (ImGui::IsItemDeactivated()) in.release_delta = in.pointer_delta;
    // The frame of the press moved the pointer to where the button went down: a pan starts there.
    if (!in.dragging || ImGui::IsItemActivated()) in.pointer_delta = {0.0f, 0.0f};
    const bool panned = editor_view_step(app, area, in);
    if (panned) canvas_pointer_taken_by_pan(app);
    else if (app.job && app.job->cancellable && clicks_cancel(area, in)) cancel_job(app);
    else canvas_in_turn(app, area, in);
    if (const auto update = tool_hooks(app.tool).canvas.update) update(app);

    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PushClipRect(ImVec2(area.x0, area.y0), ImVec2(area.x1, area.y1), true);
    const ViewTransform view = editor_view(app, area);
    const ScreenPoint tl = view.image_to_screen({0.0f, 0.0f});
    const ScreenPoint br = view.image_to_screen({view.canvas_w, view.canvas_h});
    painter->AddRectFilled(ImVec2(tl[0] - 1.0f, tl[1] - 1.0f), ImVec2(br[0] + 1.0f, br[1] + 1.0f), black_at(120));
    paint_checkerboard(painter, std::max(tl[0], area.x0), std::max(tl[1], area.y0), std::min(br[0], area.x1),
                       std::min(br[1], area.y1), 10.0f);
    const float density = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
    for (const CanvasQuad& q : canvas_quads(app.canvas.canvas_texture.id(), app.canvas.viewport, view, density))
        painter->AddImage(q.texture, ImVec2(q.x0, q.y0), ImVec2(q.x1, q.y1), ImVec2(q.u0, q.v0), ImVec2(q.u1, q.v1));
    // The selected layer's gizmo, with every tool that lets the canvas edit it.
    paint_layer_gizmo(app, painter, view, area.x0, area.y0, area.x1, area.y1, in.pointer);
    if (const auto overlay = tool_hooks(app.tool).canvas.overlay) overlay(app, painter, view);
    if (const auto cursor = tool_hooks(app.tool).canvas.cursor_size; cursor && in.hovered && in.pointer)
        if (const std::optional<float> d = cursor(app)) paint_brush_cursor(painter, *in.pointer, view.zoom, *d);
    painter->PopClipRect();

    const float screen_bottom = io.DisplaySize.y;
    if (!app.job) {
        status_toast(app, kToastSeconds, screen_bottom - area.y1 + 14.0f);
        status_details_sheet(app);
        return;
    }
    // Busy overlay while a job is awaited.
    const float t = seconds_between(app.job->started, app.now());
    const float cx = (area.x0 + area.x1) / 2.0f, cy = (area.y0 + area.y1) / 2.0f;
    painter->AddRectFilled(ImVec2(area.x0, area.y0), ImVec2(area.x1, area.y1), black_at(130));
    const Color text = text_color();
    painter->AddCircle(ImVec2(cx, cy - 20.0f), 20.0f, scaled(text, 0.12f), 48, 3.0f);
    const std::vector<ScreenPoint> ring =
        ring_points(0, 24, 7.0f * t, 0.9f * std::sin(2.3f * t) + 1.6f, {cx, cy - 20.0f});
    std::vector<ImVec2> pts;
    pts.reserve(ring.size());
    for (const ScreenPoint& p : ring) pts.emplace_back(p[0], p[1]);
    painter->AddPolyline(pts.data(), int(pts.size()), im_color(lerp_color(rgb(108, 151, 253), rgb(45, 91, 227))),
                         ImDrawFlags_None, 3.0f);
    const std::string label = busy_text(app.job->label, t);
    ImFont* f = font(FontFamily::Medium, 15.0f);
    const ImVec2 ts = f->CalcTextSizeA(15.0f, 1e9f, 0.0f, label.c_str());
    painter->AddText(f, 15.0f, ImVec2(cx - ts.x / 2.0f, cy + 26.0f - ts.y / 2.0f), im_color(text), label.c_str());
    if (app.job->progress) {  // a job that reports its progress: a bar under the label
        const float done = std::clamp(app.job->progress->load(std::memory_order_relaxed), 0.0f, 1.0f);
        const float bx = cx - 80.0f, by = cy + 44.0f;
        painter->AddRectFilled(ImVec2(bx, by), ImVec2(bx + 160.0f, by + 4.0f), scaled(text, 0.12f), 2.0f);
        painter->AddRectFilled(ImVec2(bx, by), ImVec2(bx + 160.0f * done, by + 4.0f),
                               im_color(lerp_color(rgb(108, 151, 253), rgb(45, 91, 227))), 2.0f);
    }
    if (app.job->cancellable) {
        const std::array<float, 4> x = busy_cancel_rect(area);
        paint_image(painter, icon_plain(app.icons, "close", 16, 16), ImRect(x[0] + 2, x[1] + 2, x[2] - 2, x[3] - 2),
                    text);
    }
    request_repaint();
}

}  // namespace vx

// ================================================================ the editor screen's frame

namespace vx {
namespace {

bool any_pointer_button_down() {
    for (int b = 0; b < 5; ++b)
        if (ImGui::IsMouseDown(b)) return true;
    return false;
}

// The canvas texture's factor follows the physical pixels the zoom shows.
float framebuffer_scale() {
    const float s = ImGui::GetIO().DisplayFramebufferScale.x;
    return s > 0 ? s : 1.0f;
}

// The Tools sheet over the canvas, rising from the strip.
void tools_sheet_host(App& app, const ImVec2& ds) {
    const ImRect area(ImVec2(0, kTopBarHeight), ImVec2(ds.x, std::max(ds.y - kStripHeight, kTopBarHeight)));
    const auto alpha = std::uint8_t(std::clamp(130.0f * app.sheet_progress, 0.0f, 255.0f));
    if (scrim("tools-scrim", area, alpha) && !app.sheet_closing) {
        app.sheet = Sheet::None;
        return;
    }
    const ToolsSheetLayout layout = tools_sheet_layout(area.GetWidth());
    const float w = layout.width, h = layout.height;
    const float top = area.Max.y - h * app.sheet_progress;
    ImGui::SetNextWindowPos(ImVec2((ds.x - w) / 2.0f, top));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 22.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 7));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color(sheet_color()));
    const bool open = ImGui::Begin("tools-sheet", nullptr, kFlatPanelFlags & ~ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    std::optional<Tool> chosen;
    if (open) {
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (app.sheet_closing) ImGui::BeginDisabled();
        const IconTone tone = is_light_theme() ? IconTone::Light : IconTone::Dark;
        std::array<TextureId, kToolsSheetTools.size()> icons{};
        for (std::size_t i = 0; i < icons.size(); ++i)
            icons[i] = icon(app.icons, tool_icon(kToolsSheetTools[i]), 28, 28, tone);
        tools_sheet(w, h, layout.columns, icons, chosen);
        if (app.sheet_closing) ImGui::EndDisabled();
    }
    ImGui::End();
    if (!chosen) return;
    act_on_strip_item(app, strip_tool(*chosen));
}

}  // namespace

void editor_screen(App& app, Frame& frame) {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 ds = io.DisplaySize;
    // The open tool's text fields take their keys before the shortcuts see them.
    if (const auto keys = tool_hooks(app.tool).canvas.keys) keys(app, frame);
    editor_shortcuts(app, frame, io.WantTextInput, ToolActions{apply_tool, cancel_tool});
    if (app.screen != Screen::Editor) return;

    // Edit Layer on request, unless the selected layer is the canvas-filling background.
    if (app.tool == Tool::None && app.edit_layer_pending) {
        app.edit_layer_pending = false;
        if (app.selected_layer)
            if (auto index = app.document.layer_index(*app.selected_layer); index && !layer_covers_canvas(app, *index))
                open_tool(app, Tool::LayerEdit);
    }

    // Top bar.
    if (begin_flat_panel("editor-top", ImVec2(0, 0), ImVec2(ds.x, kTopBarHeight), background_color(), ImVec2(6, 6))) {
        if (app.tool != Tool::None) editor_tool_bar(app, ds.x - 12.0f);
        else editor_main_bar(app, ds.x - 12.0f);
    }
    ImGui::End();
    if (app.screen != Screen::Editor) return;

    // Bottom panel and its appear animation.
    if (app.tool != app.tool_shown) {
        app.tool_shown = app.tool;
        app.tool_panel_since = app.frame_count < 3 ? -10.0 : ImGui::GetTime();
    }
    const bool reduced = reduced_motion_enabled();
    const float eased = sheet_progress(ImGui::GetTime(), app.tool_panel_since, reduced);
    if (!reduced && ImGui::GetTime() - app.tool_panel_since < kSheetSlideSeconds) request_repaint();
    const float bottom_h = app.tool != Tool::None ? tool_sheet_height(app) : kStripHeight;
    const ImVec2 bottom_margin = app.tool != Tool::None ? ImVec2(12, 10) : ImVec2(4, 6);
    if (begin_flat_panel("editor-bottom", ImVec2(0, ds.y - bottom_h), ImVec2(ds.x, bottom_h), sheet_color(),
                         bottom_margin)) {
        if (app.tool != Tool::None) {
            tool_options_host(app, eased);
        } else if (const std::optional<StripItem> item = tool_strip_host(app, eased)) {
            act_on_strip_item(app, *item);
        }
    }
    ImGui::End();

    // Deferred colour preview.
    if (app.tools.refresh_pending_since && run_deferred_preview(app, any_pointer_button_down()))
        request_repaint_after(0.06);
    // Deferred creative preview.
    if (run_deferred_creative_preview(app, any_pointer_button_down()))
        request_repaint_after(kCreativeWaitRepaintSeconds);

    // The view is fitted before the canvas is rendered, so that a new photo is rendered once, at
    // the factor of the fitted view, not first at the zoom of the photo before.
    const CanvasArea area{0.0f, kTopBarHeight, ds.x, std::max(ds.y - bottom_h, kTopBarHeight)};
    fit_view_if_asked(app, snap_32(area));
    render_canvas(app, framebuffer_scale(), snap_32(area));

    if (begin_flat_panel("editor-canvas", ImVec2(area.x0, area.y0), ImVec2(area.width(), area.height()),
                         canvas_backdrop_color(), ImVec2(0, 0)))
        editor_body(app, area);
    ImGui::End();

    // The layers rail floats over the canvas's left edge.
    layers_rail_host(app, 0.0f, 0.0f, ds.y, app.tool != Tool::None ? bottom_h : 0.0f);

    if (app.screen == Screen::Editor && app.sheet_shown == Sheet::Tools) tools_sheet_host(app, ds);
}

}  // namespace vx
