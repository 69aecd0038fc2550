// Canvas frames for tests of the tools' gestures: the frame's input record for a hover, press,
// drag, release or tap at a screen point, a view where the arithmetic is easy (a 400 x 300
// canvas area at (0, 56), so the view centre is (200, 206)), and a fixture with a headless App
// over a 200 x 100 white canvas shown at zoom 2 there, so image (x, y) is screen (2x, 2y + 106).
#pragma once

#include <initializer_list>
#include <memory>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx::test {

inline constexpr CanvasArea kTestArea{0.0f, 56.0f, 400.0f, 356.0f};

enum class Pointer { Hover, Press, Drag, Release, Tap };

inline CanvasInput pointer_input(Pointer e, ScreenPoint at) {
    CanvasInput in;
    in.pointer = at;
    in.hovered = true;
    in.hover_pos = at;
    switch (e) {
        case Pointer::Hover: break;
        case Pointer::Press: in.drag_started = in.dragged = in.primary_down = true; break;
        case Pointer::Drag: in.dragged = in.primary_down = true; break;
        case Pointer::Release: in.drag_stopped = in.primary_released = true; break;
        case Pointer::Tap: in.clicked = in.primary_released = true; break;
    }
    if (e != Pointer::Hover) in.interact_pos = at;
    return in;
}

// One frame of the open tool's canvas gesture at a screen point; the press origin is given for
// every frame of a drag.
inline void pointer_frame(App& app, Pointer e, ScreenPoint at, std::optional<ScreenPoint> origin = std::nullopt) {
    CanvasInput in = pointer_input(e, at);
    if (e == Pointer::Press || e == Pointer::Drag) in.press_pos = origin ? origin : at;
    canvas_interact(app, kTestArea, in);
}

// Press at `from`, drag through the steps to `to`, release there.
inline void pointer_drag(App& app, ScreenPoint from, ScreenPoint to, int steps = 4) {
    pointer_frame(app, Pointer::Press, from);
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        pointer_frame(app, Pointer::Drag, {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t}, from);
    }
    pointer_frame(app, Pointer::Release, to);
}

// A drag as slow frames hand it over: the first frame the toolkit reports already lies past its
// threshold at the first move, and the release comes at `to`, away from the last move.
inline void pointer_quick_drag(App& app, ScreenPoint from, std::initializer_list<ScreenPoint> moves, ScreenPoint to) {
    bool first = true;
    for (const ScreenPoint m : moves) {
        pointer_frame(app, first ? Pointer::Press : Pointer::Drag, m, from);
        first = false;
    }
    pointer_frame(app, Pointer::Release, to);
}

// The demo photo in the editor with `tool` open and its sheet slid in, driven by real frames.
inline std::unique_ptr<HeadlessHarness> demo_editor(const char* tool) {
    LaunchOptions options;
    options.demo = true;
    options.tool = tool;
    auto h = std::make_unique<HeadlessHarness>(std::move(options));
    h->run_frames(90);
    return h;
}

class ToolCanvasTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        app().document = Document::new_filled(200, 100, Rgba{255, 255, 255, 255});
        app().screen = Screen::Editor;
        app().history.clear();
    }
    void TearDown() override {
        harness_.reset();
        ShellTest::TearDown();
    }
    App& app() { return harness_->app(); }
    // A Photo layer on top, selected.
    void add_photo(RgbaBitmap picture, std::int32_t x, std::int32_t y) {
        app().document.layers.push_back(new_layer_from_image("photo", LayerKind::Photo, std::move(picture), x, y));
        photo_ = app().document.layers.back().id;
        app().selected_layer = photo_;
    }
    // Opens the tool and puts the view back to zoom 2, centred.
    void open(Tool tool) {
        open_tool(app(), tool);
        app().zoom = 2.0f;
        app().pan = {0, 0};
        app().fit_view = false;
    }
    static ScreenPoint screen(float x, float y) { return {2 * x, 2 * y + 106}; }

    std::uint64_t photo_ = 0;
    std::unique_ptr<HeadlessHarness> harness_;
};

}  // namespace vx::test
