// The memory-speed reference: one read and one write pass over a 24-megapixel RGBA buffer,
// split over the pool like every pixel loop. Other benchmarks are judged as multiples of it.
#include <benchmark/benchmark.h>

#include "engine/core/bitmap.hpp"
#include "bench/engine/core/memory_pass.hpp"

namespace {

void BM_CopyPass24MP(benchmark::State& state) {
    vx::RgbaBitmap src = vx::RgbaBitmap::filled(6000, 4000, {1, 2, 3, 4});
    vx::RgbaBitmap dst = vx::RgbaBitmap::filled(6000, 4000, {0, 0, 0, 0});
    for (auto _ : state) {
        bench::copy_pass(src, dst);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.byte_size()) * 2);
}
BENCHMARK(BM_CopyPass24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
