// The longest interface-thread frame of each tool on a 24-megapixel camera photo (the Kleiber
// photograph, or VX_BENCH_PHOTO, scaled to 6000 x 4000) in the editor of a headless App: opening
// the tool, changing one of its options and applying it, each followed by the frames that run
// while its jobs work (a frame every 10 ms, as a live interface draws them) until it settles.
//
// Counters per tool: open_ms, option_ms and apply_ms are the longest frame of each phase;
// worst_ms the longest of all; settle_s the seconds until the tool closed. StraightenTrack,
// SelectionAction (Copy, Delete, Fill), DropPhoto and GridAddPhotos time work that once ran in
// the frame: Flip/Rotate's Straighten slider dragged, Selection's actions on an ellipse, the photo
// as a JPEG dropped on the editor and added to Grid; worst_ms is their longest frame. One benchmark
// process per tool (--benchmark_filter=ToolFrames/tool:N$) is also the fresh-process driver for
// a peak memory measure; IdleEditor is the editor with the photo and no tool. New font sizes are
// baked off the interface thread, as in the real window. VX_BENCH_THREADS limits the worker pool
// (the jobs' work included) to that many threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <tbb/global_control.h>

#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/tools/collage.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/tools/fit.hpp"
#include "app/tools/fliprotate.hpp"
#include "app/tools/layeredit.hpp"
#include "app/tools/remove.hpp"
#include "app/tools/selection.hpp"
#include "bench/engine/photo_fixture.hpp"
#include "engine/io/export.hpp"
#include "engine/pixel/resample.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const vx::RgbaBitmap& photo_24mp() {
    static const vx::RgbaBitmap p = vx::resize_image(bench::photo(), 6000, 4000, vx::ResizeFilter::Triangle);
    return p;
}

struct PhotoEditor {
    vx::HeadlessHarness harness{vx::LaunchOptions{}, 1280.0f, 800.0f};
    PhotoEditor() {
        vx::fonts_bake_in_background(true);  // as the real window bakes new font sizes
        vx::start_document(app(), vx::Document::from_image(vx::RgbaBitmap(photo_24mp()), "Photo"), "Photo");
        harness.run_frames(2);
    }
    vx::App& app() { return harness.app(); }
};

// One option of each tool, as its sheet changes it: the scripted run's choices where the run sets
// options; the brush size of the tools whose run paints a stroke (their strokes are timed apart).
void change_one_option(vx::App& app) {
    switch (app.tool) {
        case vx::Tool::Clone:
        case vx::Tool::Stretch:
        case vx::Tool::Retouch:
        case vx::Tool::Brushes:
        case vx::Tool::Draw:
        case vx::Tool::Markup:
        case vx::Tool::Eraser: app.tool_settings.brush_size = 64.0f; break;
        case vx::Tool::Remove:
            if (auto& r = app.tools.working<vx::RemoveWorking>()) r->removal_fast = !r->removal_fast;
            break;
        case vx::Tool::Fit:
            app.tools.kept<vx::FitChoices>().ratio = 1;
            vx::refresh_fit_preview(app);
            break;
        case vx::Tool::LayerEdit:
            // The Border slider's step on the selected photo: its picture drawn again with a
            // border (the scripted run adds a sticker layer, which no option of the tool does).
            vx::layer_edit_strip_tap(app, "border");
            app.tools.working<vx::LayerEditWorking>().border_size = 12.0f;
            if (app.selected_layer) vx::apply_layer_shadow(app, *app.selected_layer);
            break;
        case vx::Tool::Adjust:
        case vx::Tool::Curves:
            app.tools.working<vx::ColourWorking>().params.brightness = 0.3f;
            vx::schedule_preview_refresh(app);
            break;
        default:
            if (const auto run = vx::tool_hooks(app.tool).scripted.run) run(app);
            break;
    }
}

