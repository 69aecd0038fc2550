// Image resampling to any size: Lanczos3 (added pictures, document resize, upscaling, export
// sizes), Catmull-Rom (straightening), triangle (working copies, blurred backgrounds), an
// area-averaging box scaler (thumbnails, previews) and nearest-neighbour (pixelation).
//
// The filters are separable; when reducing, their support is widened by the reduction so every
// source pixel counts. On straight-alpha pixels colour is weighted by alpha, so the colour of
// transparent pixels does not bleed into their neighbours.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"

namespace vx {

enum class ResizeFilter : std::uint8_t {
    Nearest,     // the source pixel under each target pixel's centre
    Box,         // each target pixel is the mean of the source area it covers
    Triangle,    // bilinear
    CatmullRom,  // bicubic, B = 0, C = 0.5
    Lanczos3,
};

// How the four channels relate.
enum class AlphaMode : std::uint8_t {
    Straight,       // colour weighted by alpha, then divided by the filtered alpha
    Premultiplied,  // the caller premultiplied already: all four channels filtered alike
};

// A new bitmap of exactly width x height; a copy when the size is already that. A zero width or
// height gives an empty bitmap of that size; an empty source gives a transparent one.
RgbaBitmap resize_image(const RgbaBitmap& src, std::uint32_t width, std::uint32_t height, ResizeFilter filter,
                        AlphaMode alpha = AlphaMode::Straight);

// The block of width x height at (part_x, part_y) of resize_image(src, full_width, full_height,
// filter, alpha), pixel for pixel, made without the rest of the resized picture. The block must
// lie inside the full size.
RgbaBitmap resize_image_part(const RgbaBitmap& src, std::uint32_t full_width, std::uint32_t full_height,
                             std::uint32_t part_x, std::uint32_t part_y, std::uint32_t width, std::uint32_t height,
                             ResizeFilter filter, AlphaMode alpha = AlphaMode::Straight);

// The fast area-averaging scaler of thumbnails and previews (resize_image with Box).
RgbaBitmap resize_area(const RgbaBitmap& src, std::uint32_t width, std::uint32_t height);

}  // namespace vx
