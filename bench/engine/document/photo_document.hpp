// The 24-megapixel document the document and interface benchmarks open: a white 6000 x 4000
// background under an opaque photo-sized picture whose red, green and blue are x, y and x ^ y
// (mod 256), so every row differs and nothing compresses to nothing.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/document/document.hpp"

namespace bench {

inline vx::RgbaBitmap coordinate_photo(std::uint32_t w, std::uint32_t h) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (std::uint32_t x = 0; x < w; ++x, p += 4) {
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(x ^ y);
            p[3] = 255;
        }
    }
    return b;
}

// The background and the photo as layer "Photo" at the origin.
inline vx::Document photo_document() {
    vx::Document d = vx::Document::new_filled(6000, 4000, vx::Rgba{255, 255, 255, 255});
    d.layers.push_back(vx::new_layer_from_image("Photo", vx::LayerKind::Photo, coordinate_photo(6000, 4000), 0, 0));
    return d;
}

}  // namespace bench