// The frame's work: what the call does, then the frame that shows it (both on the interface
// thread, as a click's action runs inside its frame). Milliseconds.
template <class F>
double timed_frame(vx::HeadlessHarness& h, F&& action) {
    const Clock::time_point t0 = Clock::now();
    action();
    h.run_frames(1);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The frames until no job is awaited and nothing waits to be drawn, 10 ms apart; the longest.
double settle(vx::HeadlessHarness& h, double seconds_at_most = 120.0) {
    double longest = 0.0;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds_at_most));
    for (int quiet = 0; quiet < 3 && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool busy =
            h.app().job.has_value() || h.app().needs_render || h.app().tools.refresh_pending_since.has_value();
        const double ms = timed_frame(h, [] {});
        if (std::getenv("VX_BENCH_DEBUG")) std::fprintf(stderr, "frame %.1f ms%s\n", ms, busy ? " (busy)" : "");
        longest = std::max(longest, ms);
        quiet = busy ? 0 : quiet + 1;
    }
    return longest;
}

void BM_ToolFrames(benchmark::State& state) {
    const auto tool = vx::Tool(state.range(0));
    state.SetLabel(std::string(vx::tool_label(tool)));
    double open_ms = 0, option_ms = 0, apply_ms = 0, settle_s = 0;
    for (auto _ : state) {
        PhotoEditor editor;
        vx::HeadlessHarness& h = editor.harness;
        vx::App& app = editor.app();
        const Clock::time_point t0 = Clock::now();
        const double open_call = timed_frame(h, [&] { vx::open_tool(app, tool); });
        if (std::getenv("VX_BENCH_DEBUG")) std::fprintf(stderr, "open frame %.1f ms\n", open_call);
        open_ms = std::max(open_call, settle(h));
        // A braced list is evaluated in order; a call's arguments are not: the option's frame
        // comes before the frames that settle it.
        option_ms = std::max({timed_frame(h, [&] { change_one_option(app); }), settle(h)});
        apply_ms = 0;
        // A two-step tool's first Apply shows its step; a tool waiting for a job is applied
        // again when the job lands.
        for (int i = 0; i < 3 && app.tool == tool; ++i)
            apply_ms = std::max({apply_ms, timed_frame(h, [&] { vx::apply_tool(app); }), settle(h)});
        settle_s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (app.tool == tool) state.SkipWithError("the tool stayed open after Apply");
    }
    state.counters["open_ms"] = open_ms;
    state.counters["option_ms"] = option_ms;
    state.counters["apply_ms"] = apply_ms;
    state.counters["worst_ms"] = std::max({open_ms, option_ms, apply_ms});
    state.counters["settle_s"] = settle_s;
}

void every_tool(benchmark::internal::Benchmark* b) {
    b->ArgName("tool");
    for (const vx::ToolInfo& t : vx::kToolCatalogue)
        if (t.tool != vx::Tool::None) b->Arg(int(t.tool));
}
BENCHMARK(BM_ToolFrames)->Apply(every_tool)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the interface frames of work that once ran in the frame on a large photo

void report(benchmark::State& state, double worst, double settle_s) {
    state.counters["worst_ms"] = worst;
    state.counters["settle_s"] = settle_s;
}

