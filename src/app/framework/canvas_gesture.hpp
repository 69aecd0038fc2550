// The canvas gesture frame: what every tool's pointer gesture shares. Each frame the editor body
// reads the toolkit into a CanvasInput (the canvas area's response and the frame's input), and
// canvas_interact turns it into a PointerSample (the screen point, the image point under it,
// press, drag, release and click, the widened forms a tap makes, the press origin, Shift and Alt)
// per edge of the frame (a press at its origin, a move, a release at its point) and hands each to
// the open tool's canvas hook through one of two dispatches. The first taker owns the pointer;
// when a pan takes it in the middle of a drag, or the tool closes, the owner's stop hook ends the
// drag, and an undo or redo releases it. Also here: the view mappings, the layer pick rule, the
// end of a brush stroke and the small input queries.
//
// Everything takes plain records, so the whole frame runs in tests without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vx {

class EditorContext;
struct ToolHooks;

using ScreenPoint = std::array<float, 2>;

// The view transform: screen points per canvas pixel, the canvas centre's offset from the
// canvas area's centre, the canvas size and that centre.
struct ViewTransform {
    float zoom = 1.0f;
    std::array<float, 2> pan{0.0f, 0.0f};
    float canvas_w = 0.0f, canvas_h = 0.0f;
    std::array<float, 2> area_centre{0.0f, 0.0f};

    ScreenPoint image_to_screen(ScreenPoint p) const;
    ScreenPoint screen_to_image(ScreenPoint s) const;
};

// The canvas area in screen points.
struct CanvasArea {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

// What the toolkit said about the canvas area this frame and the frame's input state.
struct CanvasInput {
    bool hovered = false;
    std::optional<ScreenPoint> pointer;       // the latest pointer position
    std::optional<ScreenPoint> interact_pos;  // where the area registered an interaction this frame
    std::optional<ScreenPoint> hover_pos;     // the pointer over the area, in the area's coordinates
    std::optional<ScreenPoint> press_pos;     // where the primary button went down, while it is known
    // The area's response: a primary drag (past the toolkit's drag threshold) started, goes on or
    // stopped this frame (started and stopped together: the whole drag came between two frames);
    // a click (press and release without a drag); a click the toolkit made from the keyboard.
    bool drag_started = false, dragged = false, drag_stopped = false;
    bool clicked = false, synthesised_click = false;
    bool dragging = false;  // the area is held by any button (the view's pans)
    bool primary_down = false, primary_released = false, middle_down = false, secondary_down = false;
    float wheel_x = 0.0f, wheel_y = 0.0f;  // scroll in points
    float zoom_factor = 1.0f;              // Ctrl+wheel or a pinch
    float pinch_rotation = 0.0f;           // radians, 0 without a touch gesture
    bool shift = false, alt = false;
    bool space_held = false;
    bool text_focus = false;  // a text field has keyboard focus
    // The release of a held drag that an undo or redo ended before the button went up: a drag
    // that records no step of its own (a crop box) puts back what it changed.
    bool taken_back = false;
    std::array<float, 2> pointer_delta{0.0f, 0.0f};  // the pointer's move since the last frame, while held
    // The area was held until this frame: the pointer's move since the last frame, up to where
    // the button went up (a pan under way ends there).
    std::optional<std::array<float, 2>> release_delta;

    bool alt_or_shift() const { return alt || shift; }
};

// One frame's pointer over the canvas.
struct PointerSample {
    ScreenPoint p{0.0f, 0.0f};  // screen points
    ScreenPoint q{0.0f, 0.0f};  // the image point under p (canvas pixels)
    bool press = false;         // a primary drag started this frame
    bool drag = false;          // a primary drag goes on this frame
    bool release = false;       // the primary drag stopped this frame
    bool click = false;         // a primary click, or one the toolkit made from the keyboard
    bool shift = false, alt = false;
    std::optional<ScreenPoint> press_origin;  // where the primary button went down

