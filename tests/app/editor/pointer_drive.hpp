// Canvas frames for tests of the tools' gestures: the frame's input record for a hover, press,
// drag, release or tap at a screen point, and a view where the arithmetic is easy (a 400 x 300
// canvas area at (0, 56), so the view centre is (200, 206)).
#pragma once

#include "app/framework/canvas_gesture.hpp"

namespace vx::test {

inline constexpr CanvasArea kTestArea{0.0f, 56.0f, 400.0f, 356.0f};

enum class Pointer { Hover, Press, Drag, Release, Tap };

inline CanvasInput pointer_input(Pointer e, ScreenPoint at) {
    CanvasInput in;
    in.pointer = at;
    in.hovered = true;
    in.hover_pos = at;
    switch (e) {
        case Pointer::Hover: break;
        case Pointer::Press: in.drag_started = in.dragged = in.primary_down = true; break;
        case Pointer::Drag: in.dragged = in.primary_down = true; break;
        case Pointer::Release: in.drag_stopped = in.primary_released = true; break;
        case Pointer::Tap: in.clicked = in.primary_released = true; break;
    }
    if (e != Pointer::Hover) in.interact_pos = at;
    return in;
}

// One frame of the open tool's canvas gesture at a screen point; the press origin is given for
// every frame of a drag.
inline void pointer_frame(App& app, Pointer e, ScreenPoint at, std::optional<ScreenPoint> origin = std::nullopt) {
    CanvasInput in = pointer_input(e, at);
    if (e == Pointer::Press || e == Pointer::Drag) in.press_pos = origin ? origin : at;
    canvas_interact(app, kTestArea, in);
}

// Press at `from`, drag through the steps to `to`, release there.
inline void pointer_drag(App& app, ScreenPoint from, ScreenPoint to, int steps = 4) {
    pointer_frame(app, Pointer::Press, from);
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        pointer_frame(app, Pointer::Drag, {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t}, from);
    }
    pointer_frame(app, Pointer::Release, to);
}

}  // namespace vx::test
