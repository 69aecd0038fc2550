// Curve point editing and the Curves sheet.
#include "app/widgets/curves_editor.hpp"

#include <algorithm>
#include <cmath>

#include "app/shell/pointer_pacing.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/choosers.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {

ImVec2 curve_to_screen(const CurvePoint& p, const ImRect& g) {
    return ImVec2(g.Min.x + p[0] * g.GetWidth(), g.Max.y - p[1] * g.GetHeight());
}

CurvePoint screen_to_curve(ImVec2 s, const ImRect& g) {
    const float w = std::max(g.GetWidth(), 1e-6f), h = std::max(g.GetHeight(), 1e-6f);
    return {std::clamp((s.x - g.Min.x) / w, 0.0f, 1.0f), std::clamp((g.Max.y - s.y) / h, 0.0f, 1.0f)};
}

namespace {
float distance_to(const CurvePoint& p, const ImRect& g, ImVec2 s) {
    const ImVec2 q = curve_to_screen(p, g);
    return std::hypot(q.x - s.x, q.y - s.y);
}
}  // namespace

void sort_curve_points(Curve& curve) {
    std::stable_sort(curve.begin(), curve.end(), [](const CurvePoint& a, const CurvePoint& b) { return a[0] < b[0]; });
}

bool curve_graph_double_clicked(const CurveGraphResponse& r) {
    return r.clicked && r.primary_released && r.click_count == 2;
}

std::size_t curve_pick_or_add(Curve& curve, const ImRect& g, ImVec2 pointer) {
    std::optional<std::size_t> best;
    float best_d = kCurvePickRadius;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const float d = distance_to(curve[i], g, pointer);
        if (d < kCurvePickRadius && (!best || d < best_d)) {
            best = i;
            best_d = d;
        }
    }
    if (best) return *best;
    const CurvePoint np = screen_to_curve(pointer, g);
    curve.push_back(np);
    sort_curve_points(curve);
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (curve[i][0] == np[0] && curve[i][1] == np[1]) return i;
    return 0;
}

void curve_drag_point(Curve& curve, std::size_t i, const ImRect& g, ImVec2 pointer) {
    const std::size_t n = curve.size();
    if (i >= n || n < 2) return;
    CurvePoint p = screen_to_curve(pointer, g);
    if (i == 0) {
        p[0] = std::min(p[0], curve[1][0] - 0.01f);
    } else if (i == n - 1) {
        p[0] = std::max(p[0], curve[n - 2][0] + 0.01f);
    } else {
        const float lo = curve[i - 1][0] + 0.01f, hi = curve[i + 1][0] - 0.01f;
        // Neighbours stacked closer than 0.02 leave no room: the point keeps its x.
        p[0] = lo <= hi ? std::clamp(p[0], lo, hi) : curve[i][0];
    }
    // The ends may be pushed past 0..1 by a neighbour that sits at the edge; keep them inside.
    p[0] = std::clamp(p[0], 0.0f, 1.0f);
    curve[i] = p;
}

