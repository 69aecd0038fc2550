// Test pictures and a check on them shared by the raster-helper, resampler and picture tests.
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

// Every pixel's alpha is 255.
inline bool fully_opaque(const RgbaBitmap& b) {
    for (std::size_t i = 3; i < b.pixels.size(); i += 4)
        if (b.pixels[i] != 255) return false;
    return true;
}

}  // namespace vx::fixture
