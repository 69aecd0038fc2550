// The box-pass blur against a literal six-pass version written out here, the radius rule, the
// edge and transparency cases, and independence from the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

std::vector<float> noise_floats(std::size_t n, std::uint64_t seed) {
    std::vector<float> v(n);
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull | 1;
    for (float& f : v) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        f = float(s >> 40) * (1.0f / 16777216.0f);
    }
    return v;
}

RgbaBitmap noise_bitmap(std::uint32_t w, std::uint32_t h, std::uint64_t seed) {
    RgbaBitmap b(w, h);
    const std::vector<float> f = noise_floats(b.pixels.size(), seed);
    for (std::size_t i = 0; i < f.size(); ++i) b.pixels[i] = std::uint8_t(f[i] * 256.0f);
    return b;
}

// One pass exactly as the rule reads: a running sum started over k = -r..r, then for each
// position the output w * S and S += (sample ahead - sample behind), edges repeated.
void literal_pass(const std::vector<float>& src, std::vector<float>& dst, std::int64_t w, std::int64_t h,
                  std::int64_t ch, std::int64_t r, bool horizontal) {
    const float wt = 1.0f / float(2 * r + 1);
    const std::int64_t len = horizontal ? w : h, lines = horizontal ? h : w;
    for (std::int64_t line = 0; line < lines; ++line) {
        for (std::int64_t c = 0; c < ch; ++c) {
            auto at = [&](std::int64_t i) -> std::size_t {
                i = std::clamp<std::int64_t>(i, 0, len - 1);
                const std::int64_t x = horizontal ? i : line, y = horizontal ? line : i;
                return std::size_t((y * w + x) * ch + c);
            };
            float s = 0.0f;
            for (std::int64_t k = -r; k <= r; ++k) s += src[at(k)];
            for (std::int64_t i = 0; i < len; ++i) {
                dst[at(i)] = wt * s;
                s += src[at(i + r + 1)] - src[at(i - r)];
            }
        }
    }
}

std::vector<float> literal_passes(std::vector<float> buf, std::int64_t w, std::int64_t h, std::int64_t ch,
                                  float sigma) {
    if (w == 0 || h == 0 || sigma < 0.3f) return buf;
    const std::int64_t r = std::max<std::int64_t>(
        1, std::int64_t(std::round(std::sqrt(12.0f * sigma * sigma / 3.0f + 1.0f) * 0.5f - 0.5f)));
    std::vector<float> other(buf.size());
    for (int i = 0; i < 3; ++i) {
        literal_pass(buf, other, w, h, ch, r, true);
        literal_pass(other, buf, w, h, ch, r, false);
    }
    return buf;
}

RgbaBitmap literal_blur(const RgbaBitmap& src, float sigma) {
    std::vector<float> f(src.pixels.size());
    for (std::size_t p = 0; p < src.pixel_count(); ++p) {
        const float a = float(src.pixels[p * 4 + 3]) / 255.0f;
        for (int c = 0; c < 3; ++c) f[p * 4 + c] = float(src.pixels[p * 4 + c]) / 255.0f * a;
        f[p * 4 + 3] = a;
    }
    f = literal_passes(std::move(f), src.width, src.height, 4, sigma);
    RgbaBitmap out(src.width, src.height);
    auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (std::size_t p = 0; p < src.pixel_count(); ++p) {
        const float a = f[p * 4 + 3];
        for (int c = 0; c < 3; ++c) out.pixels[p * 4 + c] = byte(a > 0.00001f ? f[p * 4 + c] / a : f[p * 4 + c]);
        out.pixels[p * 4 + 3] = byte(a);
    }
    return out;
}

