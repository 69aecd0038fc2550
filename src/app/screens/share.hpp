// The Share screen: where an edit leaves the program. The user picks a picture format (with a
// JPEG quality) and a size preset, writes the flattened picture into the save folder with one
// press ("Save to device"), exports it under a chosen name ("Save as…"), saves the editable
// project or opens the save folder.
//
// The logic under it (names, presets, the two export flows) is room/picture_export.hpp.
#pragma once

#include <string_view>

#include "app/room/app_fwd.hpp"
#include "app/room/picture_export.hpp"

namespace vx {

// ---- drawing

// The frame draws the screen: the top bar in a 56-high header, the sheet in the scrolling body
// below it, then the status toast.
// The top bar: back to the editor, the title, and Done (back to Home).
void share_top_bar(App& app);
// The sheet's column, inside the screen's scroll area.
void share_sheet(App& app);
// The three format chips (JPG, PNG, WEBP) under the row key `key`; true when the choice changed.
bool export_format_setting(ExportFormat& format, std::string_view key = "share-fmt");
// The four size chips; true when the choice changed.
bool export_size_setting(std::size_t& size);

}  // namespace vx
