// The resampler against a direct two-dimensional version written out here (double precision,
// no bands, no tap tables), and the cases callers rely on: sizes, flat colours, transparency,
// exact area averages, nearest-neighbour blocks and independence from the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_bitmap;

double kernel(ResizeFilter f, double x) {
    x = std::fabs(x);
    const double pi = 3.14159265358979323846;
    auto sinc = [&](double t) { return t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t); };
    switch (f) {
        case ResizeFilter::Triangle: return std::max(0.0, 1.0 - x);
        case ResizeFilter::CatmullRom:
            return x < 1.0   ? 1.5 * x * x * x - 2.5 * x * x + 1.0
                   : x < 2.0 ? -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0
                             : 0.0;
        case ResizeFilter::Lanczos3: return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
        default: return 0.0;
    }
}

// Normalised weights of every source index for target index i along one axis.
std::vector<double> axis_weights(std::uint32_t src, std::uint32_t dst, std::uint32_t i, ResizeFilter f) {
    std::vector<double> w(src, 0.0);
    if (src == dst) {
        w[i] = 1.0;
        return w;
    }
    const double scale = double(src) / dst;
    if (f == ResizeFilter::Box) {
        const double a = i * scale, b = (i + 1) * scale;
        for (std::uint32_t j = 0; j < src; ++j) w[j] = std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j)));
    } else {
        const double fs = std::max(1.0, scale), centre = (i + 0.5) * scale;
        for (std::uint32_t j = 0; j < src; ++j) w[j] = kernel(f, (j + 0.5 - centre) / fs);
    }
    double total = 0.0;
    for (double v : w) total += v;
    for (double& v : w) v /= total;
    return w;
}

RgbaBitmap direct_resize(const RgbaBitmap& src, std::uint32_t W, std::uint32_t H, ResizeFilter f) {
    RgbaBitmap out(W, H);
    for (std::uint32_t y = 0; y < H; ++y) {
        const std::vector<double> wy = axis_weights(src.height, H, y, f);
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::vector<double> wx = axis_weights(src.width, W, x, f);
            double acc[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = 0; sy < src.height; ++sy) {
                if (wy[sy] == 0.0) continue;
                for (std::uint32_t sx = 0; sx < src.width; ++sx) {
                    const double k = wy[sy] * wx[sx];
                    if (k == 0.0) continue;
                    const Rgba p = src.pixel(sx, sy);
                    const double a = p[3];
                    for (int c = 0; c < 3; ++c) acc[c] += k * p[c] * a;
                    acc[3] += k * a;
                }
            }
            if (acc[3] < 0.5) continue;
            Rgba o;
            for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(std::clamp(acc[c] / acc[3], 0.0, 255.0) + 0.5);
            o[3] = std::uint8_t(std::clamp(acc[3], 0.0, 255.0) + 0.5);
            out.set_pixel(x, y, o);
        }
    }
    return out;
}

constexpr ResizeFilter kFiltered[] = {ResizeFilter::Box, ResizeFilter::Triangle, ResizeFilter::CatmullRom,
                                      ResizeFilter::Lanczos3};
constexpr ResizeFilter kAll[] = {ResizeFilter::Nearest, ResizeFilter::Box, ResizeFilter::Triangle,
                                 ResizeFilter::CatmullRom, ResizeFilter::Lanczos3};

// Colour channels compared only where alpha is high enough for them to mean something.
void expect_close(const RgbaBitmap& got, const RgbaBitmap& want, int tol, const char* what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    int worst = 0;
    for (std::size_t p = 0; p < want.pixel_count(); ++p) {
        const int a = want.pixels[p * 4 + 3];
        worst = std::max(worst, std::abs(int(got.pixels[p * 4 + 3]) - a));
        if (a < 16) continue;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(got.pixels[p * 4 + c]) - int(want.pixels[p * 4 + c])));
    }
    EXPECT_LE(worst, tol) << what;
}

