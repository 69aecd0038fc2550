// "Save to device" on a 24-megapixel document (6000 x 4000, a photo over a background), as the
// Share screen runs it inside one frame: copy, Lanczos3 resize to the size preset, flatten, JPEG
// encode and the atomic write into the save folder. The written files are removed between runs
// outside the timed part.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/shell/headless.hpp"
#include "app/screens/share.hpp"

namespace {

namespace fs = std::filesystem;

vx::Document document() {
    vx::Document d = vx::Document::new_filled(6000, 4000, vx::Rgba{255, 255, 255, 255});
    vx::RgbaBitmap p = vx::RgbaBitmap::uninitialized(6000, 4000);
    for (std::uint32_t y = 0; y < 4000; ++y) {
        std::uint8_t* q = p.row(y);
        for (std::uint32_t x = 0; x < 6000; ++x, q += 4) {
            q[0] = std::uint8_t(x);
            q[1] = std::uint8_t(y);
            q[2] = std::uint8_t(x ^ y);
            q[3] = 255;
        }
    }
    d.layers.push_back(vx::new_layer_from_image("Photo", vx::LayerKind::Photo, std::move(p), 0, 0));
    return d;
}

void run(benchmark::State& state, std::size_t preset) {
    const fs::path dir = fs::temp_directory_path() / ("vx-share-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("VELUNATRIX_SAVE_DIR", dir.c_str(), 1);
    vx::HeadlessHarness h(vx::LaunchOptions{});
    vx::App& app = h.app();
    vx::start_document(app, document(), "Bench");
    app.export_size = preset;
    for (auto _ : state) {
        auto path = vx::save_to_device(app);
        if (!path) state.SkipWithError(app.status_text.c_str());
        state.PauseTiming();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove(e.path(), ec);
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_SaveToDevice1080Jpeg(benchmark::State& state) { run(state, 3); }
BENCHMARK(BM_SaveToDevice1080Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveToDevice4KJpeg(benchmark::State& state) { run(state, 1); }
BENCHMARK(BM_SaveToDevice4KJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

