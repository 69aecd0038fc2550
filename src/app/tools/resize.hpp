// Resize's records: the choice it keeps between uses and the size it works towards.
#pragma once

#include <array>
#include <cstdint>

namespace vx {

struct ResizeChoices {
    bool keep_ratio = true;
};

struct ResizeWorking {
    std::array<std::uint32_t, 2> target{0, 0};  // the canvas size on apply
};

}  // namespace vx
