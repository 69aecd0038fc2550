// Speed of every catalogue entry through the catalogue table on a 12-megapixel picture, with the
// geometric, lens, texture, retro and colour-grade effects (kinds 44..67) also at the setting
// that costs most; of Defocus at the largest size it works on unreduced; and of the
// sampler-bound loops at the 84 x 84 thumbnail size.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/effects_geometric.hpp"
#include "engine/pixel/effects_texture.hpp"
#include "engine/pixel/filters.hpp"

namespace {

constexpr auto picture_12mp = &bench::cached_picture<4000, 3000>;
constexpr auto picture_unreduced = &bench::cached_picture<1799, 1349>;
constexpr auto picture_thumb = &bench::cached_picture<84, 84>;

// Every catalogue entry at the default setting; the effects of this family also at the setting
// that costs most.
void register_entries() {
    for (int k = 1; k < vx::kFilterCount; ++k) {
        const vx::FilterKind kind = vx::FilterKind(k);
        const std::string name = std::to_string(k) + "_" + std::string(vx::filter_variant_name(kind));
        for (float p : {0.5f, 1.0f}) {
            if (p == 1.0f && k < 44) continue;
            const std::string setting = p < 1.0f ? "/p0.5" : "/p1";
            bench::register_entry("BM_Entry12MP/" + name + setting, picture_12mp, kind, p, true);
        }
    }
}
const int kRegistered = (register_entries(), 0);

// The widest disc Defocus ever sums: r = 0.022 x 1799 = 39.6 pixels, about 4,900 offsets.
void BM_DefocusUnreducedMax(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vx::fx_defocus(picture_unreduced(), 1.0f));
}
BENCHMARK(BM_DefocusUnreducedMax)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thumbnail row of the Effects panel runs on the interface thread, one call per entry.
void BM_Thumb84ZoomBlur(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vx::fx_zoom_blur(picture_thumb(), 0.5f));
}
BENCHMARK(BM_Thumb84ZoomBlur)->Unit(benchmark::kMicrosecond);

void BM_Thumb84Crumple(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vx::fx_crumple(picture_thumb(), 0.5f));
}
BENCHMARK(BM_Thumb84Crumple)->Unit(benchmark::kMicrosecond);

void BM_Thumb84Defocus(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vx::fx_defocus(picture_thumb(), 0.5f));
}
BENCHMARK(BM_Thumb84Defocus)->Unit(benchmark::kMicrosecond);

}  // namespace
