// Shape layers rendered at 4000 x 3000: each kind from corner to corner with an 8-pixel line,
// the closed kinds filled and outlined. Goal: each under 30 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/engine/cache_sweep.hpp"
#include "engine/core/parallel.hpp"
#include "engine/draw/shape.hpp"

namespace {

void BM_ShapeLayer4000x3000(benchmark::State& state) {
    vx::ShapeSpec s;
    s.kind = vx::ShapeKind(state.range(0));
    s.fill = state.range(1) != 0;
    s.width = 8.0f;
    s.color = {40, 120, 220, 255};
    const float m = float(vx::shape_margin(s));
    s.a = {m, m};
    s.b = {4000.0f - m, 3000.0f - m};
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::render_shape_layer(s);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_ShapeLayer4000x3000)
    ->ArgsProduct({{0, 1, 4, 5}, {0, 1}})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// draw_shape into a 12-megapixel opaque picture on one thread, the box (800, 600)-(3200, 2400)
// as build/peer_table draws it: for profiling the banded rasterisation and the blend.
// With cold_caches, every call starts from caches swept clean (untimed).
void draw_shape_one_thread(benchmark::State& state, bool cold_caches) {
    static vx::RgbaBitmap canvas = [] {
        vx::RgbaBitmap c = vx::RgbaBitmap::uninitialized(4000, 3000);
        for (std::size_t i = 0; i < c.pixels.size(); ++i) c.pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 7 >> 5);
        return c;
    }();
    const auto kind = vx::ShapeKind(state.range(0));
    const bool fill = state.range(1) != 0;
    vx::with_thread_limit(1, [&] {
        for (auto _ : state) {
            if (cold_caches) {
                state.PauseTiming();
                bench::evict_caches();
                state.ResumeTiming();
            }
            vx::draw_shape(canvas, kind, {800.0f, 600.0f}, {3200.0f, 2400.0f}, 8.0f, {40, 120, 220, 255}, fill);
            benchmark::DoNotOptimize(canvas.pixels.data());
        }
    });
}
void BM_DrawShapeOneThread(benchmark::State& state) { draw_shape_one_thread(state, false); }
void BM_DrawShapeOneThreadCold(benchmark::State& state) { draw_shape_one_thread(state, true); }
// The closed kinds filled, the line and the arrow stroked, as the peer table's rows.
void peer_table_shapes(benchmark::internal::Benchmark* b) {
    b->Args({0, 1})->Args({1, 1})->Args({4, 1})->Args({5, 1})->Args({2, 0})->Args({3, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_DrawShapeOneThread)->Apply(peer_table_shapes);
// A fixed number of calls: each sweep reads twice the last-level cache, far longer than the call.
BENCHMARK(BM_DrawShapeOneThreadCold)->Apply(peer_table_shapes)->Iterations(40);

}  // namespace
