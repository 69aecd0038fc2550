// The Adjust tool on a 24-megapixel photo (6000 x 4000) fitted in a 1280 x 800 window: the live
// preview after a slider move (the reduced path at the canvas factor, with the reduced source
// kept from the first refresh, plus the canvas render that shows it), the first refresh after
// the tool opened (which reduces the source too), and the full-resolution apply that the job
// thread computes when the user presses Apply (and the same for one effect).
#include <benchmark/benchmark.h>

#include "app/framework/canvas.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/adjust.hpp"
#include "app/tools/colour_hooks.hpp"
#include "bench/app/editor/editor_photo_session.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/filters.hpp"

namespace {

// Adjust open over the photo, the canvas factor set as the fitted view gives it.
struct Session : vx::bench::EditorPhotoSession {
    Session() { vx::open_tool(app(), vx::Tool::Adjust); }
};

void BM_AdjustPreviewAfterSliderMove(benchmark::State& state) {
    Session s;
    vx::App& app = s.app();
    app.tools.working<vx::ColourWorking>().params.exposure = 0.1f;
    vx::refresh_adjust_preview(app);
    float v = 0.1f;
    for (auto _ : state) {
        v = v > 0.8f ? 0.1f : v + 0.05f;
        app.tools.working<vx::ColourWorking>().params.exposure = v;
        app.tools.working<vx::ColourWorking>().params.contrast = v * 0.5f;
        vx::refresh_adjust_preview(app);
        const vx::ReducedPreview* p = app.tools.reduced_preview ? &*app.tools.reduced_preview : nullptr;
        vx::refresh_canvas(app.canvas, app.needs_render, app.document, p);
    }
    state.counters["factor"] = double(app.canvas.preview_factor);
    state.counters["reduced"] = app.tools.reduced_preview ? 1.0 : 0.0;
}
BENCHMARK(BM_AdjustPreviewAfterSliderMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdjustFirstPreviewAfterOpen(benchmark::State& state) {
    Session s;
    vx::App& app = s.app();
    for (auto _ : state) {
        app.tools.reduced_source_cache.reset();
        app.tools.working<vx::ColourWorking>().params.exposure = 0.3f;
        vx::refresh_adjust_preview(app);
    }
}
BENCHMARK(BM_AdjustFirstPreviewAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdjustFullResolutionApply(benchmark::State& state) {
    const vx::RgbaBitmap source = vx::bench::bench_photo();
    vx::AdjustParams params;
    params.exposure = 0.3f;
    params.contrast = 0.2f;
    params.warmth = 0.1f;
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(source, params));
}
BENCHMARK(BM_AdjustFullResolutionApply)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same job for Effects, with a filter of the Basic row.
void BM_EffectFullResolutionApply(benchmark::State& state) {
    const vx::RgbaBitmap source = vx::bench::bench_photo();
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_filter_mixed(source, 2, 1.0f, 0.5f));
}
BENCHMARK(BM_EffectFullResolutionApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
