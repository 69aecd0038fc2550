// A headless App over a 200 x 100 white document shown at zoom 2 in a 400 x 300 canvas area,
// with helpers that hand the open tool's canvas hook press, drag, release and tap frames at
// canvas points.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx::test {

class PenToolTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        app().document = Document::new_filled(200, 100, Rgba{255, 255, 255, 255});
        app().selected_layer.reset();
        app().zoom = 2.0f;
        app().pan = {0.0f, 0.0f};
        app().fit_view = false;
    }
    void TearDown() override {
        harness_.reset();
        ShellTest::TearDown();
    }
    App& app() { return harness_->app(); }

    // The screen point over a canvas point.
    ScreenPoint at(ScreenPoint image) const {
        return {(image[0] - 100.0f) * 2.0f + 200.0f, (image[1] - 50.0f) * 2.0f + 206.0f};
    }

    void press(ScreenPoint image) {
        origin_ = at(image);
        CanvasInput in = base(image);
        in.drag_started = in.dragged = in.primary_down = true;
        send(in);
    }
    void drag(ScreenPoint image) {
        CanvasInput in = base(image);
        in.dragged = in.primary_down = true;
        send(in);
    }
    void release(ScreenPoint image) {
        CanvasInput in = base(image);
        in.drag_stopped = in.primary_released = true;
        send(in);
    }
    void tap(ScreenPoint image) {
        origin_ = at(image);
        CanvasInput in = base(image);
        in.clicked = in.primary_released = true;
        send(in);
    }
    // Press at a, drag through b, release at b.
    void stroke(ScreenPoint a, ScreenPoint b) {
        press(a);
        drag({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2});
        drag(b);
        release(b);
    }

    CanvasArea area_{0, 56, 400, 356};
    std::unique_ptr<HeadlessHarness> harness_;

private:
    CanvasInput base(ScreenPoint image) const {
        CanvasInput in;
        in.hovered = true;
        in.pointer = in.hover_pos = in.interact_pos = at(image);
        in.press_pos = origin_;
        return in;
    }
    void send(const CanvasInput& in) { canvas_interact(app(), area_, in); }
    ScreenPoint origin_{0, 0};
};

}  // namespace vx::test
