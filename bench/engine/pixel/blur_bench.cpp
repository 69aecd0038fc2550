// Blur of a 24-megapixel RGBA picture (6000 x 4000) at sigma 4 and 20, and the one-channel box
// passes that shadows and masks use. Compare with `vips gaussblur` on the same size.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/engine/photo_fixture.hpp"
#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"

namespace {

const vx::RgbaBitmap& picture() {
    static const vx::RgbaBitmap p = bench::make_picture(6000, 4000);
    return p;
}

void BM_Blur24MP(benchmark::State& state) {
    const vx::RgbaBitmap& src = picture();
    const float sigma = float(state.range(0));
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::blur(src, sigma);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(src.pixel_count()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Blur24MP)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxPassesMask24MP(benchmark::State& state) {
    vx::HugeVec<float> mask(std::size_t(6000) * 4000, 0.5f);
    for (auto _ : state) {
        vx::box_blur_passes_in_place(mask, 6000, 4000, 1, float(state.range(0)));
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_BoxPassesMask24MP)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared photograph at sigma 4; bench/engine/speed_peers.py times OpenCV's GaussianBlur of
// the same pixels and sigma beside it.
void BM_BlurPhoto(benchmark::State& state) {
    const vx::RgbaBitmap& src = bench::photo();
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::blur(src, float(state.range(0)));
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_BlurPhoto)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
