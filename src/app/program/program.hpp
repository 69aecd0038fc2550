// The running program: the App record with its start-up, in a fixed order from the settings
// files and the command line, and its per-frame update, which routes every screen, takes over
// background results, guards closing, runs the sheets and the About overlay, and sends window
// commands. The top of the interface: nothing below includes it.
#pragma once

#include <memory>

#include "app/framework/job_runner.hpp"
#include "app/room/app.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/frame.hpp"

namespace vx {

class Program final : public App, public FrameHandler {
public:
    Program(LaunchOptions options, const CreationContext& context);

    void update(Frame& frame) override;

private:
    void frame_window_icon(Frame& frame);
    void frame_poll_job();
    void frame_title(Frame& frame);
    void frame_window_placement(Frame& frame);
    void frame_close_guard(Frame& frame);
    void frame_dropped_files(Frame& frame);
    void frame_sheet_animation();
    void frame_screen(Frame& frame);
    void frame_discard_dialog(Frame& frame);
    void frame_about(Frame& frame);
    void handle_job_result(JobResult result, float seconds, JobTicket ticket, JobScope scope, Tool owner);
    void apply_launch_choices();
};

// The application creator handed to the window runner.
std::unique_ptr<FrameHandler> create_app(LaunchOptions options, const CreationContext& context);

}  // namespace vx