    // The widened forms of the second dispatch: a tap is a press and a release in one frame.
    bool press_wide() const { return press || click; }
    bool release_wide() const { return release || click; }
};

// What a tool's canvas hook gets: the sample, the frame's input for the queries below, and where
// the segment painted this frame starts (second dispatch: the previous pointer while it was
// held, else q; first dispatch: q).
struct CanvasFrame {
    const CanvasArea& area;
    const CanvasInput& input;
    PointerSample sample;
    ScreenPoint segment_start{0.0f, 0.0f};
};

// Who holds the canvas pointer between frames.
struct CanvasPointer {
    bool dragging = false;             // a primary drag of the area is under way
    const ToolHooks* owner = nullptr;  // the row whose hook took the pointer in the drag under way
    // The held drag as the tools were handed it: where the button went down and where the last
    // frame left the pointer (screen points), over which area.
    std::optional<ScreenPoint> origin, last;
    CanvasArea area{};
    // The held drag was ended before its release (an undo or redo): until the button goes up
    // the pointer only hovers.
    bool ended = false;
};

// ---- the frame
// The sample of the frame, or none when the area has neither an interaction nor a hover position.
std::optional<PointerSample> pointer_sample(const EditorContext& app, const CanvasArea& area, const CanvasInput& input);
// Hands the frame's pointer to the open tool (not called while a job is awaited or the view pans).
// A frame that carries two edges hands them one at a time, so every gesture starts where the
// button went down and ends where it went up: the frame in which a drag passes the toolkit's
// threshold is first the press at its origin, then the move to the pointer; a release away from
// the drag's last point is first the move there, then the release; a frame with the whole drag
// (the button went down and up with no frame of it between) hands all three.
void canvas_interact(EditorContext& app, const CanvasArea& area, const CanvasInput& input);
// The same for a given row of the open tool and the row of "Edit" that the first dispatch hands
// a passed-through pointer on to.
void canvas_dispatch(EditorContext& app, const ToolHooks& open_row, const ToolHooks& edit_row, const CanvasArea& area,
                     const CanvasInput& input);
// A pan took the pointer: the drag its owner holds ends.
void canvas_pointer_taken_by_pan(EditorContext& app);
// The held drag ends as if the button went up where the pointer last was: the tool finishes it
// (its step is whole; a drag without a step of its own is taken back), and the rest of the drag
// until the button goes up only hovers. Undo and redo call it first. Nothing without a held drag.
void release_canvas_pointer(EditorContext& app);
// The owner's drag and the open tool's gestures end (the tool closes). A drag still held ends as
// release_canvas_pointer leaves it: the rest of it, until the button goes up, only hovers.
void stop_canvas_pointer(EditorContext& app);
// The end of a brush stroke: the stroke goes, the last rectangle is shown and the live drag
// preview dropped.
void end_brush_stroke(EditorContext& app);

// ---- mappings and the pick rule
ViewTransform editor_view(const EditorContext& app, const CanvasArea& area);
ScreenPoint image_to_screen(const EditorContext& app, const CanvasArea& area, ScreenPoint image_point);
ScreenPoint screen_to_image(const EditorContext& app, const CanvasArea& area, ScreenPoint screen_point);
// `current` when given (nothing written); else the selected layer when it exists; else the
// topmost Photo layer, else the top layer, written as the selection. None without layers.
std::optional<std::uint64_t> pick_active_layer(std::optional<std::uint64_t> current, EditorContext& app);

// ---- input queries over the frame's input
enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };
std::optional<ScreenPoint> press_origin(const CanvasInput& input);
// From the press origin to the latest pointer position (none unless both exist).
std::optional<std::array<float, 2>> drag_delta_total(const CanvasInput& input);
std::array<float, 2> pointer_delta(const CanvasInput& input);
bool button_down(const CanvasInput& input, PointerButton button);
bool primary_down_or_released(const CanvasInput& input);
bool space_held(const CanvasInput& input);
// The frame's zoom factor: a pinch's or the wheel's with Ctrl; 1 when nothing zooms.
float zoom_delta(const CanvasInput& input);
struct WheelAndPinch {
    std::array<float, 2> scroll{0.0f, 0.0f};
    float zoom = 1.0f;
    float rotation = 0.0f;
    bool alt_or_shift = false;
};
WheelAndPinch wheel_and_pinch(const CanvasInput& input);

}  // namespace vx
