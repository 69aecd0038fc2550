// Easing curves, animated values and rectangles, press and hover feedback, and the process-wide
// motion flags. Animation state lives per ImGui context and is dropped when the context shuts
// down, so a new context (tests make many) never sees values left by an old one at its address.
#include "app/shell/motion.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "app/shell/context_state.hpp"

namespace vx {
namespace {

// What is on screen is never stored: it is from and to blended by the eased t. t itself runs
// linearly, and 1 means at rest on to.
struct RectState {
    AnimRect from;
    AnimRect to;
    float t = 1.0f;
};

using MotionSlot = std::variant<float, RectState>;
using MotionStore = std::unordered_map<ImGuiID, MotionSlot>;

MotionStore& current_store() { return context_state<MotionStore>(); }

// Not atomic, unlike the two flags below, so it is to be set and read on the interface thread
// only.
bool g_reduced_motion = false;
std::atomic<bool> g_animation_flag{false};
std::atomic<bool> g_repaint_request{false};

// The lower bound keeps a negative frame time from running an animation backwards.
float frame_step() { return std::clamp(ImGui::GetIO().DeltaTime, 0.0f, kMaxAnimationStep); }

// Something moved this frame: keep drawing frames until it settles.
void note_motion() {
    // Each flag has its own reader, which clears it on reading, so both are set: one reader must
    // not use up the other's signal.
    mark_animating();
    request_repaint();
}

AnimRect lerp_rect(const AnimRect& a, const AnimRect& b, float k) {
    return {a.min_x + (b.min_x - a.min_x) * k, a.min_y + (b.min_y - a.min_y) * k, a.max_x + (b.max_x - a.max_x) * k,
            a.max_y + (b.max_y - a.max_y) * k};
}

// The two fixed keys every kind of widget derives its feedback identifiers with.
constexpr const char* kPressKey = "vx-press";
constexpr const char* kHoverKey = "vx-hover";

}  // namespace

// Time is the curve's x coordinate, so this first solves X(s) = x for the curve parameter s, by
// Newton's method with bisection as fallback, and then returns Y(s).
float cubic_bezier_ease(float x1, float y1, float x2, float t) {
    const float x = std::clamp(t, 0.0f, 1.0f);
    if (!(x > 0.0f)) return 0.0f;  // also catches NaN
    if (x >= 1.0f) return 1.0f;

    // Polynomial coefficients for end points (0, 0) and (1, 1). For x1 = 0.23, x2 = 0.32: cx =
    // 0.69, bx = -0.42, ax = 0.73, which add up to 1, so X(1) = 1.
    const float cx = 3.0f * x1;
    const float bx = 3.0f * (x2 - x1) - cx;
    const float ax = 1.0f - cx - bx;
    const float cy = 3.0f * y1;
    const float by = 3.0f * (1.0f - y1) - cy;
    const float ay = 1.0f - cy - by;
    auto X = [&](float s) { return ((ax * s + bx) * s + cx) * s; };
    auto Y = [&](float s) { return ((ay * s + by) * s + cy) * s; };
    auto dX = [&](float s) { return (3.0f * ax * s + 2.0f * bx) * s + cx; };

    float s = x;
    for (int i = 0; i < 8; ++i) {
        const float e = X(s) - x;
        if (std::fabs(e) < 0.00001f) break;
        const float d = dX(s);
        // Dividing by a slope this close to zero would throw s far off the curve; the check below
        // decides whether to bisect.
        if (std::fabs(d) < 0.000001f) break;
        s = s - e / d;
    }
    // Newton can leave the curve's parameter range on steep or flat stretches: bisect instead.
    if (!(s >= 0.0f && s <= 1.0f) || std::fabs(X(s) - x) > 0.001f) {
        // Needs X to rise over 0..1, which holds while x1 and x2 lie in 0..1. Thirty halvings
        // shrink the interval below 0.000000001.
        float lo = 0.0f, hi = 1.0f;
        s = x;
        for (int i = 0; i < 30; ++i) {
            const float xs = X(s);
            if (std::fabs(xs - x) < 0.00001f) break;
            if (xs < x) lo = s;
            else hi = s;
            s = (lo + hi) / 2.0f;
        }
    }
    return Y(s);
}

float ease_in_out_quart(float t) { return cubic_bezier_ease(0.77f, 0.0f, 0.175f, t); }
float ease_out_emphasized(float t) { return cubic_bezier_ease(0.32f, 0.72f, 0.0f, t); }
float ease_out_quint(float t) { return cubic_bezier_ease(0.23f, 1.0f, 0.32f, t); }

// The stored value is linear progress, so a target that flips midway turns back from where it
// stands. With rise 0.12 and a 0.016 s frame, each frame adds about 0.133.
float animate_value(ImGuiID id, bool target, float rise, float fall) {
    const float goal = target ? 1.0f : 0.0f;
    MotionStore& store = current_store();
    auto it = store.find(id);
    // An identifier holds one kind of state: a slot left by animate_rect is replaced here, so
    // sharing an identifier between the two would reset both again and again.
    if (it == store.end() || !std::holds_alternative<float>(it->second)) {
        store.insert_or_assign(id, MotionSlot{goal});
        return goal;
    }
    float& v = std::get<float>(it->second);
    if (g_reduced_motion) {
        v = goal;
        return goal;
    }
    // Exact comparison works because the min and max below land on precisely 1 or 0. A settled
    // value leaves both flags alone, so it asks for no more frames.
    if (v == goal) return v;
    const float dt = frame_step();
    // The 0.001 floor avoids dividing by zero when a duration is 0.
    if (target) v = std::min(v + dt / std::max(rise, 0.001f), 1.0f);
    else v = std::max(v - dt / std::max(fall, 0.001f), 0.0f);
    note_motion();
    return v;
}

// Seeds the slot with 0 first, since animate_value would start an unknown identifier at its goal.
// The first call already takes a step. Slots are not erased here, so an identifier appears once
// per context.
float animate_appear(ImGuiID id, float duration) {
    MotionStore& store = current_store();
    auto it = store.find(id);
    if (it == store.end() || !std::holds_alternative<float>(it->second)) store.insert_or_assign(id, MotionSlot{0.0f});
    return animate_value(id, true, duration, duration);
}

AnimRect animate_rect(ImGuiID id, AnimRect target, float duration) {
    MotionStore& store = current_store();
    auto it = store.find(id);
    // A rectangle seen for the first time starts at rest on its target instead of growing out of
    // an empty one.
    if (it == store.end() || !std::holds_alternative<RectState>(it->second))
        it = store.insert_or_assign(id, MotionSlot{RectState{target, target, 1.0f}}).first;
    RectState& st = std::get<RectState>(it->second);

    if (!(st.to == target)) {
        // Start from what is on screen now, so a target that keeps moving never makes it jump.
        st.from = lerp_rect(st.from, st.to, ease_in_out_quart(st.t));
        // Only after the blend above, which still needs the old target and progress.
        st.to = target;
        st.t = 0.0f;
    }
    if (st.t < 1.0f) {
        if (g_reduced_motion) {
            st.t = 1.0f;  // also when Reduced motion was switched on halfway through a run
        } else {
            st.t = std::min(st.t + frame_step() / std::max(duration, 0.001f), 1.0f);
            note_motion();
        }
    }
    return lerp_rect(st.from, st.to, ease_in_out_quart(st.t));
}

// The widget's identifier seeds the hash, and the differing keys keep its press and hover progress
// in separate slots. Length 0 makes ImHashStr read up to the terminating zero.
ImGuiID press_id(ImGuiID widget_id) { return ImHashStr(kPressKey, 0, widget_id); }
ImGuiID hover_id(ImGuiID widget_id) { return ImHashStr(kHoverKey, 0, widget_id); }

float press_scale(ImGuiID widget_id, bool held) {
    // The curve is applied to the progress in both directions, so a release runs it backwards and
    // starts slowly. Half-eased, p = 0.5, gives a scale of 0.98.
    const float p = ease_out_quint(animate_value(press_id(widget_id), held, 0.08f, 0.16f));
    return 1.0f + (0.96f - 1.0f) * p;
}

float hover_amount(ImGuiID widget_id, bool hovered) {
    return ease_out_quint(animate_value(hover_id(widget_id), hovered, 0.12f, 0.12f));
}

// Call these right after submitting the widget, before another item takes its place. Items with
// identifier 0 would share one slot.
float press_scale_last_item() { return press_scale(ImGui::GetItemID(), ImGui::IsItemActive()); }
float hover_amount_last_item() { return hover_amount(ImGui::GetItemID(), ImGui::IsItemHovered()); }

void mark_animating() { g_animation_flag.store(true, std::memory_order_release); }
// With a separate load and store, a mark set in between would be lost.
bool take_animation_flag() { return g_animation_flag.exchange(false, std::memory_order_acq_rel); }
bool animation_flag_set() { return g_animation_flag.load(std::memory_order_acquire); }

// Only sets the flag and wakes nobody, which is enough inside a frame because the runner looks
// after each one.
void request_repaint() { g_repaint_request.store(true, std::memory_order_release); }
bool take_repaint_request() { return g_repaint_request.exchange(false, std::memory_order_acq_rel); }

void set_reduced_motion(bool on) { g_reduced_motion = on; }
bool reduced_motion_enabled() { return g_reduced_motion; }

Rgba progress_color_ramp(float x) {
    // clamp would let NaN through, and converting it to an integer sector below is undefined.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    float h, s, v;
    if (x < 0.06f) {
        h = 0.0f;
        s = x / 0.06f;
        v = 1.0f;
    } else if (x <= 0.9f) {
        // Hue runs from red to just short of magenta. At x = 0.48, h = 0.415 and h6 = 2.49: sector
        // 2, with green 1 and blue 0.49 before encoding.
        h = (x - 0.06f) / 0.84f * 0.83f;
        s = 1.0f;
        v = 1.0f;
    } else {
        // Rounding can push the quotient just above 1, which would make v negative.
        const float f = std::min((x - 0.9f) / 0.1f, 1.0f);
        h = 0.83f;
        s = 1.0f - 0.6f * f;
        v = 1.0f - f;
    }
    const float h6 = h * 6.0f;
    const int sector = std::min(static_cast<int>(h6), 5);
    const float f = h6 - static_cast<float>(sector);
    // Within a sector one channel stays at v, one at p, and the third falls along q or rises along
    // t.
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float r, g, b;
    switch (sector) {
        case 0:
            r = v;
            g = t;
            b = p;
            break;
        case 1:
            r = q;
            g = v;
            b = p;
            break;
        case 2:
            r = p;
            g = v;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = v;
            break;
        case 4:
            r = t;
            g = p;
            b = v;
            break;
        default:
            r = v;
            g = p;
            b = q;
            break;
    }
    // Treats the channels as linear light and applies the sRGB transfer curve: 0.5 becomes 188,
    // not 128.
    auto encode = [](float c) {
        c = std::clamp(c, 0.0f, 1.0f);
        const float e = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
        return static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f));
    };
    return {encode(r), encode(g), encode(b), 255};
}

}  // namespace vx
