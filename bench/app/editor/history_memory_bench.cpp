// A long edit on a 24-megapixel camera photo stays within memory: forty Draw strokes, forty
// Brushes strokes and forty Remove strokes, each in an opening of its tool of its own applied as
// one history step and then undone (as Ctrl+Z does) and redone with Ctrl+Y, in an editor of a
// 1280 x 800 headless window. Each sequence reports the idle editor's resident size with the
// photo, the peak resident size during the sequence, the budget (idle plus twice the photo's
// pixel bytes), what the history keeps at the end, the slowest apply frame, undo call, frame
// after the undo and redo frame, and whether every undo and redo gave the document back byte for
// byte (the bench fails when one did not). A second bench paints the same forty strokes in one
// opening of the tool, each undone and redone on the tool's own stack, and applies them as one
// History step.
//
// The photo is the wallpaper "Painting Colors" (6000 x 4000); VX_BENCH_PHOTO names another.
// Run one sequence a process (--benchmark_filter) for figures of its own: freed memory the
// process keeps counts as resident for the next one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/pen.hpp"
#include "app/tools/remove.hpp"
#include "bench/engine/photo_fixture.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"

namespace {

constexpr const char* kCameraPhoto = "/usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg";

const vx::RgbaBitmap& camera_photo() {
    static const vx::RgbaBitmap p = [] {
        const char* env = std::getenv("VX_BENCH_PHOTO");
        auto loaded = vx::load_image_file(env && *env ? env : kCameraPhoto);
        if (loaded.ok()) return std::move(*loaded);
        std::fprintf(stderr, "%s: %s; using the bench photo instead\n", kCameraPhoto, loaded.error().c_str());
        return bench::photo();
    }();
    return p;
}

double status_mib(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) kib = std::atof(line + n);
    std::fclose(f);
    return kib / 1024.0;
}

// Starts the peak resident size (VmHWM) again from the present one.
void reset_peak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A digest of the document's pixels, each bitmap hashed once while it keeps its write stamp.
class Digest {
public:
    std::uint64_t of(const vx::Document& d) {
        std::uint64_t h = std::uint64_t(d.width) << 32 ^ d.height;
        for (const vx::Layer& l : d.layers) h = h * 1099511628211ull ^ (l.bitmap ? bitmap(*l.bitmap) : 0) ^ l.id;
        return h;
    }

private:
    std::uint64_t bitmap(const vx::RgbaBitmap& b) {
        auto [it, fresh] = known_.try_emplace(&b);
        if (!fresh && it->second.first == b.stamp.value) return it->second.second;
        constexpr std::size_t kChunk = std::size_t(1) << 20;
        const std::size_t n = b.pixels.size(), chunks = n / kChunk + (n % kChunk != 0);
        std::vector<std::uint64_t> parts(chunks);
        vx::parallel_rows(chunks, [&](std::size_t c0, std::size_t c1) {
            for (std::size_t c = c0; c < c1; ++c)
                parts[c] = std::hash<std::string_view>{}(std::string_view(
                    reinterpret_cast<const char*>(b.pixels.data()) + c * kChunk, std::min(kChunk, n - c * kChunk)));
        });
        std::uint64_t h = std::uint64_t(b.width) << 32 ^ b.height;
        for (const std::uint64_t p : parts) h = h * 1099511628211ull ^ p;
        it->second = {b.stamp.value, h};
        return h;
    }
    std::unordered_map<const vx::RgbaBitmap*, std::pair<std::uint64_t, std::uint64_t>> known_;
};

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

struct Sequence {
    vx::HeadlessHarness harness{vx::LaunchOptions{}, 1280.0f, 800.0f};
    vx::CanvasArea area{0, 56, 1280, 604};
    std::uint32_t w, h;

    Sequence() : w(camera_photo().width), h(camera_photo().height) {
        vx::start_document(app(), vx::Document::from_image(camera_photo(), "Photo"), "Photo");
        harness.run_frames(2);  // fit and first render
    }
    vx::App& app() { return harness.app(); }

