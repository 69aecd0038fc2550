// Edit Layer on the App: its working record, its start (and re-targeting to another layer), the crop of the selected
// layer's picture, its border and shadow, and the option sheet's choices, each change one step.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/framework/layer_edit_actions.hpp"
#include "engine/document/document.hpp"

namespace vx {

// Edit Layer's sub-mode (while Crop, the wheel and the layer gestures leave the layer alone),
// its crop, kept picture, border and shadow.
using LayerEditWorking = LayerEditState;

class EditorContext;

// No sub-mode, no kept picture, the crop over the selected layer's whole bitmap.
void begin_layer_edit(EditorContext& app);
// Cuts the layer to the crop rectangle ("Crop layer"); nothing when it would keep everything.
void crop_layer(EditorContext& app, std::uint64_t id);
// Draws the layer again from its kept picture with the border and shadow (one step per drag of
// a slider, "border{id}"); nothing without a kept picture of that layer.
void apply_layer_shadow(EditorContext& app, std::uint64_t id);
// A tap on the strip's entry.
void layer_edit_strip_tap(EditorContext& app, std::string_view id);
// A flip or turn of the Flip/Rotate row ("Flip/Rotate layer").
void layer_edit_flip_rotate(EditorContext& app, std::string_view action);
// A blend chip ("Blend mode", recorded even for the current mode).
void layer_edit_set_blend(EditorContext& app, BlendMode mode);
// The Opacity slider's change ("opacity{id}", one step per drag).
void layer_edit_set_opacity(EditorContext& app, float opacity);

}  // namespace vx
