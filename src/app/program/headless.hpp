// A window-free driver for the program's update (program.hpp), used by tests and benchmarks: it
// owns an ImGui context with a fixed display size and no renderer, a texture backend that only
// keeps sizes, and the per-frame input record, and it keeps every window command the App sends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program/program.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/frame.hpp"
#include "app/shell/pointer_pacing.hpp"

struct ImGuiContext;

namespace vx {

class HeadlessHarness {
public:
    // Builds the App from the options, as the runner's creator would.
    explicit HeadlessHarness(LaunchOptions options, float width = 560.0f, float height = 940.0f);
    ~HeadlessHarness();
    HeadlessHarness(const HeadlessHarness&) = delete;
    HeadlessHarness& operator=(const HeadlessHarness&) = delete;

    App& app() { return *app_; }

    // Runs n frames of dt seconds each. Input queued below goes into the first of them.
    void run_frames(int n, float dt = 1.0f / 60.0f);
    // Runs frames a millisecond apart in real time until the project save under way (if any) has
    // ended and the frame has taken its end; false when it is still running after 30 s.
    bool finish_save();

    // ---- input for the next frame
    void request_close() { next_.close_requested = true; }
    void drop_files(std::vector<std::string> paths) { next_.dropped_files = std::move(paths); }
    // `native`: the window system's code, as the runner's presses carry it (a consumed press
    // is then hidden from the widgets, whose key state the test sets in ImGui's io).
    void press_key(Key key, Modifiers mods = {}, int native = -1) {
        next_.keys.push_back(KeyPress{key, mods, false, native});
    }
    void set_window_info(WindowInfo info) { window_ = info; }
    // A click of the primary button at a point: press and release arrive together, as a
    // touchpad tap sends them, and the pacer spreads them over two frames like the runner's.
    void click_at(float x, float y);
    // The primary button goes down, or up, at a point (move_pointer moves it while held).
    void press_at(float x, float y) { pointer_.push(PointerButtonEvent{0, true, x, y}); }
    void release_at(float x, float y) { pointer_.push(PointerButtonEvent{0, false, x, y}); }
    // A press of the primary button at one point and its release at another arriving together,
    // as a quick drag over slow frames sends them: the pacer gives the press and the release a
    // frame each, with no frame of the drag between.
    void flick(float x0, float y0, float x1, float y1);
    // The pointer moves to a point, with no button change.
    void move_pointer(float x, float y) { pointer_to_ = std::pair(x, y); }
    // Whether the runner would draw another frame for the pointer: button events still wait,
    // or a button changed in the last frame and its result is not drawn yet.
    bool pointer_wants_frame() const { return pointer_.wants_frame(); }

    // ---- what the App sent
    const std::vector<WindowCommand>& commands() const { return commands_; }
    std::vector<WindowCommand::Kind> command_kinds() const;
    std::size_t count(WindowCommand::Kind kind) const;
    const WindowCommand* last(WindowCommand::Kind kind) const;
    void clear_commands() { commands_.clear(); }
    // True once a Close command was sent; its exit status.
    bool closed() const { return closed_; }
    int exit_code() const { return exit_code_; }

    // The screenshot command's handler is called with this picture (premultiplied RGBA).
    void set_capture(RgbaBitmap picture) { capture_ = std::move(picture); }
    // When false, screenshot requests are recorded but never answered.
    void set_answer_screenshots(bool on) { answer_screenshots_ = on; }

    std::size_t live_textures() const;

private:
    class Textures;
    std::unique_ptr<Textures> textures_;
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<Program> app_;
    Frame next_;
    WindowInfo window_;
    std::vector<WindowCommand> commands_;
    bool closed_ = false;
    int exit_code_ = 0;
    RgbaBitmap capture_;
    bool answer_screenshots_ = true;
    PointerPacer pointer_;
    std::optional<std::pair<float, float>> pointer_to_;
};

}  // namespace vx
