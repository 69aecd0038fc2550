// Upscale: the size limit on the canvas and on every layer, what follows the factor and what
// does not, the plain resample when sharpening is off, and shared pixels left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/smart/upscale.hpp"
#include "tests/engine/core/cpu_levels.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

RgbaBitmap pattern(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y,
                        {std::uint8_t((x * 37 + y * 11) % 256), std::uint8_t(x % 8 < 4 ? 30 : 220), std::uint8_t(y * 9),
                         std::uint8_t(200 + x % 50)});
    return b;
}

Layer layer_of(RgbaBitmap b, std::int32_t x, std::int32_t y) {
    return new_layer_from_image("Layer", LayerKind::Photo, std::move(b), x, y);
}

TEST(Upscale, LimitCountsTheCanvasAndEveryLayer) {
    struct Case {
        const char* name;
        std::uint32_t w, h, factor;
        std::uint32_t layer_w, layer_h;  // 0: no layer
        const char* message;             // null: allowed
    };
    const std::vector<Case> cases = {
        {"exactly 120 MP", 6000, 5000, 2, 0, 0, nullptr},
        {"canvas too large at 4x", 6000, 5000, 4, 0, 0,
         "Result would be 24000\u00d720000 \u2014 too large (max 120 MP)."},
        {"layer larger than the canvas", 100, 100, 4, 3000, 2600,
         "Result would be 400\u00d7400 with a layer of 12000\u00d710400 \u2014 too large (max 120 MP)."},
        // Only 2 and 4: at 2^31 the squared factor would wrap the size check past the limit.
        {"factor 2^31", 100, 100, 1u << 31, 10, 10, kUpscaleBadFactor},
        {"factor 3", 100, 100, 3, 10, 10, kUpscaleBadFactor},
        {"factor 1", 100, 100, 1, 10, 10, kUpscaleBadFactor},
        {"factor 0", 100, 100, 0, 10, 10, kUpscaleBadFactor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        doc.width = c.w;
        doc.height = c.h;
        if (c.layer_w) doc.layers.push_back(layer_of(RgbaBitmap(c.layer_w, c.layer_h), 0, 0));
        const SharedBitmap before = doc.layers.empty() ? nullptr : doc.layers[0].bitmap;
        const auto result = upscale_document(doc, UpscaleParams{c.factor, 0.6f, 0.8f});
        if (c.message) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.message);
            EXPECT_EQ(doc.width, c.w);
            EXPECT_EQ(doc.height, c.h);
            if (before) {
                EXPECT_EQ(doc.layers[0].bitmap, before);
            }
        } else {
            EXPECT_TRUE(result.ok());
            EXPECT_EQ(doc.width, c.w * c.factor);
            EXPECT_EQ(doc.height, c.h * c.factor);
        }
    }
}

TEST(Upscale, PositionsAndTextSizesFollowTheFactor) {
    Document doc;
    doc.width = 40;
    doc.height = 30;
    doc.layers.push_back(layer_of(pattern(20, 10), -7, 5));
    Layer text = layer_of(pattern(8, 4), 3, -2);
    text.text = TextSpec{};
    text.text->size = 24.0f;
    text.text->outline = 3.0f;
    text.opacity = 0.5f;
    doc.layers.push_back(std::move(text));
    const SharedBitmap shared = doc.layers[0].bitmap;  // an undo snapshot, say
    const RgbaBitmap old_pixels = *shared;
    ASSERT_TRUE(upscale_document(doc, UpscaleParams{4, 0.6f, 0.8f}).ok());
    EXPECT_EQ(doc.width, 160u);
    EXPECT_EQ(doc.height, 120u);
    EXPECT_EQ(doc.layers[0].x, -28);
    EXPECT_EQ(doc.layers[0].y, 20);
    EXPECT_EQ(doc.layers[0].width(), 80u);
    EXPECT_EQ(doc.layers[1].x, 12);
    EXPECT_EQ(doc.layers[1].y, -8);
    EXPECT_EQ(doc.layers[1].text->size, 96.0f);
    EXPECT_EQ(doc.layers[1].text->outline, 3.0f);
    EXPECT_EQ(doc.layers[1].opacity, 0.5f);
    EXPECT_EQ(*shared, old_pixels);
    // Asked to stop, neither the document nor a bitmap is enlarged.
    std::stop_source stop;
    stop.request_stop();
    const Status stopped = upscale_document(doc, UpscaleParams{}, stop.get_token());
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), kUpscaleStopped);
    EXPECT_FALSE(upscale_image(pattern(6, 5), UpscaleParams{}, stop.get_token()));
}