    void frame(bool press, bool drag, bool release, vx::ScreenPoint at) {
        vx::CanvasInput in;
        in.hovered = true;
        in.pointer = in.hover_pos = in.interact_pos = at;
        in.press_pos = press_at_;
        if (press) in.press_pos = press_at_ = at;
        in.drag_started = press;
        in.dragged = drag;
        in.primary_down = press || drag;
        in.drag_stopped = in.primary_released = release;
        vx::canvas_interact(app(), area, in);
        harness.run_frames(1);
    }
    // A stroke over `length` of the picture's width at a height (0..1), starting at fx.
    void stroke(float fx, float fy, float length, int frames) {
        const vx::ViewTransform v = vx::editor_view(app(), area);
        auto at = [&](int i) {
            return v.image_to_screen({float(w) * (fx + length * float(i) / float(frames)), float(h) * fy});
        };
        frame(true, true, false, at(0));
        for (int i = 1; i <= frames; ++i) frame(false, true, false, at(i));
        frame(false, false, true, at(frames));
    }
    void wait_for_job() {
        for (int i = 0; i < 6000 && (app().job || app().tools.pending_stroke); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            harness.run_frames(1);
        }
    }
    // Ctrl+Z or Ctrl+Y and the frame that takes it; its length in milliseconds.
    double key(vx::Key k) {
        const auto t = std::chrono::steady_clock::now();
        harness.press_key(k, {true, false, false});
        harness.run_frames(1);
        return ms_since(t);
    }

    vx::ScreenPoint press_at_{0, 0};
};

// The k-th stroke of a sequence with the open tool: Draw and Brushes across a fifth of the
// picture, Remove over a short stretch and then the removal, awaited. Every stroke lies on the
// photo; on "Painting Colors" about half of the Remove strokes lie inside one flat patch of
// paint, whose fill gives back the very same pixels: those record no step ("Nothing was
// removed") and count as `unrecorded` (20 of the 40).
void paint(Sequence& s, vx::Tool tool, int k) {
    const float fx = 0.05f + 0.15f * float(k % 5), fy = 0.06f + 0.022f * float(k);
    switch (tool) {
        case vx::Tool::Draw: s.app().tools.kept<vx::DrawChoices>().pen.size = 40; break;
        case vx::Tool::Brushes: s.app().tool_settings.brush_size = 40; break;
        default: break;
    }
    if (tool == vx::Tool::Remove) {
        s.stroke(fx, fy, 0.04f, 8);
        vx::remove_object_job(s.app());
        s.wait_for_job();
    } else {
        s.stroke(fx, fy, 0.2f, 30);
    }
}

void BM_FortyStepsPeakMemory(benchmark::State& state) {
    const vx::Tool tool = vx::Tool(state.range(0));
    for (auto _ : state) {
        Sequence s;
        Digest digest;
        const double idle = status_mib("VmRSS:");
        reset_peak();
        bool exact = true;
        int unrecorded = 0;
        std::optional<std::uint64_t> drawing;
        double apply_ms = 0, undo_ms = 0, undo_frame_ms = 0, redo_ms = 0;
        for (int k = 0; k < 40; ++k) {
            const std::uint64_t before = digest.of(s.app().document);
            // Draw paints on the Drawing layer it made, picked again as a user picks it.
            if (tool == vx::Tool::Draw && drawing) s.app().selected_layer = drawing;
            vx::open_tool(s.app(), tool);
            if (tool == vx::Tool::Draw) drawing = s.app().selected_layer;
            s.harness.run_frames(1);
            paint(s, tool, k);
            const std::size_t steps = s.app().history.undo_count();
            const auto t = std::chrono::steady_clock::now();
            vx::apply_tool(s.app());
            s.harness.run_frames(1);
            apply_ms = std::max(apply_ms, ms_since(t));
            const std::uint64_t after = digest.of(s.app().document);
            if (s.app().history.undo_count() == steps && steps < vx::kHistoryLimit) {
                // A removal that found nothing to change records no step: nothing to undo.
                ++unrecorded;
                continue;
            }
            // Undo as the Ctrl+Z shortcut calls it, timed apart from the frame that shows it.
            const auto u = std::chrono::steady_clock::now();
            vx::undo(s.app());
            undo_ms = std::max(undo_ms, ms_since(u));
            const auto f = std::chrono::steady_clock::now();
            s.harness.run_frames(1);
            undo_frame_ms = std::max(undo_frame_ms, ms_since(f));
            const bool undone = digest.of(s.app().document) == before;
            redo_ms = std::max(redo_ms, s.key(vx::Key::Y));
            const bool redone = digest.of(s.app().document) == after;
            if (!undone || !redone)
                std::fprintf(stderr, "step %d: undo %s, redo %s (%zu layers, %zu steps)\n", k,
                             undone ? "exact" : "WRONG", redone ? "exact" : "WRONG", s.app().document.layers.size(),
                             s.app().history.undo_count());
            exact = exact && undone && redone;
        }
        const double photo_mib = double(s.w) * s.h * 4 / (1024.0 * 1024.0);
        const double peak = status_mib("VmHWM:");
        state.counters["idle_MiB"] = idle;
        state.counters["peak_MiB"] = peak;
        state.counters["budget_MiB"] = idle + 2 * photo_mib;
        state.counters["history_MiB"] = double(s.app().history.kept_bytes(s.app().document)) / (1024.0 * 1024.0);
        state.counters["steps"] = double(s.app().history.undo_count());
        state.counters["apply_ms"] = apply_ms;
        state.counters["undo_ms"] = undo_ms;
        state.counters["undo_frame_ms"] = undo_frame_ms;
        state.counters["redo_ms"] = redo_ms;
        state.counters["exact"] = exact ? 1 : 0;
        state.counters["unrecorded"] = unrecorded;
        if (!exact) state.SkipWithError("an undo or redo did not give the document back byte for byte");
    }
}
BENCHMARK(BM_FortyStepsPeakMemory)
    ->ArgName("tool")
    ->Arg(int(vx::Tool::Draw))
    ->Arg(int(vx::Tool::Brushes))
    ->Arg(int(vx::Tool::Remove))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The same forty strokes in one opening of the tool, each undone and redone on the tool's own
