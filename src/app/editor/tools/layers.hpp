// The working records of Text and Edit Layer.
#pragma once

#include <cstdint>
#include <optional>

#include "app/editor/layer_edit_actions.hpp"
#include "engine/document/document.hpp"

namespace vx {

struct TextWorking {
    std::optional<std::uint64_t> layer;  // the text layer being edited
    TextSpec spec;                       // its text as the tool found or started it
};

// Edit Layer's sub-mode (while Crop, the wheel and the layer gestures leave the layer alone),
// its crop, kept picture, border and shadow.
using LayerEditWorking = LayerEditState;

}  // namespace vx
