// One stroke of every brush on a 24-megapixel camera photo (the Kleiber photograph resized to
// 6000 x 4000, or VX_BENCH_PHOTO), driven through whole editor frames of a 1280 x 800 headless
// window as a user paints it: the tool opened and its option set, the pointer pressed, moved
// across the picture in 40 frames (about 90 canvas pixels a frame) or flicked across in 10 and
// released, then frames until every job it started has
// landed. The time is the longest frame of the stroke (what the user feels as a stall); the
// counters say how many frames ran, which was the longest (0 the hover before the press, 1 the
// press), how many waited for a job, and the share of points
// along the stroke's path whose pixels changed (a stroke painted whole changes them all). The
// pool runs VX_BENCH_THREADS threads (8 unless told); VX_BENCH_DEBUG prints every frame's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <tbb/global_control.h>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/markup.hpp"
#include "app/tools/retouch.hpp"
#include "bench/engine/photo_fixture.hpp"
#include "engine/document/composite.hpp"
#include "engine/pixel/resample.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const vx::RgbaBitmap& photo_24mp() {
    static const vx::RgbaBitmap p = [] {
        const vx::RgbaBitmap& src = bench::photo();
        if (src.width == 6000 && src.height == 4000) return src;
        return vx::resize_area(src, 6000, 4000);
    }();
    return p;
}

std::size_t bench_threads() {
    const char* env = std::getenv("VX_BENCH_THREADS");
    const int n = env ? std::atoi(env) : 8;
    return std::size_t(std::max(n, 1));
}

struct BrushCase {
    const char* name;
    vx::Tool tool;
    std::function<void(vx::App&)> choose;  // the option the user picks before painting
};

std::vector<BrushCase> brush_cases() {
    std::vector<BrushCase> cases;
    const char* deco[] = {"Sparkle", "Hearts", "Stars", "Dots", "Neon", "Confetti"};
    for (std::uint8_t k = 0; k < 6; ++k)
        cases.push_back({deco[k], vx::Tool::Brushes, [k](vx::App& a) { a.tool_settings.brush_kind = k; }});
    const char* retouch[] = {"Smooth", "Blemish", "Whiten", "Details", "HairColor", "EyeColor", "RedEye"};
    for (std::uint8_t k = 0; k < 7; ++k)
        cases.push_back(
            {retouch[k], vx::Tool::Retouch, [k](vx::App& a) { vx::choose_retouch_mode(a, vx::RetouchMode(k)); }});
    const char* clone[] = {"Clone", "Heal", "Restore"};
    for (std::uint8_t k = 1; k <= 3; ++k)
        cases.push_back({clone[k - 1], vx::Tool::Clone, [k](vx::App& a) {
                             a.tool_settings.clone_mode = vx::CloneMode(k);
                             a.tool_settings.clone_source = std::array<float, 2>{3000.0f, 600.0f};
                         }});
    cases.push_back({"Pen", vx::Tool::Draw, [](vx::App&) {}});
    cases.push_back({"Eraser", vx::Tool::Eraser, [](vx::App&) {}});
    const char* markup[] = {"Fine", "Medium", "Bold", "Heavy", "BlurPen"};
    for (std::uint8_t k = 0; k <= 4; ++k)
        cases.push_back({markup[k], vx::Tool::Markup, [k](vx::App& a) { a.tools.kept<vx::MarkupChoices>().pen = k; }});
    const char* stretch[] = {"Warp", "Swirl", "SwirlCcw", "Squeeze", "Inflate", "Restore"};
    for (std::uint8_t k = 0; k < 6; ++k)
        cases.push_back(
            {stretch[k], vx::Tool::Stretch, [k](vx::App& a) { a.tool_settings.stretch_mode = vx::StretchMode(k); }});
    return cases;
}

struct StrokeDrive {
    vx::HeadlessHarness harness{vx::LaunchOptions{}, 1280.0f, 800.0f};
    double longest_ms = 0.0;
    int frames = 0, job_frames = 0, longest_at = 0;

    vx::App& app() { return harness.app(); }

