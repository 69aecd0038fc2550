// Object removal on real photographs with holes whose true pixels are known (removal_cases.hpp):
// three large holes on a 12-megapixel photograph (600 x 600, 1500 x 1000 and a 400 x 3000
// strip) and smaller ones over smooth or defocused ground, fur, structure and thin strokes. The
// counters are the scores removal_cases.hpp defines (error, texture, seam). BM_RemovePatch1T and
// BM_RemovePatch8T run the patch search on one and on eight threads. removal_peers.py runs
// OpenCV's Telea and FSR_FAST on the same holes, alternating with these, and scores everything
// alike. BM_RemoveScene fills objects brushed over at full size (removal_scene: the nuthatch at
// 12 and 20 MP, at 20 MP brushed wide over the trunk's edge and brushed short of its beak's tip,
// a flake of bark on the trunk's edge, an object on a horizon, a dragonfly on a twig) on 8
// threads; with VX_SMART_BENCH_DIR set it writes the inputs and results there, for
// the crops at 100 % in docs/removal.md. BM_RemoveHeldOut fills sixteen random elliptic holes
// kept apart from the cases (removal_peers.py --held-out). BM_RemoveWallpaperHeldOut fills
// fifteen more on the Debian wallpaper photographs at full size, across edges and beside distinct
// objects, with Telea's error on the same hole beside ours.
#include <benchmark/benchmark.h>

#include "bench/engine/smart/removal_cases.hpp"
#include "bench/engine/smart/smart_fixtures.hpp"
#include "engine/core/parallel.hpp"
#include "engine/smart/fast_fill.hpp"
#include "engine/smart/object_removal.hpp"

namespace {

enum class Mode { Patch, PatchOneThread, PatchEightThreads, Fast };

void run(benchmark::State& state, const std::string& name, Mode mode, bool with_telea = false) {
    const bench::RemovalCase& c = bench::removal_case(name);
    if (!c.truth.width) {
        state.SkipWithError("photograph missing");
        return;
    }
    const vx::RgbaBitmap input = bench::removal_input(c);
    static std::map<std::string, bool> exported;
    if (!exported[name]) {
        exported[name] = true;
        bench::write_png("rm_" + name + "_truth", c.truth);
        bench::write_png("rm_" + name + "_input", input);
        bench::write_png("rm_" + name + "_mask", bench::grey_bitmap(c.mask));
    }
    vx::RgbaBitmap out;
    for (auto _ : state) {
        if (mode == Mode::PatchOneThread || mode == Mode::PatchEightThreads)
            vx::with_thread_limit(mode == Mode::PatchOneThread ? 1 : 8,
                                  [&] { out = vx::remove_object(input, c.mask, false); });
        else out = vx::remove_object(input, c.mask, mode == Mode::Fast);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["error"] = bench::removal_error(out, c);
    state.counters["texture"] = bench::removal_texture(out, c);
    state.counters["seam"] = bench::removal_seam(out, c);
    if (with_telea) {
        // Telea's fill (radius 6, the fast mode) on the same hole: the smooth fill to beat.
        const vx::RgbaBitmap smooth = vx::inpaint_fast(input, c.mask, 6.0f);
        const double telea = bench::removal_error(smooth, c);
        bench::write_png("rm_" + name + "_telea", smooth);
        state.counters["telea_error"] = telea;
        state.counters["vs_telea"] = telea > 0 ? state.counters["error"] / telea : 0.0;
    }
    if (mode == Mode::Patch || mode == Mode::Fast)
        bench::write_png("rm_" + name + (mode == Mode::Fast ? "_fast" : "_ours"), out);
}

void run_scene(benchmark::State& state, const std::string& name) {
    const bench::RemovalScene& sc = bench::removal_scene(name);
    if (!sc.picture.width) {
        state.SkipWithError("photograph missing");
        return;
    }
    vx::RgbaBitmap out;
    for (auto _ : state) {
        vx::with_thread_limit(8, [&] { out = vx::remove_object(sc.picture, sc.mask, false); });
        benchmark::DoNotOptimize(out.pixels.data());
    }
    std::size_t painted = 0;
    for (std::uint8_t m : sc.mask.data) painted += m >= 128;
    state.counters["megapixels"] = double(sc.picture.pixel_count()) * 1e-6;
    state.counters["hole_kpx"] = double(painted) * 1e-3;
    if (sc.truth_known) {
        const bench::RemovalCase c{sc.name, sc.kind, sc.picture, sc.mask};
        state.counters["error"] = bench::removal_error(out, c);
        state.counters["texture"] = bench::removal_texture(out, c);
        state.counters["seam"] = bench::removal_seam(out, c);
    }
    if (bench::export_dir()) {
        bench::write_png("sc_" + name + "_input", sc.picture);
        bench::write_png("sc_" + name + "_mask", bench::grey_bitmap(sc.mask));
        bench::write_png("sc_" + name + "_ours", out);
        // The brushed area's box and 64 pixels around it, at 100 %, before and after.
        if (const auto hb = vx::hole_box(sc.mask)) {
            const std::uint32_t x0 = hb->x0 > 64 ? hb->x0 - 64 : 0, y0 = hb->y0 > 64 ? hb->y0 - 64 : 0;
            const std::uint32_t x1 = std::min(hb->x1 + 64, sc.picture.width),
                                y1 = std::min(hb->y1 + 64, sc.picture.height);
            bench::write_png("sc_" + name + "_box_input",
                             bench::removal_detail::crop(sc.picture, x0, y0, x1 - x0, y1 - y0));
            bench::write_png("sc_" + name + "_box_ours", bench::removal_detail::crop(out, x0, y0, x1 - x0, y1 - y0));
        }
    }
}

void register_all() {
    for (const std::string& name : bench::removal_scene_names())
        benchmark::RegisterBenchmark(("BM_RemoveScene/" + name).c_str(),
                                     [name](benchmark::State& st) { run_scene(st, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    for (const std::string& name : bench::removal_held_out_names())
        benchmark::RegisterBenchmark(("BM_RemoveHeldOut/" + name).c_str(),
                                     [name](benchmark::State& st) { run(st, name, Mode::Patch); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (const std::string& name : bench::removal_wallpaper_held_out_names())
        benchmark::RegisterBenchmark(("BM_RemoveWallpaperHeldOut/" + name).c_str(),
                                     [name](benchmark::State& st) { run(st, name, Mode::Patch, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    for (const std::string& name : bench::removal_case_names()) {
        const bool large = name.rfind("k12_", 0) == 0;
        for (Mode mode : {Mode::Patch, Mode::PatchOneThread, Mode::PatchEightThreads, Mode::Fast}) {
            if ((mode == Mode::PatchOneThread || mode == Mode::PatchEightThreads) && !large) continue;
            const char* prefix = mode == Mode::Patch            ? "BM_RemovePatch/"
                                 : mode == Mode::Fast           ? "BM_RemoveFast/"
                                 : mode == Mode::PatchOneThread ? "BM_RemovePatch1T/"
                                                                : "BM_RemovePatch8T/";
            auto* b = benchmark::RegisterBenchmark((prefix + name).c_str(),
                                                   [name, mode](benchmark::State& st) { run(st, name, mode); });
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (large) b->Iterations(1);
        }
    }
}

const int registered = (register_all(), 0);

}  // namespace
