/*
 * Passes texture uploads to one program-wide backend and wraps the ids it returns in owning
 * handles. Premultiplied pictures are turned into straight alpha on the way. The backend must be
 * set before a texture is created: without one, creation returns an empty handle and updates do
 * nothing.
 */
#include "app/shell/texture.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#include <imgui.h>

namespace vx {

static_assert(std::is_same_v<TextureId, ImTextureID>, "TextureId must be the toolkit's texture handle");

namespace {
TextureBackend* g_textures = nullptr;

// Premultiplied bytes made straight, the rounding inverse of premultiplying.
std::vector<std::uint8_t> straightened(const RgbaBitmap& src) {
    std::vector<std::uint8_t> out(src.pixels.begin(), src.pixels.end());
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        int a = out[i + 3];
        // Alpha 0 would divide by zero, and at 255 both forms are equal.
        if (a == 0 || a == 255) continue;
        // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap
        // holds colours larger than their alpha, which would exceed 255.
        for (int c = 0; c < 3; ++c) out[i + c] = std::uint8_t(std::min(255, (out[i + c] * 255 + a / 2) / a));
    }
    return out;
}
}  // namespace

void set_texture_backend(TextureBackend* backend) { g_textures = backend; }
TextureBackend* texture_backend() { return g_textures; }

Texture Texture::adopt(TextureId id) {
    Texture t;
    if (id) {
        t.id_ = id;
        // Remembers the backend current now, which reset compares later.
        t.backend_ = g_textures;
    }
    return t;
}

void Texture::reset() {
    // The remembered backend is called only while it is still the current one, so a handle that
    // outlives it just forgets its id.
    if (id_ && backend_ && backend_ == g_textures) backend_->destroy(id_);
    id_ = nullptr;
    backend_ = nullptr;
}

Texture create_texture(std::string_view, const RgbaBitmap& pixels, AlphaMode alpha, bool linear) {
    if (!g_textures || pixels.empty()) return {};
    if (alpha == AlphaMode::Straight)
        return Texture::adopt(g_textures->create(pixels.width, pixels.height, pixels.pixels.data(), linear));
    auto bytes = straightened(pixels);
    return Texture::adopt(g_textures->create(pixels.width, pixels.height, bytes.data(), linear));
}

void update_texture(const Texture& texture, const RgbaBitmap& pixels, AlphaMode alpha) {
    const TextureId id = texture.id();
    if (!g_textures || !id || pixels.empty()) return;
    if (alpha == AlphaMode::Straight) {
        g_textures->replace(id, pixels.width, pixels.height, pixels.pixels.data());
    } else {
        auto bytes = straightened(pixels);
        g_textures->replace(id, pixels.width, pixels.height, bytes.data());
    }
}

void update_texture_region(const Texture& texture, std::uint32_t x, std::uint32_t y, const RgbaBitmap& patch,
                           AlphaMode alpha) {
    const TextureId id = texture.id();
    if (!g_textures || !id || patch.empty()) return;
    if (alpha == AlphaMode::Straight) {
        g_textures->replace_region(id, x, y, patch.width, patch.height, patch.pixels.data());
    } else {
        auto bytes = straightened(patch);
        g_textures->replace_region(id, x, y, patch.width, patch.height, bytes.data());
    }
}

}  // namespace vx
