// What Shape Crop and Shape Mask share: the crop shape in its frame, the drag that moves or
// resizes it, its overlay (with Shape Crop's dimmed outside, which the canvas shows under the
// frame until the first Apply cuts the document) and their scripted run.
#pragma once

#include <array>
#include <cstdint>

#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_settings.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/shape_mask.hpp"

namespace vx {

// Everything outside the shape in its frame (canvas pixels) dimmed, over a canvas of W x H made
// at most 700 pixels on its longer side: with k = max(max(W, H) / 700, 1) the picture is
// (W / k) x (H / k), each truncated and at least 1, the frame divided by k.
RgbaBitmap shape_dim_overlay(std::uint32_t canvas_w, std::uint32_t canvas_h, CropShape shape,
                             const std::array<float, 4>& frame);

// The frame in canvas pixels, and the shape chosen (a number past the last reads as the last).
ShapeRect frame_rect(const ToolSettings& s);
CropShape chosen_shape(const ToolSettings& s);
// The frame drag; true when it changed the frame this frame.
bool drag_shape_frame(EditorContext& app, const CanvasFrame& f);
// The shape inside its frame, the frame and the blue resize knob at its bottom-right corner;
// Shape Crop dims the outside first. Shape Crop shows none of it once its first Apply cut.
void shape_frame_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);
// --run: the heart in a plum colour (Shape Mask shows it at once), and Shape Crop's border
// ready for its second step.
void shape_run(EditorContext& app);

}  // namespace vx
