// The key scan of PixelLab objects (settings that are stored but not drawn, and keys the
// program does not know) and the fetch of a picture resource of the archive.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/core/bitmap.hpp"
#include "engine/io/pixellab_import.hpp"
#include "engine/io/pixellab_json.hpp"

namespace vx {

// The object keys of the format this program recognises: one text, ascending byte order,
// single spaces between the keys.
extern const std::string_view kPixellabKnownKeys;
bool is_known_pixellab_key(std::string_view key);

// The keys the import reads itself, passed over by the scan.
std::span<const std::string_view> pixellab_shape_keys();
std::span<const std::string_view> pixellab_text_keys();

// Adds one finding per member that is unknown, or a recognised feature that is on but not
// drawn, to the context's not-rendered set.
void scan_pixellab_keys(PixelLabImportContext& context, std::string_view id, const JsonValue& object,
                        std::span<const std::string_view> handled_keys);

// The picture a reference names, decoded under the import's decode budget, or none.
std::optional<RgbaBitmap> fetch_pixellab_resource(PixelLabImportContext& context, std::string_view reference);

}  // namespace vx
