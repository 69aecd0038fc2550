// Retouch: paint in a retouched copy of the target layer, or mark blemishes that are filled when
// the stroke ends (in the layer's pixel coordinates; each stroke one step of the tool's own
// undo). What its sheet and the brush cursor ask of it.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/bitmap.hpp"
#include "engine/smart/retouch.hpp"

namespace vx {

class EditorContext;

// The brush sizes of the open Retouch: Blemish fix keeps one, the other modes share one. Each is
// the size the user left it at when the mode was last changed; none until then.
struct RetouchWorking {
    std::optional<float> blemish_size;
    std::optional<float> brush_size;
};

// Retouch's mode becomes `mode`; a change into or out of Blemish fix keeps the brush size of the
// mode left and brings back the size the user left the other at, or, the first time in this
// opening, starts the brush at that mode's size (a blemish brush is a small share of the longer
// side, what the fast fill suits).
void choose_retouch_mode(EditorContext& app, RetouchMode mode);

// The Retouch result for the whole working source, made once per mode, colour and amount in
// hundredths and reused for every stroke.
SharedBitmap creative_preview_cached(EditorContext& app, const RgbaBitmap& source);

}  // namespace vx
