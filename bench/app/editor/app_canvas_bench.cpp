// A full canvas render of a 24-megapixel document (6000 x 4000, a photo over a background) at
// preview factor 4, as the editor shows a large photo fitted in a window: the layers are
// box-reduced and the reduced document is flattened. "Fresh" reduces every layer again (the
// document alone holds its pixels, as right after opening); "Cached" reuses the reductions kept
// while undo snapshots share the pixels. "Zoom" alternates factors 2 and 3 as a zoom across the
// boundary does: "InTheFrame" renders the new copy where the zoom happens, "InTheBackground"
// times only what the interface thread does (the render started in the zoom's frame, and the
// frame that takes the finished copy), not the wait between them nor the texture upload, which
// the backend here does not make (viewport-check.py's canvas lines give it in the real window).
// "UndoRedoFrames" presses Ctrl+Z and Ctrl+Y after a step painted on the photo, in the editor of
// a 1280 x 800 headless window (new font sizes baked off the interface thread, as in the real
// window): the longest interface frame from the key until the canvas shows the document
// (undo_ms, redo_ms; frames drawn 10 ms apart meanwhile, as a live interface draws them) and the
// most frames it showed the picture of before (behind_frames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/framework/canvas.hpp"
#include "app/framework/document_steps.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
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

// Frames until the canvas shows the document and no background render runs; the longest
// frame's milliseconds and how many frames the texture was behind the document.
std::pair<double, int> frames_until_settled(vx::HeadlessHarness& harness) {
    using Clock = std::chrono::steady_clock;
    vx::App& app = harness.app();
    double longest = 0;
    int behind = 0;
    for (int i = 0; i < 500; ++i) {
        const Clock::time_point t0 = Clock::now();
        harness.run_frames(1);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (app.canvas.behind) ++behind;
        if (!app.canvas.behind && vx::canvas_render_factor(app.canvas) == 0 && !app.needs_render) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {longest, behind};
}

void BM_UndoRedoFrames24MP(benchmark::State& state) {
    vx::fonts_bake_in_background(true);
    vx::HeadlessHarness harness(vx::LaunchOptions{}, 1280.0f, 800.0f);
    vx::App& app = harness.app();
    vx::start_document(app, bench::photo_document(), "Photo");
    harness.run_frames(2);
    vx::fonts_wait_for_bake();
    frames_until_settled(harness);
    double undo_ms = 0, redo_ms = 0;
    int behind_frames = 0, step = 0;
    for (auto _ : state) {
        // A box painted on the photo, one step of the history.
        const std::uint32_t x0 = 200 + 400 * std::uint32_t(step % 12), y0 = 300 + 250 * std::uint32_t(step % 11);
        ++step;
        vx::commit_step(app, "Paint", [&] {
            vx::RgbaBitmap& px = vx::bitmap_make_mut(app.document.layers.back().bitmap);
            for (std::uint32_t y = y0; y < y0 + 200; ++y)
                for (std::uint32_t x = x0; x < x0 + 300; ++x) px.set_pixel(x, y, vx::Rgba{250, 10, 10, 255});
        });
        frames_until_settled(harness);
        double longest = 0;
        for (const vx::Key key : {vx::Key::Z, vx::Key::Y}) {
            harness.press_key(key, vx::Modifiers{true, false, false});
            const auto [ms, behind] = frames_until_settled(harness);
            (key == vx::Key::Z ? undo_ms : redo_ms) = std::max(key == vx::Key::Z ? undo_ms : redo_ms, ms);
            behind_frames = std::max(behind_frames, behind);
            longest = std::max(longest, ms);
        }
        state.SetIterationTime(longest / 1000.0);
    }
    state.counters["undo_ms"] = undo_ms;
    state.counters["redo_ms"] = redo_ms;
    state.counters["behind_frames"] = behind_frames;
}
BENCHMARK(BM_UndoRedoFrames24MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

}  // namespace
