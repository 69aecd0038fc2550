// Interface time of one frame of App::update (ImGui frame, the update, ImGui's draw lists; no
// GPU) on the screens the shell draws, and the cost of building the App at start-up. Runs in
// the headless harness, with the settings folder pointed at an empty temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <imgui.h>

#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/screens/notices.hpp"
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

// About's notices page: the list, and the texts of the first piece under the GPL 3 (the longest
// licence), scrolled to their middle.
void notices_frames(benchmark::State& state, bool long_text) {
    bench::isolate_settings("vx-frame-bench");
    vx::HeadlessHarness h(vx::parse_arguments({"--about"}).options);
    h.run_frames(60);
    vx::App& app = h.app();
    app.about_notices = true;
    if (long_text) {
        const auto pieces = vx::third_party_pieces();
        for (std::size_t i = 0; i < pieces.size() && !app.about_notice_piece; ++i)
            for (std::string_view f : pieces[i].files)
                if (f == "samples/LICENSE-GPL-3.txt") app.about_notice_piece = i;
    }
    h.run_frames(3);
    const ImVec2 middle = vx::last_notices_view().region.GetCenter();
    h.move_pointer(middle.x, middle.y);
    h.run_frames(1);
    ImGui::GetIO().MouseWheel = -60.0f;
    h.run_frames(3);
    for (auto _ : state) {
        h.run_frames(1);
        h.clear_commands();
    }
}

void BM_IdleFrameHome(benchmark::State& state) { idle_frames(state, {}); }
void BM_IdleFrameAboutNotices(benchmark::State& state) { notices_frames(state, false); }
void BM_IdleFrameAboutNoticeText(benchmark::State& state) { notices_frames(state, true); }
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
BENCHMARK(BM_IdleFrameAboutNotices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameAboutNoticeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameDiscardDialog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
