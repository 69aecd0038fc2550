// Retouch: the per-pixel modes on chosen colours, the edge-preserving smooth on a flat layer,
// and a Details mode that really sharpens.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/smart/guided_filter.hpp"
#include "engine/smart/retouch.hpp"
#include "tests/engine/core/cpu_levels.hpp"

namespace vx {
namespace {

Rgba one_pixel(Rgba in, RetouchMode mode, Rgba colour, float amount) {
    return retouch(RgbaBitmap::filled(1, 1, in), mode, colour, amount).pixel(0, 0);
}

TEST(Retouch, PixelModesOnChosenColours) {
    struct Case {
        const char* name;
        Rgba in;
        RetouchMode mode;
        Rgba colour;
        float amount;
        Rgba want;
    };
    const std::vector<Case> cases = {
        {"red eye, strong", {200, 100, 100, 255}, RetouchMode::RedEye, {}, 0.0f, {90, 100, 100, 255}},
        {"red eye, just over", {131, 100, 100, 9}, RetouchMode::RedEye, {}, 0.0f, {90, 100, 100, 9}},
        {"red eye, at the line", {130, 100, 100, 255}, RetouchMode::RedEye, {}, 1.0f, {130, 100, 100, 255}},
        // grey + 0.08 lift: trunc((128 / 255 + 0.08) x 255) = 148
        {"whiten grey", {128, 128, 128, 255}, RetouchMode::Whiten, {}, 0.0f, {148, 148, 148, 255}},
        {"whiten white", {255, 255, 255, 40}, RetouchMode::Whiten, {}, 0.7f, {255, 255, 255, 40}},
        // Black at strength 1: the pixel's own lightness 0.3 R + 0.59 G + 0.11 B as a grey.
        {"hair colour black", {200, 100, 50, 255}, RetouchMode::HairColor, {0, 0, 0, 255}, 1.0f, {124, 124, 124, 255}},
        {"eye colour keeps a grey's lightness",
         {128, 128, 128, 255},
         RetouchMode::EyeColor,
         {0, 0, 255, 255},
         1.0f,
         {112, 112, 255, 255}},
        {"blemish fix is no copy mode", {1, 2, 3, 4}, RetouchMode::BlemishFix, {}, 1.0f, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(one_pixel(c.in, c.mode, c.colour, c.amount), c.want);
    }
    EXPECT_TRUE(retouch(RgbaBitmap(), RetouchMode::Smooth, {}, 1.0f).empty());
}

TEST(Retouch, SmoothKeepsAFlatLayerAndAlpha) {
    RgbaBitmap flat = RgbaBitmap::filled(100, 80, {90, 150, 210, 255});
    flat.set_pixel(3, 3, {90, 150, 210, 17});
    const RgbaBitmap out = retouch(flat, RetouchMode::Smooth, {}, 0.0f);
    for (std::size_t i = 0; i < flat.pixel_count(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const int d = int(flat.pixels[i * 4 + k]) - int(out.pixels[i * 4 + k]);
            ASSERT_TRUE(d == 0 || d == 1) << i;
        }
        ASSERT_EQ(out.pixels[i * 4 + 3], flat.pixels[i * 4 + 3]);
    }
}

// Smooth is the guided filter of each colour channel with the grey guide: every channel gives
// the bits the one-plane filter gives it, at any thread count and vector level, on a picture
// wide enough for the blur to cut it into tiles, on one tall enough for the second blur to
// follow the first through a ring of rows, and on one too small for tiles; on narrow ones whose
// rows end in a part of a vector step, and on hard bands of black and white that the result
// clamps at both ends.
TEST(Retouch, SmoothIsTheGuidedFilterOfEachChannel) {
    struct Case {
        std::uint32_t w, h;
        float amount;
        bool bands = false;
    };
    std::mt19937 rng(7);
    for (const Case c : {Case{301, 143, 0.0f}, Case{301, 143, 0.6f}, Case{301, 143, 1.0f}, Case{9, 5, 0.6f},
                         Case{260, 900, 0.6f}, Case{1, 31, 0.6f}, Case{3, 17, 0.2f}, Case{67, 41, 0.0f, true},
                         Case{67, 41, 1.0f, true}}) {
        RgbaBitmap src(c.w, c.h);
        for (std::uint8_t& v : src.pixels) v = std::uint8_t(rng() % 256);
        if (c.bands)
            for (std::size_t i = 0; i < src.pixel_count(); ++i)
                for (int k = 0; k < 3; ++k)
                    if ((i % c.w / 5 + std::size_t(k)) % 3 != 0) src.pixels[i * 4 + k] = (i % c.w / 5) % 2 ? 255 : 0;
        const float radius = std::max(float(std::min(c.w, c.h)) * 0.006f * (c.amount + 0.5f), 2.0f);
        const GuidedGuide guide = prepare_guide(grey_guide(src), c.w, c.h, radius, (c.amount + 0.5f) * 0.004f);
        RgbaBitmap want = src;
        HugeVec<float> plane(src.pixel_count()), scratch;
        for (int k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = float(src.pixels[i * 4 + k]) / 255.0f;
            refine_in_place(guide, plane, scratch);
            for (std::size_t i = 0; i < plane.size(); ++i)
                want.pixels[i * 4 + k] = std::uint8_t(std::clamp(plane[i], 0.0f, 1.0f) * 255.0f);
        }
        cpu_levels::on_every_cpu_level([&](CpuLevel) {
            for (const int threads : {1, 3, 8}) {
                SCOPED_TRACE(testing::Message()
                             << c.w << "x" << c.h << ", amount " << c.amount << ", threads " << threads);
                RgbaBitmap got;
                with_thread_limit(threads, [&] { got = retouch(src, RetouchMode::Smooth, {}, c.amount); });
                ASSERT_TRUE(got.pixels == want.pixels);
            }
        });
    }
}

TEST(Retouch, DetailsSharpensMoreWithMoreAmount) {
    RgbaBitmap soft(40, 20);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            const std::uint8_t v = std::uint8_t(x < 18 ? 80 : x > 21 ? 170 : 80 + (x - 17) * 18);
            soft.set_pixel(x, y, {v, v, v, 255});
        }
    auto contrast = [](const RgbaBitmap& b) { return int(b.pixel(22, 10)[0]) - int(b.pixel(17, 10)[0]); };
    const RgbaBitmap low = retouch(soft, RetouchMode::Details, {}, 0.0f);
    const RgbaBitmap high = retouch(soft, RetouchMode::Details, {}, 1.0f);
    EXPECT_GT(contrast(low), contrast(soft));
    EXPECT_GT(contrast(high), contrast(low));
    EXPECT_EQ(high.pixel(0, 0), soft.pixel(0, 0));  // flat areas stay
}

}  // namespace
}  // namespace vx