    void frame(float x, float y, bool down) {
        harness.move_pointer(x, y);
        ImGui::GetIO().MouseDown[0] = down;
        if (app().job) ++job_frames;
        const Clock::time_point t0 = Clock::now();
        harness.run_frames(1);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms > longest_ms) longest_ms = ms, longest_at = frames;
        if (std::getenv("VX_BENCH_DEBUG"))
            std::fprintf(stderr, "frame %d %.1f ms%s\n", frames, ms, app().job ? " (job)" : "");
        ++frames;
    }
    void settle() {
        for (int i = 0; i < 3000 && (app().job || app().tools.pending_stroke); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            harness.run_frames(1);
        }
        harness.run_frames(2);
    }
    // The canvas area the editor laid out in the last frame, and its view.
    vx::ViewTransform view() {
        const ImGuiWindow* w = ImGui::FindWindowByName("editor-canvas");
        const vx::CanvasArea area{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
        return vx::editor_view(app(), area);
    }
};

// The stroke's path in canvas pixels at t in 0..1: across the middle with a gentle wave.
std::array<float, 2> path_point(float t) {
    return {6000.0f * (0.2f + 0.6f * t), 4000.0f * (0.5f + 0.08f * std::sin(6.0f * t))};
}

void BM_BrushStrokeLongestFrame(benchmark::State& state, const BrushCase& c, int moves) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, bench_threads());
    const vx::RgbaBitmap& picture = photo_24mp();
    for (auto _ : state) {
        state.PauseTiming();
        auto drive = std::make_unique<StrokeDrive>();
        vx::start_document(drive->app(), vx::Document::from_image(picture, "Photo"), "Photo");
        drive->harness.run_frames(2);
        vx::open_tool(drive->app(), c.tool);
        drive->harness.run_frames(2);
        drive->settle();
        c.choose(drive->app());
        drive->harness.run_frames(1);
        drive->settle();
        const vx::ViewTransform v = drive->view();
        auto screen = [&](float t) { return v.image_to_screen(path_point(t)); };
        drive->longest_ms = 0.0;
        drive->frames = drive->job_frames = 0;
        state.ResumeTiming();

        auto p = screen(0.0f);
        drive->frame(p[0], p[1], false);
        drive->frame(p[0], p[1], true);
        for (int i = 1; i <= moves; ++i) {
            p = screen(float(i) / float(moves));
            drive->frame(p[0], p[1], true);
        }
        drive->frame(p[0], p[1], false);
        // The job's end, and the frames in which a stroke that waited for it catches up.
        for (int i = 0; i < 3000 && (drive->app().job || drive->app().tools.pending_stroke); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            drive->frame(p[0], p[1], false);
        }
        drive->frame(p[0], p[1], false);

        state.PauseTiming();
        // Points along the path whose pixel differs from the photo's.
        const vx::RgbaBitmap flat = vx::flatten_document(drive->app().document);
        int changed = 0;
        constexpr int kPoints = 24;
        for (int i = 0; i < kPoints; ++i) {
            const auto q = path_point((float(i) + 0.5f) / kPoints);
            const auto x = std::uint32_t(q[0]), y = std::uint32_t(q[1]);
            if (flat.pixel(x, y) != picture.pixel(x, y)) ++changed;
        }
        state.SetIterationTime(drive->longest_ms / 1000.0);
        state.counters["longest_ms"] = drive->longest_ms;
        state.counters["frames"] = drive->frames;
        state.counters["job_frames"] = drive->job_frames;
        state.counters["longest_at"] = drive->longest_at;
        state.counters["path_changed"] = double(changed) / kPoints;
        state.counters["size"] = drive->app().tool_settings.brush_size;
        drive.reset();
        state.ResumeTiming();
    }
}

const bool registered = [] {
    static const std::vector<BrushCase> cases = brush_cases();
    for (const int moves : {40, 10})
        for (const BrushCase& c : cases) {
            const std::string name = "BM_BrushStrokeLongestFrame/" + std::string(vx::tool_label(c.tool)) + "/" +
                                     c.name + "/moves:" + std::to_string(moves);
            benchmark::RegisterBenchmark(name.c_str(), BM_BrushStrokeLongestFrame, c, moves)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
