// Motion trail and dispersion: empty and broken masks, the trail's side and strength, steps 0,
// seeded pieces, the piece count's floor, stretch 0, pieces dropped off the picture, and the
// trail's vector blending against the pixel-by-pixel one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/motion_trail.hpp"
#include "engine/pixel/blur.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

// A red 20 x 20 square subject at (x, y) on grey, and its mask.
struct Scene {
    RgbaBitmap picture;
    std::vector<float> mask;
};
Scene square_scene(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0, std::uint32_t side = 20) {
    Scene s{RgbaBitmap::filled(w, h, {128, 128, 128, 255}), std::vector<float>(std::size_t(w) * h, 0.0f)};
    for (std::uint32_t y = y0; y < y0 + side && y < h; ++y)
        for (std::uint32_t x = x0; x < x0 + side && x < w; ++x) {
            s.picture.set_pixel(x, y, {230, 20, 20, 255});
            s.mask[std::size_t(y) * w + x] = 1.0f;
        }
    return s;
}

TEST(MotionTrail, EmptyOrMismatchedMaskGivesTheSource) {
    const RgbaBitmap src = fixture::noise_bitmap(40, 30, 2);
    const std::vector<float> none(40 * 30, 0.0f);
    EXPECT_EQ(motion_trail(src, none, 20.0f, 0.0f, 0.5f, 10), src);
    EXPECT_EQ(motion_trail(src, std::vector<float>(7, 1.0f), 20.0f, 0.0f, 0.5f, 10), src);
    EXPECT_EQ(dispersion(src, none, {}), src);
    EXPECT_EQ(dispersion(src, std::vector<float>(7, 1.0f), {}), src);
}

TEST(MotionTrail, TrailLiesOppositeTheDirectionAndFadesWithFade) {
    const Scene s = square_scene(200, 60, 120, 20);
    const RgbaBitmap right = motion_trail(s.picture, s.mask, 60.0f, 0.0f, 0.0f, 10);
    // Direction 0 moves the subject right: the trail is on its left, nothing on its right.
    EXPECT_GT(right.pixel(100, 30)[0], 140);
    EXPECT_EQ(right.pixel(160, 30), Rgba({128, 128, 128, 255}));
    EXPECT_EQ(right.pixel(130, 30), Rgba({230, 20, 20, 255}));  // the sharp subject on top
    // Higher fade: weaker trail.
    const RgbaBitmap faded = motion_trail(s.picture, s.mask, 60.0f, 0.0f, 1.0f, 10);
    EXPECT_LT(faded.pixel(100, 30)[0], right.pixel(100, 30)[0]);
    // Direction 90 moves down: the trail is above.
    const Scene v = square_scene(60, 200, 20, 120);
    const RgbaBitmap down = motion_trail(v.picture, v.mask, 60.0f, 90.0f, 0.0f, 10);
    EXPECT_GT(down.pixel(30, 100)[0], 140);
    EXPECT_EQ(down.pixel(30, 170), Rgba({128, 128, 128, 255}));
}

TEST(MotionTrail, StepsZeroIsOneAndDistanceZeroStaysInPlace) {
    const Scene s = square_scene(80, 60, 30, 20);
    EXPECT_EQ(motion_trail(s.picture, s.mask, 30.0f, 0.0f, 0.5f, 0),
              motion_trail(s.picture, s.mask, 30.0f, 0.0f, 0.5f, 1));
    // One copy of opacity 0 and the subject over itself.
    EXPECT_EQ(motion_trail(s.picture, s.mask, 30.0f, 0.0f, 0.5f, 1).pixel(10, 10), Rgba({128, 128, 128, 255}));
    const RgbaBitmap still = motion_trail(s.picture, s.mask, 0.0f, 0.0f, 0.5f, 10);
    EXPECT_EQ(still.pixel(10, 30), Rgba({128, 128, 128, 255}));
    EXPECT_EQ(still.pixel(40, 30), Rgba({230, 20, 20, 255}));
    // The blurred copies add a halo just outside the subject.
    EXPECT_NE(still.pixel(29, 30), Rgba({128, 128, 128, 255}));
    EXPECT_TRUE(
        creative_fixture::same_on_one_thread([&] { return motion_trail(s.picture, s.mask, 25.0f, 30.0f, 0.3f, 10); }));
}

TEST(MotionTrail, SameAtEveryVectorLevel) {
    // Noise of every alpha (transparent pixels under and over the copies), a soft round mask,
    // 83 columns so that spans end between groups of eight, and trails in four directions.
    const RgbaBitmap src = fixture::noise_bitmap(83, 61, 9);
    std::vector<float> mask(std::size_t(83) * 61);
    for (std::uint32_t y = 0; y < 61; ++y)
        for (std::uint32_t x = 0; x < 83; ++x)
            mask[std::size_t(y) * 83 + x] =
                std::clamp(1.2f - std::hypot(float(x) - 45.0f, float(y) - 30.0f) / 20.0f, 0.0f, 1.0f);
    const CpuLevel before = limit_cpu_level(CpuLevel::Baseline);
    std::vector<RgbaBitmap> plain;
    for (float direction : {0.0f, 90.0f, 200.0f, 315.0f})
        plain.push_back(motion_trail(src, mask, 30.0f, direction, 0.4f, 7));
    limit_cpu_level(before);
    std::size_t k = 0;
    for (float direction : {0.0f, 90.0f, 200.0f, 315.0f})
        EXPECT_EQ(motion_trail(src, mask, 30.0f, direction, 0.4f, 7), plain[k++]) << direction;
}

