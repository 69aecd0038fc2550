// Frames of a headless App run in real time until the job it awaits has landed.
#pragma once

#include <chrono>
#include <thread>

#include "app/program/headless.hpp"
#include "app/room/app.hpp"

namespace vx::test {

// Runs frames 2 ms apart until no job is awaited (at most 10 s); false when one still is. A
// job that hands another on (dropped pictures waiting for the one before) is followed too.
inline bool run_until_no_job(HeadlessHarness& h) {
    h.run_frames(1);
    for (int i = 0; i < 5000 && h.app().job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        h.run_frames(1);
    }
    return !h.app().job;
}

}  // namespace vx::test
