// Native file dialogs: open one file, open several, save one, each with named extension filters.
// They use GTK 3's GtkFileChooserNative, which goes through the desktop portal where one runs,
// and block the interface thread until the user answers (they only run on an explicit action).
// Without a display they answer as if the user had cancelled.
//
// The name rules a dialog's answer goes through are plain functions, so tests never open one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct FileFilter {
    std::string name;                     // "Velunatrix project (.vnp)"
    std::vector<std::string> extensions;  // without dots, lower case: "vnp"
};

// The glob pattern of an extension in any letter case: "vnp" -> "*.[vV][nN][pP]".
std::string extension_pattern(std::string_view extension);

// Whether the file name (the path's last component) has an extension: a "." after its first
// character.
bool has_extension(std::string_view path);

// A chosen save path whose file name has no extension gets the first extension of the filter the
// user had selected, so "Legacy project (.vxproj)" saves a legacy project under "name.vxproj".
std::string with_filter_extension(std::string path, const FileFilter* selected);

// The dialogs; nothing (or an empty list) when the user cancels or no dialog can be shown.
std::optional<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters);
std::vector<std::string> open_files_dialog(const std::string& title, const std::vector<FileFilter>& filters);
std::optional<std::string> save_file_dialog(const std::string& title, const std::string& proposed_name,
                                            const std::vector<FileFilter>& filters);

}  // namespace vx
