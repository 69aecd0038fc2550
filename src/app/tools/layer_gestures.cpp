// Layer gestures: the handles of the selected layer, then click selection and plain moves.
#include "app/tools/layer_gestures.hpp"

#include <cmath>

#include <string>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/layeredit.hpp"
#include "app/tools/text.hpp"
#include "engine/core/saturating_round.hpp"

namespace vx {
namespace {

// Turns one frame's pointer into work on whole layers, first through the selected layer's handles
// and then, if they decline it, through click selection and plain moves. Both parts share
// app.gestures, which carries a handle drag or a plain move from frame to frame. A press stores
// the starting point, later drag frames work out the layer's place from that start, and a frame
// with neither press nor drag ends the move. An undo step is recorded at the press, before the
// layer changes, so a whole drag is undone at once. Layers are looked up by id again after each
// step or tool change.
LayerGestureState& state(EditorContext& app) { return app.gestures; }

Layer* selected_layer(EditorContext& app) {
    return app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
}

// The layer under q when it lies above the selected one (none otherwise).
const Layer* layer_above_selected(const EditorContext& app, ScreenPoint q) {
    // Layers later in the list count as above. With the selected layer at index 1, a hit at index
    // 3 is returned, while a hit at 0 or on the selected layer itself gives null.
    const auto top = app.document.layer_at(q[0], q[1]);
    if (!top || !app.selected_layer || *top == *app.selected_layer) return nullptr;
    const auto ti = app.document.layer_index(*top), si = app.document.layer_index(*app.selected_layer);
    if (!ti || !si || *ti <= *si) return nullptr;
    return &app.document.layers[*ti];
}

// fmod keeps the sign of its first argument, so negative angles are lifted into the range: -30
// becomes 150, and 270 becomes 90. Half a turn leaves the direction of an edge unchanged, hence
// 180 and not 360.
float positive_mod_180(float v) {
    float m = std::fmod(v, 180.0f);
    if (m < 0.0f) m += 180.0f;
    return m;
}

// kNoHandle is what layer_gestures reads as "no drag", and clearing the guides with it keeps them
// from outliving the drag. The plain move is left alone.
void end_handle_drag(LayerGestureState& s) {
    s.handle_drag.dragged_handle = kNoHandle;
    s.guides = {};
}

}  // namespace

HandleCursor handle_cursor(CanvasHandle hit, float rotation) {
    switch (hit.kind) {
        case HandleKind::Move: return HandleCursor::Grab;
        case HandleKind::Corner: {
            const bool turned = positive_mod_180(rotation) >= 90.0f;
            const bool main_diagonal = (hit.index == 0 || hit.index == 2) != turned;
            return main_diagonal ? HandleCursor::ResizeNwSe : HandleCursor::ResizeNeSw;
        }
        case HandleKind::Edge: {
            // Edges 1 and 3 are a quarter turn from the other two. At rotation 0 edge 1 gives 90
            // and the horizontal cursor, edge 0 gives 0 and the vertical one; at rotation 90 edge
            // 1 gives 180, which wraps to 0, and they swap.
            const float t = positive_mod_180(rotation + (hit.index == 1 || hit.index == 3 ? 90.0f : 0.0f));
            return t >= 45.0f && t < 135.0f ? HandleCursor::ResizeHorizontal : HandleCursor::ResizeVertical;
        }
        case HandleKind::Rotate: return HandleCursor::Rotate;
        case HandleKind::Delete:
        case HandleKind::Duplicate:
        case HandleKind::Flip: return HandleCursor::Button;
        case HandleKind::None: break;
    }
    return HandleCursor::Unchanged;
}

// The layer stays where the drag had brought it; nothing is put back, and the step recorded at the
// press remains.
void stop_layer_gestures(EditorContext& app) {
    end_handle_drag(state(app));
    state(app).move_drag.active = false;
}

bool layer_gestures(EditorContext& app, const ViewTransform& view, const PointerSample& ptr) {
    LayerGestureState& s = state(app);
    s.cursor = HandleCursor::Unchanged;
    const Layer* layer = selected_layer(app);
    // Returning false here still leaves the pointer to click_selection, so another layer can be
    // picked when the selected one cannot be edited.
    if (!tool_can_edit_layer(app) || !layer || !layer_geometry_usable(*layer)) {
        end_handle_drag(s);
        s.hovered_handle = kNoHandle;
        return false;
    }
    const bool dragging = !s.handle_drag.dragged_handle.is_none();
    // The hovered handle is left as it was during a drag, because the pointer may run over other
    // handles on its way.
    if (!dragging) {
        const auto hit = canvas_handle_hit(view, *layer, ptr.p);
        s.hovered_handle = hit.value_or(kNoHandle);
        if (hit) s.cursor = handle_cursor(*hit, layer->rotation);
    }
    if (ptr.press) {
        // The handle is looked for where the press began when that is known, as the pointer may
        // already have moved off it.
        const ScreenPoint at = ptr.press_origin.value_or(ptr.p);
        const auto hit = canvas_handle_hit(view, *layer, at);
        if (!hit) return false;
        // The buttons act on the click further down. Taking the press here keeps click_selection
        // from starting a move of a layer under the button.
        if (hit->kind == HandleKind::Delete || hit->kind == HandleKind::Duplicate || hit->kind == HandleKind::Flip)
            return true;
        const ScreenPoint q = view.screen_to_image(at);
        // A press on the body where an unlocked layer lies above is left to click_selection, which
        // can move that layer instead. A locked layer above does not get in the way, and the
        // selected one is dragged.
        if (hit->kind == HandleKind::Move)
            if (const Layer* top = layer_above_selected(app, q); top && !top->locked) return false;
        const std::uint64_t id = layer->id;
        // The empty edit records the state before the drag; the drag frames then change the layer
        // without steps of their own.
        commit_step(app, "Transform layer", [] {});
        s.handle_drag = start_handle_drag(*app.document.layer_by_id(id), q, *hit);
        return true;
    }
    if (dragging) {
        if (ptr.drag) {
            if (drag_layer_handle(app.document, s.handle_drag, view.screen_to_image(ptr.p), ptr.shift, app.zoom,
                                  s.guides))
                app.needs_render = true;
        } else {
            end_handle_drag(s);  // the release, or a frame without the drag
        }
        // The frame that ends the drag is taken too, so click_selection does not see the release.
        return true;
    }
    if (!ptr.click) return false;
    const ScreenPoint at = ptr.p;
    const auto hit = canvas_handle_hit(view, *layer, at);
    if (!hit) return false;
    const std::uint64_t id = layer->id;
    switch (hit->kind) {
        case HandleKind::Move:
            // Unlike the press, a click gives way to a locked layer above as well; click_selection
            // then clears the selection.
            if (layer_above_selected(app, view.screen_to_image(at))) return false;
            // A click on the selected layer opens Edit Layer, as a click on any other layer does.
            if (app.tool == Tool::None) open_tool(app, Tool::LayerEdit);
            return true;
        case HandleKind::Delete:
            // The editor's one Delete: never the last layer, never a locked one.
            if (delete_layer(app, id)) {
                // The selection is cleared before Edit Layer is closed, so the closing tool finds
                // no layer to work on.
                app.selected_layer.reset();
                if (app.tool == Tool::LayerEdit) apply_tool(app);
            } else if (app.document.layers.size() < 2) {
                app.set_status("A picture keeps at least one layer");
            }
            return true;
        case HandleKind::Duplicate: {
            std::optional<std::uint64_t> copy;
            commit_step(app, "Duplicate layer", [&] { copy = app.document.duplicate_layer(id); });
            // Selection moves to the copy, so the next gesture acts on it and not on the original.
            if (copy) app.selected_layer = copy;
            return true;
        }
        case HandleKind::Flip:
            commit_step(app, "Flip layer", [&] {
                Layer* l = app.document.layer_by_id(id);
                // The sign of the horizontal scale mirrors the layer: 1.1 becomes -1.1, and a
                // second flip restores it.
                l->sx = -l->sx;
            });
            return true;
        // A click on a corner, edge or knob changes nothing but is taken, so it cannot select a
        // layer behind the handle.
        default: return true;
    }
}

bool click_selection(EditorContext& app, const ViewTransform& view, const PointerSample& ptr) {
    LayerGestureState& s = state(app);
    const ScreenPoint q = view.screen_to_image(ptr.p);
    const bool text = app.tool == Tool::Text;
    const bool layer_edit = app.tool == Tool::LayerEdit;
    if (layer_edit && ptr.press) return false;  // Edit Layer never starts a plain move
    // A layer covering the canvas, such as a background photo, can be selected by a click, but it
    // neither opens Edit Layer nor is dragged from here.
    auto covering = [&](std::uint64_t id) {
        const auto index = app.document.layer_index(id);
        return index && layer_covers_canvas(app.document, *index);
    };
    if (ptr.click && !text) {
        const auto hit = app.document.layer_at(q[0], q[1]);
        const Layer* l = hit ? app.document.layer_by_id(*hit) : nullptr;
        if (!l || l->locked) {
            if (layer_edit) apply_tool(app);
            app.selected_layer.reset();
        } else if (covering(l->id)) {
            // The id is copied first because l may no longer be valid once the tool has closed.
            const std::uint64_t id = l->id;
            if (layer_edit) apply_tool(app);
            app.selected_layer = id;
        } else {
            app.selected_layer = l->id;
            // With Edit Layer already open, its working state is started afresh for the new layer
            // instead of opening the tool again.
            if (layer_edit) begin_layer_edit(app);
            else if (app.tool == Tool::None) open_tool(app, Tool::LayerEdit);
        }
        return true;
    }
    if (ptr.press || (text && ptr.click)) {
        const auto hit = app.document.layer_at(q[0], q[1]);
        std::optional<std::uint64_t> taken;
        if (text) {
            const Layer* h = hit ? app.document.layer_by_id(*hit) : nullptr;
            // In Text, a text layer under the pointer wins; anywhere else the layer being worked
            // on is taken, so it can be dragged without hitting it exactly.
            if (h && h->text) taken = h->id;
            else taken = app.tools.working<TextWorking>().layer;
        } else {
            taken = hit;
        }
        const Layer* l = taken ? app.document.layer_by_id(*taken) : nullptr;
        if (l && !l->locked && !covering(l->id)) {
            const std::uint64_t id = l->id;
            if (text && app.tools.working<TextWorking>().layer != id) {
                // The text in hand is applied before the selection changes, and the selection is
                // set before Text opens again, so it opens on the layer just hit.
                apply_tool(app);
                app.selected_layer = id;
                open_tool(app, Tool::Text);
            }
            app.selected_layer = id;
            if (ptr.press) {
                if (!text) commit_step(app, "Move layer", [] {});
                const Layer* moved = app.document.layer_by_id(id);
                // Keeps the layer's position and the pointer's image point at the press, which the
                // drag frames measure from.
                if (moved) s.move_drag = MoveDrag{true, id, moved->x, moved->y, q};
            }
        }
    }
    if (!s.move_drag.active) return false;
    if (ptr.drag) {
        if (Layer* l = app.document.layer_by_id(s.move_drag.layer)) {
            // The offset is taken from the press and not from the last frame, so rounding does not
            // add up. A start of x 100 and a pointer gone from 20 to 32.6 gives 113; the sum is
            // made in 64 bits and limited to the 32-bit range.
            const auto dx = round_i64(q[0] - s.move_drag.start_point[0]);
            const auto dy = round_i64(q[1] - s.move_drag.start_point[1]);
            l->x = saturate_i32(std::int64_t(s.move_drag.start_x) + dx);
            l->y = saturate_i32(std::int64_t(s.move_drag.start_y) + dy);
            app.needs_render = true;
        }
    } else if (!ptr.press) {
        // The press frame may come without a drag and is excepted above, or the move would end as
        // it began.
        s.move_drag.active = false;  // the release, or a frame without the drag
    }
    return true;
}

PointerAnswer layer_canvas_pointer(EditorContext& app, const ViewTransform& view, const PointerSample& sample) {
    // The order matters: click_selection runs only when the handles returned false, so a handle
    // wins over the layer under it.
    if (layer_gestures(app, view, sample) || click_selection(app, view, sample)) return PointerAnswer::Taken;
    return PointerAnswer::PassThrough;
}

PointerAnswer layer_canvas_hook(EditorContext& app, const CanvasFrame& frame) {
    return layer_canvas_pointer(app, editor_view(app, frame.area), frame.sample);
}

}  // namespace vx