TEST(BoxBlur, RadiusRule) {
    struct Case {
        float sigma;
        std::uint32_t r;
    };
    const Case cases[] = {{0.29f, 0},
                          {0.3f, 1},
                          {1.0f, 1},
                          {1.5f, 1},
                          {2.0f, 2},
                          {3.0f, 3},
                          {6.0f, 6},
                          {30.0f, 30},
                          {-1.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          // Absurd sigmas stop at a radius that still ends in reasonable time.
                          {1.0e9f, 65536},
                          {std::numeric_limits<float>::infinity(), 65536}};
    for (const Case& c : cases) EXPECT_EQ(box_blur_radius(c.sigma), c.r) << c.sigma;
    const RgbaBitmap flat = RgbaBitmap::filled(5, 4, {9, 99, 199, 255});
    EXPECT_EQ(blur(flat, 1.0e9f), flat);
}

TEST(BoxBlur, BelowPointThreeOrEmptyIsACopy) {
    const std::vector<float> in = noise_floats(12 * 7, 1);
    const HugeVec<float> same = box_blur_passes(in, 12, 7, 1, 0.29f);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), same.begin(), same.end()));
    const HugeVec<float> blurred = box_blur_passes(in, 12, 7, 1, 0.3f);
    EXPECT_FALSE(std::equal(in.begin(), in.end(), blurred.begin(), blurred.end()));
    EXPECT_TRUE(box_blur_passes(std::vector<float>{}, 0, 5, 4, 3.0f).empty());
    const HugeVec<float> zero_width = box_blur_passes(in, 0, 7, 1, 3.0f);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), zero_width.begin(), zero_width.end()));
}

// The tiled passes must give the literal passes' bits exactly: tall pictures take the tiles,
// short ones (radius near the height) the whole-buffer path. The wider cases cut into several
// tile columns, tall enough that the hand-over slots between tiles are reused, with one, three
// and four channels and radii that set the tile width; four and six channels as well on
// pictures two and three pixels wide and on short ones (the whole-buffer path), where the
// sample ahead is a row's last for most columns. A single thread (the cases marked so)
// cuts the picture into tiles of a storage budget, steps them by fewer rows and takes their
// tasks in an order of its own (one tile for as many bands as it may): pictures wide enough for
// several such tiles, and tall enough that the hand-over slots are reused.
TEST(BoxBlur, MatchesLiteralPassesBitForBit) {
    struct Case {
        std::uint32_t w, h, ch;
        float sigma;
        bool one_thread = false;
    };
    const Case cases[] = {
        {1, 1, 1, 2.0f},
        {7, 1, 4, 1.0f},
        {1, 9, 1, 3.0f},
        {65, 3, 4, 6.0f},
        {130, 70, 1, 40.0f},
        {33, 450, 4, 2.0f},
        {70, 620, 1, 6.0f},
        {129, 700, 3, 1.0f},
        {9, 800, 4, 30.0f},
        {16500, 70, 4, 1.0f},
        {5000, 200, 4, 3.0f},
        {700, 1100, 4, 2.0f},
        {1500, 900, 1, 5.0f},
        {400, 700, 3, 3.0f},
        {200, 600, 4, 12.0f},
        {400, 700, 1, 30.0f},
        {131, 520, 4, 4.0f},
        {301, 500, 6, 2.0f},
        {1200, 300, 3, 1.2f},
        {90, 400, 6, 8.0f},
        {45, 260, 8, 3.0f},
        {2, 300, 6, 2.0f},
        {3, 200, 4, 1.0f},
        {50, 9, 6, 12.0f},
        {23, 10, 4, 9.0f},
        {1500, 700, 8, 19.8f, true},
        {3000, 400, 4, 19.8f, true},
        {6000, 200, 3, 6.0f, true},
        {6000, 300, 1, 30.0f, true},
    };
    for (const Case& c : cases) {
        const std::vector<float> in = noise_floats(std::size_t(c.w) * c.h * c.ch, c.w + c.h);
        const std::vector<float> want = literal_passes(in, c.w, c.h, c.ch, c.sigma);
        for (const CpuLevel level : kCpuLevels) {
            if (level > cpu_detected_level()) break;
            CpuLevelLimit limit(level);
            HugeVec<float> got;
            if (c.one_thread) with_thread_limit(1, [&] { got = box_blur_passes(in, c.w, c.h, c.ch, c.sigma); });
            else got = box_blur_passes(in, c.w, c.h, c.ch, c.sigma);
            ASSERT_EQ(got.size(), want.size());
            std::size_t first_diff = want.size();
            for (std::size_t i = 0; i < want.size() && first_diff == want.size(); ++i) {
                if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0) first_diff = i;
            }
            EXPECT_EQ(first_diff, want.size()) << cpu_level_name(level) << " " << c.w << "x" << c.h << "x" << c.ch
                                               << " sigma " << c.sigma << (c.one_thread ? " one thread" : "");
        }
    }
}

