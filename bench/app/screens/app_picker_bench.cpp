// The photo picker over a picture folder of 1,000 photos, in the headless frame loop: the scan
// runs, the grid fills, and the view is wheeled down row by row until every thumbnail has been
// decoded and taken over. Reported: the slowest and the mean interface-thread frame (ImGui frame,
// App::update, draw lists; no GPU upload), the frames it took and the wall time until the last
// thumbnail arrived. A frame is drawn every 4 ms of wall time, as a busy window would be.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <imgui.h>

#include "app/program/headless.hpp"
#include "app/screens/picker.hpp"
#include "bench/app/shell/isolated_settings.hpp"
#include "engine/io/codec.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kPhotos = 1000;

// 1,000 JPEG photos of 960 x 640 in a few sub-folders, each with its own time.
const fs::path& photo_folder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "vx-picker-bench-photos";
        if (fs::exists(d / "done")) return d;
        fs::remove_all(d);
        for (int i = 0; i < kPhotos; ++i) {
            vx::RgbaBitmap picture(960, 640);
            for (std::uint32_t y = 0; y < picture.height; ++y)
                for (std::uint32_t x = 0; x < picture.width; ++x)
                    picture.set_pixel(
                        x, y, vx::Rgba{std::uint8_t(x + i * 7), std::uint8_t(y + i * 3), std::uint8_t(i * 11), 255});
            std::vector<std::uint8_t> bytes;
            vx::codec::VectorSink sink(bytes);
            if (!vx::codec::encode_jpeg(picture, 85, sink).ok()) std::abort();
            const fs::path p = d / ("trip-" + std::to_string(i % 10)) / ("IMG_" + std::to_string(i) + ".jpg");
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(i * 60));
        }
        std::ofstream(d / "done") << "1";
        return d;
    }();
    return dir;
}

void BM_PickerStreamsAThousandPhotos(benchmark::State& state) {
    const fs::path& folder = photo_folder();
    bench::isolate_settings("vx-picker-bench-settings");
    setenv("VELUNATRIX_PICTURES", folder.c_str(), 1);
    using Clock = std::chrono::steady_clock;
    double slowest = 0, total = 0, streamed = 0;
    long frames = 0;
    for (auto _ : state) {
        vx::LaunchOptions options;
        options.screen = "picker";
        vx::HeadlessHarness h(options, 1280, 800);
        vx::SampleLoader& loader = *h.app().sample_loader;
        const Clock::time_point start = Clock::now();
        h.move_pointer(640, 400);
        slowest = 0, total = 0;
        frames = 0;
        while (loader.thumbs.size() < std::size_t(kPhotos) && frames < 100000) {
            // Wheel one row further once what is in view has arrived.
            if (loader.scanned && loader.pending == 0) ImGui::GetIO().MouseWheel = -1.5f;
            const Clock::time_point f0 = Clock::now();
            h.run_frames(1);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - f0).count();
            slowest = std::max(slowest, ms);
            total += ms;
            ++frames;
            h.clear_commands();
            std::this_thread::sleep_until(f0 + std::chrono::milliseconds(4));
        }
        streamed = std::chrono::duration<double>(Clock::now() - start).count();
        if (loader.thumbs.size() < std::size_t(kPhotos)) state.SkipWithError("not every thumbnail arrived");
    }
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["mean_frame_ms"] = frames ? total / double(frames) : 0.0;
    state.counters["frames"] = double(frames);
    state.counters["streamed_s"] = streamed;
    unsetenv("VELUNATRIX_PICTURES");
}

}  // namespace

BENCHMARK(BM_PickerStreamsAThousandPhotos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
