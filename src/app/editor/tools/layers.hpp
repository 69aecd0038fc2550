// The working record of Edit Layer.
#pragma once

#include <cstdint>
#include <optional>

#include "app/editor/layer_edit_actions.hpp"
#include "engine/document/document.hpp"

namespace vx {

// Edit Layer's sub-mode (while Crop, the wheel and the layer gestures leave the layer alone),
// its crop, kept picture, border and shadow.
using LayerEditWorking = LayerEditState;

}  // namespace vx