// The progress a job shows: every value seen lies in [0, 1] and never goes back, the last is 1,
// and the pixels are those of a run without it. A run asked to stop before its first bitmap
// reports nothing done.
TEST(Upscale, ReportsItsProgressWithoutChangingThePixels) {
    auto make = [] {
        Document doc = Document::new_filled(30, 20, Rgba{20, 40, 60, 255});
        doc.layers.push_back(layer_of(pattern(12, 10), 4, 3));
        doc.layers.push_back(layer_of(pattern(6, 7), 1, 1));
        return doc;
    };
    Document plain = make(), watched = make();
    ASSERT_TRUE(upscale_document(plain, UpscaleParams{2, 0.6f, 0.8f}).ok());
    std::atomic<float> progress{0.0f};
    std::vector<float> seen;
    std::atomic<bool> running{true};
    std::thread watcher([&] {
        while (running.load())
            if (const float v = progress.load(); seen.empty() || v != seen.back()) seen.push_back(v);
    });
    const Status status = upscale_document(watched, UpscaleParams{2, 0.6f, 0.8f}, {}, &progress);
    running = false;
    watcher.join();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(progress.load(), 1.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    for (float v : seen) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    ASSERT_EQ(watched.layers.size(), plain.layers.size());
    for (std::size_t i = 0; i < plain.layers.size(); ++i) EXPECT_EQ(*watched.layers[i].bitmap, *plain.layers[i].bitmap);

    std::stop_source stop;
    stop.request_stop();
    Document doc = make();
    progress = 0.0f;
    EXPECT_FALSE(upscale_document(doc, UpscaleParams{}, stop.get_token(), &progress).ok());
    EXPECT_EQ(progress.load(), 0.0f);
}

TEST(Upscale, SharpeningStepsAndTheirNeutralCases) {
    const RgbaBitmap src = pattern(50, 40);
    const RgbaBitmap plain = resize_image(src, 100, 80, ResizeFilter::Lanczos3);
    EXPECT_EQ(upscale_image(src, UpscaleParams{2, 0.0f, 0.0f}), plain);
    const RgbaBitmap sharpened = upscale_image(src, UpscaleParams{2, 0.6f, 0.0f});
    EXPECT_NE(sharpened, plain);
    // The edge step written out: the Sobel map of the sharpened picture and its blur by 0.45 f.
    RgbaBitmap want = sharpened;
    const HugeVec<float> edges = edge_magnitude(sharpened);
    const RgbaBitmap blurred = blur(sharpened, 0.9f);
    std::span<std::uint8_t> px(want.pixels.data(), want.pixels.size());
    for (std::size_t i = 0; i < want.pixel_count(); ++i) edge_sharpen_pixel(px, edges[i], blurred, i, 0.8f);
    EXPECT_NE(want, sharpened);
    for (CpuLevel level : kCpuLevels) {  // the vector edge step as well
        if (level > cpu_detected_level()) continue;
        const CpuLevel before = limit_cpu_level(level);
        EXPECT_EQ(upscale_image(src, UpscaleParams{2, 0.6f, 0.8f}), want) << int(level);
        limit_cpu_level(before);
    }
    // A flat picture has no edges: the edge step changes nothing.
    const RgbaBitmap flat = RgbaBitmap::filled(30, 20, {90, 120, 150, 255});
    EXPECT_EQ(upscale_image(flat, UpscaleParams{4, 0.0f, 1.5f}), resize_image(flat, 120, 80, ResizeFilter::Lanczos3));
    RgbaBitmap one;
    with_thread_limit(1, [&] { one = upscale_image(src, UpscaleParams{4, 0.6f, 0.8f}); });
    EXPECT_EQ(one, upscale_image(src, UpscaleParams{4, 0.6f, 0.8f}));
}

// The upscale written out stage by stage: resample, unsharp_mask, then edge_magnitude and blur of
// its result and the edge step pixel by pixel.
RgbaBitmap staged_upscale(const RgbaBitmap& src, const UpscaleParams& p) {
    const float f = float(p.factor);
    RgbaBitmap want =
        unsharp_mask(resize_image(src, src.width * p.factor, src.height * p.factor, ResizeFilter::Lanczos3), 0.6f * f,
                     p.sharpen, 0.008f);
    if (p.edge_detail > 0.0f) {
        const HugeVec<float> edges = edge_magnitude(want);
        const RgbaBitmap blurred = blur(want, (f * 0.6f) * 0.75f);
        std::span<std::uint8_t> px(want.pixels.data(), want.pixels.size());
        for (std::size_t i = 0; i < want.pixel_count(); ++i)
            edge_sharpen_pixel(px, edges[i], blurred, i, p.edge_detail);
    }
    return want;
}

std::size_t bytes_differing(const RgbaBitmap& got, const RgbaBitmap& want) {
    if (got.width != want.width || got.height != want.height) return want.pixels.size();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < want.pixels.size(); ++i) differ += got.pixels[i] != want.pixels[i];
    return differ;
}

