// The retouching brushes: Clone (copy from a tapped source, heal, or paint back the layer as the
// tool found it), Retouch (paint in a retouched copy of the layer, or mark blemishes that are
// filled when the stroke ends), Brushes (decorative stamps on a layer of their own) and Stretch
// (push, swirl, squeeze, inflate or restore under the brush). All work on the tool's target
// layer in its pixel coordinates; each stroke is one step of the tool's own undo.
#pragma once

#include "engine/core/bitmap.hpp"

namespace vx {

class App;

// The Retouch result for the whole working source, made once per mode, colour and amount in
// hundredths and reused for every stroke.
SharedBitmap creative_preview_cached(App& app, const RgbaBitmap& source);

}  // namespace vx