// Flip/Rotate's Straighten slider dragged over 20 steps, a frame every 10 ms, then Apply.
void BM_StraightenTrack(benchmark::State& state) {
    for (auto _ : state) {
        PhotoEditor editor;
        vx::HeadlessHarness& h = editor.harness;
        vx::App& app = editor.app();
        const Clock::time_point t0 = Clock::now();
        // Each frame is timed before the frames that settle it (the order of a call's arguments
        // is the compiler's).
        double worst = timed_frame(h, [&] { vx::open_tool(app, vx::Tool::Transform); });
        worst = std::max(worst, settle(h));
        for (int i = 1; i <= 20; ++i) {
            worst = std::max(worst, timed_frame(h, [&] {
                                 app.tools.working<vx::TransformWorking>().straighten = 0.5f * float(i);
                                 vx::refresh_transform_preview(app);
                             }));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        worst = std::max(worst, settle(h));
        for (int i = 0; i < 3 && app.tool == vx::Tool::Transform; ++i) {
            worst = std::max(worst, timed_frame(h, [&] { vx::apply_tool(app); }));
            worst = std::max(worst, settle(h));
        }
        if (app.tool != vx::Tool::None) state.SkipWithError("Flip/Rotate stayed open after Apply");
        report(state, worst, std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_StraightenTrack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Selection's Copy, Delete and Fill on an ellipse over a fifth of the photo.
void BM_SelectionAction(benchmark::State& state) {
    static constexpr const char* kWords[] = {"Copy", "Delete", "Fill"};
    const char* word = kWords[state.range(0)];
    state.SetLabel(word);
    for (auto _ : state) {
        PhotoEditor editor;
        vx::HeadlessHarness& h = editor.harness;
        vx::App& app = editor.app();
        vx::open_tool(app, vx::Tool::Selection);
        settle(h);
        vx::script_tool_mask(app, {0.1f, 0.12f, 0.3f, 0.4f});
        settle(h);
        const Clock::time_point t0 = Clock::now();
        double worst = timed_frame(h, [&] { vx::selection_action(app, word); });
        worst = std::max(worst, settle(h));
        report(state, worst, std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_SelectionAction)
    ->ArgName("action")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The photo as a JPEG file, written once for the drop and Grid's "+ Photos".
const std::string& photo_file() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "vx-bench-photo-24mp.jpg").string();
        const vx::Status written = vx::export_image(vx::Document::from_image(vx::RgbaBitmap(photo_24mp()), "Photo"), p,
                                                    vx::ExportFormat::Jpeg, 92);
        if (!written.ok()) std::fprintf(stderr, "%s: %s\n", p.c_str(), written.error().c_str());
        return p;
    }();
    return path;
}

// The photo file dropped on the editor showing the photo: the frames until it is a layer.
void BM_DropPhoto(benchmark::State& state) {
    const std::string& file = photo_file();
    for (auto _ : state) {
        PhotoEditor editor;
        vx::HeadlessHarness& h = editor.harness;
        const std::size_t layers = editor.app().document.layers.size();
        const Clock::time_point t0 = Clock::now();
        h.drop_files({file});
        double worst = timed_frame(h, [] {});
        worst = std::max(worst, settle(h));
        if (editor.app().document.layers.size() != layers + 1) state.SkipWithError("the dropped photo did not land");
        report(state, worst, std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_DropPhoto)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Grid opened on the photo, then the photo file added through "+ Photos".
void BM_GridAddPhotos(benchmark::State& state) {
    const std::string& file = photo_file();
    for (auto _ : state) {
        PhotoEditor editor;
        vx::HeadlessHarness& h = editor.harness;
        vx::App& app = editor.app();
        settle(h);  // the editor's own start jobs first: a tool does not open while a job works
        vx::open_tool(app, vx::Tool::Collage);
        settle(h);
        const Clock::time_point t0 = Clock::now();
        const double add_ms = timed_frame(h, [&] { vx::add_collage_photos(app, {file}); });
        const double worst = std::max(add_ms, settle(h));
        if (!app.tools.working<vx::CollageWorking>() || app.tools.working<vx::CollageWorking>()->photos.size() != 2)
            state.SkipWithError(app.tool != vx::Tool::Collage ? "Grid did not open" : "the photo was not added");
        report(state, worst, std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["add_ms"] = add_ms;  // the frame of the answer, which starts the job
    }
}
BENCHMARK(BM_GridAddPhotos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor showing the photo with no tool open: the baseline of a per-tool peak memory measure.
void BM_IdleEditor(benchmark::State& state) {
    for (auto _ : state) {
        PhotoEditor editor;
        state.counters["frame_ms"] = timed_frame(editor.harness, [] {});
    }
}
BENCHMARK(BM_IdleEditor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const char* threads = std::getenv("VX_BENCH_THREADS");
    std::optional<tbb::global_control> limit;
    if (threads && std::atoi(threads) > 0)
        limit.emplace(tbb::global_control::max_allowed_parallelism, std::size_t(std::atoi(threads)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