// A constant buffer comes out of the passes as the value box_blur_constant gives, whatever the
// radius (and, for some radii, that is not the constant itself).
TEST(BoxBlur, ConstantBufferGivesTheConstantRule) {
    EXPECT_NE(box_blur_constant(1.0f, 20.5f), 1.0f);  // radius 20
    for (const float c : {1.0f, 0.37f}) {
        for (const float sigma : {0.2f, 0.5f, 1.2f, 2.0f, 3.7f, 9.0f, 19.8f, 20.5f, 70.0f}) {
            const std::vector<float> in(std::size_t(37) * 300, c);
            const HugeVec<float> got = box_blur_passes(in, 37, 300, 1, sigma);
            const float want = box_blur_constant(c, sigma);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
                    << "c " << c << " sigma " << sigma << " at " << i;
        }
    }
}

// Two blurs chained through a step between them (here one that mixes the channels of a pixel,
// as the guided filter's does): the literal first blur, the step over the whole buffer, the
// literal second blur. Pictures tall enough that the first blur runs bands ahead of the second
// through its ring of rows, wide enough for several tiles (the last one so even for a single
// thread), and one too short for a ring; every thread count and vector level gives the same bits.
TEST(BoxBlur, ChainedBlursMatchTwoLiteralOnes) {
    struct Case {
        std::uint32_t w, h, ch;
        float sigma;
    };
    const Case cases[] = {{301, 700, 8, 2.0f}, {1000, 900, 4, 1.2f}, {260, 1300, 8, 19.8f},
                          {130, 120, 8, 3.0f}, {70, 900, 1, 6.0f},   {1500, 700, 8, 19.8f}};
    for (const Case& c : cases) {
        const std::size_t row = std::size_t(c.w) * c.ch;
        const std::vector<float> in = noise_floats(row * c.h, c.w * 3 + c.h);
        auto step = [&](std::size_t e, const float* seg) {
            // element e of a row: its value times the pixel's first channel, minus a quarter
            const std::size_t first = e - e % c.ch;
            return seg[e] * seg[first] - 0.25f;
        };
        std::vector<float> mid = literal_passes(in, c.w, c.h, c.ch, c.sigma);
        for (std::size_t y = 0; y < c.h; ++y) {
            std::vector<float> r(mid.begin() + std::ptrdiff_t(y * row), mid.begin() + std::ptrdiff_t((y + 1) * row));
            for (std::size_t e = 0; e < row; ++e) mid[y * row + e] = step(e, r.data());
        }
        const std::vector<float> want = literal_passes(mid, c.w, c.h, c.ch, c.sigma);
        for (const CpuLevel level : kCpuLevels) {
            if (level > cpu_detected_level()) break;
            CpuLevelLimit limit(level);
            for (const int threads : {1, 8}) {
                std::vector<float> got(want.size(), -1.0f);
                with_thread_limit(threads, [&] {
                    box_blur_passes_chained(
                        c.w, c.h, c.ch, c.sigma,
                        [&](std::size_t y, std::size_t x0, std::size_t x1, float* d) {
                            std::memcpy(d, in.data() + y * row + x0 * c.ch, (x1 - x0) * c.ch * sizeof(float));
                        },
                        [&](std::size_t, std::size_t e0, std::size_t e1, const float* seg, float* d) {
                            // seg holds whole pixels, so a pixel's first channel is in it
                            for (std::size_t e = e0; e < e1; ++e) d[e - e0] = step(e - e0, seg);
                        },
                        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                            std::memcpy(got.data() + y * row + e0, seg, (e1 - e0) * sizeof(float));
                        });
                });
                EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0)
                    << cpu_level_name(level) << " " << c.w << "x" << c.h << "x" << c.ch << " sigma " << c.sigma
                    << ", threads " << threads;
            }
        }
    }
}

