// Saving the project on a job. The save writes a copy of the document (its layer bitmaps are
// shared and never change in place) on a thread of the App's job runner and reports the share
// of the work done; the file is replaced atomically only once it is whole. Meanwhile the
// document is read-only: a progress card covers every screen and takes the pointer and the
// keyboard focus, shortcuts do nothing, files dropped meanwhile open after it, and a close
// request waits for the save to end. The discard
// dialog's "Save project" continues (closing, opening the waiting file, going Home) only once
// the project is written; a failed save brings the dialog back.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/job_runner.hpp"
#include "app/shell/channel.hpp"
#include "app/shell/clock.hpp"
#include "engine/core/result.hpp"

namespace vx {

class App;
struct Frame;

inline constexpr std::string_view kSavingProjectTitle = "Saving project\u2026";

// What waits for the save: the discard dialog's next step.
struct AfterSave {
    bool close = false;               // the window closes
    std::optional<std::string> open;  // this file opens; with neither, the Home screen comes
};

struct ProjectSave {
    std::string path;
    std::shared_ptr<std::atomic<float>> progress = std::make_shared<std::atomic<float>>(0.0f);
    std::optional<Channel<Status>::Receiver> done;
    JobTicket ticket = JobTicket::None;
    MonoTime started;
    std::optional<AfterSave> then;
    std::vector<std::string> held_drops;  // files dropped while it ran, opened after it
};

// Starts writing the App's document to `path` (extension already settled); the App's `saving`
// holds the running save until frame_project_save takes its end.
void start_project_save(App& app, std::string path);

// The discard dialog's answer "Save project" once the save has started: the dialog closes and
// its step waits for the save.
void continue_after_save(App& app);

// Early in every frame: takes a finished save (then "Project saved", the project path, the
// recent list and the unsaved flag, and the step that waited for it; or "Save failed: " and the
// reason), and while a save runs takes the frame's key presses, drops and close request away.
void frame_project_save(App& app, Frame& frame);

// The progress card over the whole window while a save runs.
void project_save_overlay(const App& app);

}  // namespace vx
