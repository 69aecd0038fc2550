// The project save on a job, its hand-over and its progress card. See project_save.hpp.
#include "app/room/project_save.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/text_lines.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/io/project.hpp"

namespace vx {

namespace {

// What the thread owns: the copy it writes and the sending end of its answer.
struct SaveTask {
    Document document;
    std::string path;
    std::shared_ptr<std::atomic<float>> progress;
    Channel<Status>::Sender sender;
};

}  // namespace

void start_project_save(App& app, std::string path) {
    auto [sender, receiver] = Channel<Status>::make();
    ProjectSave save;
    save.path = path;
    save.done = std::move(receiver);
    save.started = app.now();
    auto task = std::make_shared<SaveTask>(SaveTask{app.document, std::move(path), save.progress, std::move(sender)});
    // A thread that cannot start drops the task, and with it the sending end: the save ends
    // as failed in the next frame.
    JobRunner::Started job = app.jobs.start([task = std::move(task)](JobSender) mutable {
        const std::shared_ptr<SaveTask> mine = std::move(task);
        Status written = save_project(mine->document, mine->path, find_font, [&](float f) {
            mine->progress->store(std::clamp(f, 0.0f, 1.0f));
            request_repaint_from_any_thread();
        });
        mine->sender.send(std::move(written));
        request_repaint_from_any_thread();
    });
    save.ticket = job.ticket;
    app.saving = std::move(save);
}

void continue_after_save(App& app) {
    if (!app.saving) return;
    app.saving->then = AfterSave{app.close_pending, std::move(app.open_pending)};
    app.close_pending = false;
    app.open_pending.reset();
    app.sheet = Sheet::None;
}

void frame_project_save(App& app, Frame& frame) {
    if (!app.saving) return;
    ProjectSave& running = *app.saving;
    Status written = ok_status();
    const auto polled = running.done->try_receive(written);
    if (polled == Channel<Status>::Poll::Empty) {
        // The document is read-only until the save ends: shortcuts and drops wait, and so
        // does closing.
        frame.keys.clear();
        std::move(frame.dropped_files.begin(), frame.dropped_files.end(), std::back_inserter(running.held_drops));
        frame.dropped_files.clear();
        if (frame.close_requested) {
            frame.close_requested = false;
            frame.send(WindowCommand::cancel_close());
            if (!running.then) running.then = AfterSave{};
            running.then->close = true;
        }
        return;
    }
    ProjectSave ended = std::move(running);
    app.saving.reset();
    // What was dropped meanwhile comes now, unless the window is about to close.
    if (!ended.then || !ended.then->close)
        frame.dropped_files.insert(frame.dropped_files.begin(), std::make_move_iterator(ended.held_drops.begin()),
                                   std::make_move_iterator(ended.held_drops.end()));
    if (polled == Channel<Status>::Poll::Value && written.ok()) {
        app.project_path = ended.path;
        save_recent(app.recent_files, ended.path);
        app.unsaved = false;
        app.set_status("Project saved");
        if (ended.then) continue_after_discard(app, frame, ended.then->close, std::move(ended.then->open));
        return;
    }
    app.set_status("Save failed: " +
                   (polled == Channel<Status>::Poll::Value ? written.error() : std::string("the save could not run")));
    if (ended.then) {
        // The dialog asks again; nothing was closed or replaced.
        app.close_pending = ended.then->close;
        app.open_pending = std::move(ended.then->open);
        app.sheet = Sheet::Discard;
    }
}

void project_save_overlay(const App& app) {
    if (!app.saving) return;
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    const float width = std::clamp(ds.x - 80.0f, 240.0f, 360.0f), inner = width - 40.0f;
    // Keyboard focus leaves the screen below, so no text field there takes typing meanwhile.
    begin_modal_card("save-progress", width, 130, true);
    const float done = std::clamp(app.saving->progress->load(), 0.0f, 1.0f);
    outer_text(display_font(18), text_color(), kSavingProjectTitle);
    ImGui::Dummy(ImVec2(0, 12));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + inner, p.y + 8), im_color(surface_color()), 4.0f);
    if (done > 0)
        dl->AddRectFilled(p, ImVec2(p.x + std::max(8.0f, inner * done), p.y + 8), im_color(accent_color()), 4.0f);
    ImGui::Dummy(ImVec2(inner, 8));
    ImGui::Dummy(ImVec2(0, 8));
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d %%", int(std::floor(done * 100.0f)));
    outer_text(FontId{13}, muted_text_color(), percent);
    end_modal_card();
}

}  // namespace vx
