// The eight sample photos compiled into the program: their names, titles and order (the order is
// the sample number used everywhere), decoding a sample by name or number, and bringing one to a
// requested size. Safe to call from any thread: they read only the embedded bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

struct SamplePhoto {
    std::string_view name;   // selects the sample in code
    std::string_view title;  // what the photo picker calls a picked sample
    std::string_view asset;  // the JPEG under assets/
    std::uint32_t width;
    std::uint32_t height;
};

inline constexpr std::size_t kSampleCount = 8;

inline constexpr std::array<SamplePhoto, kSampleCount> kSamplePhotos{{
    {"hero", "Coastal Twilight", "samples/hero.jpg", 1536, 1024},
    {"mountains", "Valley Railway", "samples/mountains.jpg", 1200, 800},
    {"dog", "Park Walk", "samples/dog.jpg", 1200, 800},
    {"forest", "Forest Path", "samples/forest.jpg", 1200, 800},
    {"beach", "Coastline", "samples/beach.jpg", 1200, 800},
    {"city", "City Corner", "samples/city.jpg", 1200, 800},
    {"desert", "Desert Dunes", "samples/desert.jpg", 1280, 853},
    {"flower", "Window Flowers", "samples/flower.jpg", 1200, 800},
}};

// The row of the named sample (exact, case-sensitive); any other name gives the hero row.
const SamplePhoto& sample_photo(std::string_view name);

// The named sample decoded to RGBA; an unknown name gives the hero photo. When decoding fails
// the result is an 8 x 8 transparent bitmap, so it always has at least one pixel.
RgbaBitmap sample_image(std::string_view name);

// Encoded sample bytes as RGBA; an 8 x 8 transparent bitmap when they do not decode.
RgbaBitmap decode_sample(std::span<const std::uint8_t> bytes);

// The sample of that number, taken modulo 8.
RgbaBitmap sample_by_index(std::size_t number);

// The named sample at exactly width x height (0 counts as 1), resized with Lanczos3 without
// keeping the aspect ratio; a copy when it already has that size. A size beyond the program's
// picture limits (32768 a side, 120 megapixels) is brought within them, proportions kept.
RgbaBitmap placeholder_image(std::string_view name, std::uint32_t width, std::uint32_t height);

struct PixelSize {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const PixelSize&) const = default;
};

// The size placeholder_image gives for a request.
PixelSize placeholder_size(std::uint32_t width, std::uint32_t height);

}  // namespace vx
