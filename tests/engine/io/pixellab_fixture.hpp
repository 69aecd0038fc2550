// Synthetic PixelLab archives for the import tests and the fuzz corpus: a zip of data.plab,
// pictures and fonts laid out as the PixelLab app stores them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx::test {

using Bytes = std::vector<std::uint8_t>;

struct PlabArchive {
    std::vector<std::pair<std::string, Bytes>> entries;  // in directory order

    PlabArchive& add(std::string name, std::string_view text);
    PlabArchive& add(std::string name, Bytes bytes);
    PlabArchive& picture(std::string name, const RgbaBitmap& picture);  // as PNG
    Bytes zip() const;                                                  // deflated entries
};

// A picture with distinct pixels (x, y and seed in the channels), fully opaque.
RgbaBitmap plab_pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed);

// A data.plab of canvas 1080 x 1080 whose objects live in an 800 x 800 space (scale 2 onto the
// 1600 x 1600 canvas), with the given root members (without braces) and objects
// ("id": {...} pairs, without braces) and objectsIds.
std::string plab_json(std::string_view root_members, std::string_view objects, std::string_view ids);

// The full sample: background photo with crop and turn, a picture with key colour removed
// and a colour overlay, a sticker, a shape redrawn as an oval, two texts (colour, font, bold
// and underline runs; one warped), an embedded font and a missing app font, unknown and
// unrendered keys, an unlisted object and a listed one that is not stored.
PlabArchive sample_plab_archive();
// A gradient background and nothing else.
PlabArchive gradient_plab_archive();

}  // namespace vx::test
