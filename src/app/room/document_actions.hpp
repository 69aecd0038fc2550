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

#include "app/framework/document_steps.hpp"
#include "app/shell/file_dialogs.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

class App;

// Undo and redo: while a tool is open they move between tool_undo and tool_redo silently;
// otherwise they step the History, mark the document unsaved and say "Undo" or "Redo". A job
// still awaited is let go first (let_go_job_for_step), so its result never lands on the
// document the step leaves.
void undo(App& app);
void redo(App& app);

// Home when nothing is unsaved and no tool is open, else the discard dialog (without closing).
void leave_editor(App& app);

// A new document "Collage" of the pictures in the start layout, with Grid opened over it (its
// state holds the pictures and the start settings; its opening snapshot is the new layer list).
void start_collage(App& app, std::vector<SharedBitmap> pictures);

// The save dialog of "Save project": its title, proposed name and the two project filters.
inline constexpr const char* kSaveProjectTitle = "Save Velunatrix project";
std::vector<FileFilter> project_save_filters();

// The project path with "vnp" appended when its file name has no extension.
std::string project_path_with_extension(std::string path);

}  // namespace vx
