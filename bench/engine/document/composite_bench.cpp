// Flattening a 24-megapixel document (6000 x 4000) of five layers: an opaque Normal photo, a
// Multiply layer, a Screen layer, a rotated and scaled layer and one at 50 % opacity. The copy
// pass of one layer (one read and one write of 96 MB, as in memory_bench) and the copy of all
// five layers' bytes (480 MB read, 480 MB written) run in the same program, and the counters
// report flatten time over them: "vs_copy" against one layer, "vs_layers" against the pass over
// all the layers' bytes.
// The same flatten on each kernel set the processor runs, the transformed layer's render on its
// own and composite_layer on a float canvas (the two other users of the sampler and the kernels)
// are timed as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench/engine/core/memory_pass.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/composite.hpp"

namespace {

constexpr std::uint32_t kW = 6000, kH = 4000;

// A smooth picture with a given alpha pattern, generated quickly row by row.
vx::RgbaBitmap make_picture(int seed, int alpha_kind) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(kW, kH);
    vx::parallel_rows(kH, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = b.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < kW; ++x, p += 4) {
                p[0] = std::uint8_t((x * 7 + y * 3 + seed * 50) >> 4);
                p[1] = std::uint8_t((x * 2 + y * 5 + seed * 90) >> 4);
                p[2] = std::uint8_t((x + y + seed * 30) >> 3);
                switch (alpha_kind) {
                    case 0: p[3] = 255; break;                                  // opaque
                    case 1: p[3] = std::uint8_t(x * 255 / kW); break;           // horizontal ramp
                    case 2: p[3] = x < kW / 2 ? 0 : 255; break;                 // half 0, half 255
                    default: p[3] = std::uint8_t(128 + ((x ^ y) & 63)); break;  // mostly translucent
                }
            }
        }
    });
    return b;
}

const vx::Document& bench_document() {
    static const vx::Document doc = [] {
        vx::Document d;
        d.width = kW;
        d.height = kH;
        auto add = [&](int seed, int alpha, vx::BlendMode mode) -> vx::Layer& {
            d.layers.push_back(
                vx::new_layer_from_image("layer", vx::LayerKind::Photo, make_picture(seed, alpha), 0, 0));
            d.layers.back().blend = mode;
            return d.layers.back();
        };
        add(0, 0, vx::BlendMode::Normal);
        add(1, 1, vx::BlendMode::Multiply);
        add(2, 2, vx::BlendMode::Screen);
        vx::Layer& turned = add(3, 3, vx::BlendMode::Normal);
        turned.rotation = 12.0f;
        turned.sx = 0.8f;
        turned.sy = 0.8f;
        vx::Layer& half = add(4, 3, vx::BlendMode::Normal);
        half.opacity = 0.5f;
        return d;
    }();
    return doc;
}

double copy_pass_ms() {
    static const double ms = [] {
        vx::RgbaBitmap src = vx::RgbaBitmap::filled(kW, kH, {1, 2, 3, 4});
        vx::RgbaBitmap dst = vx::RgbaBitmap::filled(kW, kH, {0, 0, 0, 0});
        double best = 1e30;
        for (int i = 0; i < 20; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            bench::copy_pass(src, dst);
            benchmark::DoNotOptimize(dst.pixels.data());
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        return best;
    }();
    return ms;
}

// Every layer of the document copied once into a bitmap of its own.
struct LayersPass {
    std::vector<vx::RgbaBitmap> copies;
    LayersPass() {
        for (const vx::Layer& l : bench_document().layers)
            copies.push_back(vx::RgbaBitmap::filled(l.bitmap->width, l.bitmap->height, {0, 0, 0, 0}));
    }
    void run() {
        const auto& layers = bench_document().layers;
        for (std::size_t i = 0; i < layers.size(); ++i) bench::copy_pass(*layers[i].bitmap, copies[i]);
        benchmark::DoNotOptimize(copies.back().pixels.data());
    }
};

double layers_pass_ms() {
    static const double ms = [] {
        LayersPass pass;
        double best = 1e30;
        for (int i = 0; i < 10; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            pass.run();
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        return best;
    }();
    return ms;
}

void BM_LayersPass24MP5Layers(benchmark::State& state) {
    LayersPass pass;
    for (auto _ : state) pass.run();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kW) * kH * 4 * 5 * 2);
}
BENCHMARK(BM_LayersPass24MP5Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyPass24MP(benchmark::State& state) {
    bench::time_copy_pass(state, vx::RgbaBitmap::filled(kW, kH, {1, 2, 3, 4}));
}
BENCHMARK(BM_CopyPass24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flatten24MP5Layers(benchmark::State& state) {
    const vx::Document& doc = bench_document();
    const double copy_ms = copy_pass_ms();
    const double layers_ms = layers_pass_ms();
    double total_ms = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        vx::RgbaBitmap out = vx::flatten_document(doc);
        benchmark::DoNotOptimize(out.pixels.data());
        const auto t1 = std::chrono::steady_clock::now();
        total_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    const double ms = total_ms / double(state.iterations());
    state.counters["copy_ms"] = copy_ms;
    state.counters["layers_pass_ms"] = layers_ms;
    state.counters["vs_copy"] = ms / copy_ms;
    state.counters["vs_layers"] = ms / layers_ms;
}
BENCHMARK(BM_Flatten24MP5Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same flatten on each kernel set this processor can run (0 baseline, 1 AVX2, 2 AVX-512).
void BM_Flatten24MP5LayersKernelSet(benchmark::State& state) {
    const auto level = static_cast<vx::CpuLevel>(state.range(0));
    if (level > vx::cpu_detected_level()) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    vx::CpuLevelLimit limit(level);
    const vx::Document& doc = bench_document();
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::flatten_document(doc);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_Flatten24MP5LayersKernelSet)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderTransformed24MP(benchmark::State& state) {
    const vx::Layer& turned = bench_document().layers[3];
    for (auto _ : state) {
        vx::TransformedRender r = vx::render_transformed_layer(turned, vx::ClipSize{kW, kH});
        benchmark::DoNotOptimize(r.bitmap.pixels.data());
    }
}
BENCHMARK(BM_RenderTransformed24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// A Multiply layer and the transformed layer onto an opaque float canvas of 24 megapixels.
void BM_CompositeLayerFloatCanvas24MP(benchmark::State& state) {
    const vx::Document& doc = bench_document();
    std::vector<float> canvas(std::size_t(kW) * kH * 4, 0.0f);
    vx::composite_layer(canvas, kW, kH, doc.layers[0]);
    const vx::Layer& layer = doc.layers[state.range(0)];
    for (auto _ : state) {
        vx::composite_layer(canvas, kW, kH, layer);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_CompositeLayerFloatCanvas24MP)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
