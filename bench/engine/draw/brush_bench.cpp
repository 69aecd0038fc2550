// Brush strokes on a 24-megapixel layer (6000 x 4000): one pointer segment of 20 pixels of a
// radius-40 stroke (its dabs, new tiles, coverage and repaint), and a whole stroke of 2,000
// pixels fed in such segments, for Paint and for Clone. Also one mask segment of the same
// brush. Goals: a segment under 1 ms, a whole stroke under 50 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/draw/brush.hpp"
#include "engine/draw/mask_paint.hpp"

namespace {

constexpr float kStep = 20.0f;

vx::RgbaBitmap& layer() {
    static vx::RgbaBitmap p = bench::make_picture(6000, 4000);
    return p;
}

// The i-th point of a wave across the layer, kStep pixels apart along x.
std::array<float, 2> wave(int i) {
    const float x = 500.0f + float(i % 250) * kStep;
    return {x, 2000.0f + 900.0f * std::sin(x * 0.002f)};
}

vx::BrushParams params(vx::BrushMode mode) {
    vx::BrushParams p;
    p.size = 80.0f;
    p.hardness = 0.5f;
    p.flow = 0.8f;
    p.color = {230, 40, 90, 255};
    p.mode = mode;
    return p;
}

void BM_StrokeSegment24MP(benchmark::State& state) {
    vx::RgbaBitmap& bmp = layer();
    const auto mode = vx::BrushMode(state.range(0));
    vx::BrushStroke stroke(bmp, params(mode));
    stroke.offset = {-300, 120};
    int i = 0;
    for (auto _ : state) {
        if (i % 250 == 0) {
            state.PauseTiming();
            stroke = vx::BrushStroke(bmp, params(mode));
            stroke.offset = {-300, 120};
            state.ResumeTiming();
        }
        const auto p = wave(i++);
        benchmark::DoNotOptimize(vx::draw_brush_stroke(stroke, p[0], p[1], bmp));
    }
}
BENCHMARK(BM_StrokeSegment24MP)
    ->Arg(int(vx::BrushMode::Paint))
    ->Arg(int(vx::BrushMode::Clone))
    ->Unit(benchmark::kMicrosecond);

void BM_Stroke2000px24MP(benchmark::State& state) {
    vx::RgbaBitmap& bmp = layer();
    const auto mode = vx::BrushMode(state.range(0));
    for (auto _ : state) {
        vx::BrushStroke stroke(bmp, params(mode));
        stroke.offset = {-300, 120};
        for (int i = 0; i <= 100; ++i) {
            const auto p = wave(i);
            benchmark::DoNotOptimize(vx::draw_brush_stroke(stroke, p[0], p[1], bmp));
        }
    }
}
BENCHMARK(BM_Stroke2000px24MP)
    ->Arg(int(vx::BrushMode::Paint))
    ->Arg(int(vx::BrushMode::Clone))
    ->Unit(benchmark::kMillisecond);

void BM_MaskSegment24MP(benchmark::State& state) {
    static vx::FloatMask mask(6000, 4000);
    int i = 0;
    for (auto _ : state) {
        const auto a = wave(i), b = wave(i + 1);
        ++i;
        benchmark::DoNotOptimize(vx::stamp_mask_segment(mask, a, b, 40.0f, 0.85f, 1.0f));
    }
}
BENCHMARK(BM_MaskSegment24MP)->Unit(benchmark::kMicrosecond);

}  // namespace
