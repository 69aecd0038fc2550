// The parameter slider: geometry, one frame of behaviour, value text and the toolkit widget.
#include "app/widgets/param_slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/pointer_pacing.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// Lets the user set a float by dragging, clicking or double-clicking along a track. Each frame
// param_slider lays out the row, tests the pointer against the track zone and sums up the result
// in a SliderInput. slider_step turns that into the new value, and the geometry is built again so
// the knob is painted where the value now stands. Between frames the reset value, the drag anchor
// and the dragging flag live in the window's state storage, under hashes seeded with the label's
// key.
std::size_t slider_text(SliderDisplay rule, float value, float min, float max, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    const double v = value;
    int n = 0;
    switch (rule) {
        case SliderDisplay::Whole: n = std::snprintf(out, capacity, "%.0f", v); break;
        case SliderDisplay::Hundredths: n = std::snprintf(out, capacity, "%.0f", v * 100.0); break;
        case SliderDisplay::Degrees: n = std::snprintf(out, capacity, "%.0f\xC2\xB0", v); break;
        case SliderDisplay::OneDecimal: n = std::snprintf(out, capacity, "%.1f", v); break;
        case SliderDisplay::OneDecimalX100: n = std::snprintf(out, capacity, "%.1f", v * 100.0); break;
        // The plus flag signs positive values and zero too: 0.5 becomes +90 and -0.5 becomes -90.
        // The degree sign after it takes two bytes of the returned length.
        case SliderDisplay::SignedDegrees180: n = std::snprintf(out, capacity, "%+.0f\xC2\xB0", v * 180.0); break;
        case SliderDisplay::Thousandths: n = std::snprintf(out, capacity, "%.0f", v * 1000.0); break;
        // The range picks the scale: with max 200 a value of 150 reads 150, with max 1 a value of
        // 0.25 reads 25. A max of exactly 100 still takes the second form.
        case SliderDisplay::AdjustRule:
            n = max > 100.0f ? std::snprintf(out, capacity, "%.0f", v)
                             : std::snprintf(out, capacity, "%.0f", v * 100.0);
            break;
    }
    (void)min;
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    // snprintf reports the length the whole text would have had, so a text that was cut is limited
    // to what fits before the terminator.
    return std::min<std::size_t>(std::size_t(n), capacity - 1);
}

namespace {
// An empty range divides by zero: a value equal to min gives NaN, which becomes 0, and a value
// above it gives infinity, which clamps to 1.
float fraction_of(float value, float min, float max) {
    const float f = (value - min) / (max - min);
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}
}  // namespace

// For a row from 0 to 300 the track zone is 86 to 250, the track 95 to 241 and the usable length
// 146. With a range of -1 to 1, zero sits at 168 and a value of 0.5 puts the knob at 204.5.
SliderGeometry slider_geometry(float left, float right, float top, float bottom, float value, float min, float max,
                               float emphasis) {
    SliderGeometry g;
    g.left = left, g.right = right, g.top = top, g.bottom = bottom;
    g.centre = (top + bottom) / 2;
    g.x0 = left + kSliderLabelWidth;
    g.x1 = right - 50;
    g.track_start = g.x0 + 9;
    g.track_end = g.x1 - 9;
    g.usable = g.x1 - g.x0 - 18;
    g.zone_left = g.x0 - 8;
    g.zone_right = g.x1 + 8;
    g.knob_x = g.track_start + fraction_of(value, min, max) * g.usable;
    g.knob_radius = 8 + 2.5f * emphasis;
    g.straddles_zero = min < 0 && 0 < max;
    g.zero_x = g.straddles_zero ? g.track_start + std::min(1.0f, -min / (max - min)) * g.usable : g.track_start;
    return g;
}

float slider_step(float value, float min, float max, const SliderGeometry& g, const SliderInput& in,
                  SliderMemory& memory) {
    const float span = max - min;
    // A row too narrow for a track has no usable length: a drag cannot divide by it.
    const float w = std::max(g.usable, 1.0f);
    // The first rule that applies returns, so the order of these tests is the priority of the
    // gestures.
    if (in.double_click) return memory.reset;
    if (in.drag_started) {
        const float px = in.press_x.value_or((g.x0 + g.x1) / 2);
        // A press within 12 points of the knob's centre grabs it without moving the value; farther
        // away the value jumps to the press first. On a 0 to 100 track from 95 to 241, a press at
        // 168 with the knob at 95 starts from 50.
        if (std::fabs(px - g.knob_x) > kSliderJumpDistance)
            value = min + span * std::clamp((px - g.x0 - 9) / w, 0.0f, 1.0f);
        memory.anchor_value = value;
        memory.anchor_x = px;
        // The frame that passed the drag threshold moves the knob with the pointer already.
        if (!in.pointer_x) return value;
    }
    if (in.drag_started || in.dragging) {
        if (!memory.anchor_value || !memory.anchor_x) return value;
        const float x = in.pointer_x.value_or(*memory.anchor_x);
        const float k = in.shift ? 0.1f : 1.0f;
        // The distance is taken from the anchor, not from the last frame, so clamping loses
        // nothing and rounding does not add up. From 50 on a 0 to 100 range, 14.6 points of a
        // 146-point track give 60, or 51 with Shift. min must not exceed max, as std::clamp
        // requires.
        return std::clamp(*memory.anchor_value + span * ((x - *memory.anchor_x) * k) / w, min, max);
    }
    if (in.clicked && in.click_x) return min + span * std::clamp((*in.click_x - g.x0 - 9) / w, 0.0f, 1.0f);
    return value;
}

