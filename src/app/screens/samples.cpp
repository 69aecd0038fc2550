// Decoding and sizing the compiled-in sample photos. Nothing is cached: a sample is decoded from
// the embedded JPEG whenever it is asked for, on whichever thread asks.
#include "app/screens/samples.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/assets.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {
namespace {

// What a sample that cannot be decoded becomes: still a picture, with at least one pixel.
RgbaBitmap undecodable_sample() { return RgbaBitmap(8, 8); }

}  // namespace

// A wild request is kept within the picture limits every other picture obeys, so it costs a
// large picture rather than an allocation failure.
PixelSize placeholder_size(std::uint32_t w, std::uint32_t h) {
    w = std::max<std::uint32_t>(w, 1);
    h = std::max<std::uint32_t>(h, 1);
    double scale = 1.0;
    scale = std::min(scale, double(kMaxImportSide) / w);
    scale = std::min(scale, double(kMaxImportSide) / h);
    scale = std::min(scale, std::sqrt(double(kMaxImportPixels) / (double(w) * h)));
    if (scale >= 1.0) return {w, h};
    return {std::clamp<std::uint32_t>(static_cast<std::uint32_t>(w * scale), 1, kMaxImportSide),
            std::clamp<std::uint32_t>(static_cast<std::uint32_t>(h * scale), 1, kMaxImportSide)};
}

const SamplePhoto& sample_photo(std::string_view name) {
    for (const SamplePhoto& s : kSamplePhotos)
        if (s.name == name) return s;
    return kSamplePhotos[0];
}

RgbaBitmap decode_sample(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return undecodable_sample();
    Result<RgbaBitmap> decoded = load_image_memory(bytes);
    if (!decoded.ok() || decoded->empty()) return undecodable_sample();
    return std::move(decoded).value();
}

RgbaBitmap sample_image(std::string_view name) { return decode_sample(asset(sample_photo(name).asset)); }

RgbaBitmap sample_by_index(std::size_t number) { return sample_image(kSamplePhotos[number & 7].name); }

RgbaBitmap placeholder_image(std::string_view name, std::uint32_t width, std::uint32_t height) {
    const PixelSize size = placeholder_size(width, height);
    RgbaBitmap photo = sample_image(name);
    if (photo.width == size.width && photo.height == size.height) return photo;
    return resize_image(photo, size.width, size.height, ResizeFilter::Lanczos3);
}

}  // namespace vx
