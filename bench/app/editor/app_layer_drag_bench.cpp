// One frame of a layer drag on a 24-megapixel document (a 6000 x 4000 photo over its background
// with a 1500 x 1500 sticker above), fitted in a 1280 x 800 window: the pointer's canvas point
// moves the sticker (or turns it by its knob) through the handle drag, and the canvas renders at
// the preview factor of that view with the layers' reductions kept from the frame before (the
// drag's undo step shares the layers' pixels, as in the editor).
#include <benchmark/benchmark.h>

#include "app/framework/canvas.hpp"
#include "app/framework/layer_handles.hpp"
#include "bench/engine/document/photo_document.hpp"
#include "engine/document/history.hpp"

namespace {

struct DragScene {
    vx::Document doc = bench::photo_document();
    vx::CanvasState canvas;
    vx::History history;  // the drag's "Transform layer" step shares the layers' pixels
    vx::HandleDrag drag;
    float zoom = 0.17f;  // 6000 x 4000 fitted into 1280 x 800 less the bars
    explicit DragScene(vx::HandleKind kind) {
        vx::RgbaBitmap sticker = bench::coordinate_photo(1500, 1500);
        doc.layers.push_back(
            vx::new_layer_from_image("Sticker", vx::LayerKind::Sticker, std::move(sticker), 2000, 1200));
        history.push("Transform layer", doc);
        canvas.preview_factor = vx::preview_factor_for(doc.width, doc.height, zoom, 1.0f);
        const vx::Layer& s = doc.layers.back();
        drag = vx::start_handle_drag(s, {2750.0f, kind == vx::HandleKind::Rotate ? 1000.0f : 1950.0f}, {kind, 0});
        vx::render_canvas_full(canvas, doc, nullptr);  // the frame before: reductions cached
    }
    void frame(int i) {
        vx::SnapGuides guides;
        const float t = float(i % 64);
        vx::drag_layer_handle(doc, drag, {2750.0f + 9.0f * t, 1000.0f + 7.0f * t}, false, zoom, guides);
        vx::render_canvas_full(canvas, doc, nullptr);
    }
};

void run_drag(benchmark::State& state, vx::HandleKind kind) {
    DragScene scene(kind);
    int i = 0;
    for (auto _ : state) scene.frame(i++);
    state.counters["k"] = double(scene.canvas.preview_factor);
}

void BM_LayerMoveDragFrame24MP(benchmark::State& state) { run_drag(state, vx::HandleKind::Move); }
BENCHMARK(BM_LayerMoveDragFrame24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerRotateDragFrame24MP(benchmark::State& state) { run_drag(state, vx::HandleKind::Rotate); }
BENCHMARK(BM_LayerRotateDragFrame24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
