// Repaint requests: asking the runner for a frame now or after a delay, from any thread.
#pragma once

#include <functional>

namespace vx {

// ---- repaint requests
// Animations ask for the next frame with vx::request_repaint() (motion.hpp), on the interface
// thread. These two are safe from any thread and wake a runner that waits for events.
void request_repaint_from_any_thread();
void request_repaint_after(double seconds);
// The runner's side: takes the pending requests of this file. now is true when a frame is
// wanted at once; otherwise wait_seconds holds the delay of the earliest timed request
// (negative: none).
struct RepaintRequest {
    bool now = false;
    double wait_seconds = -1.0;
};
RepaintRequest take_runner_repaint();
// Wakes a runner that waits for events (set by the runner; empty in headless runs).
void set_repaint_waker(std::function<void()> waker);

}  // namespace vx
