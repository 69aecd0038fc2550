// A full canvas render of a 24-megapixel document (6000 x 4000, a photo over a background) at
// preview factor 4, as the editor shows a large photo fitted in a window: the layers are
// box-reduced and the reduced document is flattened. "Fresh" reduces every layer again (the
// document alone holds its pixels, as right after opening); "Cached" reuses the reductions kept
// while undo snapshots share the pixels. "Zoom" alternates factors 2 and 3 as a zoom across the
// boundary does: "InTheFrame" renders the new copy where the zoom happens, "InTheBackground"
// times only what the interface thread does (the render started in the zoom's frame, and the
// frame that takes the finished copy), not the wait between them nor the texture upload, which
// the backend here does not make (viewport-check.py's canvas lines give it in the real window).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/framework/canvas.hpp"
#include "bench/engine/document/photo_document.hpp"
#include "app/shell/texture.hpp"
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

// A texture backend that keeps nothing, so that the canvas holds a texture without a window.
class NoTextures final : public vx::TextureBackend {
public:
    vx::TextureId create(std::uint32_t, std::uint32_t, const std::uint8_t*, bool) override {
        return reinterpret_cast<vx::TextureId>(std::intptr_t(1));
    }
    void replace(vx::TextureId, std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
    void replace_region(vx::TextureId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        const std::uint8_t*) override {}
    void destroy(vx::TextureId) override {}
};

void BM_CanvasZoomFactor2And3InTheFrame(benchmark::State& state) {
    vx::Document doc = bench::photo_document();
    vx::CanvasState canvas;
    std::uint32_t k = 3;
    for (auto _ : state) {
        k = k == 2 ? 3 : 2;
        canvas.preview_factor = k;
        vx::render_canvas_full(canvas, doc, nullptr);
    }
}
BENCHMARK(BM_CanvasZoomFactor2And3InTheFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasZoomFactor2And3InTheBackground(benchmark::State& state) {
    NoTextures textures;
    vx::set_texture_backend(&textures);
    {
        vx::Document doc = bench::photo_document();
        vx::CanvasState canvas;
        canvas.preview_factor = 3;
        vx::render_canvas_full(canvas, doc, nullptr);
        std::uint32_t k = 3;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            k = k == 2 ? 3 : 2;
            canvas.preview_factor = k;
            const Clock::time_point t0 = Clock::now();
            vx::start_canvas_render(canvas, doc, nullptr);
            const Clock::time_point t1 = Clock::now();
            vx::wait_for_canvas(canvas);
            const Clock::time_point t2 = Clock::now();
            const bool landed = vx::land_canvas_render(canvas, false);
            const Clock::time_point t3 = Clock::now();
            if (!landed) state.SkipWithError("the render did not land");
            state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
        }
        vx::release_canvas(canvas);
    }
    vx::set_texture_backend(nullptr);
}
BENCHMARK(BM_CanvasZoomFactor2And3InTheBackground)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace
