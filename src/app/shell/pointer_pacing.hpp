// Pointer button events spread over frames. Dear ImGui 1.86 sees only each frame's button
// state, so a press and its release arriving together (a touchpad tap, a quick click) would
// cancel out, or leave the release to whatever input comes next. The pacer lets each button
// change at most once a frame and asks for the frames that the waiting changes, and the
// results of a change, need. The window runner and the headless harness both feed it.
#pragma once

#include <array>
#include <deque>

struct ImGuiIO;

namespace vx {

struct PointerButtonEvent {
    int button = 0;  // 0 primary, 1 secondary, 2 middle, 3 and 4 the extra buttons
    bool down = false;
    float x = 0, y = 0;  // where the pointer was, in the units of ImGuiIO::MousePos
};

class PointerPacer {
public:
    static constexpr int kButtons = 5;

    // Queues a button event in the order the platform reported it; other buttons are ignored.
    void push(const PointerButtonEvent& e);

    // Before ImGui::NewFrame: takes the waiting events in order until one would change a
    // button a second time, and writes the button state into io.MouseDown. In a frame that
    // took events the pointer sits where the last of them happened. Buttons without events
    // keep the platform's state in io, which the pacer then follows.
    void deliver(ImGuiIO& io);

    // True while events wait for a later frame, or when a button changed in the last frame:
    // the widget that acted on the change is drawn before the change took effect.
    bool wants_frame() const { return !pending_.empty() || changed_; }

private:
    std::deque<PointerButtonEvent> pending_;
    std::array<bool, kButtons> down_{};
    bool changed_ = false;
};

}  // namespace vx
