// A nine-photo collage ("3x3") on the 2048-pixel start-up canvas from nine 12-megapixel photos
// (4000 x 3000), with and without rounded corners, and the cover fit of one photo into one cell.
// Each cell costs one Lanczos3 reduction of its photo at full resolution.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/creative/collage.hpp"

namespace {

const std::vector<vx::RgbaBitmap>& photos() {
    static const std::vector<vx::RgbaBitmap> p = [] {
        std::vector<vx::RgbaBitmap> v;
        for (int i = 0; i < 9; ++i)
            v.push_back(bench::make_picture(i % 3 == 2 ? 3000 : 4000, i % 3 == 2 ? 4000 : 3000));
        return v;
    }();
    return p;
}

void BM_Collage9Photos2048(benchmark::State& state) {
    const auto& p = photos();
    const vx::CollageParams params{2048, 2048, 0.015f, float(state.range(0)) / 100.0f, {233, 228, 218, 255}};
    for (auto _ : state) benchmark::DoNotOptimize(vx::render_collage(p, vx::collage_layout(11), params));
}
BENCHMARK(BM_Collage9Photos2048)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitCover12MPToCell(benchmark::State& state) {
    const auto& p = photos();
    for (auto _ : state) benchmark::DoNotOptimize(vx::fit_cover(p[0], 637, 637));
}
BENCHMARK(BM_FitCover12MPToCell)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
