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
// "ZoomOut120Megapixels" times the interface frames of a zoom-out from 100 % on a 120-megapixel
// photo in the headless editor; "AdjustPreviewAt100Percent" those of Adjust's live preview at
// 100 % on a 24-megapixel one, the full-resolution preview made in the background.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/framework/canvas.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/texture.hpp"
#include "app/tools/colour_hooks.hpp"
#include "bench/app/editor/editor_photo_session.hpp"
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

namespace {

using BenchClock = std::chrono::steady_clock;

// One frame of the headless editor, in milliseconds of the interface thread.
double frame_ms(vx::HeadlessHarness& h) {
    const BenchClock::time_point t0 = BenchClock::now();
    h.run_frames(1);
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

// Frames 10 ms apart until no background composite or render runs (and at least three); the
// longest.
double settle_frames(vx::HeadlessHarness& h, int& frames) {
    double longest = 0.0;
    for (int i = 0; i < 2000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        longest = std::max(longest, frame_ms(h));
        ++frames;
        const vx::CanvasState& c = h.app().canvas;
        const bool busy = vx::canvas_render_factor(c) != 0 || (c.viewport.composer && c.viewport.composer->busy()) ||
                          h.app().needs_render;
        if (!busy && i >= 2) break;
    }
    return longest;
}

// A 120-megapixel photo (13440 x 8960) in a 1280 x 800 editor: "0" shows it at 100 % (the
// viewport's composite), then "-" presses, 10 ms apart as a held key repeats, zoom it out to a
// fifth (each press's frame and the one after it timed), the frames until the reduced copy at
// that zoom's factor has landed, then "F" back to the fitted view and its frames until its copy
// has landed. longest_ms is the longest interface frame of it all, zoom_ms the longest frame of
// a key press, frames the frames timed.
void BM_ZoomOut120Megapixels(benchmark::State& state) {
    double longest = 0.0, zoom_longest = 0.0;
    int frames = 0;
    auto press = [&](vx::HeadlessHarness& h, vx::Key key) {
        h.press_key(key);
        const double ms = frame_ms(h);
        ++frames;
        zoom_longest = std::max(zoom_longest, ms);
        longest = std::max(longest, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double after = frame_ms(h);
        ++frames;
        longest = std::max(longest, after);
        if (std::getenv("VX_BENCH_DEBUG"))
            std::fprintf(stderr, "zoom %.3f k %u texture k %u: %.1f ms, %.1f ms\n", double(h.app().zoom),
                         h.app().canvas.preview_factor, h.app().canvas.texture_factor, ms, after);
    };
    for (auto _ : state) {
        state.PauseTiming();
        vx::bench::EditorPhotoSession session(13440, 8960);
        vx::HeadlessHarness& h = session.harness;
        vx::App& app = session.app();
        h.press_key(vx::Key::Num0);
        int ignored = 0;
        settle_frames(h, ignored);
        state.ResumeTiming();
        for (int n = 0; n < 40 && app.zoom > 0.2f; ++n) press(h, vx::Key::Minus);
        longest = std::max(longest, settle_frames(h, frames));
        press(h, vx::Key::F);
        longest = std::max(longest, settle_frames(h, frames));
        state.PauseTiming();
        vx::release_canvas(app.canvas);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["zoom_ms"] = zoom_longest;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_ZoomOut120Megapixels)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 24-megapixel photo in Adjust at 100 %: the brightness moved in 24 steps, one a frame as a
// slider's drag moves it (the refresh runs inside the frame, as the sheet calls it), then the
// frames until the full-resolution preview of the last step is drawn. first_ms is the frame of
// the first step (which reduces the photo for the session), longest_ms the longest of the other
// frames, frames the frames timed.
void BM_AdjustPreviewAt100Percent(benchmark::State& state) {
    double first = 0.0, longest = 0.0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vx::bench::EditorPhotoSession session;
        vx::HeadlessHarness& h = session.harness;
        vx::App& app = session.app();
        vx::open_tool(app, vx::Tool::Adjust);
        h.run_frames(30);
        h.press_key(vx::Key::Num0);
        int ignored = 0;
        settle_frames(h, ignored);
        state.ResumeTiming();
        for (int step = 1; step <= 24; ++step) {
            const BenchClock::time_point t0 = BenchClock::now();
            app.tools.working<vx::ColourWorking>().params.brightness = 0.01f * float(step);
            vx::schedule_preview_refresh(app);
            h.run_frames(1);
            const double ms = std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
            ++frames;
            if (step == 1) first = ms;
            else longest = std::max(longest, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 2000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            longest = std::max(longest, frame_ms(h));
            ++frames;
            if (!app.tools.refresh_pending_since && vx::viewport_shows(app.canvas.viewport)) break;
        }
        if (!vx::viewport_shows(app.canvas.viewport)) state.SkipWithError("the preview is not drawn at 100 %");
        state.PauseTiming();
        vx::release_canvas(app.canvas);
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    state.counters["longest_ms"] = longest;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_AdjustPreviewAt100Percent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
