// What flattening a document gives, found without flattening it where one layer shows as it is:
// the reduced picture of a project's preview made from that layer, or from the flattened canvas
// otherwise, the same bytes either way.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// The bitmap flatten_document(doc) reproduces byte for byte, when its top showing layer is an
// opaque Normal layer at full opacity covering the canvas exactly (nothing below shows through
// it): that layer's own pixels, shared; null otherwise.
SharedBitmap flattened_as_layer(const Document& doc);

// resize_area(flatten_document(doc), width, height), or the flattened canvas itself at its own
// size, without the full-size flattened copy where flattened_as_layer gives the picture.
RgbaBitmap flatten_reduced(const Document& doc, std::uint32_t width, std::uint32_t height);

}  // namespace vx
