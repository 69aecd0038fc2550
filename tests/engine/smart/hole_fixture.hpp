// The hole masks the removal and fast-fill tests paint.
#pragma once

#include <cstdint>

#include "engine/pixel/filters.hpp"

namespace vx::fixture {

// A w x h mask holding v in the rectangle [x0, x1) x [y0, y1), 0 elsewhere.
inline GrayMask rect_mask(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                          std::uint32_t y1, std::uint8_t v = 255) {
    GrayMask m(w, h);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) m.data[std::size_t(y) * w + x] = v;
    return m;
}

}  // namespace vx::fixture
