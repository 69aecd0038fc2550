// The canvas viewport's composites at 100 %: the visible box of a 1280 x 800 window (with the
// 128-pixel margin the canvas composites around it, 1536 x 1056) composited from the
// full-resolution layers, on the 20-megapixel camera photo (photo_fixture.hpp; VX_BENCH_PHOTO
// names another) alone and under a rotated Screen layer, and on the 24-megapixel document of
// photo_document.hpp; a pan step (the box moved by 200 pixels, composited again into the kept
// buffer); and the background composite's round trip (start, wait, take). The window's pixels
// are the cost, whatever the photo's size: the same box of the 24-megapixel document is timed
// next to a 120-megapixel one (the photo tiled 2 x 2 and half again, 13 400 x 9 000).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/engine/document/photo_document.hpp"
#include "bench/engine/photo_fixture.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/viewport_composer.hpp"

namespace {

constexpr std::int32_t kBoxW = 1280 + 256, kBoxH = 800 + 256;

vx::CanvasBox centred_box(const vx::Document& d, std::int32_t dx = 0) {
    const std::int32_t x0 = std::int32_t(d.width / 2) - kBoxW / 2 + dx, y0 = std::int32_t(d.height / 2) - kBoxH / 2;
    return {x0, y0, x0 + kBoxW, y0 + kBoxH};
}

const vx::Document& camera_document() {
    static const vx::Document d = vx::Document::from_image(bench::photo(), "Photo");
    return d;
}

const vx::Document& camera_with_layer() {
    static const vx::Document d = [] {
        vx::Document doc = camera_document();
        vx::Layer l = vx::new_layer_from_image("over", vx::LayerKind::Sticker, bench::coordinate_photo(1600, 1200),
                                               std::int32_t(doc.width / 2) - 800, std::int32_t(doc.height / 2) - 600);
        l.rotation = 12.0f;
        l.sx = 1.2f;
        l.opacity = 0.6f;
        l.blend = vx::BlendMode::Screen;
        doc.layers.push_back(std::move(l));
        return doc;
    }();
    return d;
}

const vx::Document& document_24mp() {
    static const vx::Document d = bench::photo_document();
    return d;
}

const vx::Document& document_120mp() {
    static const vx::Document d = [] {
        constexpr std::uint32_t W = 13400, H = 9000;
        const vx::RgbaBitmap& src = bench::photo();
        vx::RgbaBitmap big = vx::RgbaBitmap::uninitialized(W, H);
        vx::parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y)
                for (std::uint32_t x = 0; x < W; ++x)
                    std::copy_n(src.at(x % src.width, std::uint32_t(y) % src.height), 4, big.at(x, std::uint32_t(y)));
        });
        return vx::Document::from_image(std::move(big), "Photo");
    }();
    return d;
}

void run_box(benchmark::State& state, const vx::Document& d) {
    vx::RgbaBitmap kept;
    const vx::CanvasBox box = centred_box(d);
    for (auto _ : state) {
        vx::flatten_document_region_into(d, box, kept);
        benchmark::DoNotOptimize(kept.pixels.data());
    }
    state.counters["Mpx"] = double(box.width() * box.height()) / 1e6;
    state.counters["doc_Mpx"] = double(d.width) * d.height / 1e6;
}

void BM_ViewportBox_Camera(benchmark::State& state) { run_box(state, camera_document()); }
void BM_ViewportBox_CameraAndLayer(benchmark::State& state) { run_box(state, camera_with_layer()); }
void BM_ViewportBox_24MP(benchmark::State& state) { run_box(state, document_24mp()); }
void BM_ViewportBox_120MP(benchmark::State& state) { run_box(state, document_120mp()); }

// A pan step: each iteration the box moves 200 pixels on and is composited again.
void BM_ViewportPanStep_Camera(benchmark::State& state) {
    const vx::Document& d = camera_with_layer();
    vx::RgbaBitmap kept;
    std::int32_t dx = -1000;
    for (auto _ : state) {
        vx::flatten_document_region_into(d, centred_box(d, dx), kept);
        benchmark::DoNotOptimize(kept.pixels.data());
        dx = dx >= 1000 ? -1000 : dx + 200;
    }
}

// The background composite as the canvas uses it: the layer list copied, composited on the
// composer's own arena, waited for and taken.
void BM_ViewportComposerRoundTrip_Camera(benchmark::State& state) {
    const vx::Document& d = camera_with_layer();
    vx::ViewportComposer composer;
    vx::RgbaBitmap buffer;
    std::uint64_t ticket = 0;
    for (auto _ : state) {
        composer.start(d, centred_box(d), ++ticket, std::move(buffer));
        composer.wait();
        std::optional<vx::ComposedBox> got = composer.take();
        buffer = std::move(got->pixels);
        benchmark::DoNotOptimize(buffer.pixels.data());
    }
}

}  // namespace

BENCHMARK(BM_ViewportBox_Camera)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewportBox_CameraAndLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewportBox_24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewportBox_120MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewportPanStep_Camera)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewportComposerRoundTrip_Camera)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