// A chained blur whose second stage has fewer channels (eight planes in, six out of the step
// between, as the guided filter's a and b): the same bits as the two literal blurs.
TEST(BoxBlur, ChainedBlursOfTwoChannelCounts) {
    struct Case {
        std::uint32_t w, h;
        float sigma;
    };
    const Case cases[] = {
        {301, 700, 2.0f}, {260, 1300, 19.8f}, {130, 120, 3.0f}, {1000, 500, 1.2f}, {1500, 700, 19.8f}};
    constexpr std::size_t kIn = 8, kMid = 6;
    // mid plane c of a pixel: input plane c + 1 + c / 3 (skipping planes 0 and 4) times plane 0
    auto step = [](const float* px, std::size_t c) { return px[c + 1 + c / 3] * px[0] - 0.25f; };
    for (const Case& c : cases) {
        const std::size_t pixels = std::size_t(c.w) * c.h;
        const std::vector<float> in = noise_floats(pixels * kIn, c.w * 5 + c.h);
        const std::vector<float> first = literal_passes(in, c.w, c.h, kIn, c.sigma);
        std::vector<float> mid(pixels * kMid);
        for (std::size_t q = 0; q < pixels; ++q)
            for (std::size_t k = 0; k < kMid; ++k) mid[q * kMid + k] = step(first.data() + q * kIn, k);
        const std::vector<float> want = literal_passes(mid, c.w, c.h, kMid, c.sigma);
        for (const CpuLevel level : kCpuLevels) {
            if (level > cpu_detected_level()) break;
            CpuLevelLimit limit(level);
            for (const int threads : {1, 8}) {
                std::vector<float> got(want.size(), -1.0f);
                with_thread_limit(threads, [&] {
                    box_blur_passes_chained(
                        c.w, c.h, kIn, kMid, c.sigma,
                        [&](std::size_t y, std::size_t x0, std::size_t x1, float* d) {
                            std::memcpy(d, in.data() + (y * c.w + x0) * kIn, (x1 - x0) * kIn * sizeof(float));
                        },
                        [&](std::size_t, std::size_t e0, std::size_t e1, const float* seg, float* d) {
                            for (std::size_t q = 0; q < (e1 - e0) / kIn; ++q)
                                for (std::size_t k = 0; k < kMid; ++k) d[q * kMid + k] = step(seg + q * kIn, k);
                        },
                        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                            std::memcpy(got.data() + y * c.w * kMid + e0, seg, (e1 - e0) * sizeof(float));
                        });
                });
                EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0)
                    << cpu_level_name(level) << " " << c.w << "x" << c.h << " sigma " << c.sigma << ", threads "
                    << threads;
            }
        }
    }
}

TEST(BoxBlur, SinglePassesMatchLiteral) {
    const std::uint32_t w = 150, h = 40;
    for (std::uint32_t ch : {1u, 4u}) {
        const std::vector<float> in = noise_floats(std::size_t(w) * h * ch, ch);
        for (bool horizontal : {true, false}) {
            for (std::uint32_t r : {0u, 1u, 5u, 200u}) {
                std::vector<float> want(in.size());
                if (r == 0) {
                    want = in;
                } else {
                    literal_pass(in, want, w, h, ch, r, horizontal);
                }
                std::vector<float> got(in.size());
                box_blur_pass(in, got, w, h, ch, r, horizontal);
                EXPECT_EQ(got, want) << "ch " << ch << " r " << r << (horizontal ? " H" : " V");
            }
        }
    }
}

