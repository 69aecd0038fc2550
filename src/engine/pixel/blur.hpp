// The box-pass blur: running-sum box passes on float buffers (three each way approximate a
// Gaussian) and the bitmap blur built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/core/bitmap.hpp"

namespace vx {

// Box radius that three box passes per direction use for a Gaussian of this sigma; 0 means no
// blur at all (sigma below 0.3, or not a number).
std::uint32_t box_blur_radius(float sigma);

// What a buffer of the constant c holds after box_blur_passes by sigma (the passes add its
// samples in their own order, so it need not be c itself).
float box_blur_constant(float c, float sigma);

// One running-sum box pass of radius r over a width x height x channels buffer, samples beyond
// the edges repeating the edge sample. src and dst must not overlap.
void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width, std::uint32_t height,
                   std::uint32_t channels, std::uint32_t radius, bool horizontal);

// Three horizontal and three vertical box passes, alternating (H, V, H, V, H, V). A copy when the
// buffer is empty or sigma < 0.3.
HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width, std::uint32_t height,
                               std::uint32_t channels, float sigma);
// The same, writing the result over the buffer itself.
void box_blur_passes_in_place(std::span<float> buffer, std::uint32_t width, std::uint32_t height,
                              std::uint32_t channels, float sigma);

// The same passes over input the caller makes and a result it takes, a stretch of a row at a
// time, so that neither need be a whole buffer of floats. load(y, x0, x1, dst) writes the input
// of columns [x0, x1) of row y to dst (channels interleaved); store(y, e0, e1, seg) takes the
// result's floats [e0, e1) of row y (e0 and e1 count floats, not pixels). Both are called from
// several threads at once, on disjoint stretches of their rows; a stretch may be loaded more
// than once, and every stretch of the result is stored exactly once.
using BoxRowLoad = std::function<void(std::size_t y, std::size_t x0, std::size_t x1, float* dst)>;
using BoxRowStore = std::function<void(std::size_t y, std::size_t e0, std::size_t e1, const float* seg)>;
void box_blur_passes_streamed(std::uint32_t width, std::uint32_t height, std::uint32_t channels, float sigma,
                              const BoxRowLoad& load, const BoxRowStore& store);

// Two such blurs, the second's input made from the first's result: mid(y, e0, e1, seg, dst)
// takes the first result's floats [e0, e1) of row y and writes the second's input for the same
// floats to dst. The same as streaming the first blur into a whole buffer and the second out
// of it, without the buffer: the first blur runs a few bands of rows ahead of the second.
using BoxRowMid = std::function<void(std::size_t y, std::size_t e0, std::size_t e1, const float* seg, float* dst)>;
void box_blur_passes_chained(std::uint32_t width, std::uint32_t height, std::uint32_t channels, float sigma,
                             const BoxRowLoad& load, const BoxRowMid& mid, const BoxRowStore& store);
// The same with a second blur of mid_channels channels: mid writes (e1 - e0) / channels pixels
// of mid_channels floats each, and store's e0 and e1 count the second blur's floats.
void box_blur_passes_chained(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                             std::uint32_t mid_channels, float sigma, const BoxRowLoad& load, const BoxRowMid& mid,
                             const BoxRowStore& store);

// Gaussian-like blur on premultiplied colour; pixels that end fully transparent are (0, 0, 0, 0).
RgbaBitmap blur(const RgbaBitmap& src, float sigma);

// The same blur of a picture the caller makes and a result it takes a stretch of a row at a
// time, as box_blur_passes_streamed does with floats: load(y, x0, x1, scratch) gives the
// picture's bytes of columns [x0, x1) of row y, either written to scratch (room for them) or
// where they already are; store(y, x0, x1, rgba) takes the blurred bytes of those columns.
// Called from several threads at once on disjoint stretches: a stretch may be loaded more than
// once, but stretches of a row that overlap are loaded one after the other, and a stretch is
// stored after every load that covers any of it; every stretch of the result is stored once.
using BlurRowLoad =
    std::function<const std::uint8_t*(std::size_t y, std::size_t x0, std::size_t x1, std::uint8_t* scratch)>;
using BlurRowStore = std::function<void(std::size_t y, std::size_t x0, std::size_t x1, const std::uint8_t* rgba)>;
// `opaque` is the caller's word that every pixel it loads has alpha 255: the same bytes then
// come from blurring the colour alone.
void blur_streamed(std::uint32_t width, std::uint32_t height, float sigma, const BlurRowLoad& load,
                   const BlurRowStore& store, bool opaque = false);

}  // namespace vx