TEST(Resample, MatchesDirectTwoDimensionalFiltering) {
    struct Case {
        std::uint32_t sw, sh, w, h;
    };
    const Case cases[] = {{40, 30, 13, 11}, {17, 9, 40, 31}, {50, 50, 50, 20}, {33, 70, 8, 70},
                          {7, 5, 1, 1},     {3, 90, 11, 4},  {64, 40, 25, 80}};
    for (const Case& c : cases) {
        RgbaBitmap src = noise_bitmap(c.sw, c.sh, c.sw * 7 + c.h);
        for (std::uint32_t y = 0; y < c.sh; ++y) src.at(0, y)[3] = 0;  // a transparent column
        for (ResizeFilter f : kFiltered) {
            const RgbaBitmap want = direct_resize(src, c.w, c.h, f);
            const RgbaBitmap got = resize_image(src, c.w, c.h, f);
            const std::string what = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.w) +
                                     "x" + std::to_string(c.h) + " filter " + std::to_string(int(f));
            expect_close(got, want, 1, what.c_str());
        }
    }
}

TEST(Resample, SizesAndEmptyInputs) {
    const RgbaBitmap src = noise_bitmap(10, 6, 1);
    for (ResizeFilter f : kAll) {
        EXPECT_EQ(resize_image(src, 10, 6, f), src);
        const RgbaBitmap zero = resize_image(src, 0, 5, f);
        EXPECT_TRUE(zero.empty());
        EXPECT_EQ(zero.height, 5u);
        const RgbaBitmap from_empty = resize_image(RgbaBitmap(0, 3), 4, 2, f);
        EXPECT_EQ(from_empty, RgbaBitmap(4, 2));
        const RgbaBitmap one = resize_image(src, 1, 1, f);
        EXPECT_EQ(one.width, 1u);
        const RgbaBitmap big = resize_image(src, 33, 1, f);
        EXPECT_EQ(big.width, 33u);
        EXPECT_EQ(big.height, 1u);
    }
}

TEST(Resample, FlatColourStaysFlat) {
    const Rgba colour = {200, 13, 97, 255};
    const RgbaBitmap flat = RgbaBitmap::filled(37, 23, colour);
    for (ResizeFilter f : kAll) {
        for (auto [w, h] : {std::pair{11u, 7u}, {80u, 50u}, {37u, 5u}, {1u, 1u}}) {
            EXPECT_EQ(resize_image(flat, w, h, f), RgbaBitmap::filled(w, h, colour)) << int(f) << " " << w << "x" << h;
        }
    }
    const Rgba semi = {100, 50, 25, 128};
    const RgbaBitmap premul = RgbaBitmap::filled(20, 20, semi);
    EXPECT_EQ(resize_image(premul, 7, 9, ResizeFilter::Lanczos3, AlphaMode::Premultiplied),
              RgbaBitmap::filled(7, 9, semi));
}

// Colour under fully transparent pixels never reaches the result, even through negative lobes.
TEST(Resample, TransparentColourDoesNotBleed) {
    RgbaBitmap src(40, 20);
    for (std::uint32_t y = 0; y < src.height; ++y) {
        for (std::uint32_t x = 0; x < src.width; ++x) {
            src.set_pixel(x, y, x % 8 < 4 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0});
        }
    }
    for (ResizeFilter f : kAll) {
        for (auto [w, h] : {std::pair{13u, 7u}, {97u, 45u}}) {
            const RgbaBitmap out = resize_image(src, w, h, f);
            for (std::size_t p = 0; p < out.pixel_count(); ++p) {
                // Nearest copies a transparent pixel whole; its colour is still invisible.
                if (f == ResizeFilter::Nearest && out.pixels[p * 4 + 3] == 0) continue;
                ASSERT_EQ(out.pixels[p * 4 + 1], 0) << int(f) << " pixel " << p;
            }
        }
    }
    // Without the alpha weighting (the caller premultiplied), green would be mixed in.
    const RgbaBitmap plain = resize_image(src, 5, 5, ResizeFilter::Box, AlphaMode::Premultiplied);
    EXPECT_GT(plain.pixel(0, 0)[1], 0);
}

