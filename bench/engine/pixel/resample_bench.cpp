// Resampling a 24-megapixel RGBA picture (6000 x 4000): Lanczos3 to the 4K export size
// (3840 x 2560) and to 1080 px, triangle to a half-size working copy, the area-averaging
// thumbnail scaler, and 2x Lanczos3 enlargements of 1 MP and of 6 MP (the Upscale tool's
// first stage; on one thread as well). Compare with `vips resize` (kernel lanczos3, gap 0) on
// the same sizes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/engine/photo_fixture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/resample.hpp"

#if defined(VX_BENCH_VIPS)
#include <vips/vips.h>
#endif

namespace {

vx::RgbaBitmap noise(std::uint32_t w, std::uint32_t h) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(w, h);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (auto& v : b.pixels) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        v = std::uint8_t(s >> 56);
    }
    for (std::size_t i = 3; i < b.pixels.size(); i += 4) b.pixels[i] = 255;
    return b;
}

const vx::RgbaBitmap& picture() {
    static const vx::RgbaBitmap p = noise(6000, 4000);
    return p;
}

void run(benchmark::State& state, const vx::RgbaBitmap& src, std::uint32_t w, std::uint32_t h, vx::ResizeFilter f) {
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::resize_image(src, w, h, f);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["src MP/s"] =
        benchmark::Counter(double(src.pixel_count()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Lanczos3_24MP_to_3840(benchmark::State& s) { run(s, picture(), 3840, 2560, vx::ResizeFilter::Lanczos3); }
void BM_Lanczos3_24MP_to_1080(benchmark::State& s) { run(s, picture(), 1080, 720, vx::ResizeFilter::Lanczos3); }
void BM_Triangle_24MP_to_half(benchmark::State& s) { run(s, picture(), 3000, 2000, vx::ResizeFilter::Triangle); }
void BM_Area_24MP_to_thumb(benchmark::State& s) { run(s, picture(), 420, 280, vx::ResizeFilter::Box); }
void BM_Lanczos3_1MP_2x(benchmark::State& s) {
    static const vx::RgbaBitmap one = noise(1024, 1024);
    run(s, one, 2048, 2048, vx::ResizeFilter::Lanczos3);
}
void BM_Lanczos3_6MP_2x(benchmark::State& s) {
    static const vx::RgbaBitmap six = noise(3000, 2000);
    vx::with_thread_limit(int(s.range(0)), [&] { run(s, six, 6000, 4000, vx::ResizeFilter::Lanczos3); });
}
BENCHMARK(BM_Lanczos3_24MP_to_3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lanczos3_24MP_to_1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Triangle_24MP_to_half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Area_24MP_to_thumb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lanczos3_1MP_2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lanczos3_6MP_2x)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared photograph reduced to 1080 px wide, and (when the program links libvips) `vips
// resize` of the same pixels with the Lanczos3 kernel and no box pre-shrink, into a buffer that
// is already mapped, like ours.
std::uint32_t photo_1080_height() {
    const vx::RgbaBitmap& p = bench::photo();
    return std::uint32_t(double(p.height) * 1080.0 / double(p.width) + 0.5);
}

void BM_Lanczos3Photo_to_1080(benchmark::State& s) {
    run(s, bench::photo(), 1080, photo_1080_height(), vx::ResizeFilter::Lanczos3);
}
BENCHMARK(BM_Lanczos3Photo_to_1080)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(VX_BENCH_VIPS)
void BM_VipsLanczos3Photo_to_1080(benchmark::State& state) {
    static const bool started = VIPS_INIT("resample_bench") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    const vx::RgbaBitmap& src = bench::photo();
    VipsImage* in = vips_image_new_from_memory(src.pixels.data(), src.byte_size(), int(src.width), int(src.height), 4,
                                               VIPS_FORMAT_UCHAR);
    in->Type = VIPS_INTERPRETATION_sRGB;
    vx::RgbaBitmap dst(1080, photo_1080_height());
    for (auto _ : state) {
        VipsImage* o = nullptr;
        if (vips_resize(in, &o, 1080.0 / double(src.width), "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr)) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        VipsImage* out =
            vips_image_new_from_memory(dst.pixels.data(), dst.byte_size(), o->Xsize, o->Ysize, 4, VIPS_FORMAT_UCHAR);
        if (o->Xsize != int(dst.width) || o->Ysize != int(dst.height) || vips_image_write(o, out)) {
            state.SkipWithError("vips resize gave another size");
            g_object_unref(out);
            g_object_unref(o);
            break;
        }
        g_object_unref(out);
        g_object_unref(o);
    }
    g_object_unref(in);
}
BENCHMARK(BM_VipsLanczos3Photo_to_1080)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
