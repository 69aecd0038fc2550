// Textures of the interface: where they live (OpenGL in the window runner, plain memory in the
// headless harness) and the one place premultiplied pixels are made straight for the toolkit.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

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

// One texture of the toolkit, freed when its handle goes. Move-only: a texture has one owner,
// and whoever holds the handle decides how long the picture stays on the screen. A texture
// outlives nothing it depends on: it is freed through the backend that made it, and only while
// that backend is still the one installed (a texture left over after the window closed is gone
// with the window's context).
class Texture {
public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture(Texture&& other) noexcept
        : id_(std::exchange(other.id_, nullptr)), backend_(std::exchange(other.backend_, nullptr)) {}
    Texture& operator=(Texture&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, nullptr);
            backend_ = std::exchange(other.backend_, nullptr);
        }
        return *this;
    }
    ~Texture() { reset(); }

    // Takes over a texture the installed backend made (a null id gives an empty handle).
    static Texture adopt(TextureId id);

    // The toolkit's handle to draw with; null for an empty handle. Valid while this handle lives.
    TextureId id() const { return id_; }
    explicit operator bool() const { return id_ != nullptr; }
    // Frees the texture now; the handle is empty afterwards.
    void reset();

private:
    TextureId id_ = nullptr;
    TextureBackend* backend_ = nullptr;
};

// A named texture; premultiplied pixels are turned straight on the way in, since ImGui blends
// straight alpha. Without a backend (no window, no harness) the handle is empty.
[[nodiscard]] Texture create_texture(std::string_view name, const RgbaBitmap& pixels, AlphaMode alpha,
                                     bool linear = true);
void update_texture(const Texture& texture, const RgbaBitmap& pixels, AlphaMode alpha);
void update_texture_region(const Texture& texture, std::uint32_t x, std::uint32_t y, const RgbaBitmap& patch,
                           AlphaMode alpha);

}  // namespace vx
