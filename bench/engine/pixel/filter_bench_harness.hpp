// What the pixel benchmarks share: the photograph-like test picture (made once per size) and
// the registration of one catalogue entry of the adjustment and effect benchmarks through the
// catalogue table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/filters.hpp"

namespace bench {

// Smooth gradients with fine noise, like a photograph: no table or branch gets an easy ride from
// flat areas.
inline vx::RgbaBitmap make_picture(std::uint32_t w, std::uint32_t h) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(w, h);
    vx::parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        std::minstd_rand rng(std::uint32_t(y0 * 7919 + 1));
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = b.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < w; ++x, p += 4) {
                const int n = int(rng() % 24) - 12;
                p[0] = std::uint8_t(std::clamp(int(x * 255 / w) + n, 0, 255));
                p[1] = std::uint8_t(std::clamp(int(y * 255 / h) + n, 0, 255));
                p[2] = std::uint8_t(std::clamp(int((x + y) * 127 / (w + h)) + 64 + n, 0, 255));
                p[3] = 255;
            }
        }
    });
    return b;
}

// The test picture of that size, made once per program; a picture function for register_entry.
template <std::uint32_t W, std::uint32_t H>
const vx::RgbaBitmap& cached_picture() {
    static const vx::RgbaBitmap b = make_picture(W, H);
    return b;
}

// One benchmark of apply_filter(picture(), kind, p). Large pictures are timed by the wall
// clock, because the work runs on the pool.
inline void register_entry(const std::string& name, const vx::RgbaBitmap& (*picture)(), vx::FilterKind kind, float p,
                           bool large) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [picture, kind, p](benchmark::State& st) {
        for (auto _ : st) benchmark::DoNotOptimize(vx::apply_filter(picture(), kind, p));
    });
    if (large) b->Unit(benchmark::kMillisecond)->UseRealTime();
    else b->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