TEST(Resample, BoxIsTheAreaMean) {
    RgbaBitmap row(3, 1);
    row.set_pixel(0, 0, {0, 0, 0, 255});
    row.set_pixel(1, 0, {90, 90, 90, 255});
    row.set_pixel(2, 0, {180, 180, 180, 255});
    const RgbaBitmap two = resize_area(row, 2, 1);
    EXPECT_EQ(two.pixel(0, 0), (Rgba{30, 30, 30, 255}));
    EXPECT_EQ(two.pixel(1, 0), (Rgba{150, 150, 150, 255}));

    const RgbaBitmap src = noise_bitmap(1000, 3, 5);
    double sum[4] = {0, 0, 0, 0};
    for (std::size_t p = 0; p < src.pixel_count(); ++p) {
        const double a = src.pixels[p * 4 + 3];
        for (int c = 0; c < 3; ++c) sum[c] += src.pixels[p * 4 + c] * a;
        sum[3] += a;
    }
    const Rgba mean = resize_area(src, 1, 1).pixel(0, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mean[c], sum[c] / sum[3], 0.51);
    EXPECT_NEAR(mean[3], sum[3] / src.pixel_count(), 0.51);

    // A tall picture squeezed vertically only: every target row spans thousands of source rows.
    const RgbaBitmap tall = noise_bitmap(2, 9000, 6);
    const RgbaBitmap squeezed = resize_area(tall, 2, 3);
    for (std::uint32_t y = 0; y < 3; ++y) {
        double a = 0, r = 0;
        for (std::uint32_t sy = y * 3000; sy < (y + 1) * 3000; ++sy) {
            a += tall.pixel(1, sy)[3];
            r += double(tall.pixel(1, sy)[0]) * tall.pixel(1, sy)[3];
        }
        EXPECT_NEAR(squeezed.pixel(1, y)[0], r / a, 0.51) << y;
        EXPECT_NEAR(squeezed.pixel(1, y)[3], a / 3000, 0.51) << y;
    }
}

TEST(Resample, NearestCopiesWholePixels) {
    const RgbaBitmap src = noise_bitmap(3, 2, 8);
    const RgbaBitmap up = resize_image(src, 9, 4, ResizeFilter::Nearest);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 9; ++x) EXPECT_EQ(up.pixel(x, y), src.pixel(x / 3, y / 2));
    }
    const RgbaBitmap down = resize_image(noise_bitmap(9, 9, 2), 3, 3, ResizeFilter::Nearest);
    EXPECT_EQ(down.pixel(1, 1), noise_bitmap(9, 9, 2).pixel(4, 4));
}

TEST(Resample, SameResultWhateverTheThreadCount) {
    const RgbaBitmap src = noise_bitmap(300, 410, 77);
    for (ResizeFilter f : kFiltered) {
        RgbaBitmap one, many;
        with_thread_limit(1, [&] { one = resize_image(src, 123, 301, f); });
        with_thread_limit(8, [&] { many = resize_image(src, 123, 301, f); });
        EXPECT_EQ(one, many) << int(f);
    }
}

// A block of the resized picture made on its own is the same block of the whole, on every filter,
// when reducing, enlarging or keeping either axis.
TEST(Resample, PartIsTheSameBlockOfTheWhole) {
    const RgbaBitmap src = noise_bitmap(97, 61, 78);
    struct Case {
        std::uint32_t full_w, full_h, x, y, w, h;
    };
    const Case cases[] = {
        {40, 30, 7, 3, 25, 20},   {250, 180, 100, 1, 40, 179}, {97, 120, 10, 50, 60, 33},
        {160, 61, 0, 0, 160, 61}, {97, 61, 13, 17, 5, 9},      {33, 500, 16, 0, 1, 500},
    };
    const ResizeFilter filters[] = {ResizeFilter::Nearest, ResizeFilter::Box, ResizeFilter::Triangle,
                                    ResizeFilter::CatmullRom, ResizeFilter::Lanczos3};
    for (ResizeFilter f : filters)
        for (const Case& c : cases) {
            const RgbaBitmap whole = resize_image(src, c.full_w, c.full_h, f);
            const RgbaBitmap part = resize_image_part(src, c.full_w, c.full_h, c.x, c.y, c.w, c.h, f);
            ASSERT_EQ(part.width, c.w);
            ASSERT_EQ(part.height, c.h);
            for (std::uint32_t y = 0; y < c.h; ++y)
                for (std::uint32_t x = 0; x < c.w; ++x)
                    ASSERT_EQ(part.pixel(x, y), whole.pixel(c.x + x, c.y + y))
                        << int(f) << " " << c.full_w << "x" << c.full_h << " at " << x << "," << y;
        }
}