TEST(Blur, MatchesLiteralBlur) {
    struct Case {
        std::uint32_t w, h;
        float sigma;
    };
    const Case cases[] = {{40, 30, 1.5f}, {300, 500, 4.0f}, {64, 900, 20.0f},
                          {3, 2, 8.0f},   {700, 300, 1.2f}, {50, 40, 0.2f}};
    // The streamed blur, its input given in place and its output gathered row by row.
    auto streamed = [](const RgbaBitmap& src, float sigma) {
        RgbaBitmap out(src.width, src.height);
        blur_streamed(
            src.width, src.height, sigma,
            [&](std::size_t y, std::size_t x0, std::size_t x1, std::uint8_t* scratch) {
                // every other row through the scratch room
                if (y % 2) return static_cast<const std::uint8_t*>(src.row(std::uint32_t(y)) + x0 * 4);
                std::memcpy(scratch, src.row(std::uint32_t(y)) + x0 * 4, (x1 - x0) * 4);
                return static_cast<const std::uint8_t*>(scratch);
            },
            [&](std::size_t y, std::size_t x0, std::size_t x1, const std::uint8_t* rgba) {
                std::memcpy(out.row(std::uint32_t(y)) + x0 * 4, rgba, (x1 - x0) * 4);
            });
        return out;
    };
    for (const Case& c : cases) {
        RgbaBitmap src = noise_bitmap(c.w, c.h, c.w * 3 + c.h);
        // Some fully transparent and some opaque areas, where the division matters.
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w / 3; ++x) src.at(x, y)[3] = 0;
            for (std::uint32_t x = c.w / 3; x < c.w / 2; ++x) src.at(x, y)[3] = 255;
        }
        const RgbaBitmap want = literal_blur(src, c.sigma);
        // Every kernel build this processor runs gives the literal bytes.
        for (CpuLevel level : kCpuLevels) {
            CpuLevelLimit limit(level);
            EXPECT_EQ(blur(src, c.sigma), want)
                << cpu_level_name(level) << " " << c.w << "x" << c.h << " sigma " << c.sigma;
            EXPECT_EQ(streamed(src, c.sigma), want) << cpu_level_name(level) << " streamed " << c.w << "x" << c.h;
        }
    }
}

TEST(Blur, EveryColourByteUnderEveryAlpha) {
    // Each colour byte under each alpha once (column x, row y: colours x, 255 - x and a
    // scramble of x, alpha y), with and without blurring: the vector kernels premultiply and
    // divide back in their own ways, and every byte pair they can meet is met here.
    RgbaBitmap src(256, 256);
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            src.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(255 - x), std::uint8_t(x * 97 + y), std::uint8_t(y)});
    for (const float sigma : {0.2f, 1.2f, 3.0f}) {
        const RgbaBitmap want = literal_blur(src, sigma);
        for (CpuLevel level : kCpuLevels) {
            CpuLevelLimit limit(level);
            EXPECT_EQ(blur(src, sigma), want) << cpu_level_name(level) << " sigma " << sigma;
        }
    }
}

// An opaque picture's streamed blur of its colour alone gives the four-channel blur's bytes: on
// sizes that take one tile, several, and the whole-buffer path, at every vector level.
TEST(Blur, OpaqueStreamedBlurOfTheColourAloneIsTheBlur) {
    struct Case {
        std::uint32_t w, h;
        float sigma;
    };
    const Case cases[] = {{1, 1, 1.2f},     {17, 5, 1.2f},     {300, 260, 1.2f},  {1100, 90, 3.0f},
                          {300, 260, 0.2f}, {257, 300, 12.0f}, {300, 400, 20.5f}, {40, 60, 30.0f}};
    for (const Case& c : cases) {
        RgbaBitmap src = noise_bitmap(c.w, c.h, c.w * 7 + c.h);
        for (std::size_t i = 3; i < src.pixels.size(); i += 4) src.pixels[i] = 255;
        const RgbaBitmap want = blur(src, c.sigma);
        for (const CpuLevel level : kCpuLevels) {
            if (level > cpu_detected_level()) break;
            CpuLevelLimit limit(level);
            RgbaBitmap got(c.w, c.h);
            blur_streamed(
                c.w, c.h, c.sigma,
                [&](std::size_t y, std::size_t x0, std::size_t, std::uint8_t*) {
                    return static_cast<const std::uint8_t*>(src.row(std::uint32_t(y)) + x0 * 4);
                },
                [&](std::size_t y, std::size_t x0, std::size_t x1, const std::uint8_t* rgba) {
                    std::memcpy(got.row(std::uint32_t(y)) + x0 * 4, rgba, (x1 - x0) * 4);
                },
                true);
            EXPECT_EQ(got, want) << cpu_level_name(level) << " " << c.w << "x" << c.h << " sigma " << c.sigma;
        }
    }
}

