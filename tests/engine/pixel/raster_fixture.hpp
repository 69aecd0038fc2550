// Test pictures shared by the raster-helper and resampler tests.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"

namespace vx::fixture {

// Every byte from a seeded xorshift, so a picture repeats for the same seed.
inline RgbaBitmap noise_bitmap(std::uint32_t w, std::uint32_t h, std::uint64_t seed) {
    RgbaBitmap b(w, h);
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull | 1;
    for (auto& v : b.pixels) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        v = std::uint8_t(s >> 56);
    }
    return b;
}

}  // namespace vx::fixture
