// The Drive tab of the Home screen: the pictures and projects in the save folder, newest first,
// then the recently opened files that lie elsewhere, as a grid of thumbnail tiles; a tap opens
// the file. Without any file the tab shows its empty state, whose button opens the create sheet.
//
// The listing is rebuilt every frame the tab is drawn; the thumbnails come from the thumbnail
// loader, so a tile shows its picture once it is decoded. The listing and the grid geometry are
// plain functions (tested without a window).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class App;

// One file of the listing: its path and its modification time in whole seconds since
// 1970-01-01 UTC (0 for a recent file from elsewhere).
struct DriveEntry {
    std::string path;
    std::uint64_t modified = 0;
    bool operator==(const DriveEntry&) const = default;
};

// One entry of the save folder as a listing entry, or nothing: only regular files (a link is
// taken for what it leads to) with a picture or project extension in any letter case, whose
// modification time is not before 1970.
std::optional<DriveEntry> drive_file_filter(const std::filesystem::directory_entry& entry);

// The save folder's files (not recursive) through drive_file_filter, newest first with equal
// times in the folder's order, then every recent path that names none of them (compared by
// components), in the recent list's order, with time 0. An unreadable folder lists nothing of
// its own.
std::vector<DriveEntry> drive_listing(const std::string& folder, const std::vector<std::string>& recent);

// Grid geometry for an available width: floor(W / 160) columns, kept to 2..8, and the tile
// width that fills the row with 8-point gaps.
int drive_columns(float width);
float drive_tile_width(float width, int columns);

// The tile's caption: the path's last component, invalid UTF-8 shown as U+FFFD.
std::string drive_file_label(std::string_view path);

// ---- drawing (inside the Home screen's body, under the top bar)
void drive_body(App& app);

}  // namespace vx
