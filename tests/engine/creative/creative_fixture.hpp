// Small pictures and checks shared by the creative-tool tests.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx::creative_fixture {

// Opaque picture with R = x, G = y (mod 256) and B = 77: every pixel says where it came from.
inline RgbaBitmap coordinate_bitmap(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) b.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), 77, 255});
    return b;
}

// The same picture made on one thread and on the whole pool.
inline bool same_on_one_thread(const std::function<RgbaBitmap()>& make) {
    RgbaBitmap one;
    with_thread_limit(1, [&] { one = make(); });
    return one == make();
}

}  // namespace vx::creative_fixture
