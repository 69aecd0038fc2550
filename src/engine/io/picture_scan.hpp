// The picture-folder scan behind the photo picker: which folders to look in, the walk that keeps
// picture and project files three folder levels deep with their modification times, and the
// order of the result, newest first. The walk reads folder listings and metadata only; the
// thumbnail loader's decoding of one found file and its 280 x 280 thumbnail sit here as well.
//
// The walk follows no link to a folder (a link cycle or a link to a huge tree cannot trap it),
// takes only regular files, skips names that start with "." and stops at kScanEntryLimit
// entries. Nothing here reports to the user: unreadable folders and entries are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/io/user_folders.hpp"

namespace vx {

// One file the walk found: the album it shows under, its path and its modification time in
// whole seconds since 1970-01-01 UTC (0 for earlier times).
struct ScannedPicture {
    std::string album;
    std::string path;
    std::uint64_t modified = 0;
    bool operator==(const ScannedPicture&) const = default;
};

inline constexpr std::uint32_t kScanMaxLevel = 3;     // folder levels below a picture folder
inline constexpr std::size_t kScanEntryLimit = 5001;  // the scan stops once this many are found

// The extensions the walk takes, compared after ASCII lower-casing.
inline constexpr std::string_view kPictureExtensions[] = {
    "png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp", "vnp", "vxproj",
};

// True when the file name's extension (after its last dot; a name whose only dot leads has none)
// is one of kPictureExtensions, in any letter case.
bool is_picture_file_name(std::string_view name);

// The entries of a path list split at each semicolon outside double quotes, the quotes removed;
// empty entries stay as empty paths.
std::vector<std::string> split_path_list(std::string_view list);

// The folders to scan, in order: exactly the entries of the pictures variable when it is given
// (unchecked), else the Pictures folder, OneDrive/Pictures, the Desktop, the Downloads folder and
// Captures in the Videos folder, each once, of those that exist as folders. The home folder is
// user_profile, else home (nothing without either); the user folders come from `lookup`
// (user_folder_in), the English ones under the home folder without it.
std::vector<std::string> picture_folders_from(const char* pictures_variable, const char* user_profile, const char* home,
                                              const UserFolderLookup& lookup = {});
// The same from VELUNATRIX_PICTURES, USERPROFILE, HOME and the desktop's user folders.
std::vector<std::string> picture_folders();

// The folder's last path component, or "Photos" when it has none (a root, an empty path).
std::string folder_album_name(std::string_view folder);

// Appends the pictures under folder (level 0 is the folder itself) to entries, depth first, each
// folder's entries in name order. Files at level 0 take the given album name, deeper ones the name
// of the folder that holds them. Returns false once the entry limit ended the scan.
bool walk_pictures(const std::string& folder, const std::string& album, std::uint32_t level,
                   std::vector<ScannedPicture>& entries);

// Walks every folder under its album name and sorts the list by modification time, newest first,
// keeping the walk's order among equal times.
std::vector<ScannedPicture> scan_picture_folders(const std::vector<std::string>& folders);

// ---- thumbnails of found files

inline constexpr std::uint32_t kThumbnailSide = 280;

// A thumbnail decode that may hold more than this waits its turn: one at a time.
inline constexpr std::uint64_t kLightThumbnailBytes = 64ull << 20;

// Called, before the memory is taken, by a thumbnail decode that will hold more than
// kLightThumbnailBytes (it may be called more than once).
using ThumbnailAdmission = std::function<void()>;

// The picture a thumbnail shows, as small as the thumbnail allows: a project's stored preview,
// else the project flattened at a reduction (opened for a thumbnail: no fonts are registered);
// a JPEG decoded reduced by libjpeg's scaling, any other file decoded whole under the import
// limits. Nothing when the file cannot be read. `heavy` is called before a large decode.
std::optional<RgbaBitmap> load_thumbnail_source(const std::string& path, const ThumbnailAdmission& heavy);

// The 280 x 280 thumbnail of a file (load_thumbnail_source, then thumbnail_image); the large
// decodes of all threads take turns, so thumbnails decoded at once hold at most one large
// picture between them.
std::optional<RgbaBitmap> load_thumbnail(const std::string& path);

// The 280 x 280 thumbnail: the fast area scaler brings the shorter side to 280, then the centre
// is cut out after a Lanczos3 cover fit. An empty picture gives a transparent thumbnail.
RgbaBitmap thumbnail_image(const RgbaBitmap& picture);

}  // namespace vx
