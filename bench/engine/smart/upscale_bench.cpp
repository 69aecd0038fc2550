// Upscale x2 of a 6-megapixel photograph-like picture of one layer (3000 x 2000 to 6000 x 4000),
// through upscale_document as the editor's job runs it; and the stages of upscale_image.
#include <benchmark/benchmark.h>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/smart/upscale.hpp"

namespace {

// Times upscaling at three depths: a whole document, the single image call, and the separate steps
// run on an already enlarged picture. Two pictures, each built on first use and kept for the rest
// of the process, feed the benchmarks, so repeated passes read the same pixels. The stage
// benchmarks take their thread limit from the registered argument, while the document and
// resample-only ones set none.
const vx::RgbaBitmap& picture() {
    static const vx::RgbaBitmap p = bench::make_picture(3000, 2000);
    return p;
}

void BM_UpscaleDocument6MPx2(benchmark::State& state) {
    // Wrapped once outside the loop, so the copy of the 6 million source pixels is not timed.
    const vx::SharedBitmap shared = vx::share_bitmap(vx::RgbaBitmap(picture()));
    for (auto _ : state) {
        // The result is read back from the document itself, so each pass needs a new one; a reused
        // document would enter the second pass already enlarged.
        vx::Document doc;
        doc.width = 3000;
        doc.height = 2000;
        vx::Layer layer = vx::new_layer_from_image("Photo", vx::LayerKind::Photo, vx::RgbaBitmap(), 0, 0);
        // The layer is made with an empty bitmap and then pointed at the shared one, which keeps
        // set-up inside the timed loop small.
        layer.bitmap = shared;
        doc.layers.push_back(std::move(layer));
        auto status = vx::upscale_document(doc, vx::UpscaleParams{2, 0.6f, 0.8f});
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(doc.layers[0].bitmap->pixels.data());
    }
}
// Wall-clock time is reported because the main thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_UpscaleDocument6MPx2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpscaleImageResampleOnly6MPx2(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vx::upscale_image(picture(), vx::UpscaleParams{2, 0.0f, 0.0f}));
}
BENCHMARK(BM_UpscaleImageResampleOnly6MPx2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole of upscale_image and each of its stages on the enlarged picture, on the number of
// threads given as the argument (1 shows what each stage costs on one core).
const vx::RgbaBitmap& enlarged() {
    // 6000 x 4000 is 24 million pixels, or 96 MB at four bytes each.
    static const vx::RgbaBitmap e = vx::resize_image(picture(), 6000, 4000, vx::ResizeFilter::Lanczos3);
    return e;
}

void BM_UpscaleImage6MPx2(benchmark::State& state) {
    vx::with_thread_limit(int(state.range(0)), [&] {
        for (auto _ : state) benchmark::DoNotOptimize(vx::upscale_image(picture(), vx::UpscaleParams{}));
    });
}
BENCHMARK(BM_UpscaleImage6MPx2)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpscaleStageResample(benchmark::State& state) {
    vx::with_thread_limit(int(state.range(0)), [&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(vx::resize_image(picture(), 6000, 4000, vx::ResizeFilter::Lanczos3));
    });
}
BENCHMARK(BM_UpscaleStageResample)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpscaleStageUnsharp(benchmark::State& state) {
    // Builds the enlarged picture before timing starts and outside the thread limit; otherwise the
    // first pass would also pay for the Lanczos resize.
    enlarged();
    vx::with_thread_limit(int(state.range(0)), [&] {
        for (auto _ : state) benchmark::DoNotOptimize(vx::unsharp_mask(enlarged(), 1.2f, 0.6f, 0.008f));
    });
}
BENCHMARK(BM_UpscaleStageUnsharp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpscaleStageBlur(benchmark::State& state) {
    enlarged();
    vx::with_thread_limit(int(state.range(0)), [&] {
        for (auto _ : state) benchmark::DoNotOptimize(vx::blur(enlarged(), 0.9f));
    });
}
BENCHMARK(BM_UpscaleStageBlur)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpscaleStageLuma(benchmark::State& state) {
    enlarged();
    vx::with_thread_limit(int(state.range(0)), [&] {
        for (auto _ : state) benchmark::DoNotOptimize(vx::collect_luma(enlarged()));
    });
}
BENCHMARK(BM_UpscaleStageLuma)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
