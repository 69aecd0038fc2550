// The memory-speed yardstick the pixel benchmarks compare with: one read and one write pass
// over a bitmap, split over the pool like every pixel loop.
#pragma once

#include <cstring>

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"

namespace bench {

// Copies src into dst (same size) row band by row band.
inline void copy_pass(const vx::RgbaBitmap& src, vx::RgbaBitmap& dst) {
    vx::parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        std::memcpy(dst.row(std::uint32_t(y0)), src.row(std::uint32_t(y0)), (y1 - y0) * src.stride());
    }, 16);
}

}  // namespace bench
