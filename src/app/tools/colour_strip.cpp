// Markup's colour strip.
#include "app/tools/colour_strip.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/motion.hpp"
#include "app/tools/markup.hpp"

namespace vx {

// Lays out the strip, hit-tests it, and paints it while turning the held pointer into a colour.
// Each time it runs, the overlay derives the layout afresh from the painter's clip rectangle and
// stores the rectangle in the Markup working state before testing the press against it. The
// optional strip_pick in the same state links input to painting: it is set while a pick lasts and
// moves the knob. The layout, hit test and pick functions hold no state. An area 500 high gives a
// strip 210 long.
StripLayout colour_strip_layout(float l, float t, float r, float b) {
    const float length = std::clamp(0.42f * (b - t), 150.0f, 300.0f);
    return {r - 30.0f, t + 20.0f, r - 16.0f, t + 20.0f + length, length};
}

bool on_colour_strip(const std::array<float, 4>& s, std::array<float, 2> p) {
    return p[0] >= s[0] - 8.0f && p[0] <= s[2] + 8.0f && p[1] >= s[1] - 8.0f && p[1] <= s[3] + 8.0f;
}

bool colour_strip_holds(const std::array<float, 4>& strip, const PointerSample& s, const CanvasInput& in) {
    // Where the press began decides this, not where the pointer is now, so a drag that wanders off
    // the strip still belongs to it.
    if (s.press_origin && on_colour_strip(strip, *s.press_origin) && (in.primary_down || in.primary_released))
        return true;
    return s.click && on_colour_strip(strip, s.p);
}

// With y0 at 120 and a length of 210, a pointer at 225 picks 0.5; heights beyond either end pick
// that end. The layout's minimum length of 150 keeps the divisor above zero.
float colour_strip_pick(const StripLayout& s, float y) { return std::clamp((y - s.y0) / s.length, 0.0f, 1.0f); }

void colour_strip_overlay(EditorContext& app, ImDrawList* painter) {
    MarkupWorking& w = app.tools.working<MarkupWorking>();
    const ImVec2 cmin = painter->GetClipRectMin(), cmax = painter->GetClipRectMax();
    const StripLayout s = colour_strip_layout(cmin.x, cmin.y, cmax.x, cmax.y);
    w.strip_rect = {s.x0, s.y0, s.x1, s.y1};

    // The pick: the primary button went down on the strip and is still held, or went up this
    // frame (where it went up is the last pick).
    const ImGuiIO& io = ImGui::GetIO();
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // In the release frame the button no longer counts as down, so an existing strip_pick is what
    // lets the final position still be picked.
    const bool ending = ImGui::IsMouseReleased(ImGuiMouseButton_Left) && w.strip_pick;
    const std::array<float, 2> origin{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    if ((down || ending) && on_colour_strip(w.strip_rect, origin) && ImGui::IsMousePosValid()) {
        const float t = colour_strip_pick(s, io.MousePos.y);
        w.strip_pick = t;
        const Rgba c = progress_color_ramp(t);
        if (c != app.tools.kept<MarkupChoices>().color) set_tool_color(app, c);
    }
    // This has to follow the pick above, which needs strip_pick in the release frame; once it is
    // cleared, the knob heads back to rest.
    if (!down) w.strip_pick.reset();

    // Backdrop, gradient, frame.
    painter->AddRectFilled(ImVec2(s.x0 - 2.5f, s.y0 - 2.5f), ImVec2(s.x1 + 2.5f, s.y1 + 2.5f), IM_COL32(0, 0, 0, 90),
                           9);
    // Neighbouring bands share the ramp colour at their common edge, so the 48 pieces join into
    // one gradient.
    for (int i = 0; i < 48; ++i) {
        const float ya = s.y0 + s.length * float(i) / 48.0f, yb = s.y0 + s.length * float(i + 1) / 48.0f;
        const Rgba a = progress_color_ramp(float(i) / 48.0f), b = progress_color_ramp(float(i + 1) / 48.0f);
        const ImU32 ca = IM_COL32(a[0], a[1], a[2], 255), cb = IM_COL32(b[0], b[1], b[2], 255);
        painter->AddRectFilledMultiColor(ImVec2(s.x0, ya), ImVec2(s.x1, yb), ca, ca, cb, cb);
    }
    painter->AddRect(ImVec2(s.x0 - 1.25f, s.y0 - 1.25f), ImVec2(s.x1 + 1.25f, s.y1 + 1.25f),
                     IM_COL32(255, 255, 255, 255), 7, 0, 1.5f);

    // The knob: a swatch above the strip at rest, swelling beside the pointer while picking.
    const ImGuiID id = ImGui::GetID("mk-strip-knob");
    const float v = ease_out_quint(animate_value(id, w.strip_pick.has_value(), 0.14f, 0.18f));
    const float cx = (s.x0 + s.x1) / 2.0f;
    const float rest_y = w.strip_pick ? s.y0 + s.length * *w.strip_pick : s.y0 - 14.0f;
    const AnimRect glide = animate_rect(ImGui::GetID("mk-strip-glide"), AnimRect{cx, rest_y, cx, rest_y}, 0.06f);
    // As v goes from 0 to 1 the knob moves 34 points left of the strip's centre and its radius
    // grows from 7 to 20.
    const ImVec2 k(cx - 34.0f * v, glide.min_y);
    const float r = 7.0f + 13.0f * v;
    painter->AddCircleFilled(ImVec2(k.x, k.y + 1.5f), r + 1.5f, IM_COL32(0, 0, 0, 80), 32);
    const Rgba m = app.tools.kept<MarkupChoices>().color;
    painter->AddCircleFilled(k, r, IM_COL32(m[0], m[1], m[2], m[3]), 32);
    painter->AddCircle(k, r, IM_COL32(255, 255, 255, 255), 32, 2.0f);
}

}  // namespace vx
