// The creative tools in the editor on a headless App: the preview a slider release (or a
// pointer release) asks for on a 12-megapixel photo (4000 x 3000), computed by the tool's row
// and shown by the canvas render; and on a 24-megapixel photo (6000 x 4000) one drag frame of a
// retouching stroke (the brush dabs of the frame's segment and the canvas patch that shows them),
// the press frame of a Retouch stroke whose copy is not made yet and of a later one, and the
// release frame of a Blemish fix stroke (the fill of the spots it covered).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "bench/app/editor/editor_photo_session.hpp"

namespace {

struct Session : vx::bench::EditorPhotoSession {
    Session(std::uint32_t w, std::uint32_t h, vx::Tool tool) : EditorPhotoSession(w, h) {
        vx::open_tool(app(), tool);
        harness.run_frames(1);
    }
    // The frames until the awaited job's result has landed.
    void land_job() {
        while (app().job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            harness.run_frames(1);
        }
    }
};

const vx::CanvasArea kArea{0, 56, 1280, 800 - 196};

// One canvas frame of the primary button held at p (pressed this frame, or released).
void stroke_frame(vx::App& app, vx::ScreenPoint p, bool press, bool release = false) {
    vx::CanvasInput in;
    in.pointer = in.hover_pos = in.interact_pos = p;
    in.press_pos = p;
    in.hovered = true;
    in.dragged = in.primary_down = in.dragging = !release;
    in.drag_started = press;
    in.drag_stopped = in.primary_released = release;
    vx::canvas_interact(app, kArea, in);
    vx::live_preview_step(app);
}

// The preview after a release: the tool's result and the render that puts it on screen.
void BM_CreativePreviewAfterRelease12MP(benchmark::State& state) {
    const auto tool = vx::Tool(state.range(0));
    Session s(4000, 3000, tool);
    vx::App& app = s.app();
    vx::ToolSettings& t = app.tool_settings;
    if (t.selection_mask) {  // a subject in the middle, the effect's step shown
        for (std::uint32_t y = 1000; y < 2000; ++y)
            for (std::uint32_t x = 1500; x < 2500; ++x) t.selection_mask->at(x, y) = 1.0f;
    }
    t.tool_step = 1;
    state.SetLabel(std::string(vx::tool_label(tool)));
    float v = 0.2f;
    for (auto _ : state) {
        v = v > 0.8f ? 0.2f : v + 0.1f;
        t.enhance_strength = v, t.tilt_shift.blur = v, t.perspective_v = v - 0.5f, t.overlay_opacity = v;
        t.flare_hue = v * 300, t.shape_mask_opacity = v, t.dispersion.fade = v, t.motion_fade = v, t.shape_border = v;
        vx::apply_creative_tool(app);
        vx::refresh_canvas(app.canvas, app.needs_render, app.document, nullptr);
    }
}
BENCHMARK(BM_CreativePreviewAfterRelease12MP)
    ->ArgName("tool")
    ->Arg(int(vx::Tool::Enhance))
    ->Arg(int(vx::Tool::TiltShift))
    ->Arg(int(vx::Tool::Perspective))
    ->Arg(int(vx::Tool::Masks))
    ->Arg(int(vx::Tool::LensFlare))
    ->Arg(int(vx::Tool::ShapeMask))
    ->Arg(int(vx::Tool::ShapeCrop))
    ->Arg(int(vx::Tool::Dispersion))
    ->Arg(int(vx::Tool::Motion))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One drag frame of a stroke already under way: the pointer moves 6 screen points.
void BM_RetouchStrokeDragFrame24MP(benchmark::State& state) {
    const auto tool = vx::Tool(state.range(0));
    Session s(6000, 4000, tool);
    vx::App& app = s.app();
    vx::ToolSettings& t = app.tool_settings;
    t.brush_size = 120;
    if (tool == vx::Tool::Clone)
        t.clone_source = std::array<float, 2>{1000.0f, 1000.0f}, t.clone_mode = vx::CloneMode::Heal;
    state.SetLabel(std::string(vx::tool_label(tool)) + (tool == vx::Tool::Clone ? " (Heal)" : " (Smooth)"));
    stroke_frame(app, {400, 200}, true);  // the press makes the stroke (and Retouch's smoothed copy, once)
    s.land_job();
    float x = 400, dir = 6;
    for (auto _ : state) {
        x += dir;
        if (x > 900 || x < 400) dir = -dir;
        stroke_frame(app, {x, 300}, false);
    }
}
BENCHMARK(BM_RetouchStrokeDragFrame24MP)
    ->ArgName("tool")
    ->Arg(int(vx::Tool::Retouch))
    ->Arg(int(vx::Tool::Clone))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The press of a Retouch stroke whose copy (Smooth) is not made yet: the frame hands the copy to
// a job and returns. The copy lands before the next press, made for another amount.
void BM_RetouchCopyPressFrame24MP(benchmark::State& state) {
    Session s(6000, 4000, vx::Tool::Retouch);
    vx::App& app = s.app();
    app.tool_settings.brush_size = 120;
    for (auto _ : state) {
        stroke_frame(app, {400, 200}, true);
        state.PauseTiming();
        s.land_job();
        stroke_frame(app, {400, 200}, false, true);
        app.tools.tool_undo.clear();
        app.tool_settings.retouch_amount = app.tool_settings.retouch_amount > 0.5f ? 0.3f : 0.7f;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RetouchCopyPressFrame24MP)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The press of a later Retouch stroke (its copy made): the step, the stroke and its first dabs,
// painted into the layer without copying it.
void BM_RetouchStrokeStartFrame24MP(benchmark::State& state) {
    Session s(6000, 4000, vx::Tool::Retouch);
    vx::App& app = s.app();
    app.tool_settings.brush_size = 120;
    stroke_frame(app, {400, 200}, true);
    s.land_job();
    stroke_frame(app, {400, 200}, false, true);
    for (auto _ : state) {
        stroke_frame(app, {500, 300}, true);
        state.PauseTiming();
        stroke_frame(app, {500, 300}, false, true);
        app.tools.tool_undo.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RetouchStrokeStartFrame24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The release of a Blemish fix stroke across a few spots (a 120-pixel brush, 300 pixels long).
void BM_BlemishReleaseFrame24MP(benchmark::State& state) {
    Session s(6000, 4000, vx::Tool::Retouch);
    vx::App& app = s.app();
    app.tool_settings.retouch_mode = vx::RetouchMode::BlemishFix;
    app.tool_settings.brush_size = 120;
    for (auto _ : state) {
        state.PauseTiming();
        app.tools.tool_undo.clear();
        stroke_frame(app, {400, 300}, true);
        for (float x = 406; x <= 460; x += 6) stroke_frame(app, {x, 300}, false);
        state.ResumeTiming();
        stroke_frame(app, {460, 300}, false, true);
    }
}
BENCHMARK(BM_BlemishReleaseFrame24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