// Every alpha sum of an opaque picture is 255 times its taps' sum, within far less than half a
// level of 255: its enlargements are opaque too, which lets Upscale ask the smaller source
// whether its blurs may take the colour alone. Sizes from one pixel up (edge taps only, a few
// bands and blocks), by 2, by 4 and by other amounts, on every level.
TEST(Resample, OpaquePicturesEnlargeToOpaqueOnes) {
    struct Case {
        std::uint32_t w, h, to_w, to_h;
    };
    const Case cases[] = {{1, 1, 2, 2},        {1, 7, 4, 28},       {5, 3, 10, 6},        {37, 2, 148, 8},
                          {211, 67, 422, 134}, {211, 67, 844, 268}, {300, 130, 777, 391}, {90, 40, 90, 160}};
    for (const Case& c : cases) {
        RgbaBitmap src = noise_bitmap(c.w, c.h, c.w * 31 + c.h);
        for (std::size_t i = 3; i < src.pixels.size(); i += 4) src.pixels[i] = 255;
        for (CpuLevel level : kCpuLevels) {
            CpuLevelLimit limit(level);
            const RgbaBitmap big = resize_image(src, c.to_w, c.to_h, ResizeFilter::Lanczos3);
            std::size_t translucent = 0;
            for (std::size_t i = 3; i < big.pixels.size(); i += 4) translucent += big.pixels[i] != 255;
            EXPECT_EQ(translucent, 0u) << cpu_level_name(level) << " " << c.w << "x" << c.h << " to " << c.to_w << "x"
                                       << c.to_h;
        }
    }
}

// The exact bytes of the resampler's results, whichever lanes the machine runs them on: a hash of
// each result of a noise picture with every alpha, reducing, enlarging and keeping one axis.
// The hashes were taken from the first, one-band-at-a-time form of the resampler.
TEST(Resample, ResultsAreFixedBitForBit) {
    const RgbaBitmap src = noise_bitmap(413, 297, 91);
    struct Case {
        ResizeFilter f;
        std::uint32_t w, h;
        AlphaMode alpha;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {ResizeFilter::Lanczos3, 74, 53, AlphaMode::Straight, 6613017820122867064ull},
        {ResizeFilter::Lanczos3, 201, 297, AlphaMode::Straight, 7456906694308986153ull},
        {ResizeFilter::Lanczos3, 826, 150, AlphaMode::Premultiplied, 11953319168038481611ull},
        {ResizeFilter::Lanczos3, 413, 611, AlphaMode::Straight, 476723277071073531ull},
        {ResizeFilter::CatmullRom, 97, 330, AlphaMode::Straight, 16079429565729970992ull},
        {ResizeFilter::Triangle, 206, 148, AlphaMode::Straight, 8919516035968446310ull},
        {ResizeFilter::Box, 41, 29, AlphaMode::Straight, 14147159349099855270ull},
        // Growing vertically (bands of target rows summed from a few filtered source rows):
        // both axes by 2 and by 4, narrowing while growing, and the other filters.
        {ResizeFilter::Lanczos3, 826, 594, AlphaMode::Straight, 10948099831613578712ull},
        {ResizeFilter::Lanczos3, 1652, 1188, AlphaMode::Premultiplied, 7892696895313977798ull},
        {ResizeFilter::Lanczos3, 200, 500, AlphaMode::Straight, 18242187042059083590ull},
        {ResizeFilter::CatmullRom, 700, 301, AlphaMode::Straight, 10685997340299720124ull},
        {ResizeFilter::Triangle, 555, 444, AlphaMode::Straight, 3843254569854859984ull},
        {ResizeFilter::Box, 1000, 600, AlphaMode::Straight, 299376630782319261ull},
    };
    for (CpuLevel level : kCpuLevels) {
        CpuLevelLimit limit(level);
        for (const Case& c : cases) {
            const RgbaBitmap out = resize_image(src, c.w, c.h, c.f, c.alpha);
            std::uint64_t h = 1469598103934665603ull;
            for (std::uint8_t v : out.pixels) h = (h ^ v) * 1099511628211ull;
            EXPECT_EQ(h, c.hash) << cpu_level_name(level) << " " << int(c.f) << " " << c.w << "x" << c.h;
        }
    }
}

}  // namespace
}  // namespace vx
