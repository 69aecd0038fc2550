// A texture backend for canvas tests that keeps every texture's pixels, so a test can read back
// what the canvas shows, and a photo of noise whose every pixel differs from its neighbours (a
// picture whose reduced copy differs from it nearly everywhere).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>

#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"

namespace vx::test {

class PixelTextures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba, bool) override {
        TextureId id = reinterpret_cast<TextureId>(std::intptr_t(1000000 + ++next));
        store[id] = RgbaBitmap::from_bytes(w, h, rgba);
        return id;
    }
    void replace(TextureId id, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) override {
        store[id] = RgbaBitmap::from_bytes(w, h, rgba);
    }
    void replace_region(TextureId id, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                        const std::uint8_t* rgba) override {
        RgbaBitmap& t = store[id];
        for (std::uint32_t r = 0; r < h; ++r)
            std::copy_n(rgba + std::size_t(r) * w * 4, std::size_t(w) * 4, t.at(x, y + r));
    }
    void destroy(TextureId id) override { store.erase(id); }
    std::map<TextureId, RgbaBitmap> store;
    int next = 0;
};

inline RgbaBitmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    RgbaBitmap b = RgbaBitmap::uninitialized(w, h);
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        b.pixels[i] = std::uint8_t(seed >> 24);
        b.pixels[i + 1] = std::uint8_t(seed >> 16);
        b.pixels[i + 2] = std::uint8_t(seed >> 8);
        b.pixels[i + 3] = 255;
    }
    return b;
}

}  // namespace vx::test
