// Edit Layer's crop box on the canvas: the crop rectangle in the selected layer's own bitmap
// pixels, grabbed by its corners (where they appear on screen, through the layer's scale and
// rotation) or moved whole, and recomputed on every drag frame from the rectangle and the
// pointer at the press.
//
// Everything takes plain records (the view, the layer, the pointer sample), so it runs in tests
// without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/layer_edit_actions.hpp"
#include "engine/document/document.hpp"
#include "engine/document/layer_ops.hpp"

namespace vx {

// Screen points within which a press grabs a corner of the box.
inline constexpr float kLayerCropGrabReach = 16.0f;
// The box's least side in bitmap pixels.
inline constexpr float kLayerCropLeast = 4.0f;

// The crop rectangle's four corners in bitmap pixels: top-left, top-right, bottom-right,
// bottom-left.
std::array<ScreenPoint, 4> layer_crop_corners(const LayerCropRect& rect);

// What a press on the canvas takes of the box at the screen point: the nearest of the corners
// within reach (bottom-left, then bottom-right, top-right, top-left on a tie), else Move inside
// the box (its edges included), else nothing.
std::optional<LayerCropGrab> layer_crop_grab(const ViewTransform& view, const Layer& layer, const LayerCropRect& rect,
                                             ScreenPoint press);

// The box a drag makes from the drag's start and the pointer's point in bitmap pixels: corners
// and the whole box clamped into the bitmap, never smaller than 4 x 4.
LayerCropRect layer_crop_drag_rect(const LayerCropDrag& drag, std::uint32_t bw, std::uint32_t bh, ScreenPoint point);

// The frame's pointer while Edit Layer crops: a press starts a drag of the box (none outside
// it), a drag frame moves it, the release ends it. True when the box's drag holds the pointer.
bool layer_crop_pointer(LayerEditState& state, const ViewTransform& view, const Layer& layer,
                        const PointerSample& sample);

}  // namespace vx
