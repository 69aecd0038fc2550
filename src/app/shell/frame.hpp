// One frame as the program sees it: the input that arrived since the last frame (close request,
// dropped files, our own consumable key-press list, window placement) and the window commands the
// frame sends back. Plain data: the window runner and the headless harness both fill it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

// Keys the program reacts to by itself (shortcuts); widgets read ImGui's own key state.
enum class Key : std::uint16_t {
    Unknown,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Escape,
    Enter,
    Tab,
    Backspace,
    Delete,
    Insert,
    Space,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Plus,
    Minus,
    Equals,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool operator==(const Modifiers&) const = default;
};

struct KeyPress {
    Key key = Key::Unknown;
    Modifiers mods;
    bool repeat = false;
    int native = -1;  // the window system's key code; -1 when the press did not come from it
};

// A rectangle in logical points: top-left corner and size.
struct PointRect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct WindowInfo {
    std::optional<PointRect> inner;
    std::optional<PointRect> outer;
    std::optional<bool> minimized;
    std::optional<bool> maximized;
};

// The captured window: premultiplied RGBA bytes as read from the framebuffer, rows top first.
using ScreenshotHandler = std::function<void(RgbaBitmap)>;

struct WindowCommand {
    enum class Kind : std::uint8_t {
        Title,
        Icon,
        Maximized,
        Fullscreen,
        InnerSize,
        OuterPosition,
        CancelClose,
        Close,
        Screenshot,
    };
    Kind kind = Kind::Title;
    std::string text;              // Title
    RgbaBitmap icon;               // Icon: straight RGBA
    bool flag = false;             // Maximized, Fullscreen
    float x = 0, y = 0;            // InnerSize (w, h), OuterPosition (x, y)
    int exit_code = 0;             // Close: the process's exit status
    ScreenshotHandler on_capture;  // Screenshot

    static WindowCommand title(std::string t);
    static WindowCommand window_icon(RgbaBitmap straight_rgba);
    static WindowCommand maximized(bool on);
    static WindowCommand fullscreen(bool on);
    static WindowCommand inner_size(float w, float h);
    static WindowCommand outer_position(float x, float y);
    static WindowCommand cancel_close();
    static WindowCommand close(int exit_code = 0);
    static WindowCommand screenshot(ScreenshotHandler handler);
};

// One frame as App::update sees it: the input that arrived since the last frame and the
// window commands the frame sends back.
struct Frame {
    bool close_requested = false;
    std::vector<std::string> dropped_files;
    std::vector<KeyPress> keys;  // presses and auto-repeats, in arrival order
    WindowInfo window;
    float pixels_per_point = 1.0f;
    std::vector<WindowCommand> commands;

    void send(WindowCommand command) { commands.push_back(std::move(command)); }
    // Removes every press of key whose modifiers match and reports whether there was one.
    // Shift and Alt must be held when named and are ignored otherwise; Ctrl must be held when
    // named and must not be held when not named. A consumed press is also hidden from ImGui's
    // widgets for the rest of the frame, so a shortcut never types into a text field as well.
    bool consume_shortcut(Modifiers mods, Key key);
    // Whether a press of key (any modifiers) is in the list; nothing is removed.
    bool key_pressed(Key key) const;
};

// The program as the window runner and the headless harness see it: one call per frame on the interface thread.
class FrameHandler {
public:
    virtual ~FrameHandler() = default;
    virtual void update(Frame& frame) = 0;
};

// What the application creator is handed: the ImGui context exists and is current.
struct CreationContext {
    float pixels_per_point = 1.0f;
    // The preload hook already installed the fonts at this density.
    bool fonts_installed = false;
};

}  // namespace vx