// The trail as its rule reads: the whole subject blurred, then each copy laid over the picture
// pixel by pixel from the farthest in, then the subject itself.
RgbaBitmap literal_trail(const RgbaBitmap& src, const std::vector<float>& mask, float distance, float direction,
                         float fade, std::uint32_t steps) {
    RgbaBitmap subject = src;
    for (std::size_t k = 0; k < src.pixel_count(); ++k)
        subject.pixels[k * 4 + 3] = trunc_to_byte(std::clamp(mask[k], 0.0f, 1.0f) * float(src.pixels[k * 4 + 3]));
    const std::uint32_t n = std::max(steps, 1u);
    const RgbaBitmap bs = blur(subject, std::max(distance / float(n) * 0.35f, 0.5f));
    RgbaBitmap out = src;
    const float th = direction * 3.14159265f / 180.0f;
    auto over = [&](const RgbaBitmap& layer, std::int64_t ox, std::int64_t oy, float opacity) {
        for (std::int64_t y = 0; y < out.height; ++y)
            for (std::int64_t x = 0; x < out.width; ++x) {
                const std::int64_t sx = x - ox, sy = y - oy;
                if (sx < 0 || sy < 0 || sx >= layer.width || sy >= layer.height) continue;
                const Rgba p = layer.pixel(std::uint32_t(sx), std::uint32_t(sy));
                if (p[3] != 0)
                    composite_over_pixel(out.at(std::uint32_t(x), std::uint32_t(y)), p, opacity * float(p[3]) / 255.0f);
            }
    };
    for (std::uint32_t k = n; k >= 1; --k) {
        const float t = float(k) / float(n);
        over(bs, std::int64_t(std::round(-std::cos(th) * distance * t)),
             std::int64_t(std::round(-std::sin(th) * distance * t)), std::pow(1.0f - t, 2.0f * fade + 0.5f) * 0.85f);
    }
    over(subject, 0, 0, 1.0f);
    return out;
}

TEST(MotionTrail, SameAsTheRuleWrittenOut) {
    // A soft subject far from the top and left edges and one touching them, on noise of every
    // alpha; steps that give small and large blurs.
    const RgbaBitmap src = fixture::noise_bitmap(150, 110, 4);
    for (const auto& [cx, cy] : {std::pair{100.0f, 75.0f}, std::pair{8.0f, 5.0f}}) {
        std::vector<float> mask(src.pixel_count());
        for (std::uint32_t y = 0; y < src.height; ++y)
            for (std::uint32_t x = 0; x < src.width; ++x)
                mask[std::size_t(y) * src.width + x] =
                    std::clamp(1.5f - std::hypot(float(x) - cx, float(y) - cy) / 16.0f, 0.0f, 1.0f);
        for (const std::uint32_t steps : {2u, 5u})
            for (const float direction : {0.0f, 90.0f, 200.0f, 315.0f}) {
                SCOPED_TRACE(testing::Message() << cx << "," << cy << " steps " << steps << " direction " << direction);
                ASSERT_EQ(motion_trail(src, mask, 40.0f, direction, 0.4f, steps),
                          literal_trail(src, mask, 40.0f, direction, 0.4f, steps));
            }
    }
}

TEST(Dispersion, SeededPiecesTowardsTheDirection) {
    const Scene s = square_scene(300, 100, 40, 40);
    DispersionParams p{7, 0.5f, 0.35f, 0.0f, 0.5f};
    const RgbaBitmap a = dispersion(s.picture, s.mask, p);
    EXPECT_EQ(a, dispersion(s.picture, s.mask, p));
    p.seed = 8;
    EXPECT_NE(a, dispersion(s.picture, s.mask, p));
    // Pieces land to the right (direction 0), none far to the left; the subject stays.
    auto red_columns = [](const RgbaBitmap& b, std::uint32_t x0, std::uint32_t x1) {
        int n = 0;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) n += b.pixel(x, y)[1] < 100;
        return n;
    };
    EXPECT_GT(red_columns(a, 70, 300), 0);
    EXPECT_EQ(red_columns(a, 0, 25), 0);
    EXPECT_EQ(a.pixel(50, 50), Rgba({230, 20, 20, 255}));
}

TEST(Dispersion, StretchZeroAndPiecesOffThePicture) {
    const Scene s = square_scene(120, 80, 50, 30);
    // L = 0: every piece lands on its own place; opaque pixels over themselves stay the same.
    const RgbaBitmap still = dispersion(s.picture, s.mask, {3, 0.0f, 0.35f, 0.0f, 0.0f});
    EXPECT_EQ(still, s.picture);
    // A subject at the right edge sends pieces off the picture without harm.
    const Scene edge = square_scene(120, 80, 110, 30, 10);
    const RgbaBitmap out = dispersion(edge.picture, edge.mask, {3, 1.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(out.width, 120u);
    // A ten-pixel subject still gets pieces: the count has a floor of 20.
    const Scene tiny = square_scene(1000, 100, 500, 50, 3);
    EXPECT_NE(dispersion(tiny.picture, tiny.mask, {5, 0.5f, 0.35f, 0.0f, 0.0f}), tiny.picture);
}

}  // namespace
}  // namespace vx
