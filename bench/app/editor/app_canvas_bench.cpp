// A full canvas render of a 24-megapixel document (6000 x 4000, a photo over a background) at
// preview factor 4, as the editor shows a large photo fitted in a window: the layers are
// box-reduced and the reduced document is flattened. "Fresh" reduces every layer again (the
// document alone holds its pixels, as right after opening); "Cached" reuses the reductions kept
// while undo snapshots share the pixels.
#include <benchmark/benchmark.h>

#include "app/framework/canvas.hpp"
#include "bench/engine/document/photo_document.hpp"
#include "engine/document/history.hpp"

namespace {

void BM_CanvasRenderFactor4Fresh(benchmark::State& state) {
    vx::Document doc = bench::photo_document();
    vx::CanvasState canvas;
    canvas.preview_factor = 4;
    for (auto _ : state) vx::render_canvas_full(canvas, doc, nullptr);
}
BENCHMARK(BM_CanvasRenderFactor4Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasRenderFactor4Cached(benchmark::State& state) {
    vx::Document doc = bench::photo_document();
    vx::History history;
    history.push("Edit", doc);  // snapshots share the pixels
    vx::CanvasState canvas;
    canvas.preview_factor = 4;
    for (auto _ : state) vx::render_canvas_full(canvas, doc, nullptr);
}
BENCHMARK(BM_CanvasRenderFactor4Cached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
