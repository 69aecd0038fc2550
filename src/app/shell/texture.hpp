// Textures of the interface: where they live (OpenGL in the window runner, plain memory in the
// headless harness) and the one place premultiplied pixels are made straight for the toolkit.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

// ---- textures (pixels say how their alpha relates with the engine's AlphaMode)

// The toolkit's texture handle (ImTextureID, a plain pointer in this build of Dear ImGui;
// texture.cpp checks that the two agree), named here so that plain data headers need no ImGui.
using TextureId = void*;

// Where textures live: OpenGL in the runner, plain memory in the headless harness.
class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    // rgba is straight alpha, width * height * 4 bytes.
    virtual TextureId create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba, bool linear) = 0;
    virtual void replace(TextureId id, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) = 0;
    virtual void replace_region(TextureId id, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                std::uint32_t height, const std::uint8_t* rgba) = 0;
    virtual void destroy(TextureId id) = 0;
};

void set_texture_backend(TextureBackend* backend);
TextureBackend* texture_backend();

// A named texture; premultiplied pixels are turned straight on the way in, since ImGui blends
// straight alpha. Without a backend (no window, no harness) the id is null.
TextureId create_texture(std::string_view name, const RgbaBitmap& pixels, AlphaMode alpha, bool linear = true);
void update_texture(TextureId id, const RgbaBitmap& pixels, AlphaMode alpha);
void update_texture_region(TextureId id, std::uint32_t x, std::uint32_t y, const RgbaBitmap& patch, AlphaMode alpha);
void destroy_texture(TextureId id);

}  // namespace vx