// Every combination of the two sharpening steps against the rule written out stage by stage
// (resample, unsharp_mask, edge_magnitude and blur of its result, the edge step pixel by pixel),
// on a picture with transparent and half-transparent parts, at widths that leave vector tails
// and on every processor level.
TEST(Upscale, MatchesTheStagesWrittenOut) {
    RgbaBitmap src = pattern(203, 61);
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x) {
            if (x > 150 && y > 20) src.at(x, y)[3] = 0;
            if (x >= 20 && x < 140 && y < 30) src.at(x, y)[3] = 255;  // opaque, as photographs are
            if (x < 9) src.at(x, y)[3] = std::uint8_t(x * 13);
            if ((x * 7 + y * 3) % 17 == 0) src.set_pixel(x, y, {255, 255, 255, 255});
        }
    // A wholly opaque picture, whose blurs take its colour alone.
    RgbaBitmap photo = pattern(203, 61);
    for (std::size_t i = 3; i < photo.pixels.size(); i += 4) photo.pixels[i] = 255;
    struct Case {
        RgbaBitmap src;
        UpscaleParams params;
    };
    const std::vector<Case> cases = {
        {src, {2, 0.6f, 0.8f}},
        {src, {2, 1.5f, 0.0f}},
        {src, {2, 0.0f, 1.2f}},
        {src, {4, 0.6f, 0.8f}},
        {pattern(1, 7), {2, 0.6f, 0.8f}},
        {pattern(5, 3), {4, 1.0f, 1.5f}},
        {pattern(37, 2), {2, 0.9f, 0.4f}},
        {photo, {2, 0.6f, 0.8f}},
        {photo, {4, 0.6f, 0.8f}},
        {photo, {2, 0.0f, 1.2f}},
    };
    for (const Case& c : cases) {
        const UpscaleParams& p = c.params;
        SCOPED_TRACE(std::to_string(c.src.width) + "x" + std::to_string(c.src.height) + " x" +
                     std::to_string(p.factor) + " sharpen " + std::to_string(p.sharpen) + " edges " +
                     std::to_string(p.edge_detail));
        const RgbaBitmap want = staged_upscale(c.src, p);
        cpu_levels::on_every_cpu_level([&](CpuLevel) {
            const RgbaBitmap got = upscale_image(c.src, p);
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            std::size_t differ = 0, first = 0;
            for (std::size_t i = 0; i < want.pixels.size(); ++i)
                if (got.pixels[i] != want.pixels[i] && differ++ == 0) first = i;
            EXPECT_EQ(differ, 0u) << "first at byte " << first;
        });
    }
}

