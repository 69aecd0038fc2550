// Canvas geometry on a 24-megapixel RGBA picture (6000 x 4000): the free rotation by 30 and by
// 3 degrees (alpha-weighted bilinear), a quarter turn, and straightening a one-layer document
// by 3 degrees. Compare the free rotation with `vips rotate` of the same picture (bilinear).
#include <benchmark/benchmark.h>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/document/geometry.hpp"
#include "engine/document/layer_ops.hpp"

namespace {

constexpr auto picture = &bench::cached_picture<6000, 4000>;

void BM_RotateArbitrary24MP(benchmark::State& state) {
    const float degrees = float(state.range(0));
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::rotate_arbitrary(picture(), degrees);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["src MP/s"] = benchmark::Counter(double(picture().pixel_count()) * 1e-6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotateArbitrary24MP)->Arg(30)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90Document24MP(benchmark::State& state) {
    vx::Document doc;
    doc.width = 6000;
    doc.height = 4000;
    doc.layers.push_back(vx::new_layer_from_image("p", vx::LayerKind::Photo, picture(), 0, 0));
    for (auto _ : state) {
        doc.rotate_90(true);
        benchmark::DoNotOptimize(doc.layers[0].bitmap.get());
    }
}
BENCHMARK(BM_Rotate90Document24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Straighten24MP(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        vx::Document doc;
        doc.width = 6000;
        doc.height = 4000;
        doc.layers.push_back(vx::new_layer_from_image("p", vx::LayerKind::Photo, picture(), 0, 0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(vx::straighten_document(doc, 3.0f).ok());
    }
}
BENCHMARK(BM_Straighten24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
