// The mask overlays on a 24-megapixel photo (6000 x 4000) in a 1280 x 800 window: one whole
// editor frame of Selection with a selection shown and the marching ants running round a
// rectangle being dragged (the overlay picture only stretched), the same frame right after the
// selection changed as a whole (its 1200 x 800 picture made again), the frames of a brush
// dragged over the selection and over Free Crop's and Remove's red masks (the dab and the part
// of the picture it touched), and Free Crop's red mask after a change as a whole.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "app/framework/mask_overlay.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/remove.hpp"
#include "app/tools/selection.hpp"
#include "bench/app/editor/editor_photo_session.hpp"
#include "engine/draw/mask_paint.hpp"

namespace {

// The photo with a tool open over it and a rectangle of its mask covered.
struct Session : vx::bench::EditorPhotoSession {
    explicit Session(vx::Tool tool) {
        vx::open_tool(app(), tool);
        if (vx::FloatMask* m = mask()) {
            for (std::uint32_t y = 1000; y < 3000; ++y)
                std::fill_n(m->data.begin() + std::ptrdiff_t(std::size_t(y) * m->width + 1500), 3000, 1.0f);
            app().tool_settings.mask_changed = true;
        }
        harness.run_frames(2);
    }
    vx::FloatMask* mask() {
        if (app().tools.working<vx::RemoveWorking>()) return &app().tools.working<vx::RemoveWorking>()->removal_mask;
        return app().tool_settings.selection_mask ? &*app().tool_settings.selection_mask : nullptr;
    }
    // One drag frame of a 120-pixel brush moving 30 pixels to the right along y = 2000, back
    // and forth across the edge of the covered rectangle, as the tool's gesture paints it.
    void brush_frame(float& x, float& step) {
        if (x + step > 5400.0f || x + step < 600.0f) step = -step;
        const vx::PixelRect box =
            vx::stamp_mask_segment(*mask(), {x, 2000.0f}, {x + step, 2000.0f}, 60.0f, 0.85f, 1.0f);
        if (app().tools.working<vx::RemoveWorking>()) app().tools.working<vx::RemoveWorking>()->overlay.mark(box);
        else app().tools.working<vx::MaskOverlayCache>().mark(box);
        x += step;
        harness.run_frames(1);
    }
};

void BM_SelectionFrameWithAnts(benchmark::State& state) {
    Session s(vx::Tool::Selection);
    s.app().tool_settings.sel_drag = std::pair{vx::PointPair{500, 400}, vx::PointPair{4500, 3500}};
    for (auto _ : state) s.harness.run_frames(1);
    state.counters["ants_points"] = double(vx::selection_outline(s.app().tool_settings).size());
}
BENCHMARK(BM_SelectionFrameWithAnts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectionFrameAfterMaskChange(benchmark::State& state) {
    Session s(vx::Tool::Selection);
    s.app().tool_settings.sel_drag = std::pair{vx::PointPair{500, 400}, vx::PointPair{4500, 3500}};
    for (auto _ : state) {
        s.app().tool_settings.mask_changed = true;
        s.harness.run_frames(1);
    }
}
BENCHMARK(BM_SelectionFrameAfterMaskChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrushFrame(benchmark::State& state, vx::Tool tool) {
    Session s(tool);
    s.app().tool_settings.sel_mode = 3;  // Selection's Brush
    float x = 1000.0f, step = 30.0f;
    for (auto _ : state) s.brush_frame(x, step);
}
BENCHMARK_CAPTURE(BM_BrushFrame, Selection, vx::Tool::Selection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BrushFrame, FreeCrop, vx::Tool::FreeCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BrushFrame, Remove, vx::Tool::Remove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreeCropFrameAfterMaskChange(benchmark::State& state) {
    Session s(vx::Tool::FreeCrop);
    for (auto _ : state) {
        s.app().tool_settings.mask_changed = true;
        s.harness.run_frames(1);
    }
}
BENCHMARK(BM_FreeCropFrameAfterMaskChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay picture alone.
void BM_SelectionOverlayImage24MP(benchmark::State& state) {
    vx::FloatMask m(6000, 4000);
    for (std::uint32_t y = 1000; y < 3000; ++y)
        std::fill_n(m.data.begin() + std::ptrdiff_t(std::size_t(y) * 6000 + 1500), 3000, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(vx::selection_overlay_image(m));
}
BENCHMARK(BM_SelectionOverlayImage24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
