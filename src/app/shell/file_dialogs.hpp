// Native file dialogs: open one file, open several, save one, each with named extension filters.
// They use GTK 3's GtkFileChooserNative, which goes through the desktop portal where one runs.
// None holds the interface thread: each is shown and then polled once a frame until its answer
// arrives. Without a display no dialog can be shown, which the callers take as a cancel.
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

// ---- the dialogs, which leave the frame loop running (interface thread only)
// One dialog shows at a time. It is shown, and each frame polls it, pumping GTK's events, until
// its answer arrives, so the window keeps drawing and answering the window manager meanwhile.

// Shows the open dialog; false when none could be shown (no display, or one is already showing).
bool begin_open_dialog(const std::string& title, const std::vector<FileFilter>& filters, bool multiple);
// Whether an open dialog begun above still awaits its answer.
bool open_dialog_showing();
// Once a frame while one is showing: its answer once it has come (the chosen paths, empty when
// cancelled), else nothing; asks for the next frame soon so the poll goes on.
std::optional<std::vector<std::string>> poll_open_dialog();

// What a save dialog is shown with.
struct SaveDialogRequest {
    std::string title;
    std::string proposed_name;
    std::vector<FileFilter> filters;
    std::string folder;  // the folder it starts in; empty leaves it to the chooser
};

// The folder a save dialog starts in when it should start in `folder`: that folder, absolute,
// made when it is missing (the save folder is made on its first use); when it cannot be made, the
// nearest folder above it that exists; "" when there is none.
std::string dialog_start_folder(const std::string& folder);

// Shows the save dialog with the proposed name, in the request's folder, asking before it
// overwrites a file; false when none could be shown.
bool begin_save_dialog(const SaveDialogRequest& request);
// Whether a save dialog begun above still awaits its answer.
bool save_dialog_showing();
// The save dialog's answer: the chosen path (with_filter_extension of the filter the user had
// selected), none when cancelled.
struct SaveDialogAnswer {
    std::optional<std::string> path;
};
// As poll_open_dialog, for the save dialog.
std::optional<SaveDialogAnswer> poll_save_dialog();

}  // namespace vx
