// Loading a picture file the user chose, telling what is wrong with it in the status the way
// every route that opens or adds a picture does: a file that does not load is named with the
// reason, one whose data ended early is kept with a note that it is damaged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

class EditorContext;

// The status after opening a picture whose data ended early: what was read is shown.
inline constexpr std::string_view kPartlyReadPicture = "The file is damaged; only part of it could be read";

// "Could not open: {reason}": what a file that does not load says.
std::string could_not_open_text(std::string_view reason);

// The picture of a file (load_image_file, under the import limits). One that does not load
// sets the status to could_not_open_text and gives none; one partly read is given and sets the
// status to kPartlyReadPicture (a caller that then sets a status of its own says that last).
std::optional<RgbaBitmap> load_picture_telling(EditorContext& app, const std::string& path);

}  // namespace vx
