// What Curves keeps between uses: the channel shown and the point being dragged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vx {

struct CurvesChoices {
    std::uint32_t channel = 0;  // 0 RGB, 1 red, 2 green, 3 blue
    std::optional<std::size_t> drag;
};

}  // namespace vx
