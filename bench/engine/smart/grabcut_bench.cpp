// The subject cut-out on its 360-pixel working copy with 5 iterations, the way the editor runs it,
// on the three reference scenes (their intersection-over-union with the reference mask is the
// "IoU" counter) and on a sample photograph. smart_peers.py times OpenCV grabCut on the same
// pictures, boxes and iteration count.
#include <benchmark/benchmark.h>

#include "bench/engine/smart/smart_fixtures.hpp"
#include "engine/smart/grabcut.hpp"

namespace {

void run_scene(benchmark::State& state, const bench::CutScene& s) {
    vx::GrabCutParams p{5, 360, 0.0f, 1};
    vx::GrayMask mask;
    for (auto _ : state) {
        mask = vx::grabcut(s.picture, s.box, std::nullopt, p);
        benchmark::DoNotOptimize(mask.data.data());
    }
    state.counters["IoU"] = bench::mask_iou(mask, s.truth);
    bench::write_png("cut_" + s.name + "_ours", bench::grey_bitmap(mask));
}

const bench::CutScene& photo_scene() {
    static const bench::CutScene s = [] {
        bench::CutScene c;
        c.name = "flower";
        auto decoded = vx::load_image_memory(vx::asset("samples/flower.jpg"));
        c.picture =
            decoded ? vx::resize_image(*decoded, 360, 270, vx::ResizeFilter::Triangle) : vx::RgbaBitmap(360, 270);
        c.truth = vx::GrayMask(360, 270);
        c.box = vx::CutBox{14, 11, 331, 248};  // the canvas inset by 4 %, as Remove BG sets it
        return c;
    }();
    return s;
}

void register_all() {
    static const std::vector<bench::CutScene> scenes = [] {
        std::vector<bench::CutScene> v = bench::cut_scenes();
        for (const bench::CutScene& s : v) {
            bench::write_png("cut_" + s.name + "_picture", s.picture);
            bench::write_png("cut_" + s.name + "_truth", bench::grey_bitmap(s.truth));
        }
        return v;
    }();
    for (const bench::CutScene& s : scenes)
        benchmark::RegisterBenchmark(("BM_GrabCut360/" + s.name).c_str(),
                                     [&s](benchmark::State& st) { run_scene(st, s); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    bench::write_png("cut_flower_picture", photo_scene().picture);
    benchmark::RegisterBenchmark("BM_GrabCut360/flower", [](benchmark::State& st) { run_scene(st, photo_scene()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const int registered = (register_all(), 0);

}  // namespace
