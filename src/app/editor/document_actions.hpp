// Document actions of the application: the operations on the App that change the document as
// a whole or record its steps. Undo and redo (in-tool stacks while a tool is open, the History
// otherwise), the selection rules, leaving the editor, starting a collage, and choosing where a
// project is saved. They run on the interface thread and speak to the user only through the
// status line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/tools/layout.hpp"
#include "app/shell/app.hpp"
#include "app/shell/file_dialogs.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/creative/collage.hpp"

namespace vx {

// Undo and redo: while a tool is open they move between tool_undo and tool_redo silently;
// otherwise they step the History, mark the document unsaved and say "Undo" or "Redo".
void undo(App& app);
void redo(App& app);

// The selection stays on its layer while that layer exists, else moves to the top layer (none
// without layers).
void validate_selected_layer(App& app);
// The selected layer when it exists; else the topmost Photo layer, else the top layer (stored as
// the selection); none without layers.
std::optional<std::uint64_t> ensure_selected_layer(App& app);

// Home when nothing is unsaved and no tool is open, else the discard dialog (without closing).
void leave_editor(App& app);

// How a collage starts for a number of pictures.
struct CollageStart {
    const char* layout;         // layout name
    std::uint8_t layout_index;  // its row in the collage layout table
};
CollageStart collage_start_layout(std::size_t pictures);

// The start canvas is canvas preset 0 (2048 x 2048).
inline constexpr float kCollageStartSpacing = 0.015f;
inline constexpr Rgba kCollageStartBackground{233, 228, 218, 255};

// Grid's canvas sizes, indexed by the collage state's canvas preset.
struct CollageCanvasPreset {
    const char* label;
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr std::array<CollageCanvasPreset, 4> kCollageCanvasPresets{{
    {"1:1", 2048, 2048},
    {"4:5", 1728, 2160},
    {"9:16", 1215, 2160},
    {"16:9", 2560, 1440},
}};

// The renderer's settings for a collage state (a preset past the table counts as the last).
CollageParams collage_params(const CollageState& state);

// A new document "Collage" of the pictures in the start layout, with the Collage tool open over
// it (its state holds the pictures and the start settings; its opening snapshot is the new
// layer list).
void start_collage(App& app, const std::vector<RgbaBitmap>& pictures);

// Grid's refresh: the document's layers and canvas become the collage of the state's photos in
// its layout and settings, the top layer selected; nothing without a collage state.
void refresh_collage_preview(App& app);

// The save dialog of "Save project": its title, proposed name and the two project filters.
inline constexpr const char* kSaveProjectTitle = "Save Velunatrix project";
std::vector<FileFilter> project_save_filters();
std::optional<std::string> choose_project_path(const App& app);

// The project path with "vnp" appended when its file name has no extension.
std::string project_path_with_extension(std::string path);

}  // namespace vx