bool curve_delete_near(Curve& curve, const ImRect& g, ImVec2 pointer) {
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (distance_to(curve[i], g, pointer) < kCurvePickRadius) {
            if (i == 0 || i + 1 == curve.size()) return false;
            curve.erase(curve.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

std::array<ImVec2, 256> curve_polyline_points(const std::array<float, 256>& v, const ImRect& g) {
    std::array<ImVec2, 256> out;
    for (std::size_t k = 0; k < 256; ++k)
        out[k] = ImVec2(g.Min.x + float(k) / 255.0f * g.GetWidth(), g.Max.y - v[k] * g.GetHeight());
    return out;
}

namespace {
Color channel_colour(std::uint32_t channel) {
    switch (channel) {
        case 0: return lerp_color(rgb(244, 242, 245), rgb(30, 22, 34));
        case 1: return lerp_color(rgb(254, 129, 140), rgb(184, 42, 54));
        case 2: return rgb(121, 196, 71);
        default: return lerp_color(rgb(108, 151, 253), rgb(45, 91, 227));
    }
}
}  // namespace

void curves_editor(ToneCurves& curves, std::uint32_t& channel, std::optional<std::size_t>& drag, bool& changed) {
    // The sheet is too low for three stacked rows: the graph stands on the left, the channel
    // picker and the presets in a column beside it.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiID id = ImGui::GetID("curve-graph");
    const ImVec2 pos = w->DC.CursorPos;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float left = pos.x + 6;
    const ImRect g(ImVec2(left, pos.y + 6), ImVec2(left + kCurveGraphSize, pos.y + 6 + kCurveGraphSize));
    ImGui::BeginGroup();
    ImGui::ItemSize(ImVec2(kCurveGraphSize + 12, kCurveGraphSize + 12), 0.0f);
    bool hovered = false, held = false;
    // Whether the press that this frame may release began on the graph.
    const bool was_active = ImGui::GetActiveID() == id;
    const bool visible = ImGui::ItemAdd(g, id);
    if (visible) ImGui::ButtonBehavior(g, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    Curve& c = curve_of(curves, channel);
    const ImGuiIO& io = ImGui::GetIO();
    const bool active = ImGui::GetActiveID() == id;
    const bool pointer_known = ImGui::IsMousePosValid();
    // A press starts the drag at once, so a point follows from the first frame.
    if (active && io.MouseClicked[0] && pointer_known) {
        drag = curve_pick_or_add(c, g, io.MousePos);
        changed = true;
    }
    // The release frame's pointer too: a release that came with the last move ends there.
    if (((active && io.MouseDown[0]) || (was_active && io.MouseReleased[0])) && pointer_known && drag) {
        curve_drag_point(c, *drag, g, io.MousePos);
        changed = true;
    }
    if (!active && drag) drag.reset();
    CurveGraphResponse response;
    response.primary_released = io.MouseReleased[0];
    // A release past the drag threshold from its press ends a pull, though no frame of the drag
    // came between (the toolkit measures the reach only while the button is held).
    response.clicked = was_active && hovered && io.MouseReleased[0] && !ImGui::IsMouseDragPastThreshold(0) &&
                       !released_pull(io, ImGuiMouseButton_Left);
    response.click_count = io.MouseClickedLastCount[0];
    if (curve_graph_double_clicked(response) && pointer_known) {
        if (curve_delete_near(c, g, io.MousePos)) changed = true;
    }

    ImDrawList* dl = w->DrawList;
    dl->PushClipRect(ImVec2(g.Min.x - 6, g.Min.y - 6), ImVec2(g.Max.x + 6, g.Max.y + 6), true);
    const Color bg = lerp_color(rgb(14, 12, 16), rgb(236, 231, 222));
    dl->AddRectFilled(g.Min, g.Max, im_color(bg), 6);
    const ImU32 grid = im_color(rgb(55, 55, 55));
    for (float f : {0.25f, 0.5f, 0.75f}) {
        const float x = g.Min.x + f * g.GetWidth(), y = g.Min.y + f * g.GetHeight();
        dl->AddLine(ImVec2(x, g.Min.y), ImVec2(x, g.Max.y), grid, 1);
        dl->AddLine(ImVec2(g.Min.x, y), ImVec2(g.Max.x, y), grid, 1);
    }
    dl->AddLine(ImVec2(g.Min.x, g.Max.y), ImVec2(g.Max.x, g.Min.y), im_color(rgb(80, 80, 80)), 1);
    const Color col = channel_colour(channel);
    const CurveLut lut = build_curve_lut(c);
    const std::array<ImVec2, 256> pts = curve_polyline_points(lut, g);
    dl->AddPolyline(pts.data(), int(pts.size()), im_color(col), ImDrawFlags_None, 2.0f);
    for (const CurvePoint& p : c) {
        const ImVec2 s = curve_to_screen(p, g);
        dl->AddCircleFilled(s, 5, im_color(col), 16);
        dl->AddCircle(s, 5, im_color(bg), 16, 1.5f);
    }
    dl->PopClipRect();
    ImGui::EndGroup();

    ImGui::SameLine(0, 18);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(1, 4));
    const float column = std::max(avail - kCurveGraphSize - 30, 120.0f);
    ImGui::PushItemWidth(column);
    ImGui::BeginChild("curve-side", ImVec2(column, kCurveGraphSize), false, ImGuiWindowFlags_NoBackground);
    curve_channel_picker(channel);
    ImGui::Dummy(ImVec2(1, 10));
    curve_presets(curves, channel, changed);
    ImGui::EndChild();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
}

}  // namespace vx
