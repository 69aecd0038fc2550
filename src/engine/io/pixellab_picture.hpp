// The picture operations of the PixelLab import: the crop record (crop, quarter turns,
// mirrors, elliptical mask), quarter turns, resizing on premultiplied alpha, the linear
// background gradient, the plain stand-in of a missing picture, key-colour removal, colour
// overlay and the perspective warp of a text. None fails: input they cannot use leaves the
// picture as it was (the gradient alone refuses).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/bitmap.hpp"
#include "engine/io/pixellab_json.hpp"

namespace vx {

struct WarpPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct WarpedPicture {
    RgbaBitmap picture;
    float origin_x = 0.0f;  // the top-left of the corners' box
    float origin_y = 0.0f;
};

RgbaBitmap pixellab_crop_image(const RgbaBitmap& picture, const JsonValue& crop);
// Whole quarter turns only (the angle rounded, modulo 360): 90 clockwise, 180, 270.
RgbaBitmap rotate_quarter_turns(const RgbaBitmap& picture, double degrees);
RgbaBitmap fit_picture_to_size(const RgbaBitmap& picture, std::uint32_t width, std::uint32_t height);
// The bgGradientV2 text drawn at width x height, or none when the text is unusable.
std::optional<RgbaBitmap> render_pixellab_gradient(std::string_view gradient, std::uint32_t width,
                                                   std::uint32_t height);
Rgba lerp_rgba(const Rgba& a, const Rgba& b, float t);
// An ellipse for "oval", "circle" and "ellipse", a full rectangle for every other name.
RgbaBitmap draw_plain_shape(std::uint32_t width, std::uint32_t height, Rgba colour, std::string_view shape);
// remove_colour is the shapeRemoveColorCT array: key colour (ARGB) and tolerance.
void remove_key_colour(RgbaBitmap& picture, const JsonArray& remove_colour);
void overlay_colour(RgbaBitmap& picture, Rgba colour);
// The size of the warp's output for these corners, or none when warp_text_quad would return
// the picture unwarped (corners not finite or too far out, or a box beyond the import limits).
std::optional<std::array<std::uint32_t, 2>> warp_box_size(const std::array<WarpPoint, 4>& corners);
// Corners top-left, top-right, bottom-right, bottom-left of the source picture.
WarpedPicture warp_text_quad(const RgbaBitmap& picture, const std::array<WarpPoint, 4>& corners);

}  // namespace vx
