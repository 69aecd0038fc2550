// Project saves beside the JPEG q92 export of the same photograph, in one process: the Kleiber
// photograph (20 MP) as a one-layer project, the same after one Adjust (the layer and its
// original), and a three-layer 60 MP project, each written to /dev/shm through save_project.
// The pool is pinned with oneTBB's global_control to the thread count of the run's argument
// (16, 8 and 1); compare a save with the export at the same count, or read the ratio of the
// run that takes them in turn (SaveProjectPhotoOverJpeg). MP counts the pixels encoded.
// A part of a save on its own: the preview reduced from the one-layer document.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <chrono>
#include <filesystem>

#include "bench/engine/photo_fixture.hpp"
#include "engine/document/document.hpp"
#include "engine/document/flatten.hpp"
#include "engine/io/export.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"

namespace {

namespace fs = std::filesystem;

const char* kProjectOut = "/dev/shm/velunatrix-bench-project.vnp";
const char* kJpegOut = "/dev/shm/velunatrix-bench-project.jpg";

// The photograph with its colours moved, as an edit leaves a layer: every pixel differs.
vx::RgbaBitmap edited(const vx::RgbaBitmap& photo, int shift) {
    vx::RgbaBitmap out = photo;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            out.pixels[i + c] = std::uint8_t(std::min(255, out.pixels[i + c] * 7 / 8 + shift + c * 3));
    return out;
}

void save(benchmark::State& state, const vx::Document& doc) {
    tbb::global_control pin(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    for (auto _ : state) {
        vx::Status s = vx::save_project(doc, kProjectOut, {});
        if (!s.ok()) {
            state.SkipWithError(s.error().c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["out_MB"] = double(fs::file_size(kProjectOut, ec)) / 1e6;
    double px = 0;
    for (const vx::Layer& l : doc.layers)
        px += double(l.bitmap->pixel_count()) + (l.original ? double(l.original->pixel_count()) : 0);
    state.counters["MP"] = px / 1e6;
}

void BM_ExportPhotoJpegQ92(benchmark::State& state) {
    tbb::global_control pin(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const vx::Document doc = vx::Document::from_image(bench::photo(), "photo");
    for (auto _ : state) {
        vx::Status s = vx::export_image(doc, kJpegOut, vx::ExportFormat::Jpeg, 92);
        if (!s.ok()) {
            state.SkipWithError(s.error().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ExportPhotoJpegQ92)->Arg(16)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveProjectPhoto(benchmark::State& state) { save(state, vx::Document::from_image(bench::photo(), "photo")); }
BENCHMARK(BM_SaveProjectPhoto)->Arg(16)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save and the JPEG export taken in turn, one pair an iteration, so that both meet the same
// moment of a shared machine: `ratio` is the saves' total time over the exports'. The time
// shown is the save's.
void BM_SaveProjectPhotoOverJpeg(benchmark::State& state) {
    tbb::global_control pin(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const vx::Document doc = vx::Document::from_image(bench::photo(), "photo");
    double save_s = 0, jpeg_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const vx::Status jpeg = vx::export_image(doc, kJpegOut, vx::ExportFormat::Jpeg, 92);
        const auto t1 = std::chrono::steady_clock::now();
        const vx::Status saved = vx::save_project(doc, kProjectOut, {});
        const auto t2 = std::chrono::steady_clock::now();
        if (!jpeg.ok() || !saved.ok()) {
            state.SkipWithError(!jpeg.ok() ? jpeg.error().c_str() : saved.error().c_str());
            break;
        }
        jpeg_s += std::chrono::duration<double>(t1 - t0).count();
        save_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (jpeg_s > 0) state.counters["ratio"] = save_s / jpeg_s;
}
BENCHMARK(BM_SaveProjectPhotoOverJpeg)->Arg(16)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// One Adjust: the layer holds the edited pixels and keeps the photograph as its original.
void BM_SaveProjectPhotoAdjusted(benchmark::State& state) {
    vx::Document doc = vx::Document::from_image(bench::photo(), "photo");
    doc.layers[0].original = vx::share_bitmap(vx::RgbaBitmap(bench::photo()));
    doc.layers[0].bitmap = vx::share_bitmap(edited(bench::photo(), 12));
    save(state, doc);
}
BENCHMARK(BM_SaveProjectPhotoAdjusted)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Three photograph layers of 20 MP each.
void BM_SaveProject60MpThreeLayers(benchmark::State& state) {
    vx::Document doc = vx::Document::from_image(bench::photo(), "photo");
    doc.add_image_layer("second", vx::LayerKind::Photo, edited(bench::photo(), 20), 1.0f);
    doc.add_image_layer("third", vx::LayerKind::Photo, edited(bench::photo(), 40), 1.0f);
    save(state, doc);
}
BENCHMARK(BM_SaveProject60MpThreeLayers)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewPhoto(benchmark::State& state) {
    tbb::global_control pin(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const vx::Document doc = vx::Document::from_image(bench::photo(), "photo");
    const auto [pw, ph] = vx::project_preview_size(doc.width, doc.height);
    for (auto _ : state) benchmark::DoNotOptimize(vx::flatten_reduced(doc, pw, ph));
}
BENCHMARK(BM_PreviewPhoto)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
