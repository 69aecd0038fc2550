// Free Crop: the part of the target layer to keep is brushed, erased or lassoed into the tool
// mask; Apply cuts the layer to it, or adds the kept piece as a "Free crop" sticker. The red
// overlay of a painted subject mask is shared with Dispersion and Motion.
#pragma once

#include <cstdint>

struct ImDrawList;

namespace vx {

class EditorContext;
struct CanvasFrame;
struct ViewTransform;
enum class PointerAnswer : std::uint8_t;

// The brush (hardness 0.8) or lasso over the tool mask; a lasso only ever adds.
PointerAnswer free_crop_pointer(EditorContext& app, const CanvasFrame& frame);
// The tool mask in red over its layer (made again when it changed) and the lasso being drawn.
void paint_subject_mask_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);

}  // namespace vx
