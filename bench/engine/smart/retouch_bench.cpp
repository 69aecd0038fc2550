// Retouch's Smooth copy of a 12-megapixel photograph-like picture (4000 x 3000), on each vector
// level this processor can run (0 baseline, 1 AVX2, 2 AVX-512), on every thread and on one.
#include <benchmark/benchmark.h>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/smart/retouch.hpp"

namespace {

const vx::RgbaBitmap& picture() {
    static const vx::RgbaBitmap p = bench::make_picture(4000, 3000);
    return p;
}

void BM_RetouchSmooth12MP(benchmark::State& state) {
    const auto level = static_cast<vx::CpuLevel>(state.range(0));
    if (level > vx::cpu_detected_level()) {
        state.SkipWithError("vector level not supported here");
        return;
    }
    vx::CpuLevelLimit limit(level);
    const int threads = int(state.range(1));
    auto run = [&] {
        for (auto _ : state) {
            vx::RgbaBitmap out = vx::retouch(picture(), vx::RetouchMode::Smooth, {0, 0, 0, 255}, 0.6f);
            benchmark::DoNotOptimize(out.pixels.data());
        }
    };
    if (threads > 0) vx::with_thread_limit(threads, run);
    else run();
}
BENCHMARK(BM_RetouchSmooth12MP)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"level", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