// A picture large enough for many tiles, bands and 2 MiB pages, whose edge step hands its
// input's rows back to the kernel while it runs: the same bytes as the stages written out, on
// one thread and on many (the rows go back at other moments), opaque and translucent.
TEST(Upscale, LargePictureKeepsItsBytesWhileItsInputIsGivenBack) {
    RgbaBitmap photo = pattern(1100, 700);
    for (std::size_t i = 0; i < photo.pixels.size(); i += 4) {
        photo.pixels[i + 1] = std::uint8_t(photo.pixels[i + 1] + (i * 2654435761u >> 27));
        photo.pixels[i + 3] = 255;
    }
    RgbaBitmap translucent = photo;
    for (std::uint32_t y = 0; y < translucent.height; ++y)
        for (std::uint32_t x = 0; x < 300; ++x) translucent.at(x, y)[3] = std::uint8_t(x + y);
    for (const RgbaBitmap* src : {&photo, &translucent}) {
        const UpscaleParams p{2, 0.6f, 0.8f};
        const RgbaBitmap want = staged_upscale(*src, p);
        for (int threads : {1, 3, 16}) {
            RgbaBitmap got;
            with_thread_limit(threads, [&] { got = upscale_image(*src, p); });
            EXPECT_EQ(bytes_differing(got, want), 0u)
                << threads << " threads, " << (src == &photo ? "opaque" : "translucent");
        }
    }
}

// The vector steps divide by 255 as a product with the reciprocal corrected by its fused
// remainder; that gives the division's own result for every byte and for every luma sum of three
// bytes, the only values they divide.
TEST(Upscale, CorrectedReciprocalIsTheDivisionForBytesAndLumaSums) {
    const ExactDivisor by255 = exact_divisor(255.0f);
    auto corrected = [&](float v) { return divide_exact(v, by255); };
    for (int b = 0; b < 256; ++b) ASSERT_EQ(corrected(float(b)), float(b) / 255.0f) << b;
    std::size_t differ = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const float l = luma(float(r), float(g), float(b));
                differ += corrected(l) != l / 255.0f;
            }
    EXPECT_EQ(differ, 0u);
}

// A picture whose alpha is 255 everywhere: the resampler's AVX-512 sums meet alpha sums of
// exactly 255 on whole rows and take the division by 255 there; every level gives the bytes
// the one-pixel rule gives, growing by 2 and 4 and narrowing while growing, and with
// translucent pixels among the opaque ones.
TEST(Upscale, OpaqueResampleIsTheSameOnEveryLevel) {
    RgbaBitmap opaque = fixture::noise_bitmap(211, 67, 5);
    for (std::size_t p = 0; p < opaque.pixel_count(); ++p) opaque.pixels[p * 4 + 3] = 255;
    RgbaBitmap spotted = opaque;
    for (std::uint32_t y = 0; y < spotted.height; y += 9) spotted.at((y * 13) % spotted.width, y)[3] = 200;
    struct Case {
        const RgbaBitmap* src;
        std::uint32_t w, h;
    };
    const Case cases[] = {{&opaque, 422, 134}, {&opaque, 844, 268}, {&opaque, 150, 201}, {&spotted, 422, 134}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RgbaBitmap want;
        {
            CpuLevelLimit limit(CpuLevel::Baseline);
            want = resize_image(*c.src, c.w, c.h, ResizeFilter::Lanczos3);
        }
        cpu_levels::on_every_cpu_level(
            [&](CpuLevel) { EXPECT_EQ(resize_image(*c.src, c.w, c.h, ResizeFilter::Lanczos3), want); });
    }
}

TEST(Upscale, EdgeStepPushesAwayFromTheBlurOnStrongEdgesOnly) {
    RgbaBitmap out = RgbaBitmap::filled(2, 1, {100, 100, 100, 7});
    const RgbaBitmap blurred = RgbaBitmap::filled(2, 1, {90, 110, 100, 0});
    std::span<std::uint8_t> px(out.pixels.data(), out.pixels.size());
    edge_sharpen_pixel(px, 1.0f, blurred, 0, 0.5f);
    edge_sharpen_pixel(px, 0.05f, blurred, 1, 0.5f);
    EXPECT_EQ(out.pixel(0, 0), (Rgba{105, 95, 100, 7}));
    EXPECT_EQ(out.pixel(1, 0), (Rgba{100, 100, 100, 7}));
}

}  // namespace
}  // namespace vx
