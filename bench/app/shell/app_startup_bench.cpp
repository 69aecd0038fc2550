// Start-up cost without a window, step by step: the font bake the first frame waits for, the
// background bake that follows it, App creation, and the first frames of the start screens.
// Settings are read from an empty temporary folder. The window and GL context come on top of
// these on a real start (VELUNATRIX_STARTUP_TIMING=1 prints the time to the first frame).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>

#include "app/program/headless.hpp"
#include "app/screens/samples.hpp"
#include "app/shell/fonts.hpp"
#include "bench/app/shell/isolated_settings.hpp"

namespace {

// The bake of the first screens' fonts, which runs while the window is being created.
void BM_StartFontBake(benchmark::State& state) {
    for (auto _ : state) {
        ImGuiContext* ctx = ImGui::CreateContext();
        vx::install_fonts(1.0f);
        benchmark::DoNotOptimize(ImGui::GetIO().Fonts->TexHeight);
        ImGui::DestroyContext(ctx);
    }
}

// The rebake with every script, done on a worker thread after the first frame.
void BM_CompleteFontBake(benchmark::State& state) {
    vx::fonts_bake_in_background(true);
    for (auto _ : state) {
        ImGuiContext* ctx = ImGui::CreateContext();
        vx::install_fonts(1.0f);
        vx::fonts_prepare_frame(1.0f);  // the first frame
        vx::fonts_prepare_frame(1.0f);  // starts the worker
        vx::fonts_wait_for_bake();
        benchmark::DoNotOptimize(vx::fonts_prepare_frame(1.0f));
        ImGui::DestroyContext(ctx);
    }
    vx::fonts_bake_in_background(false);
}

// App::new after the fonts, then the first frame, on the screen given by the arguments.
void first_frame(benchmark::State& state, std::vector<std::string> args, int frames) {
    bench::isolate_settings("vx-startup-bench");
    for (auto _ : state) {
        vx::HeadlessHarness h(vx::parse_arguments(args).options);
        h.run_frames(frames);
        benchmark::DoNotOptimize(h.app().frame_count);
    }
}

void BM_AppCreateAndFirstFrameHome(benchmark::State& state) { first_frame(state, {}, 1); }
void BM_AppCreateAndFirstFrameAbout(benchmark::State& state) { first_frame(state, {"--about"}, 1); }
void BM_AppCreateAndTwoFramesHome(benchmark::State& state) { first_frame(state, {}, 2); }
void BM_AppCreateOnly(benchmark::State& state) { first_frame(state, {}, 0); }

// The Home hero card's picture, decoded and scaled on the first Home frame.
void BM_HeroPicture(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vx::placeholder_image("hero", 1200, 800).pixels.data());
}

}  // namespace

BENCHMARK(BM_StartFontBake)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CompleteFontBake)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppCreateOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppCreateAndFirstFrameHome)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppCreateAndFirstFrameAbout)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HeroPicture)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppCreateAndTwoFramesHome)->Unit(benchmark::kMillisecond)->Iterations(10);
