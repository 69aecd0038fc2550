// Perspective: the keystone's identity and squeezed top row, and the keystone against its rule
// written out per pixel at every vector level.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/cpu.hpp"
#include "engine/creative/perspective.hpp"
#include "engine/document/geometry.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

// The keystone as its rule reads: every pixel centre mapped back and sampled alone.
RgbaBitmap literal_perspective(const RgbaBitmap& src, float h, float v) {
    RgbaBitmap out(src.width, src.height);
    const float fw = float(src.width), fh = float(src.height);
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x) {
            const float xc = float(x) + 0.5f, yc = float(y) + 0.5f;
            const float d = v >= 0.0f ? 1.0f - 0.35f * v * (1.0f - yc / fh) : 1.0f + 0.35f * v * (yc / fh);
            const float t = h >= 0.0f ? 1.0f - 0.35f * h * (1.0f - xc / fw) : 1.0f + 0.35f * h * (xc / fw);
            const float sx = fw / 2.0f + (xc - fw / 2.0f) / d, sy = fh / 2.0f + (yc - fh / 2.0f) / t;
            if (sx >= 0.0f && sx < fw && sy >= 0.0f && sy < fh)
                out.set_pixel(x, y, sample_bilinear_alpha(src, sx - 0.5f, sy - 0.5f));
        }
    return out;
}

TEST(Perspective, SameAsThePerPixelRuleAtEveryVectorLevel) {
    // Noise of every alpha (transparent taps included), 77 columns: rows end between groups of
    // eight; both signs of both strengths, and the full ones whose edges fall outside.
    const RgbaBitmap src = fixture::noise_bitmap(77, 53, 3);
    for (CpuLevel level : kCpuLevels) {
        if (level > cpu_detected_level()) continue;
        const CpuLevel before = limit_cpu_level(level);
        for (auto [h, v] :
             {std::pair{0.4f, -0.6f}, std::pair{-0.7f, 0.3f}, std::pair{1.0f, 1.0f}, std::pair{-1.0f, -1.0f}})
            EXPECT_EQ(perspective_correct(src, h, v), literal_perspective(src, h, v))
                << h << " " << v << " " << int(level);
        limit_cpu_level(before);
    }
}

TEST(Perspective, SameAsThePerPixelRuleOnEverySizeAtEveryVectorLevel) {
    // Sizes around the vector widths (rows of one pixel, one column, a part group, a group and a
    // bit, too narrow for any four taps) and two wide enough for the reads ahead to run; the
    // pictures have blocks whose four taps are all transparent.
    struct Size {
        std::uint32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 9}, {2, 2}, {9, 1}, {15, 40}, {16, 5}, {17, 3}, {33, 31}, {160, 1}, {301, 41}};
    const std::pair<float, float> strengths[] = {
        {0.4f, -0.6f}, {0.0f, 0.0f}, {0.05f, 0.9f}, {-1.0f, -1.0f}, {1.0f, 0.2f}};
    for (const Size& size : sizes) {
        RgbaBitmap src = fixture::noise_bitmap(size.w, size.h, 11);
        for (std::uint32_t y = 0; y < size.h; ++y)
            for (std::uint32_t x = 0; x < size.w; ++x)
                if ((x / 5 + y / 3) % 3 == 0) src.at(x, y)[3] = 0;
        for (CpuLevel level : kCpuLevels) {
            if (level > cpu_detected_level()) continue;
            const CpuLevelLimit limit(level);
            for (const auto& [h, v] : strengths)
                EXPECT_EQ(perspective_correct(src, h, v), literal_perspective(src, h, v))
                    << size.w << " x " << size.h << ", " << h << " " << v << ", " << cpu_level_name(level);
        }
    }
}

TEST(Perspective, NeutralIsExactAndFullVerticalSqueezesTheTopRow) {
    const RgbaBitmap src = creative_fixture::coordinate_bitmap(120, 80);
    EXPECT_EQ(perspective_correct(src, 0.0f, 0.0f), src);
    // v = 1: the top row's source spans about -0.27 W .. 1.27 W, so only its middle 65 % shows.
    const RgbaBitmap out = perspective_correct(creative_fixture::coordinate_bitmap(200, 100), 0.0f, 1.0f);
    std::uint32_t shown = 0;
    for (std::uint32_t x = 0; x < 200; ++x) shown += out.pixel(x, 0)[3] != 0;
    EXPECT_NEAR(double(shown), 0.65 * 200 * 1.0, 3.0);
    EXPECT_EQ(out.pixel(0, 0)[3], 0);
    EXPECT_NE(out.pixel(100, 0)[3], 0);
    for (std::uint32_t x = 0; x < 200; x += 13) EXPECT_NE(out.pixel(x, 99)[3], 0);  // bottom row kept
    // Negative amounts squeeze the other end.
    const RgbaBitmap h = perspective_correct(creative_fixture::coordinate_bitmap(200, 100), -1.0f, 0.0f);
    EXPECT_EQ(h.pixel(199, 0)[3], 0);
    EXPECT_NE(h.pixel(0, 0)[3], 0);
    EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return perspective_correct(src, 0.4f, -0.7f); }));
}

}  // namespace
}  // namespace vx
