// The canvas gestures of whole layers, shared by "Edit" (no tool open) and the tools that work
// on whole layers (Sticker, Text, Callout, Edit Layer outside its crop, Markup outside its pen):
// the selected layer's handles (hover, drags of its body, corners, edges and knob, one undo
// step each, and the Delete, Duplicate and Flip buttons), and when those do not take the
// pointer, click selection and plain moves of the layer under the pointer.
//
// The gestures take the frame's pointer as a plain record, so they run in tests without a window.
#pragma once

#include <cstdint>
#include <optional>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/layer_handles.hpp"
#include "app/framework/tool_hooks.hpp"

namespace vx {

class EditorContext;
struct CanvasFrame;

// The cursor the hovered handle asks for (HandleCursor, framework/layer_handles.hpp).
HandleCursor handle_cursor(CanvasHandle hit, float rotation);

// The selected layer's handles; true when they took the frame's pointer.
bool layer_gestures(EditorContext& app, const ViewTransform& view, const PointerSample& sample);
// Click selection and plain moves, for the pointer the handles left; true when it took it.
bool click_selection(EditorContext& app, const ViewTransform& view, const PointerSample& sample);
// Both, in that order.
PointerAnswer layer_canvas_pointer(EditorContext& app, const ViewTransform& view, const PointerSample& sample);
// The canvas hook of "Edit", which the tools above hand the pointer they pass through on to.
PointerAnswer layer_canvas_hook(EditorContext& app, const CanvasFrame& frame);
// Any drag under way ends (the tool closes, or a pan took the pointer).
void stop_layer_gestures(EditorContext& app);

}  // namespace vx
