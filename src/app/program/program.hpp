// The running program: the App record with its start-up, in a fixed order from the settings
// files and the command line, and its per-frame update, which routes every screen, takes over
// background results, guards closing, runs the sheets and the About overlay, and sends window
// commands. The top of the interface: nothing below includes it.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    void start_waiting_drop();
    void frame_sheet_animation();
    void frame_screen(Frame& frame);
    void frame_discard_dialog(Frame& frame);
    void frame_about(Frame& frame);
    void handle_job_result(JobResult result, float seconds, JobTicket ticket, JobScope scope, Tool owner);
    void apply_launch_choices();

    // Files dropped on the editor whose pictures are not decoded yet, in the order dropped.
    struct WaitingDrop {
        std::vector<std::string> pictures;
        std::optional<std::string> project;  // opened once the pictures are in
    };
    std::deque<WaitingDrop> waiting_drops;
};

// The busy indicator's words while dropped pictures are decoded.
inline constexpr const char* kOpenDroppedPicture = "Opening the dropped picture";
inline constexpr const char* kOpenDroppedPictures = "Opening the dropped pictures";

// The application creator handed to the window runner.
std::unique_ptr<FrameHandler> create_app(LaunchOptions options, const CreationContext& context);

}  // namespace vx
