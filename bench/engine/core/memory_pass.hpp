// The memory-speed yardstick the pixel benchmarks compare with: one read and one write pass
// over a bitmap, split over the pool like every pixel loop.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"

namespace bench {

// Copies src into dst (same size) row band by row band.
inline void copy_pass(const vx::RgbaBitmap& src, vx::RgbaBitmap& dst) {
    vx::parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            std::memcpy(dst.row(std::uint32_t(y0)), src.row(std::uint32_t(y0)), (y1 - y0) * src.stride());
        },
        16);
}

// Times copy_pass from src into a buffer of its size, counting the bytes read and written.
inline void time_copy_pass(benchmark::State& state, const vx::RgbaBitmap& src) {
    vx::RgbaBitmap dst = vx::RgbaBitmap::filled(src.width, src.height, {0, 0, 0, 0});
    for (auto _ : state) {
        copy_pass(src, dst);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.byte_size()) * 2);
}

}  // namespace bench
