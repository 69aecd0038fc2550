// Reduced copies of new layer pixels made on a job, handed to the canvas when the job lands, so
// the frame that shows a job's large result does not reduce its layers first (a straightened
// 24-megapixel photo takes a frame's budget to reduce under load).
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

// Any thread: the pixels reduced by k exactly as the canvas reduces a layer (none for k <= 1).
SharedBitmap reduce_for_canvas(const RgbaBitmap& bitmap, std::uint32_t k);

// Interface thread: the canvas takes `reduced` as the layer's pixels reduced by k, as if it had
// made that copy itself; nothing when the canvas no longer shows factor k, or without a copy.
void adopt_reduced_copy(EditorContext& app, const Layer& layer, std::uint32_t k, SharedBitmap reduced);

}  // namespace vx
