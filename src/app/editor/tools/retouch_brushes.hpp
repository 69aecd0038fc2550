// The retouching brushes: Clone (copy from a tapped source, heal, or paint back the layer as the
// tool found it), Retouch (paint in a retouched copy of the layer, or mark blemishes that are
// filled when the stroke ends), Brushes (decorative stamps on a layer of their own) and Stretch
// (push, swirl, squeeze, inflate or restore under the brush). All work on the tool's target
// layer in its pixel coordinates; each stroke is one step of the tool's own undo.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"

namespace vx {

class App;

// Retouch's mode becomes `mode`; a change into or out of Blemish fix starts the brush at that
// mode's size (a blemish brush is a small share of the longer side, what the fast fill suits).
void choose_retouch_mode(App& app, std::uint8_t mode);

// The Retouch result for the whole working source, made once per mode, colour and amount in
// hundredths and reused for every stroke.
SharedBitmap creative_preview_cached(App& app, const RgbaBitmap& source);

}  // namespace vx
