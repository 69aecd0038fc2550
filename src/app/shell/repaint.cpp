/*
 * Lets any thread ask the window runner for a frame, at once or after a delay. Requests are kept
 * as a flag and a single deadline under one mutex, and the installed waker is then called so that
 * a sleeping runner looks again. The runner collects them with take_runner_repaint, which clears
 * what has come due.
 */
#include "app/shell/repaint.hpp"

#include <chrono>
#include <mutex>
#include <optional>

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_repaint_mutex;
bool g_repaint_now = false;
std::optional<Clock::time_point> g_repaint_deadline;
std::function<void()> g_waker;

void wake() {
    std::function<void()> w;
    {
        std::lock_guard<std::mutex> lock(g_repaint_mutex);
        // Copied here and called after unlocking, so a waker may call back into these functions
        // without deadlock.
        w = g_waker;
    }
    if (w) w();
}

}  // namespace

void request_repaint_from_any_thread() {
    {
        std::lock_guard<std::mutex> lock(g_repaint_mutex);
        g_repaint_now = true;
    }
    wake();
}

void request_repaint_after(double seconds) {
    auto when = Clock::now() +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
    bool earlier = false;
    {
        std::lock_guard<std::mutex> lock(g_repaint_mutex);
        // Only the earliest deadline is kept: with 2 s pending, a request for 5 s is dropped.
        if (!g_repaint_deadline || when < *g_repaint_deadline) {
            g_repaint_deadline = when;
            earlier = true;
        }
    }
    // A sleeping runner must recompute its timeout.
    if (earlier) wake();
}

RepaintRequest take_runner_repaint() {
    std::lock_guard<std::mutex> lock(g_repaint_mutex);
    RepaintRequest r;
    r.now = g_repaint_now;
    g_repaint_now = false;
    if (g_repaint_deadline) {
        double left = std::chrono::duration<double>(*g_repaint_deadline - Clock::now()).count();
        if (left <= 0.0) {
            r.now = true;
            g_repaint_deadline.reset();
        } else {
            // The deadline stays stored, so the next call reports a shorter wait.
            r.wait_seconds = left;
        }
    }
    return r;
}

void set_repaint_waker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(g_repaint_mutex);
    g_waker = std::move(waker);
}

}  // namespace vx