// stack with Ctrl+Z and Ctrl+Y, then applied as one History step, undone and redone.
void BM_FortyStrokesInOneOpeningPeakMemory(benchmark::State& state) {
    const vx::Tool tool = vx::Tool(state.range(0));
    for (auto _ : state) {
        Sequence s;
        Digest digest;
        const double idle = status_mib("VmRSS:");
        reset_peak();
        bool exact = true;
        int unrecorded = 0;
        double undo_ms = 0, redo_ms = 0;
        const std::uint64_t opened = digest.of(s.app().document);
        vx::open_tool(s.app(), tool);
        s.harness.run_frames(1);
        for (int k = 0; k < 40; ++k) {
            const std::uint64_t before = digest.of(s.app().document);
            const std::size_t steps = s.app().tools.tool_undo.size();
            paint(s, tool, k);
            if (s.app().tools.tool_undo.size() == steps && steps < vx::kToolUndoLimit) {
                ++unrecorded;
                continue;
            }
            const std::uint64_t after = digest.of(s.app().document);
            undo_ms = std::max(undo_ms, s.key(vx::Key::Z));
            const bool undone = digest.of(s.app().document) == before;
            redo_ms = std::max(redo_ms, s.key(vx::Key::Y));
            exact = exact && undone && digest.of(s.app().document) == after;
        }
        const std::uint64_t painted = digest.of(s.app().document);
        vx::apply_tool(s.app());
        s.harness.run_frames(1);
        undo_ms = std::max(undo_ms, s.key(vx::Key::Z));
        exact = exact && digest.of(s.app().document) == opened;
        redo_ms = std::max(redo_ms, s.key(vx::Key::Y));
        exact = exact && digest.of(s.app().document) == painted;
        const double photo_mib = double(s.w) * s.h * 4 / (1024.0 * 1024.0);
        state.counters["idle_MiB"] = idle;
        state.counters["peak_MiB"] = status_mib("VmHWM:");
        state.counters["budget_MiB"] = idle + 2 * photo_mib;
        state.counters["undo_ms"] = undo_ms;
        state.counters["redo_ms"] = redo_ms;
        state.counters["exact"] = exact ? 1 : 0;
        state.counters["unrecorded"] = unrecorded;
        if (!exact) state.SkipWithError("an undo or redo did not give the document back byte for byte");
    }
}
BENCHMARK(BM_FortyStrokesInOneOpeningPeakMemory)
    ->ArgName("tool")
    ->Arg(int(vx::Tool::Draw))
    ->Arg(int(vx::Tool::Brushes))
    ->Arg(int(vx::Tool::Remove))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
