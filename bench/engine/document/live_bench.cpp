// The live drag preview on a 24-megapixel document (6000 x 4000) at factor 2: one refresh of a
// 256 x 256 block of the edited layer, the cost of every pointer move during a brush drag, and
// the session set-up paid once per drag.
#include <benchmark/benchmark.h>

#include "bench/engine/document/photo_document.hpp"
#include "engine/document/layer_cache.hpp"
#include "engine/document/layer_ops.hpp"
#include "engine/document/live.hpp"
#include "engine/pixel/raster.hpp"

namespace {

// Background, the photo being painted, and a drawing layer above it.
vx::Document document() {
    vx::Document d = bench::photo_document();
    vx::RgbaBitmap marks(6000, 4000);
    for (std::uint32_t y = 1000; y < 1400; ++y)
        for (std::uint32_t x = 0; x < 6000; ++x) marks.set_pixel(x, y, vx::Rgba{200, 30, 30, 128});
    d.layers.push_back(vx::new_layer_from_image("Markup", vx::LayerKind::Drawing, std::move(marks), 0, 0));
    return d;
}

void BM_LiveRefresh256AtFactor2(benchmark::State& state) {
    vx::Document doc = document();
    const std::uint64_t id = doc.layers[1].id;
    auto live = vx::live_begin(doc, id, 2,
                               [](const vx::Layer& l) { return vx::share_bitmap(vx::downsample_box(*l.bitmap, 2)); });
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::uint32_t x = 300 + (i * 97) % 5000, y = 200 + (i * 53) % 3400;
        ++i;
        auto patch = vx::live_refresh_block(*live, doc.layers[1], vx::PixelRect{x, y, x + 256, y + 256});
        benchmark::DoNotOptimize(patch);
    }
}
BENCHMARK(BM_LiveRefresh256AtFactor2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveBeginAtFactor2(benchmark::State& state) {
    vx::Document doc = document();
    const std::uint64_t id = doc.layers[1].id;
    vx::ReducedLayerCache cache;
    for (auto _ : state) {
        auto live = vx::live_begin(doc, id, 2, [&](const vx::Layer& l) { return vx::downsize_layer(cache, l, 2); });
        benchmark::DoNotOptimize(live);
    }
}
BENCHMARK(BM_LiveBeginAtFactor2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
