// The 68 effect thumbnails the Effects sheet shows, made from an 84 x 84 picture when the tool
// opens: "Pixels" runs the filters alone, "WithTextures" also uploads each one (to a backend
// that only keeps sizes), as opening the tool does.
#include <benchmark/benchmark.h>

#include "app/shell/texture.hpp"
#include "app/widgets/swatches.hpp"

namespace {

class NullTextures : public vx::TextureBackend {
public:
    std::uintptr_t next = 1;
    vx::TextureId create(std::uint32_t, std::uint32_t, const std::uint8_t*, bool) override {
        return reinterpret_cast<vx::TextureId>(next++);
    }
    void replace(vx::TextureId, std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
    void replace_region(vx::TextureId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        const std::uint8_t*) override {}
    void destroy(vx::TextureId) override {}
};

vx::RgbaBitmap base() {
    vx::RgbaBitmap b(84, 84);
    for (std::uint32_t y = 0; y < 84; ++y)
        for (std::uint32_t x = 0; x < 84; ++x) {
            std::uint8_t* p = b.pixels.data() + (std::size_t(y) * 84 + x) * 4;
            p[0] = std::uint8_t(x * 3), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t((x + y) * 2), p[3] = 255;
        }
    return b;
}

void BM_EffectThumbnailsPixels(benchmark::State& state) {
    const vx::RgbaBitmap b = base();
    for (auto _ : state)
        for (std::uint8_t e : vx::effect_thumbnail_order()) benchmark::DoNotOptimize(vx::effect_thumbnail_pixels(b, e));
}
BENCHMARK(BM_EffectThumbnailsPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EffectThumbnailsWithTextures(benchmark::State& state) {
    NullTextures textures;
    vx::set_texture_backend(&textures);
    const vx::RgbaBitmap b = base();
    for (auto _ : state) benchmark::DoNotOptimize(vx::effect_thumbnails(vx::effect_thumbnail_order(), b));
    vx::set_texture_backend(nullptr);
}
BENCHMARK(BM_EffectThumbnailsWithTextures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
