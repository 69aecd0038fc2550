// Layer compositing: the document flattened to one picture, bottom layer first, with straight-
// alpha source-over, seventeen blend modes and an alpha-weighted bilinear sampler for scaled and
// rotated layers.
//
// Everything is composited in f32 and turned into bytes once, after the top layer. The results
// are bit-exact whatever the number of worker threads and whichever vector width the machine
// offers: every pixel goes through the same f32 operations in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// A layer's scaled and rotated pixels, axis-aligned, with the canvas position of pixel (0, 0).
struct TransformedRender {
    RgbaBitmap bitmap;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
};

struct ClipSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The composited picture of the canvas size (transparent where no layer covers it).
RgbaBitmap flatten_document(const Document& doc);

// flatten_document laid onto an opaque matte colour (every alpha 255). JPEG export uses white,
// the tool preview pictures black.
RgbaBitmap flatten_on_color(const Document& doc, std::array<std::uint8_t, 3> matte);
// The same with the matte packed as 0xRRGGBB.
RgbaBitmap flatten_on_color(const Document& doc, std::uint32_t matte_rgb);

// Adds one layer to a float canvas of width x height pixels of R, G, B, A (straight alpha,
// row-major, interleaved), as flatten_document does for each layer in turn. Invisible layers
// and layers of opacity <= 0 add nothing.
void composite_layer(std::span<float> canvas, std::uint32_t width, std::uint32_t height, const Layer& layer);

// Canvas pixel box, half-open.
struct CanvasBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::uint64_t width() const { return x1 > x0 ? std::uint64_t(std::int64_t(x1) - x0) : 0; }
    std::uint64_t height() const { return y1 > y0 ? std::uint64_t(std::int64_t(y1) - y0) : 0; }
};

// The box clipped to the document's canvas; an empty box (all zero) when nothing is left.
CanvasBox clip_to_canvas(const Document& doc, CanvasBox box);

// The part of flatten_document's picture inside the box (clipped to the canvas), byte for byte,
// at the cost of the box's pixels rather than the canvas's. An empty bitmap when the box misses
// the canvas.
RgbaBitmap flatten_document_region(const Document& doc, CanvasBox box);
// The same into a bitmap kept between calls: its buffer is reused when it is large enough.
void flatten_document_region_into(const Document& doc, CanvasBox box, RgbaBitmap& out);

// The box render_transformed_layer covers without a clip: floor of the corners' minima to ceil
// of their maxima. Callers check its size before rendering an unclipped layer.
CanvasBox transformed_bounds(const Layer& layer);

// The layer's transformed pixels. With a clip, only the part inside (0, 0)-(width, height) is
// rendered; a layer with nothing there gives a 1 x 1 transparent bitmap at (0, 0). So does a
// result beyond the bake limits of layer_ops.hpp (check bake_fits first) rather than exhausting
// memory.
TransformedRender render_transformed_layer(const Layer& layer, std::optional<ClipSize> clip);

// Note: the byte conversion at the end of flattening is float_to_byte of core/byte_float.hpp.

// The separable blend function B(cb, cs) of one channel; Normal (and any code without a
// separable formula) gives cs.
float blend_channel(BlendMode mode, float cb, float cs);

// The blend result of the non-separable modes Hue, Saturation, Color and Luminosity on three
// channels; other modes give cs unchanged.
std::array<float, 3> blend_nonseparable(BlendMode mode, std::array<float, 3> cb, std::array<float, 3> cs);

// ---- for tests: every kernel set and every segmentation must give identical bytes

// The kernel set follows the processor level in force (limit_cpu_level in engine/core/cpu.hpp):
// AVX-512 from CpuLevel::Avx512, AVX2 from CpuLevel::Avx2, the baseline set below.

// Sets the width in pixels of the row segments flatten_document composites in one go (0 restores
// the default) and returns the previous width.
std::size_t composite_segment_width(std::size_t pixels);

}  // namespace vx
