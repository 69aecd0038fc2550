// Shape layers rendered at 4000 x 3000: each kind from corner to corner with an 8-pixel line,
// the closed kinds filled and outlined. Goal: each under 30 ms.
#include <benchmark/benchmark.h>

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