bool param_slider(std::string_view label, float& value, float min, float max, SliderDisplay rule) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiContext& ctx = *ImGui::GetCurrentContext();
    // The prefix keeps the slider's key apart from another widget that hashes the same label in
    // this window.
    ImGui::PushID("pslider");
    const ImGuiID key = window->GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const ImGuiID reset_key = ImHashStr("reset", 0, key);
    const ImGuiID anchor_v_key = ImHashStr("anchor-v", 0, key);
    const ImGuiID anchor_x_key = ImHashStr("anchor-x", 0, key);
    const ImGuiID anchor_set_key = ImHashStr("anchor", 0, key);
    ImGuiStorage* store = ImGui::GetStateStorage();
    // The value met on the first frame under this key becomes the reset value; later changes made
    // elsewhere do not replace it.
    if (!store->GetBool(ImHashStr("seen", 0, key), false)) {
        store->SetBool(ImHashStr("seen", 0, key), true);
        store->SetFloat(reset_key, value);
    }

    // The row.
    const ImVec2 pos = window->DC.CursorPos;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImRect row(pos, ImVec2(pos.x + width, pos.y + kSliderRowHeight));
    ImGui::ItemSize(row.GetSize(), 0.0f);
    ImGui::ItemAdd(row, 0);

    const ImGuiID emphasis_id = ImHashStr("emphasis", 0, key);
    // This frame's emphasis depends on the button test below, so the first geometry uses the eased
    // amount kept from the previous frame.
    const float e_prev = ImGui::GetStateStorage()->GetFloat(ImHashStr("e-last", 0, key), 0.0f);
    SliderGeometry g = slider_geometry(row.Min.x, row.Max.x, row.Min.y, row.Max.y, value, min, max, e_prev);

    // The zone that senses the pointer, kept inside the region's clip.
    ImRect zone(g.zone_left, row.Min.y, g.zone_right, row.Max.y);
    zone.ClipWith(window->ClipRect);
    // A row too narrow for a track gives an inverted zone, as does one scrolled out of view; the
    // size test then skips the pointer handling.
    const bool zone_ok = zone.GetWidth() > 0 && zone.GetHeight() > 0 && ImGui::ItemAdd(zone, key);
    bool hovered = false, held = false, pressed = false;
    // Read before ButtonBehavior runs, because that call clears ActiveId on the frame of the
    // release.
    const bool held_before = ctx.ActiveId == key;  // the release, if any, ends a press on the slider
    if (zone_ok)
        pressed =
            ImGui::ButtonBehavior(zone, key, &hovered, &held,
                                  int(ImGuiButtonFlags_PressedOnClickRelease) | int(ImGuiButtonFlags_MouseButtonLeft));
    if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

    const float before = value;
    const ImGuiIO& io = ImGui::GetIO();
    SliderMemory memory;
    memory.reset = store->GetFloat(reset_key, value);
    // The flag tells a missing anchor from one whose stored value is really 0.
    if (store->GetBool(anchor_set_key, false)) {
        memory.anchor_value = store->GetFloat(anchor_v_key, 0.0f);
        memory.anchor_x = store->GetFloat(anchor_x_key, 0.0f);
    }
    SliderInput in;
    const bool active = ctx.ActiveId == key;
    const bool drag_threshold = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    const ImGuiID started_key = ImHashStr("dragging", 0, key);
    const bool was_dragging = store->GetBool(started_key, false);
    in.shift = io.KeyShift;
    in.press_x = io.MouseClickedPos[0].x;
    in.pointer_x = io.MousePos.x;
    // A pull whose moves came with its release: a drag from the press to the release, in this
    // one frame, not a click where the button went down.
    const std::optional<PointerPull> pull =
        held_before && !was_dragging && !drag_threshold ? released_pull(io) : std::nullopt;
    // The release that completes the second click of a double click.
    if (pressed && !pull && ImGui::IsMouseReleased(0) && io.MouseClickedLastCount[0] == 2) in.double_click = true;
    // The drag cases come before the click case: a drag released over the zone also reports a
    // press, and would otherwise jump like a click.
    if (pull) {
        in.drag_started = true;
        in.press_x = pull->from_x;
        in.pointer_x = pull->to_x;
    } else if (drag_threshold && !was_dragging) in.drag_started = true;
    else if (drag_threshold && was_dragging) in.dragging = true;
    else if (was_dragging && ImGui::IsMouseReleased(0)) in.dragging = true;  // the release's own position
    else if (pressed && !was_dragging && !in.double_click) {
        in.clicked = true;
        in.click_x = io.MouseClickedPos[0].x;
    }
    // On the release frame the slider is no longer active, so the flag drops here, after the
    // release has served above as the last drag step.
    store->SetBool(started_key, drag_threshold || (active && was_dragging));
    if (!active) store->SetBool(started_key, false);

    value = slider_step(value, min, max, g, in, memory);
    // slider_step sets both halves of the anchor together. They stay stored after the drag, and
    // the next drag start overwrites them before they are read.
    if (memory.anchor_value) {
        store->SetBool(anchor_set_key, true);
        store->SetFloat(anchor_v_key, *memory.anchor_value);
        store->SetFloat(anchor_x_key, *memory.anchor_x);
    }

    // Emphasis and the geometry of what is painted.
    const bool pressed_on = held || active;
    const float emphasis_raw = animate_value(emphasis_id, hovered || pressed_on, 0.1f, 0.16f);
    const float e = cubic_bezier_ease(0.23f, 1.0f, 0.32f, emphasis_raw);
    store->SetFloat(ImHashStr("e-last", 0, key), e);
    g = slider_geometry(row.Min.x, row.Max.x, row.Min.y, row.Max.y, value, min, max, e);

    ImDrawList* dl = window->DrawList;
    const float C = g.centre;
    const Color strong = lerp_color(rgb(0xF4, 0xF2, 0xF5), rgb(0x1E, 0x16, 0x22));
    const Color muted = lerp_color(rgb(0xA4, 0x9F, 0xA8), rgb(0x5C, 0x53, 0x61));
    ImFont* label_font = font(FontFamily::Proportional, 12.5f);
    const float label_h = label_font->FontSize;
    dl->AddText(label_font, 12.5f, ImVec2(row.Min.x, C - label_h / 2), im_color(pressed_on ? strong : muted),
                label.data(), label.data() + label.size());
    dl->AddRectFilled(ImVec2(g.track_start, C - 2), ImVec2(g.track_end, C + 2),
                      im_color(lerp_color(rgb(0x6B, 0x65, 0x71), rgb(0x8E, 0x86, 0x93))), 2);
    // The fill runs from zero to the knob in either direction; for a value below zero the knob is
    // its left end.
    const float a = std::min(g.zero_x, g.knob_x), b = std::max(g.zero_x, g.knob_x);
    if (b > a)
        dl->AddRectFilled(ImVec2(a, C - 2), ImVec2(b, C + 2),
                          im_color(lerp_color(rgb(0x6C, 0x97, 0xFD), rgb(0x2D, 0x5B, 0xE3))), 2);
    if (g.straddles_zero) dl->AddCircleFilled(ImVec2(g.zero_x, C), 2.5f, im_color(muted), 12);
    dl->AddCircleFilled(ImVec2(g.knob_x, C + 1), g.knob_radius + 1.5f, im_color(Color{0, 0, 0, 70}), 24);
    dl->AddCircleFilled(ImVec2(g.knob_x, C), g.knob_radius, im_color(strong), 24);

    char text[48];
    const std::size_t n = slider_text(rule, value, min, max, text, sizeof text);
    ImFont* value_font = font(FontFamily::Medium, 12.5f);
    if (pressed_on) {
        ImFont* bubble_font = font(FontFamily::Medium, 12.0f);
        const ImVec2 ts = bubble_font->CalcTextSizeA(12.0f, 1e9f, 0.0f, text, text + n);
        const float bw = ts.x + 14;
        const ImRect pill(g.knob_x - bw / 2, C - 24 - 11, g.knob_x + bw / 2, C - 24 + 11);
        // The bubble reaches 35 points above the row's centre, which is 18 above its top edge, so
        // the row's own clip would cut it off.
        dl->PushClipRectFullScreen();
        dl->AddRectFilled(pill.Min, pill.Max, im_color(kAccentFixed), 11);
        dl->AddText(bubble_font, 12.0f, ImVec2(g.knob_x - ts.x / 2, C - 24 - ts.y / 2), im_color(kWhite), text,
                    text + n);
        dl->PopClipRect();
    }
    const ImVec2 vs = value_font->CalcTextSizeA(12.5f, 1e9f, 0.0f, text, text + n);
    dl->AddText(value_font, 12.5f, ImVec2(row.Max.x - vs.x, C - vs.y / 2), im_color(strong), text, text + n);

    if (zone_ok && hovered && !active) {
        // hover_tooltip times the pointer's rest by comparing this id with ImGui's hovered id, so
        // it must be the zone's key.
        Response r;
        r.id = key;
        r.hovered = true;
        r.rect = zone;
        hover_tooltip(r, kSliderTooltip);
    }
    // An exact comparison: a drag frame that lands on the same value, such as one held past the
    // end of the track, reports no change.
    return value != before;
}

}  // namespace vx
