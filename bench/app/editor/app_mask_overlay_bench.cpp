// The mask overlays on a 24-megapixel photo (6000 x 4000) in a 1280 x 800 window: one whole
// editor frame of Selection with a selection shown and the marching ants running round a
// rectangle being dragged (the overlay picture only stretched), the same frame right after the
// selection changed (its 1200 x 800 picture made again), and Free Crop's red mask after a change.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "app/editor/mask_overlay.hpp"
#include "app/editor/tools/selection.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/room/app.hpp"
#include "app/room/headless.hpp"

namespace {

vx::RgbaBitmap photo() {
    vx::RgbaBitmap p = vx::RgbaBitmap::uninitialized(6000, 4000);
    for (std::uint32_t y = 0; y < 4000; ++y) {
        std::uint8_t* q = p.row(y);
        for (std::uint32_t x = 0; x < 6000; ++x, q += 4) {
            q[0] = std::uint8_t(x * 7 + y);
            q[1] = std::uint8_t(y * 3);
            q[2] = std::uint8_t(x + y * 5);
            q[3] = 255;
        }
    }
    return p;
}

// The photo open in the editor with a tool open over it and a rectangle of its mask covered.
struct Session {
    vx::HeadlessHarness harness{vx::LaunchOptions{}, 1280.0f, 800.0f};
    explicit Session(vx::Tool tool) {
        vx::App& app = harness.app();
        vx::start_document(app, vx::Document::from_image(photo(), "Photo"), "Photo");
        harness.run_frames(2);
        vx::open_tool(app, tool);
        vx::FloatMask& m = *app.tool_settings.selection_mask;
        for (std::uint32_t y = 1000; y < 3000; ++y)
            std::fill_n(m.data.begin() + std::ptrdiff_t(std::size_t(y) * m.width + 1500), 3000, 1.0f);
        app.tool_settings.mask_changed = true;
        harness.run_frames(2);
    }
    vx::App& app() { return harness.app(); }
};

void BM_SelectionFrameWithAnts(benchmark::State& state) {
    Session s(vx::Tool::Selection);
    s.app().tool_settings.sel_drag = std::pair{vx::PointPair{500, 400}, vx::PointPair{4500, 3500}};
    for (auto _ : state) s.harness.run_frames(1);
    state.counters["ants_points"] = double(vx::selection_outline(s.app().tool_settings).size());
}
BENCHMARK(BM_SelectionFrameWithAnts)->Unit(benchmark::kMillisecond);

void BM_SelectionFrameAfterMaskChange(benchmark::State& state) {
    Session s(vx::Tool::Selection);
    s.app().tool_settings.sel_drag = std::pair{vx::PointPair{500, 400}, vx::PointPair{4500, 3500}};
    for (auto _ : state) {
        s.app().tool_settings.mask_changed = true;
        s.harness.run_frames(1);
    }
}
BENCHMARK(BM_SelectionFrameAfterMaskChange)->Unit(benchmark::kMillisecond);

void BM_FreeCropFrameAfterMaskChange(benchmark::State& state) {
    Session s(vx::Tool::FreeCrop);
    for (auto _ : state) {
        s.app().tool_settings.mask_changed = true;
        s.harness.run_frames(1);
    }
}
BENCHMARK(BM_FreeCropFrameAfterMaskChange)->Unit(benchmark::kMillisecond);

// The overlay picture alone.
void BM_SelectionOverlayImage24MP(benchmark::State& state) {
    vx::FloatMask m(6000, 4000);
    for (std::uint32_t y = 1000; y < 3000; ++y)
        std::fill_n(m.data.begin() + std::ptrdiff_t(std::size_t(y) * 6000 + 1500), 3000, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(vx::selection_overlay_image(m));
}
BENCHMARK(BM_SelectionOverlayImage24MP)->Unit(benchmark::kMillisecond);

}  // namespace
