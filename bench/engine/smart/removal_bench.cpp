// Object removal of a 3 % hole in a one-megapixel photograph: the patch search and the fast fill,
// on holes over a textured, a smooth and a structured part whose true pixels are known. The
// "error" counter is the mean absolute error inside the hole (0..255), "texture" the mean
// gradient magnitude inside the hole against the true pixels' (1 keeps all of it; a merely smooth
// fill scores low). smart_peers.py runs OpenCV's Telea and FSR_FAST on the same pictures.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/engine/smart/smart_fixtures.hpp"
#include "engine/smart/fast_fill.hpp"
#include "engine/smart/object_removal.hpp"

namespace {

// Rec.709 luma on 0..255.
double luma(const vx::RgbaBitmap& b, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = b.at(x, y);
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// Mean of |(L(x+1) - L(x-1), L(y+1) - L(y-1))| / 2 over the hole's pixels.
double texture(const vx::RgbaBitmap& b, const vx::GrayMask& m) {
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 1; y + 1 < b.height; ++y)
        for (std::uint32_t x = 1; x + 1 < b.width; ++x) {
            if (m.data[std::size_t(y) * m.width + x] < 128) continue;
            const double gx = (luma(b, x + 1, y) - luma(b, x - 1, y)) / 2, gy = (luma(b, x, y + 1) - luma(b, x, y - 1)) / 2;
            sum += std::sqrt(gx * gx + gy * gy);
            ++n;
        }
    return n ? sum / double(n) : 0.0;
}

double mean_error(const vx::RgbaBitmap& a, const vx::RgbaBitmap& truth, const vx::GrayMask& m) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (m.data[i] >= 128)
            for (int k = 0; k < 3; ++k, ++n) sum += std::fabs(double(a.pixels[i * 4 + k]) - truth.pixels[i * 4 + k]);
    return n ? sum / double(n) : 0.0;
}

void run(benchmark::State& state, const bench::HoleScene& s, bool fast) {
    const vx::RgbaBitmap input = bench::with_hole(s);
    vx::RgbaBitmap out;
    for (auto _ : state) {
        out = vx::remove_object(input, s.mask, fast);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["error"] = mean_error(out, s.truth, s.mask);
    state.counters["texture"] = texture(out, s.mask) / texture(s.truth, s.mask);
    bench::write_png("hole_" + s.name + (fast ? "_fast" : "_patch"), out);
}

void register_all() {
    static const std::vector<bench::HoleScene> scenes = [] {
        std::vector<bench::HoleScene> v = bench::hole_scenes();
        for (const bench::HoleScene& s : v) {
            bench::write_png("hole_" + s.name + "_truth", s.truth);
            bench::write_png("hole_" + s.name + "_input", bench::with_hole(s));
            bench::write_png("hole_" + s.name + "_mask", bench::grey_bitmap(s.mask));
        }
        return v;
    }();
    for (const bench::HoleScene& s : scenes) {
        benchmark::RegisterBenchmark(("BM_RemovePatch1MP/" + s.name).c_str(), [&s](benchmark::State& st) {
            run(st, s, false);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_RemoveFast1MP/" + s.name).c_str(), [&s](benchmark::State& st) {
            run(st, s, true);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

const int registered = (register_all(), 0);

}  // namespace
