// The flattened picture without the flatten. Compositing sets a pixel that an opaque Normal layer
// at full opacity covers to that layer's colour with alpha 1 (alpha 1 makes every backdrop term
// vanish), and the byte conversion gives the layer's own bytes back, so when the top showing
// layer is such a layer over the whole canvas, with every alpha 255, it is the flattened picture.
#include "engine/document/flatten.hpp"

#include <atomic>
#include <bit>
#include <cstring>

#include "engine/core/parallel.hpp"
#include "engine/document/composite.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

bool every_alpha_255(const RgbaBitmap& b) {
    std::atomic<bool> opaque{true};
    parallel_rows(
        b.height,
        [&](std::size_t y0, std::size_t y1) {
            // Two pixels a word: bytes 3 and 7 are their alphas.
            constexpr std::uint64_t kAlphas =
                std::endian::native == std::endian::little ? 0xFF000000FF000000ull : 0x000000FF000000FFull;
            const std::size_t pairs = std::size_t(b.width) / 2;
            for (std::size_t y = y0; y < y1 && opaque.load(std::memory_order_relaxed); ++y) {
                const std::uint8_t* row = b.row(std::uint32_t(y));
                std::uint64_t all = kAlphas;
                for (std::size_t i = 0; i < pairs; ++i) {
                    std::uint64_t w;
                    std::memcpy(&w, row + i * 8, 8);
                    all &= w;
                }
                if ((all & kAlphas) != kAlphas || (b.width % 2 && row[std::size_t(b.width) * 4 - 1] != 255))
                    opaque.store(false, std::memory_order_relaxed);
            }
        },
        16);
    return opaque.load();
}

}  // namespace

SharedBitmap flattened_as_layer(const Document& doc) {
    for (std::size_t i = doc.layers.size(); i-- > 0;) {
        const Layer& l = doc.layers[i];
        // Layers that add nothing to the flattened picture.
        if (!l.visible || !(l.opacity > 0.0f) || !l.bitmap || l.bitmap->empty()) continue;
        const RgbaBitmap& b = *l.bitmap;
        const bool covers =
            !l.is_transformed() && l.x == 0 && l.y == 0 && b.width == doc.width && b.height == doc.height;
        if (!covers || l.blend != BlendMode::Normal || !(l.opacity >= 1.0f) || !every_alpha_255(b)) return nullptr;
        return l.bitmap;
    }
    return nullptr;
}

RgbaBitmap flatten_reduced(const Document& doc, std::uint32_t width, std::uint32_t height) {
    const SharedBitmap shown = flattened_as_layer(doc);
    const RgbaBitmap* full = shown.get();
    RgbaBitmap flat;
    if (!full) {
        flat = flatten_document(doc);
        full = &flat;
    }
    if (width != full->width || height != full->height) return resize_area(*full, width, height);
    if (full == &flat) return flat;
    return *full;
}

}  // namespace vx
