// Interface time of one frame of App::update (ImGui frame, the update, ImGui's draw lists; no
// GPU) on the screens the shell draws, and the cost of building the App at start-up. Runs in
// the headless harness, with the settings folder pointed at an empty temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/program/headless.hpp"
#include "bench/app/shell/isolated_settings.hpp"

namespace {

void idle_frames(benchmark::State& state, std::vector<std::string> args) {
    bench::isolate_settings("vx-frame-bench");
    vx::HeadlessHarness h(vx::parse_arguments(args).options);
    h.run_frames(60);  // past start-up, animations settled, placement recorded
    for (auto _ : state) {
        h.run_frames(1);
        h.clear_commands();
    }
}

void BM_IdleFrameHome(benchmark::State& state) { idle_frames(state, {}); }
void BM_IdleFrameEditor(benchmark::State& state) { idle_frames(state, {"--demo"}); }
void BM_IdleFrameAbout(benchmark::State& state) { idle_frames(state, {"--about"}); }
void BM_IdleFrameDiscardDialog(benchmark::State& state) { idle_frames(state, {"--demo", "--sheet", "discard"}); }

// App::new with its ImGui context: settings, fonts, theme, brand pictures, start-up document.
void BM_StartupToFirstFrame(benchmark::State& state) {
    bench::isolate_settings("vx-frame-bench");
    for (auto _ : state) {
        vx::HeadlessHarness h(vx::LaunchOptions{});
        h.run_frames(1);
        benchmark::DoNotOptimize(h.app().frame_count);
    }
}

}  // namespace

BENCHMARK(BM_IdleFrameHome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameAbout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameDiscardDialog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
