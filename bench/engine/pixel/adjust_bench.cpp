// Speed of the adjustment pipeline on 24 megapixels (all fourteen sliders and a curve, and the
// same without clarity and sharpen, beside one memory pass as the yardstick), of every classic
// filter and light effect at 12 megapixels, and of every catalogue entry at the 84 x 84
// thumbnail size the Effects panel computes on the interface thread.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine/core/memory_pass.hpp"
#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/filters.hpp"

namespace {

constexpr auto picture_24mp = &bench::cached_picture<6000, 4000>;
constexpr auto picture_12mp = &bench::cached_picture<4240, 2830>;
constexpr auto picture_thumb = &bench::cached_picture<84, 84>;

vx::AdjustParams all_sliders() {
    vx::AdjustParams p;
    p.brightness = 0.1f;
    p.contrast = 0.2f;
    p.saturation = 0.3f;
    p.exposure = 0.25f;
    p.warmth = 0.2f;
    p.tint = -0.1f;
    p.highlights = -0.3f;
    p.shadows = 0.3f;
    p.hue = 12.0f;
    p.fade = 0.2f;
    p.clarity = 0.4f;
    p.sharpen = 0.3f;
    p.vignette = 0.4f;
    p.grain = 0.2f;
    p.curves.master = {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    return p;
}

void BM_MemoryPass24MP(benchmark::State& state) { bench::time_copy_pass(state, picture_24mp()); }
BENCHMARK(BM_MemoryPass24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdjustAll24MP(benchmark::State& state) {
    const vx::AdjustParams p = all_sliders();
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(picture_24mp(), p));
}
BENCHMARK(BM_AdjustAll24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdjustNoClaritySharpen24MP(benchmark::State& state) {
    vx::AdjustParams p = all_sliders();
    p.clarity = 0.0f;
    p.sharpen = 0.0f;
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(picture_24mp(), p));
}
BENCHMARK(BM_AdjustNoClaritySharpen24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of the pipeline above: the per-pixel colour pass with its curve, and the
// vignette and grain pass on their own.
void BM_AdjustColourPass24MP(benchmark::State& state) {
    vx::AdjustParams p = all_sliders();
    p.clarity = p.sharpen = p.vignette = p.grain = 0.0f;
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(picture_24mp(), p));
}
BENCHMARK(BM_AdjustColourPass24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdjustVignetteGrain24MP(benchmark::State& state) {
    vx::AdjustParams p;
    p.vignette = 0.4f;
    p.grain = 0.2f;
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(picture_24mp(), p));
}
BENCHMARK(BM_AdjustVignetteGrain24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The nearest peer operation: one affine colour pass (brightness, contrast, saturation).
void BM_AdjustColourMatrix24MP(benchmark::State& state) {
    vx::AdjustParams p;
    p.brightness = 0.05f / 0.35f;
    p.contrast = 0.2f / 1.5f;
    p.saturation = 0.3f;
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(picture_24mp(), p));
}
BENCHMARK(BM_AdjustColourMatrix24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The nearest peer operation of a tone curve: one table lookup per channel (vips maplut).
void BM_AdjustCurveOnly24MP(benchmark::State& state) {
    vx::AdjustParams p;
    p.curves.master = {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    for (auto _ : state) benchmark::DoNotOptimize(vx::apply_adjustments(picture_24mp(), p));
}
BENCHMARK(BM_AdjustCurveOnly24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void register_entries() {
    for (int k = 1; k < vx::kFilterCount; ++k) {
        const vx::FilterKind kind = vx::FilterKind(k);
        const std::string name = std::to_string(k) + "_" + std::string(vx::filter_variant_name(kind));
        if (k < 44) bench::register_entry("BM_Filter12MP/" + name, picture_12mp, kind, 0.5f, true);
        bench::register_entry("BM_Thumb84/" + name, picture_thumb, kind, 0.5f, false);
    }
}
const int kRegistered = (register_entries(), 0);

}  // namespace
