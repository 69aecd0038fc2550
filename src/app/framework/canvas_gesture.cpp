// The canvas gesture frame: the sample, the two dispatches, the pointer's owner.
#include "app/framework/canvas_gesture.hpp"

#include <utility>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"

namespace vx {

// Scales about the canvas centre, then moves that centre to the area's centre plus the pan, so a
// change of zoom alone keeps the canvas centre in place. With a canvas 200 wide, zoom 2, area
// centre 400 and pan 10, image x 150 lands at (150 - 100) * 2 + 400 + 10 = 510.
ScreenPoint ViewTransform::image_to_screen(ScreenPoint p) const {
    return {(p[0] - canvas_w / 2.0f) * zoom + area_centre[0] + pan[0],
            (p[1] - canvas_h / 2.0f) * zoom + area_centre[1] + pan[1]};
}

// The exact inverse of image_to_screen, with its steps undone in reverse order: 510 in the example
// there gives (510 - 400 - 10) / 2 + 100 = 150. It divides by zoom, which therefore must not be 0.
ScreenPoint ViewTransform::screen_to_image(ScreenPoint s) const {
    return {(s[0] - area_centre[0] - pan[0]) / zoom + canvas_w / 2.0f,
            (s[1] - area_centre[1] - pan[1]) / zoom + canvas_h / 2.0f};
}

ViewTransform editor_view(const EditorContext& app, const CanvasArea& area) {
    ViewTransform v;
    v.zoom = app.zoom;
    v.pan = app.pan;
    v.canvas_w = float(app.document.width);
    v.canvas_h = float(app.document.height);
    v.area_centre = {(area.x0 + area.x1) / 2.0f, (area.y0 + area.y1) / 2.0f};
    return v;
}

ScreenPoint image_to_screen(const EditorContext& app, const CanvasArea& area, ScreenPoint image_point) {
    return editor_view(app, area).image_to_screen(image_point);
}

ScreenPoint screen_to_image(const EditorContext& app, const CanvasArea& area, ScreenPoint screen_point) {
    return editor_view(app, area).screen_to_image(screen_point);
}

std::optional<std::uint64_t> pick_active_layer(std::optional<std::uint64_t> current, EditorContext& app) {
    if (current) return current;
    return ensure_selected_layer(app);
}

std::optional<PointerSample> pointer_sample(const EditorContext& app, const CanvasArea& area, const CanvasInput& in) {
    // The interaction position wins over the hover position. canvas_dispatch relies on the
    // fallback: it clears interact_pos for a drag already ended, and the sample then follows the
    // hover alone.
    const std::optional<ScreenPoint> p = in.interact_pos ? in.interact_pos : in.hover_pos;
    if (!p) return std::nullopt;
    PointerSample s;
    s.p = *p;
    s.q = screen_to_image(app, area, *p);
    // The toolkit's drag flags count only together with the primary button's state, so a drag made
    // with another button gives no press, drag or release.
    s.press = in.drag_started && in.primary_down;
    s.drag = in.dragged && in.primary_down;
    s.release = in.drag_stopped && in.primary_released;
    s.click = in.clicked || in.synthesised_click;
    s.shift = in.shift;
    s.alt = in.alt;
    s.press_origin = in.press_pos;
    return s;
}

void canvas_interact(EditorContext& app, const CanvasArea& area, const CanvasInput& in) {
    canvas_dispatch(app, tool_hooks(app.tool), tool_hooks(Tool::None), area, in);
}

namespace {

// One edge of the frame through the open row (and "Edit" after it when the first dispatch passes
// the pointer on).
void dispatch_edge(EditorContext& app, const ToolHooks& open_row, const ToolHooks& edit_row, const CanvasArea& area,
                   const CanvasInput& in) {
    const std::optional<PointerSample> sample = pointer_sample(app, area, in);
    if (!sample) return;
    const ToolHooks* row = &open_row;
    // The segment starts at the pointer itself; the second dispatch moves it back below when a
    // drag goes on.
    CanvasFrame frame{area, in, *sample, sample->q};
    PointerAnswer answer = PointerAnswer::PassThrough;
    if (row->canvas.dispatch == CanvasDispatch::First) {
        if (row->canvas.pointer) answer = row->canvas.pointer(app, frame);
        // Handed on to the layer gestures and click selection of "Edit".
        if (answer == PointerAnswer::PassThrough && row->canvas.edit_gestures) {
            // The row is switched before its hook runs, so the owner recorded below is "Edit" and
            // its stop hook is the one that later ends the drag.
            row = &edit_row;
            if (row->canvas.pointer) answer = row->canvas.pointer(app, frame);
        }
    } else {
        const PrevPointer prev = app.tool_settings.prev_pointer;
        // A press starts a segment of its own; without this test the new stroke would be joined to
        // the last held point.
        if (prev.held && !sample->press_wide()) frame.segment_start = prev.point;
        if (row->canvas.pointer) answer = row->canvas.pointer(app, frame);
        // After TakenEndsFrame the previous pointer stays as the hook left it. Otherwise this
        // frame's point becomes the start of the next segment, marked as held only for a press, a
        // tap or a drag.
        if (answer != PointerAnswer::TakenEndsFrame)
            app.tool_settings.prev_pointer = {sample->press_wide() || sample->drag, sample->q};
    }
    CanvasPointer& owner = app.canvas_pointer;
    // A hook that takes a mere hover does not become the owner; it needs a press, a tap or a drag.
    if (answer != PointerAnswer::PassThrough && (sample->press_wide() || sample->drag)) owner.owner = row;
    // Comes after the owner is set, because a tap is press and release in one sample: it would
    // otherwise leave an owner behind with no drag to end.
    if (sample->release_wide() || !in.primary_down) owner.owner = nullptr;
}

// The frame's input with the pointer at another point (its move from `from`).
CanvasInput input_at(const CanvasInput& in, ScreenPoint at, ScreenPoint from) {
    // Passing the same point for `at` and `from` gives an edge without movement, as the press at
    // its origin needs.
    CanvasInput out = in;
    out.pointer = out.interact_pos = at;
    if (out.hover_pos) out.hover_pos = at;
    out.pointer_delta = {at[0] - from[0], at[1] - from[1]};
    return out;
}

}  // namespace

void canvas_dispatch(EditorContext& app, const ToolHooks& open_row, const ToolHooks& edit_row, const CanvasArea& area,
                     const CanvasInput& in) {
    CanvasPointer& ptr = app.canvas_pointer;
    // Kept for release_canvas_pointer, which has no area of its own to map the last point with.
    ptr.area = area;
    // The rest of a drag that was ended early: its edges are stripped, so the tool sees a hover at
    // most. The frame in which the button is up clears the flag but is still handed on as a hover;
    // a new press can count from the next frame.
    if (ptr.ended) {
        CanvasInput hover = in;
        hover.drag_started = hover.dragged = hover.drag_stopped = hover.clicked = hover.synthesised_click = false;
        hover.primary_released = false;
        hover.interact_pos.reset();
        if (!in.primary_down) ptr.ended = false;
        dispatch_edge(app, open_row, edit_row, area, hover);
        return;
    }
    const std::optional<ScreenPoint> at = in.interact_pos;
    // The button went down and up with no frame of the drag between: the whole drag is here.
    const bool whole = in.drag_started && in.drag_stopped && in.primary_released;
    // The frame is split only when the press point is known and differs from the pointer;
    // otherwise press and pointer coincide and one edge says it all.
    if ((whole || (in.drag_started && in.primary_down)) && in.press_pos && at && *in.press_pos != *at) {
        CanvasInput held = in;
        held.drag_stopped = held.primary_released = held.clicked = held.synthesised_click = false;
        // The button is forced down because a whole drag arrives with it already up, and
        // pointer_sample would then report neither press nor drag.
        held.dragged = held.primary_down = held.dragging = true;
        CanvasInput press = input_at(held, *in.press_pos, *in.press_pos);
        dispatch_edge(app, open_row, edit_row, area, press);
        CanvasInput moved = input_at(held, *at, *in.press_pos);
        moved.drag_started = false;
        dispatch_edge(app, open_row, edit_row, area, moved);
        if (whole) {
            CanvasInput release = in;
            // With the start flag left on, the release could be read as a second press.
            release.drag_started = false;
            release.press_pos.reset();
            dispatch_edge(app, open_row, edit_row, area, release);
        }
    } else if (in.drag_stopped && in.primary_released && ptr.last && at && *ptr.last != *at) {
        // A drag last seen at (100, 50) and released at (130, 50) is handed a move of (30, 0)
        // first, then the release. The press origin comes from the earlier frames of the drag.
        CanvasInput moved = input_at(in, *at, *ptr.last);
        moved.drag_stopped = moved.primary_released = moved.clicked = moved.synthesised_click = false;
        moved.dragged = moved.primary_down = moved.dragging = true;
        moved.press_pos = ptr.origin;
        dispatch_edge(app, open_row, edit_row, area, moved);
        dispatch_edge(app, open_row, edit_row, area, in);
    } else {
        dispatch_edge(app, open_row, edit_row, area, in);
    }
    // Remembered after the dispatch, since the release branch above compares against the frame
    // before. A frame without a press position keeps the origin already known.
    if (in.primary_down && in.dragged && at) {
        ptr.last = at;
        if (in.press_pos) ptr.origin = in.press_pos;
    } else if (!in.primary_down) {
        ptr.last.reset();
        ptr.origin.reset();
    }
}

void release_canvas_pointer(EditorContext& app) {
    CanvasPointer& ptr = app.canvas_pointer;
    // A second call before the button goes up does nothing, so one drag is not released twice.
    if (ptr.ended || !ptr.last) return;
    CanvasInput release;
    release.hovered = true;
    release.pointer = release.interact_pos = release.hover_pos = ptr.last;
    release.drag_stopped = release.primary_released = true;
    release.taken_back = true;
    // The release is handed out through the same path as a real one, at the last point and over
    // the stored area, while the owner is still recorded. The pointer is marked as ended only
    // afterwards.
    dispatch_edge(app, tool_hooks(app.tool), tool_hooks(Tool::None), ptr.area, release);
    ptr.last.reset();
    ptr.origin.reset();
    ptr.owner = nullptr;
    ptr.ended = true;
}

void canvas_pointer_taken_by_pan(EditorContext& app) {
    // The owner is cleared before its stop hook runs, so the hook cannot be reached a second time
    // through the pointer state.
    if (const ToolHooks* owner = std::exchange(app.canvas_pointer.owner, nullptr); owner && owner->canvas.stop)
        owner->canvas.stop(app);
    // Without a last point release_canvas_pointer finds no drag to end, and the cleared previous
    // pointer keeps a later segment from starting where the pan took over.
    app.canvas_pointer.last.reset();
    app.tool_settings.prev_pointer = {};
}

void stop_canvas_pointer(EditorContext& app) {
    const ToolHooks& open = tool_hooks(app.tool);
    const ToolHooks* owner = std::exchange(app.canvas_pointer.owner, nullptr);
    // The owner can be the "Edit" row rather than the open one. When both are the same row its
    // stop hook runs once, through the next line.
    if (owner && owner != &open && owner->canvas.stop) owner->canvas.stop(app);
    if (open.canvas.stop) open.canvas.stop(app);
    // A drag still held ends here as an undo ends it: until the button goes up the pointer only
    // hovers. Forgetting the drag instead would start it again from the press in the next frame.
    const CanvasPointer& ptr = app.canvas_pointer;
    // Read before the state is reset in the next line, which would wipe the evidence of a held
    // drag.
    const bool held = ptr.dragging && (ptr.last || ptr.ended);
    app.canvas_pointer = {};
    app.canvas_pointer.dragging = app.canvas_pointer.ended = held;
    app.tool_settings.prev_pointer = {};
    end_brush_stroke(app);
}

void end_brush_stroke(EditorContext& app) {
    // The step is finished from the stroke's own data, so this has to come before the stroke is
    // dropped.
    if (app.tools.active_stroke) finish_tiled_step(app, *app.tools.active_stroke);
    app.tools.active_stroke.reset();
    end_live_preview(app);
}

std::optional<ScreenPoint> press_origin(const CanvasInput& in) { return in.press_pos; }

std::optional<std::array<float, 2>> drag_delta_total(const CanvasInput& in) {
    if (!in.press_pos || !in.pointer) return std::nullopt;
    return std::array<float, 2>{(*in.pointer)[0] - (*in.press_pos)[0], (*in.pointer)[1] - (*in.press_pos)[1]};
}

std::array<float, 2> pointer_delta(const CanvasInput& in) { return in.pointer_delta; }

bool button_down(const CanvasInput& in, PointerButton button) {
    switch (button) {
        case PointerButton::Primary: return in.primary_down;
        case PointerButton::Secondary: return in.secondary_down;
        case PointerButton::Middle: return in.middle_down;
    }
    return false;
}

bool primary_down_or_released(const CanvasInput& in) { return in.primary_down || in.primary_released; }

bool space_held(const CanvasInput& in) { return in.space_held; }

float zoom_delta(const CanvasInput& in) { return in.zoom_factor; }

WheelAndPinch wheel_and_pinch(const CanvasInput& in) {
    return {{in.wheel_x, in.wheel_y}, in.zoom_factor, in.pinch_rotation, in.alt_or_shift()};
}

}  // namespace vx
