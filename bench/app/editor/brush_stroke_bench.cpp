// A brush stroke on a 24-megapixel photo (6000 x 4000) fitted in a 1280 x 800 window, with Draw
// (its own transparent layer) and Eraser (the photo itself): one drag frame (the stroke's next
// piece and the live canvas patch that shows it), and thirty strokes across the picture in one
// opening, after which the process's peak resident size is reported (the in-tool undo keeps
// each stroke's changed tiles, not a copy of the layer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/pen.hpp"
#include "bench/engine/document/photo_document.hpp"

namespace {

// Peak resident size of the process in MiB (VmHWM).
double peak_mib() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(f);
    return kib / 1024.0;
}

struct Session {
    vx::HeadlessHarness harness{vx::LaunchOptions{}, 1280.0f, 800.0f};
    vx::CanvasArea area{0, 56, 1280, 604};
    explicit Session(vx::Tool tool) {
        vx::App& app = harness.app();
        vx::Document d = vx::Document::new_filled(6000, 4000, vx::Rgba{255, 255, 255, 255});
        d.layers.push_back(
            vx::new_layer_from_image("Photo", vx::LayerKind::Photo, bench::coordinate_photo(6000, 4000), 0, 0));
        vx::start_document(app, std::move(d), "Photo");
        harness.run_frames(2);  // fit and first render
        vx::open_tool(app, tool);
        app.tools.kept<vx::DrawChoices>().pen.size = 60;
        app.tools.kept<vx::DrawChoices>().eraser_size = 60;
        vx::refresh_canvas(app.canvas, app.needs_render, app.document, nullptr);
    }
    vx::App& app() { return harness.app(); }

    void frame(bool press, bool drag, bool release, vx::ScreenPoint at) {
        vx::CanvasInput in;
        in.hovered = true;
        in.pointer = in.hover_pos = in.interact_pos = at;
        in.press_pos = at;
        in.drag_started = press;
        in.dragged = drag;
        in.primary_down = press || drag;
        in.drag_stopped = in.primary_released = release;
        vx::canvas_interact(app(), area, in);
        vx::refresh_canvas(app().canvas, app().needs_render, app().document, nullptr);
    }
    // A stroke from the left to the right edge of the picture at a height (0..1 of the canvas).
    void stroke(float fy, int frames) {
        const vx::ViewTransform v = vx::editor_view(app(), area);
        const float y = fy * 4000.0f;
        auto at = [&](int i) { return v.image_to_screen({6000.0f * (0.05f + 0.9f * float(i) / float(frames)), y}); };
        frame(true, true, false, at(0));
        for (int i = 1; i <= frames; ++i) frame(false, true, false, at(i));
        frame(false, false, true, at(frames));
    }
};

void BM_BrushStrokeDragFrame(benchmark::State& state) {
    Session s(vx::Tool(state.range(0)));
    const vx::ViewTransform v = vx::editor_view(s.app(), s.area);
    int i = 0;
    s.frame(true, true, false, v.image_to_screen({300, 2000}));
    for (auto _ : state) {
        // Back and forth across the picture, about 25 canvas pixels a frame.
        const int k = i++ % 400;
        const float x = 300.0f + 13.0f * float(k < 200 ? k : 400 - k) * 2.0f;
        const float y = 2000.0f + 900.0f * float((i / 400) % 3) - 900.0f;
        s.frame(false, true, false, v.image_to_screen({x, y}));
    }
    s.frame(false, false, true, v.image_to_screen({300, 2000}));
    state.counters["factor"] = double(s.app().canvas.preview_factor);
}
BENCHMARK(BM_BrushStrokeDragFrame)
    ->ArgName("tool")
    ->Arg(int(vx::Tool::Draw))
    ->Arg(int(vx::Tool::Eraser))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ThirtyStrokesPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        Session s(vx::Tool(state.range(0)));
        for (int k = 0; k < 30; ++k) s.stroke(0.05f + 0.03f * float(k), 60);
        state.counters["steps"] = double(s.app().tools.tool_undo.size());
    }
    state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_ThirtyStrokesPeakMemory)
    ->ArgName("tool")
    ->Arg(int(vx::Tool::Draw))
    ->Arg(int(vx::Tool::Eraser))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
