// The window runner: one GLFW window with an OpenGL 3.3 core context driving Dear ImGui, and
// what the rest of the interface needs from it without touching GLFW or OpenGL itself: the
// per-frame input record (close request, dropped files, our own consumable key-press list,
// window placement), window commands, repaint requests from any thread, and textures.
//
// Only runner.cpp talks to GLFW and OpenGL. The headless harness drives the same Frame record
// and installs its own texture backend, so App::update runs in tests without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/core/result.hpp"

namespace vx {

// Keys the program reacts to by itself (shortcuts); widgets read ImGui's own key state.
enum class Key : std::uint16_t {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Escape, Enter, Tab, Backspace, Delete, Insert, Space,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Plus, Minus, Equals,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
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
        Title, Icon, Maximized, Fullscreen, InnerSize, OuterPosition, CancelClose, Close, Screenshot,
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

// ---- textures (pixels say how their alpha relates with the engine's AlphaMode)

using TextureId = ImTextureID;

// Where textures live: OpenGL in the runner, plain memory in the headless harness.
class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    // rgba is straight alpha, width * height * 4 bytes.
    virtual TextureId create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba, bool linear) = 0;
    virtual void replace(TextureId id, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) = 0;
    virtual void replace_region(TextureId id, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                std::uint32_t height, const std::uint8_t* rgba) = 0;
    virtual void destroy(TextureId id) = 0;
};

void set_texture_backend(TextureBackend* backend);
TextureBackend* texture_backend();

// A named texture; premultiplied pixels are turned straight on the way in, since ImGui blends
// straight alpha. Without a backend (no window, no harness) the id is null.
TextureId create_texture(std::string_view name, const RgbaBitmap& pixels, AlphaMode alpha, bool linear = true);
void update_texture(TextureId id, const RgbaBitmap& pixels, AlphaMode alpha);
void update_texture_region(TextureId id, std::uint32_t x, std::uint32_t y, const RgbaBitmap& patch, AlphaMode alpha);
void destroy_texture(TextureId id);

// ---- the window
struct WindowOptions {
    std::string title = "Velunatrix";
    std::string app_id = "velunatrix";
    std::optional<RgbaBitmap> icon;  // straight RGBA
    float min_width = 800, min_height = 600;
    bool apply_min_size = true;
    float inner_width = 920, inner_height = 620;
    bool maximized = false;
    std::optional<bool> fullscreen;
    bool decorations = true;
};

// The program as the runner sees it: one call per frame on the interface thread.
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

using AppCreator = std::function<std::unique_ptr<FrameHandler>(const CreationContext&)>;

// Called before every frame with the window's pixel density; returns true when it rebaked the
// font atlas, and the runner then uploads the atlas texture again.
void set_fonts_prepare_hook(std::function<bool(float pixels_per_point)> hook);

// Runs on a worker thread while the window and its OpenGL context are being created, with the
// ImGui context already current and the primary monitor's pixel density: start-up work that
// needs neither the window nor OpenGL (baking the font atlas) overlaps the slow window set-up.
void set_preload_hook(std::function<void(float pixels_per_point)> hook);

// Opens the window, calls create once, then drives frames until the window closes. Returns
// the exit status a Close command asked for (0 by default), or why the window could not start.
Result<int> run_window(std::string_view app_name, const WindowOptions& options, const AppCreator& create);

}  // namespace vx
