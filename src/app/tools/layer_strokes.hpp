// What the brushes painting into a layer's pixels share (Clone, Retouch, Brushes, Stretch): the
// tool's own undo step each stroke starts with, the stroke painted to a canvas point, the usable
// brush size and the scripted stroke. Each stroke is one step of the tool's own undo.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_hooks.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/document/document.hpp"
#include "engine/draw/brush.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

// Opening bakes the layers; the tool's bar offers Undo and Redo of its strokes.
inline constexpr ToolFlags kBakingOwnUndo{.bakes_layers = true, .own_undo = true};

// The step of the tool's own undo every stroke starts with.
void stroke_step(EditorContext& app);
// The same for a brush stroke with saved tiles: the step keeps the tiles the stroke saves instead
// of sharing the layer's pixels, so the stroke paints into the layer without copying it whole.
void tiled_stroke_step(EditorContext& app, std::uint64_t layer_id);
PixelRect pixel_rect(const DirtyRect& r);
// The stroke in progress paints to the layer point of q.
void paint_stroke_to(EditorContext& app, Layer& layer, ScreenPoint q);
// The brush size a slider or a project left behind, as a usable diameter.
float usable_size(float size);
// --run: the stroke goes through the canvas points into the layer.
void script_stroke(EditorContext& app, Layer& layer, BrushStroke& stroke, int points,
                   const std::function<std::array<float, 2>(int)>& at);

}  // namespace vx
