// Exporting the picture: the size presets, the saved file's name and its clash suffix, and the
// two export flows, "Save to device" (the save folder at a size preset) and "Save as…" (a chosen
// path at full size), with "Open folder". Plain logic over the App, tested without a window;
// the Share screen and the editor's quick export call it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/file_dialogs.hpp"
#include "engine/core/result.hpp"
#include "engine/io/export.hpp"

namespace vx {

class App;

// ---- size presets: the chip label and the longest side the saved copy may have (0: no limit)
struct ExportSizePreset {
    std::string_view label;
    std::uint32_t limit;
};
inline constexpr std::array<ExportSizePreset, 4> kExportSizes{{
    {"Original", 0},
    {"4K", 3840},
    {"2048", 2048},
    {"1080", 1080},
}};

// The texts of the screen that the flows report.
// The sheet's words for the save folder, which opens in the desktop's file manager.
inline constexpr std::string_view kOpenFolderHint = "Show saved photos in your file manager";
inline constexpr std::string_view kShareNote =
    "Posting to social apps isn't part of this offline desktop app \u2014 save, then share the file from your file "
    "manager.";

struct CanvasSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const CanvasSize&) const = default;
};

// The size the saved copy gets under a preset: unchanged when the longer side is within the
// limit, else scaled so the longer side equals it (each side rounded half up, at least 1).
CanvasSize export_target_size(CanvasSize canvas, std::size_t preset);

// Keeps Unicode letters and digits, the space, '-' and '_'; invalid UTF-8 is dropped.
std::string file_name_filter(std::string_view text);

// "{name}-{time}.{ext}" with the name filtered, trimmed and its spaces made '-'
// ("Velunatrix" when nothing is left), the name kept to kSavedNameLimit bytes.
inline constexpr std::size_t kSavedNameLimit = 200;
std::string saved_picture_name(std::string_view document_name, std::string_view time36, ExportFormat format);

// Whether a file of any kind (a dangling link too) has the path: false only when the file system
// says there is no such file; a look-up that fails for any other reason (the folder may not be
// searched, a part of the path is no folder, the path is too long) gives the file system's text.
Result<bool> path_taken(const std::string& path);

// The path in `folder` for `name` that no existing file takes, asking `taken` about each: the
// name itself, else with "-2", "-3", … up to kClashSuffixLimit before its extension. A look-up
// that fails ends the search with its text, and so does a folder that has every one of those
// names.
inline constexpr unsigned kClashSuffixLimit = 9999;
Result<std::string> unclashed_path(const std::string& folder, const std::string& name,
                                   const std::function<Result<bool>(const std::string&)>& taken);

// The name the "Save as…" dialog proposes: the unfiltered document name, "-velunatrix." and the
// extension.
std::string export_dialog_name(std::string_view document_name, ExportFormat format);

// A chosen export path whose extension names no picture format gets the selected format's
// extension in place of its own (or added when it has none).
std::string export_path_with_format(const std::string& path, ExportFormat selected);

// Refuses (with the status text) while a job is awaited; otherwise applies an open tool and
// refuses when that started a job. True when the export may go ahead.
bool ready_to_export(App& app);

// Writes the document into the save folder at the chosen size preset under a name no file there
// has; the path written, or none. The outcome also goes to the status ("Save failed: …" when
// the folder cannot be looked into or nothing could be written).
std::optional<std::string> save_to_device(App& app);

// The native save dialog of "Save as…": given the title, the proposed name, the filter's name
// and its extension; the chosen path, or none when cancelled.
using ExportPathChooser = std::function<std::optional<std::string>(
    std::string_view title, std::string_view proposed, std::string_view filter_name, std::string_view extension)>;

// "Save as…": exports the document at full size to a path chosen through `choose`.
void save_picture_as(App& app, const ExportPathChooser& choose);
inline constexpr const char* kExportDialogTitle = "Export image";
// The save dialog of "Save as…": the title, the proposed name, the chosen format's one filter,
// starting in the save folder.
SaveDialogRequest picture_save_request(const App& app);
// The Share screen's "Save as…": shows the save dialog with the chosen format's one filter; its
// answer comes on a later frame (frame_save_dialog) and goes to save_picture_as. Nothing while a
// job is awaited or a save dialog already shows.
void begin_save_picture_as(App& app);

// "Open folder": creates the save folder and shows it in the file manager. A file manager that
// cannot be started (its helper not installed) is told in the status; nothing else is reported.
void open_save_folder(App& app);

}  // namespace vx
