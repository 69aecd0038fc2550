// The box-pass blur: running-sum box passes on float buffers (three each way approximate a
// Gaussian) and the bitmap blur built on them.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/bitmap.hpp"

namespace vx {

// Box radius that three box passes per direction use for a Gaussian of this sigma; 0 means no
// blur at all (sigma below 0.3, or not a number).
std::uint32_t box_blur_radius(float sigma);

// One running-sum box pass of radius r over a width x height x channels buffer, samples beyond
// the edges repeating the edge sample. src and dst must not overlap.
void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t channels, std::uint32_t radius,
                   bool horizontal);

// Three horizontal and three vertical box passes, alternating (H, V, H, V, H, V). A copy when the
// buffer is empty or sigma < 0.3.
HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width,
                               std::uint32_t height, std::uint32_t channels, float sigma);
// The same, writing the result over the buffer itself.
void box_blur_passes_in_place(std::span<float> buffer, std::uint32_t width, std::uint32_t height,
                              std::uint32_t channels, float sigma);

// Gaussian-like blur on premultiplied colour; pixels that end fully transparent are (0, 0, 0, 0).
RgbaBitmap blur(const RgbaBitmap& src, float sigma);

}  // namespace vx
