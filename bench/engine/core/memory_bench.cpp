// The memory-speed reference: one read and one write pass over a 24-megapixel RGBA buffer,
// split over the pool like every pixel loop. Other benchmarks are judged as multiples of it.
#include <benchmark/benchmark.h>

#include "bench/engine/core/memory_pass.hpp"
#include "engine/core/bitmap.hpp"

namespace {

void BM_CopyPass24MP(benchmark::State& state) {
    bench::time_copy_pass(state, vx::RgbaBitmap::filled(6000, 4000, {1, 2, 3, 4}));
}
BENCHMARK(BM_CopyPass24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
