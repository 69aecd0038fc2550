// The working records of Text and Edit Layer.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/document/document.hpp"

namespace vx {

struct TextWorking {
    std::optional<std::uint64_t> layer;  // the text layer being edited
    TextSpec spec;                       // its text as the tool found or started it
};

struct LayerEditWorking {
    bool cropping = false;  // the layer is being cropped: the wheel leaves it alone
};

}  // namespace vx
