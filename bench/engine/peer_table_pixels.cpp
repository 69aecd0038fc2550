// Whole-picture rows of build/peer_table beside OpenCV, on crops of the shared photograph in
// BGRA (the same bytes, red and blue swapped): the peers write into buffers made once.
//   - Upscale x2 of 6 MP with the sheet's sharpening vs cv::resize INTER_LANCZOS4;
//   - Enhance of 12 MP vs a histogram stretch (calcHist, levels clipped at 0.4 %, LUT) and an
//     unsharp mask (GaussianBlur sigma 1.2, addWeighted 1.6 / -0.6);
//   - Perspective of 12 MP vs cv::warpPerspective (bilinear, a comparable keystone);
//   - the Retouch Smooth copy of 12 MP vs cv::bilateralFilter d = 9 (sigmas 75) on BGR;
//   - PNG export of the whole 20 MP photograph to /dev/shm vs cv::imwrite (its defaults).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/engine/peer_table.hpp"
#include "bench/engine/photo_fixture.hpp"
#include "engine/creative/enhance.hpp"
#include "engine/creative/perspective.hpp"
#include "engine/document/document.hpp"
#include "engine/io/export.hpp"
#include "engine/smart/retouch.hpp"
#include "engine/smart/upscale.hpp"

namespace {

// A BGRA Mat of a bitmap's pixels, kept as long as the program runs.
const cv::Mat& bgra_of(const vx::RgbaBitmap& b) {
    struct Kept {
        const vx::RgbaBitmap* from;
        vx::RgbaBitmap swapped;
        cv::Mat mat;
    };
    static std::vector<Kept*> kept;
    for (Kept* k : kept)
        if (k->from == &b) return k->mat;
    auto* k = new Kept{&b, bench::swap_red_blue(b), {}};
    k->mat = cv::Mat(int(b.height), int(b.width), CV_8UC4, k->swapped.pixels.data());
    kept.push_back(k);
    return k->mat;
}

const vx::RgbaBitmap& photo6() { return bench::photo_crop(3000, 2000); }
const vx::RgbaBitmap& photo12() { return bench::photo_crop(4000, 3000); }

// The peer's histogram stretch and unsharp mask, into buffers made once.
void opencv_enhance(const cv::Mat& src) {
    static cv::Mat grey, stretched, blurred, out;
    static cv::Mat lut(1, 256, CV_8UC4);
    const double clip = double(src.total()) * 0.004;
    for (int c = 0; c < 3; ++c) {
        cv::Mat hist;
        const int channels[] = {c};
        const int size[] = {256};
        const float range[] = {0.0f, 256.0f};
        const float* ranges[] = {range};
        cv::calcHist(&src, 1, channels, cv::Mat(), hist, 1, size, ranges);
        int lo = 0, hi = 255;
        for (double s = 0.0; lo < 255 && (s += hist.at<float>(lo)) <= clip;) ++lo;
        for (double s = 0.0; hi > 0 && (s += hist.at<float>(hi)) <= clip;) --hi;
        const double span = std::max(hi - lo, 1);
        for (int v = 0; v < 256; ++v) lut.at<cv::Vec4b>(v)[c] = cv::saturate_cast<uchar>((v - lo) * 255.0 / span);
    }
    for (int v = 0; v < 256; ++v) lut.at<cv::Vec4b>(v)[3] = uchar(v);
    cv::LUT(src, lut, stretched);
    cv::GaussianBlur(stretched, blurred, cv::Size(0, 0), 1.2);
    cv::addWeighted(stretched, 1.6, blurred, -0.6, 0.0, out);
}

cv::Mat keystone(int w, int h) {
    const cv::Point2f from[] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    const float in = 0.35f * 0.6f * 0.5f * float(w), up = 0.35f * 0.4f * 0.5f * float(h);
    const cv::Point2f to[] = {{in, up}, {float(w) - in, 0}, {float(w), float(h)}, {0, float(h) - up}};
    return cv::getPerspectiveTransform(from, to);
}

const vx::Document& photo_document() {
    static const vx::Document d = vx::Document::from_image(bench::photo(), "Photo");
    return d;
}

const std::string kOursPng = "/dev/shm/velunatrix-peer-table-ours.png";
const std::string kPeerPng = "/dev/shm/velunatrix-peer-table-opencv.png";

const int registered = [] {
    static cv::Mat upscaled, warped, smoothed, bgr12;
    bench::add_peer_row({"Upscale x2 of 6 MP, the sheet's sharpening", "OpenCV resize LANCZOS4",
                         [] {
                             bgra_of(photo6());
                             upscaled.create(4000, 6000, CV_8UC4);
                         },
                         [] { vx::upscale_image(photo6(), vx::UpscaleParams{}); },
                         [] { cv::resize(bgra_of(photo6()), upscaled, upscaled.size(), 0, 0, cv::INTER_LANCZOS4); }});
    bench::add_peer_row({"Enhance of 12 MP, strength 0.8", "OpenCV histogram stretch + unsharp",
                         [] { opencv_enhance(bgra_of(photo12())); }, [] { vx::auto_enhance(photo12(), 0.8f); },
                         [] { opencv_enhance(bgra_of(photo12())); }});
    bench::add_peer_row({"Perspective of 12 MP (0.4, -0.6)", "OpenCV warpPerspective bilinear",
                         [] { warped.create(3000, 4000, CV_8UC4); },
                         [] { vx::perspective_correct(photo12(), 0.4f, -0.6f); },
                         [] {
                             static const cv::Mat m = keystone(4000, 3000);
                             cv::warpPerspective(bgra_of(photo12()), warped, m, warped.size(),
                                                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
                         }});
    bench::add_peer_row({"Retouch Smooth copy of 12 MP, amount 0.6", "OpenCV bilateralFilter d=9",
                         [] {
                             cv::cvtColor(bgra_of(photo12()), bgr12, cv::COLOR_BGRA2BGR);
                             smoothed.create(3000, 4000, CV_8UC3);
                         },
                         [] {
                             vx::retouch(photo12(), vx::RetouchMode::Smooth, {0, 0, 0, 255}, 0.6f);
                         },
                         [] { cv::bilateralFilter(bgr12, smoothed, 9, 75.0, 75.0); }});
    bench::add_peer_row({"PNG export of 20 MP to /dev/shm", "OpenCV imwrite",
                         [] {
                             photo_document();
                             bgra_of(bench::photo());
                         },
                         [] {
                             if (!vx::export_image(photo_document(), kOursPng, vx::ExportFormat::Png, 100).ok())
                                 std::abort();
                         },
                         [] { cv::imwrite(kPeerPng, bgra_of(bench::photo())); }});
    return 0;
}();

// The two files' sizes, once the program is done.
const struct PngSizes {
    ~PngSizes() {
        std::error_code e1, e2;
        const auto a = std::filesystem::file_size(kOursPng, e1), b = std::filesystem::file_size(kPeerPng, e2);
        if (!e1 && !e2) std::printf("PNG of 20 MP: ours %.2f MB, OpenCV %.2f MB\n", double(a) / 1e6, double(b) / 1e6);
        std::filesystem::remove(kOursPng, e1);
        std::filesystem::remove(kPeerPng, e2);
    }
} png_sizes;

}  // namespace
