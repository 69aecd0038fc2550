// Pointer button and key events spread over frames. Dear ImGui 1.86 sees only each frame's
// button and key state, so a press and its release arriving together (a touchpad tap, a quick
// click, a chord sent in one burst) would cancel out, or leave the release to whatever input
// comes next. The pacers let each button or key change at most once a frame and ask for the
// frames that the waiting changes, and the results of a change, need. The window runner feeds
// both; the headless harness feeds the pointer's.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "app/shell/frame.hpp"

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

// A pull whose button went up this frame at least the toolkit's drag threshold away from where
// it went down. The pacer gives a press and its release a frame each, so a quick drag over slow
// frames (its moves came with the release) shows no frame of the drag: the release is no click
// at the press, but the end of a drag from `from` to `to` (the units of ImGuiIO::MousePos).
struct PointerPull {
    float from_x = 0, from_y = 0, to_x = 0, to_y = 0;
};
// The pull of `button` that ended this frame; none when the button did not go up this frame,
// went up within the threshold all the time it was held, or the pointer is not known.
std::optional<PointerPull> released_pull(const ImGuiIO& io, int button = 0);

struct KeyEvent {
    int key = -1;       // the window system's key code: an index of ImGuiIO::KeysDown
    bool down = false;  // a press or an auto-repeat; false for a release
    // The program's own press (shortcuts), for presses and repeats of keys it knows.
    std::optional<KeyPress> press;
};

class KeyPacer {
public:
    static constexpr int kKeys = 512;  // the size of ImGuiIO::KeysDown
    // The window system's codes of the left and right key of each modifier.
    struct ModifierKeys {
        std::array<int, 2> ctrl{-1, -1}, shift{-1, -1}, alt{-1, -1}, super{-1, -1};
    };
    explicit KeyPacer(ModifierKeys modifiers) : modifiers_(modifiers) {}

    // Queues a key event in the order the platform reported it; codes outside 0..511 are ignored.
    void push(const KeyEvent& e);

    // Before ImGui::NewFrame: takes the waiting events in order until one would change a key a
    // second time, or a modifier after another key went down (an auto-repeat changes nothing and
    // never waits), writes the taken keys' state
    // into io.KeysDown and the modifier flags from it, and returns the program's presses among
    // the taken events, in order. A press still waiting is hidden from io until its frame; keys
    // without waiting events keep the platform's state in io, which the pacer then follows.
    std::vector<KeyPress> deliver(ImGuiIO& io);

    // True while events wait for a later frame, or when a key changed in the last frame.
    bool wants_frame() const { return !pending_.empty() || changed_; }

private:
    ModifierKeys modifiers_;
    std::deque<KeyEvent> pending_;
    std::array<bool, kKeys> down_{};
    bool changed_ = false;
};

}  // namespace vx
