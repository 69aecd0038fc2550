// Native file dialogs: open one file, open several, save one, each with named extension filters.
// They use GTK 3's GtkFileChooserNative, which goes through the desktop portal where one runs.
// The blocking forms hold the interface thread until the user answers (they only run on an
// explicit action). The open dialog also comes in a form that leaves the frame loop running:
// it is shown, and each frame polls it, pumping GTK's events, until its answer arrives, so the
// window keeps drawing and answering the window manager meanwhile. Without a display every
// dialog answers as if the user had cancelled.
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

// ---- the open dialog that leaves the frame loop running (interface thread only)

// Shows the dialog; false when none could be shown (no display, or one is already showing).
bool begin_open_dialog(const std::string& title, const std::vector<FileFilter>& filters, bool multiple);
// Whether a dialog begun above still awaits its answer.
bool open_dialog_showing();
// Once a frame while one is showing: its answer once it has come (the chosen paths, empty when
// cancelled), else nothing; asks for the next frame soon so the poll goes on.
std::optional<std::vector<std::string>> poll_open_dialog();

}  // namespace vx