TEST(Blur, SameResultWhateverTheThreadCount) {
    const RgbaBitmap src = noise_bitmap(333, 700, 42);
    RgbaBitmap one, many;
    std::vector<float> mask_one, mask_many;
    const std::vector<float> mask = noise_floats(333 * 700, 9);
    with_thread_limit(1, [&] {
        one = blur(src, 5.0f);
        const HugeVec<float> m = box_blur_passes(mask, 333, 700, 1, 3.0f);
        mask_one.assign(m.begin(), m.end());
    });
    with_thread_limit(8, [&] {
        many = blur(src, 5.0f);
        const HugeVec<float> m = box_blur_passes(mask, 333, 700, 1, 3.0f);
        mask_many.assign(m.begin(), m.end());
    });
    EXPECT_EQ(one, many);
    EXPECT_EQ(mask_one, mask_many);
}

TEST(Blur, FlatOpaquePicturesStayFlat) {
    for (float sigma : {0.5f, 2.0f, 9.0f, 60.0f}) {
        for (auto [w, h] : {std::pair{31u, 17u}, {40u, 400u}}) {
            const RgbaBitmap flat = RgbaBitmap::filled(w, h, {37, 180, 250, 255});
            EXPECT_EQ(blur(flat, sigma), flat) << sigma << " " << w << "x" << h;
        }
    }
}

TEST(Blur, NoSigmaKeepsPixelsButClearsTransparentOnes) {
    RgbaBitmap src = noise_bitmap(9, 5, 3);
    src.set_pixel(2, 2, {200, 100, 50, 0});
    for (std::size_t i = 3; i < src.pixels.size(); i += 4) src.pixels[i] = std::max<std::uint8_t>(src.pixels[i], 200);
    src.set_pixel(2, 2, {200, 100, 50, 0});
    const RgbaBitmap out = blur(src, 0.2f);
    for (std::uint32_t y = 0; y < src.height; ++y) {
        for (std::uint32_t x = 0; x < src.width; ++x) {
            EXPECT_EQ(out.pixel(x, y), (x == 2 && y == 2) ? (Rgba{0, 0, 0, 0}) : src.pixel(x, y)) << x << "," << y;
        }
    }
    const RgbaBitmap empty = blur(RgbaBitmap(0, 4), 3.0f);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.height, 4u);
}

// Premultiplied blurring: the colour under transparent pixels never shows in the result.
TEST(Blur, TransparentColourDoesNotBleed) {
    RgbaBitmap src(60, 300);
    for (std::uint32_t y = 0; y < src.height; ++y) {
        for (std::uint32_t x = 0; x < src.width; ++x) {
            src.set_pixel(x, y, x < 30 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0});
        }
    }
    const RgbaBitmap out = blur(src, 6.0f);
    for (std::uint32_t x = 0; x < src.width; ++x) {
        const Rgba p = out.pixel(x, 150);
        EXPECT_EQ(p[1], 0) << x;
        // Alpha that rounds to 0 may still divide out to red; only a true zero gives black.
        if (p[3] > 0) {
            EXPECT_GE(p[0], 254) << x;
        }
    }
    EXPECT_GT(out.pixel(31, 150)[3], 0);
    EXPECT_EQ(out.pixel(59, 150), (Rgba{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vx
