// One sticker drawn at 1024 pixels (a sticker layer on a 3400-pixel photo), at 128 (a sheet
// thumbnail) and at the 4096-pixel limit, and the 28 thumbnails the sticker sheet makes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/creative/stickers.hpp"

namespace {

void BM_RenderSticker(benchmark::State& state) {
    const auto side = std::uint32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(vx::render_sticker("Planet", side));
}
BENCHMARK(BM_RenderSticker)->Arg(128)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StickerSheetThumbnails(benchmark::State& state) {
    for (auto _ : state)
        for (std::string_view name : vx::sticker_names()) benchmark::DoNotOptimize(vx::render_sticker(name, 128));
}
BENCHMARK(BM_StickerSheetThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
