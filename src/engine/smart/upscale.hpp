// Upscale: the whole document enlarged by 2 or 4. Every layer's bitmap is resampled with
// Lanczos3 and sharpened (an unsharp mask, then an edge-guided pass), positions and text sizes
// follow and the canvas grows by the same factor.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"
#include "engine/document/document.hpp"

namespace vx {

struct UpscaleParams {
    std::uint32_t factor = 2;  // 2 or 4
    float sharpen = 0.6f;      // unsharp amount
    float edge_detail = 0.8f;  // edge-guided sharpening; 0 or less turns it off
};

// The most pixels an enlarged canvas, or an enlarged layer bitmap, may have.
inline constexpr std::uint64_t kUpscaleMaxPixels = 120'000'000;

// What upscale_document says to a factor other than 2 and 4.
inline constexpr const char* kUpscaleBadFactor = "Upscale works by 2 or 4 only";

// What upscale_document says when it was asked to stop.
inline constexpr const char* kUpscaleStopped = "Upscale stopped";

// Enlarges the document in place; on refusal fails with the message and changes nothing. Once
// `stop` is requested it ends between steps failing with kUpscaleStopped, leaving the document
// partly enlarged: a caller that asked to stop drops it. With `progress` the share of the work
// done (0 to 1) is stored there after every step and band, as the object removal does; the
// pixels are the same with it or without.
Status upscale_document(Document& document, const UpscaleParams& params, const std::stop_token& stop = {},
                        std::atomic<float>* progress = nullptr);

// The bitmap enlarged by the factor and sharpened; none once `stop` is requested. `progress`
// gets the share of this bitmap's work done, scaled into [from, from + span].
RgbaBitmap upscale_image(const RgbaBitmap& src, const UpscaleParams& params);
std::optional<RgbaBitmap> upscale_image(const RgbaBitmap& src, const UpscaleParams& params, const std::stop_token& stop,
                                        std::atomic<float>* progress = nullptr, float from = 0.0f, float span = 1.0f);

// The edge-guided step of pixel i of `out` (changed in place), whose edge strength (the Sobel
// magnitude of its luma) is `edge`: R, G, B pushed away from the blurred picture by the
// smooth-stepped edge strength times edge_detail.
void edge_sharpen_pixel(std::span<std::uint8_t> out, float edge, const RgbaBitmap& blurred, std::size_t i,
                        float edge_detail);

}  // namespace vx
