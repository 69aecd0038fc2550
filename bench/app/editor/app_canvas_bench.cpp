// A full canvas render of a 24-megapixel document (6000 x 4000, a photo over a background) at
// preview factor 4, as the editor shows a large photo fitted in a window: the layers are
// box-reduced and the reduced document is flattened. "Fresh" reduces every layer again (the
// document alone holds its pixels, as right after opening); "Cached" reuses the reductions kept
// while undo snapshots share the pixels.
#include <benchmark/benchmark.h>

#include "app/editor/canvas.hpp"
#include "engine/document/history.hpp"

namespace {

vx::Document document() {
    vx::Document d = vx::Document::new_filled(6000, 4000, vx::Rgba{255, 255, 255, 255});
    vx::RgbaBitmap p = vx::RgbaBitmap::uninitialized(6000, 4000);
    for (std::uint32_t y = 0; y < 4000; ++y) {
        std::uint8_t* q = p.row(y);
        for (std::uint32_t x = 0; x < 6000; ++x, q += 4) {
            q[0] = std::uint8_t(x);
            q[1] = std::uint8_t(y);
            q[2] = std::uint8_t(x + y);
            q[3] = 255;
        }
    }
    d.layers.push_back(vx::new_layer_from_image("Photo", vx::LayerKind::Photo, std::move(p), 0, 0));
    return d;
}

void BM_CanvasRenderFactor4Fresh(benchmark::State& state) {
    vx::Document doc = document();
    vx::CanvasState canvas;
    canvas.preview_factor = 4;
    for (auto _ : state) vx::render_canvas_full(canvas, doc, nullptr);
}
BENCHMARK(BM_CanvasRenderFactor4Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasRenderFactor4Cached(benchmark::State& state) {
    vx::Document doc = document();
    vx::History history;
    history.push("Edit", doc);  // snapshots share the pixels
    vx::CanvasState canvas;
    canvas.preview_factor = 4;
    for (auto _ : state) vx::render_canvas_full(canvas, doc, nullptr);
}
BENCHMARK(BM_CanvasRenderFactor4Cached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
