// "Save to device" on a 24-megapixel document (6000 x 4000, a photo over a background), as the
// Share screen runs it inside one frame: copy, Lanczos3 resize to the size preset, flatten, JPEG
// encode and the atomic write into the save folder. The written files are removed between runs
// outside the timed part.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/program/headless.hpp"
#include "app/screens/share.hpp"
#include "bench/engine/document/photo_document.hpp"

namespace {

namespace fs = std::filesystem;

void run(benchmark::State& state, std::size_t preset) {
    const fs::path dir = fs::temp_directory_path() / ("vx-share-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("VELUNATRIX_SAVE_DIR", dir.c_str(), 1);
    vx::HeadlessHarness h(vx::LaunchOptions{});
    vx::App& app = h.app();
    vx::start_document(app, bench::photo_document(), "Bench");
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
