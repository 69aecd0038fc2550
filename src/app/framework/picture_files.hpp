// Pictures loaded from files the user chose or dropped, with what the user is told about each:
// the same words on every route (the main open, drops on the editor, Grid's "+ Photos",
// Sticker's "From file"). Only load_picture_telling touches the editor, so a job thread may
// load the others.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

// The status after opening a picture whose data ended early: what was read is shown.
inline constexpr std::string_view kPartlyReadPicture = "The file is damaged; only part of it could be read";

// One file's picture and what to say about it.
struct LoadedPicture {
    std::string path;
    std::optional<RgbaBitmap> picture;  // none when it could not be read at all
    // Empty when all went well; "Could not open: " and the reason for a file that is broken,
    // too large or no picture; kPartlyReadPicture for a damaged one whose readable part came.
    std::string message;
};

// Loads one file (any thread).
LoadedPicture load_picture_saying_why(const std::string& path);

// Loads the files on the worker pool, several at once, and gives them back in the order given;
// `done`, when given, counts up to 1 as they come.
std::vector<LoadedPicture> load_pictures_saying_why(const std::vector<std::string>& paths,
                                                    std::atomic<float>* done = nullptr);

class EditorContext;

// One file's picture for a tool on the interface thread, its message set as the status: none
// for a file that does not load; a partly read one is given (a caller that then sets a status
// of its own says that last).
std::optional<RgbaBitmap> load_picture_telling(EditorContext& app, const std::string& path);

}  // namespace vx
