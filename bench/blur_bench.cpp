// Blur of a 24-megapixel RGBA picture (6000 x 4000) at sigma 4 and 20, and the one-channel box
// passes that shadows and masks use. Compare with `vips gaussblur` on the same size.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/bitmap.hpp"
#include "engine/util.hpp"

namespace {

// Times the full blur on a synthetic picture, built once and shared by both sigmas, and the box
// passes on a flat float mask of their own. The picture mixes gradients with noise from a fixed
// seed, so its pixels repeat from run to run. Sigma comes from each registration's Arg.
vx::RgbaBitmap photo_like(std::uint32_t w, std::uint32_t h) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(w, h);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = b.row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            // The xorshift state must stay non-zero, or every later value would be zero.
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            // The sum wraps at 256: at x = 5999 of 6000, 254 + 15 = 269 is stored as 13.
            row[x * 4 + 0] = std::uint8_t((x * 255) / w + (s & 15));
            row[x * 4 + 1] = std::uint8_t((y * 255) / h + ((s >> 8) & 15));
            row[x * 4 + 2] = std::uint8_t(s >> 56);
            row[x * 4 + 3] = 255;
        }
    }
    return b;
}

const vx::RgbaBitmap& picture() {
    static const vx::RgbaBitmap p = photo_like(6000, 4000);
    return p;
}

void BM_Blur24MP(benchmark::State& state) {
    // Fetched before the loop, so building the picture is not timed.
    const vx::RgbaBitmap& src = picture();
    const float sigma = float(state.range(0));
    for (auto _ : state) {
        vx::RgbaBitmap out = vx::blur(src, sigma);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    // Ten iterations in 2 s would give 24 * 10 / 2 = 120 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(src.pixel_count()) * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Blur24MP)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxPassesMask24MP(benchmark::State& state) {
    vx::HugeVec<float> mask(std::size_t(6000) * 4000, 0.5f);
    for (auto _ : state) {
        // The mask is not refilled, so each iteration blurs the previous result.
        vx::box_blur_passes_in_place(mask, 6000, 4000, 1, float(state.range(0)));
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_BoxPassesMask24MP)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
