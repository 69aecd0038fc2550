// Codec speed on a 24-megapixel photograph: decoding the JPEG, and the whole conversion of that
// JPEG into each export format (decode, flatten, encode into the atomically written file), the
// same work as `vips copy in.jpg out.{jpg,png,webp}`.
//
// The picture is made once in /dev/shm from a Debian wallpaper photograph when one is installed
// (lomiri-wallpapers' Kleiber, 20 MP), scaled to 6000 x 4000; otherwise from a synthetic scene.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bench/engine/photo_fixture.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/document.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/codec.hpp"
#include "engine/io/export.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/resample.hpp"

namespace {

namespace fs = std::filesystem;

const char* kSource = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg";
const char* kPicture = "/dev/shm/velunatrix-bench-24mp.jpg";

vx::RgbaBitmap synthetic_scene(std::uint32_t w, std::uint32_t h) {
    vx::RgbaBitmap b = vx::RgbaBitmap::uninitialized(w, h);
    std::uint64_t s = 0x9e3779b97f4a7c15ull;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = b.row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            float fx = float(x) / float(w), fy = float(y) / float(h);
            int n = int(s & 15) - 8;
            row[x * 4] = std::uint8_t(std::clamp(int(255 * fx) + n, 0, 255));
            row[x * 4 + 1] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(fx * 20 + fy * 7)) + n, 0, 255));
            row[x * 4 + 2] = std::uint8_t(std::clamp(int(255 * fy) + n, 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return b;
}

const std::string& picture_path() {
    static const std::string path = [] {
        if (!fs::exists(kPicture)) {
            auto src = vx::load_image_file(kSource);
            vx::RgbaBitmap big =
                src.ok() ? vx::resize_image(*src, 6000, 4000, vx::ResizeFilter::Lanczos3) : synthetic_scene(6000, 4000);
            std::vector<std::uint8_t> jpeg;
            vx::codec::VectorSink sink(jpeg);
            if (!vx::codec::encode_jpeg(big, 92, sink).ok() || !vx::write_file_atomic(kPicture, jpeg).ok())
                std::fprintf(stderr, "could not write %s\n", kPicture);
        }
        return std::string(kPicture);
    }();
    return path;
}

// The picture decoded, or nothing once the run is marked as failed.
std::optional<vx::RgbaBitmap> decode_or_fail(benchmark::State& state, const std::string& path) {
    auto bmp = vx::load_image_file(path);
    if (bmp.ok()) return std::move(*bmp);
    state.SkipWithError(bmp.error().c_str());
    return std::nullopt;
}

void BM_DecodeJpeg24MP(benchmark::State& state) {
    const std::string& path = picture_path();
    for (auto _ : state) {
        auto bmp = decode_or_fail(state, path);
        if (!bmp) break;
        benchmark::DoNotOptimize(bmp->pixels.data());
    }
}
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoders alone, on the decoded picture in memory.
void BM_EncodePng24MP(benchmark::State& state) {
    auto bmp = vx::load_image_file(picture_path());
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        vx::codec::VectorSink sink(out);
        benchmark::DoNotOptimize(vx::codec::encode_png(*bmp, sink).ok());
    }
}
BENCHMARK(BM_EncodePng24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Flatten24MP(benchmark::State& state) {
    auto bmp = vx::load_image_file(picture_path());
    vx::Document doc = vx::Document::from_image(std::move(*bmp), "photo");
    for (auto _ : state) benchmark::DoNotOptimize(vx::flatten_document(doc).pixels.data());
}
BENCHMARK(BM_Flatten24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void convert(benchmark::State& state, vx::ExportFormat format, const char* out) {
    const std::string& path = picture_path();
    for (auto _ : state) {
        auto bmp = decode_or_fail(state, path);
        if (!bmp) break;
        vx::Document doc = vx::Document::from_image(std::move(*bmp), "photo");
        vx::Status s = vx::export_image(doc, out, format, 92);
        if (!s.ok()) {
            state.SkipWithError(s.error().c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["out_MB"] = double(fs::file_size(out, ec)) / 1e6;
}

void BM_ConvertJpegToJpegQ92(benchmark::State& state) {
    convert(state, vx::ExportFormat::Jpeg, "/dev/shm/velunatrix-bench-out.jpg");
}
void BM_ConvertJpegToPng(benchmark::State& state) {
    convert(state, vx::ExportFormat::Png, "/dev/shm/velunatrix-bench-out.png");
}
void BM_ConvertJpegToWebpLossless(benchmark::State& state) {
    convert(state, vx::ExportFormat::Webp, "/dev/shm/velunatrix-bench-out.webp");
}
BENCHMARK(BM_ConvertJpegToJpegQ92)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertJpegToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ConvertJpegToWebpLossless)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Save to device as JPEG q92 of the shared photograph (flatten on white, encode, atomic write);
// bench/engine/speed_peers.py times OpenCV's imencode of the same pixels beside it.
void BM_ExportPhotoJpegQ92(benchmark::State& state) {
    const vx::Document doc = vx::Document::from_image(bench::photo(), "photo");
    const std::string out = "/dev/shm/velunatrix-bench-photo.jpg";
    for (auto _ : state) {
        vx::Status s = vx::export_image(doc, out, vx::ExportFormat::Jpeg, 92);
        if (!s.ok()) {
            state.SkipWithError(s.error().c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["out_MB"] = double(fs::file_size(out, ec)) / 1e6;
}
BENCHMARK(BM_ExportPhotoJpegQ92)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
