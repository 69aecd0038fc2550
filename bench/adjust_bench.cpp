// Speed of the adjustment pipeline on 24 megapixels (all fourteen sliders and a curve, and the
// same without clarity and sharpen, beside one memory pass as the yardstick), of every classic
// filter and light effect at 12 megapixels, and of every catalogue entry at the 84 x 84
// thumbnail size the Effects panel computes on the interface thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/adjust.hpp"
#include "engine/bitmap.hpp"
#include "engine/filters.hpp"
#include "engine/parallel.hpp"

namespace {

// A photograph-like picture: smooth gradients with fine noise, so no table or branch gets an
// easy ride from flat areas.
vx::RgbaBitmap make_picture(std::uint32_t w, std::uint32_t h) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(w, h);
    vx::parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        std::minstd_rand rng(std::uint32_t(y0 * 7919 + 1));
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = b.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < w; ++x, p += 4) {
                int n = int(rng() % 24) - 12;
                p[0] = std::uint8_t(std::clamp(int(x * 255 / w) + n, 0, 255));
                p[1] = std::uint8_t(std::clamp(int(y * 255 / h) + n, 0, 255));
                p[2] = std::uint8_t(std::clamp(int((x + y) * 127 / (w + h)) + 64 + n, 0, 255));
                p[3] = 255;
            }
        }
    });
    return b;
}

const vx::RgbaBitmap& picture_24mp() {
    static const vx::RgbaBitmap b = make_picture(6000, 4000);
    return b;
}
const vx::RgbaBitmap& picture_12mp() {
    static const vx::RgbaBitmap b = make_picture(4240, 2830);
    return b;
}
const vx::RgbaBitmap& picture_thumb() {
    static const vx::RgbaBitmap b = make_picture(84, 84);
    return b;
}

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

void BM_MemoryPass24MP(benchmark::State& state) {
    const vx::RgbaBitmap& src = picture_24mp();
    vx::RgbaBitmap dst = vx::RgbaBitmap::filled(src.width, src.height, {0, 0, 0, 0});
    for (auto _ : state) {
        vx::parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
            std::memcpy(dst.row(std::uint32_t(y0)), src.row(std::uint32_t(y0)), (y1 - y0) * src.stride());
        }, 16);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.byte_size()) * 2);
}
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
        const std::string name(vx::filter_variant_name(kind));
        if (k < 44) {
            benchmark::RegisterBenchmark(("BM_Filter12MP/" + std::to_string(k) + "_" + name).c_str(),
                                         [kind](benchmark::State& st) {
                                             for (auto _ : st)
                                                 benchmark::DoNotOptimize(vx::apply_filter(picture_12mp(), kind, 0.5f));
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("BM_Thumb84/" + std::to_string(k) + "_" + name).c_str(),
                                     [kind](benchmark::State& st) {
                                         for (auto _ : st)
                                             benchmark::DoNotOptimize(vx::apply_filter(picture_thumb(), kind, 0.5f));
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
}
const int kRegistered = (register_entries(), 0);

}  // namespace
