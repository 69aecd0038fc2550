// Retouch: paint in a retouched copy of the target layer, or mark blemishes that are filled when
// the stroke ends (in the layer's pixel coordinates; each stroke one step of the tool's own
// undo). What its sheet and the brush cursor ask of it.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/smart/retouch.hpp"

namespace vx {

class EditorContext;

// Retouch's mode becomes `mode`; a change into or out of Blemish fix starts the brush at that
// mode's size (a blemish brush is a small share of the longer side, what the fast fill suits).
void choose_retouch_mode(EditorContext& app, RetouchMode mode);

// The Retouch result for the whole working source, made once per mode, colour and amount in
// hundredths and reused for every stroke.
SharedBitmap creative_preview_cached(EditorContext& app, const RgbaBitmap& source);

}  // namespace vx
