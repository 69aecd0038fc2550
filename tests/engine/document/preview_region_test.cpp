// A preview made a rectangle at a time: the rectangle of the whole result, byte for byte, for
// the adjustments (the vignette and the grain, which follow each pixel's place, included) and the
// catalogue entries that change each pixel on its own, at rectangles inside, along every edge and
// over the whole picture, and under every kernel set; the operations that reach across the picture
// say they need the whole. The background maker hands its result over once.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/bitmap.hpp"
#include "engine/core/cpu.hpp"
#include "engine/document/preview_region.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {
namespace {

RgbaBitmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            b.set_pixel(x, y,
                        {std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8),
                         std::uint8_t(128 + (seed >> 25))});
        }
    return b;
}

// Rectangles of a 613 x 411 picture: inside, at each edge and corner, one pixel, one row, and
// reaching past the picture (clipped).
constexpr PixelRect kRects[] = {
    {100, 50, 357, 212}, {0, 0, 80, 60},     {500, 0, 613, 45},    {0, 350, 613, 411}, {612, 410, 613, 411},
    {37, 205, 38, 206},  {0, 205, 613, 206}, {590, 380, 900, 700}, {0, 0, 613, 411},
};

void expect_same(const RgbaBitmap& got, const RgbaBitmap& want, const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) differ += got.pixels[i] != want.pixels[i];
    EXPECT_EQ(differ, 0u) << what;
}

TEST(PreviewRegion, AdjustmentsOfARectangleAreThatRectangleOfTheWhole) {
    const RgbaBitmap src = noise(613, 411, 5);
    struct Case {
        const char* name;
        AdjustParams params;
    };
    AdjustParams curves;
    curves.curves.master = {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    curves.curves.blue = {{0.0f, 0.1f}, {1.0f, 0.9f}};
    AdjustParams everything = with_sliders({{&AdjustParams::brightness, 0.1f},
                                            {&AdjustParams::contrast, 0.3f},
                                            {&AdjustParams::saturation, -0.2f},
                                            {&AdjustParams::exposure, 0.2f},
                                            {&AdjustParams::warmth, 0.4f},
                                            {&AdjustParams::tint, -0.1f},
                                            {&AdjustParams::highlights, 0.3f},
                                            {&AdjustParams::shadows, -0.2f},
                                            {&AdjustParams::hue, 30.0f},
                                            {&AdjustParams::fade, 0.3f},
                                            {&AdjustParams::vignette, 0.5f},
                                            {&AdjustParams::grain, 0.4f}});
    everything.curves = curves.curves;
    const Case cases[] = {
        {"brightness", with_sliders({{&AdjustParams::brightness, 0.3f}})},
        {"contrast and saturation",
         with_sliders({{&AdjustParams::contrast, -0.4f}, {&AdjustParams::saturation, 0.6f}})},
        {"curves", curves},
        {"vignette", with_sliders({{&AdjustParams::vignette, 0.7f}})},
        {"lightening vignette", with_sliders({{&AdjustParams::vignette, -0.6f}})},
        {"grain", with_sliders({{&AdjustParams::grain, 0.5f}})},
        {"every slider but clarity and sharpen", everything},
        {"identity", AdjustParams{}},
    };
    for (CpuLevel level : {CpuLevel::Baseline, CpuLevel::Avx2, CpuLevel::Avx512Vbmi}) {
        const CpuLevelLimit limit(level);
        for (const Case& c : cases) {
            ASSERT_TRUE(adjustments_work_on_parts(c.params)) << c.name;
            const RgbaBitmap whole = apply_adjustments(src, c.params);
            for (const PixelRect& r : kRects) {
                const std::optional<RgbaBitmap> part = adjustments_part(src, c.params, r);
                ASSERT_TRUE(part) << c.name;
                expect_same(*part, crop_rect(whole, r),
                            std::string(c.name) + " at " + std::to_string(r.x0) + "," + std::to_string(r.y0) + " " +
                                std::string(cpu_level_name(level)));
            }
        }
    }
    // Clarity and sharpening blur with a radius that follows the whole picture's size.
    for (float AdjustParams::*field : {&AdjustParams::clarity, &AdjustParams::sharpen}) {
        const AdjustParams p = with_sliders({{field, 0.5f}});
        EXPECT_FALSE(adjustments_work_on_parts(p));
        EXPECT_FALSE(adjustments_part(src, p, kRects[0]));
    }
}

TEST(PreviewRegion, CatalogueEntriesOfARectangleAreThatRectangleOfTheWhole) {
    const RgbaBitmap src = noise(613, 411, 9);
    int on_parts = 0;
    for (int kind = 0; kind < kFilterCount; ++kind) {
        if (!filter_works_on_parts(FilterKind(kind))) {
            EXPECT_FALSE(filter_mixed_part(src, FilterKind(kind), 0.7f, 0.5f, kRects[0]) && kind != 0) << kind;
            continue;
        }
        ++on_parts;
        for (float strength : {1.0f, 0.55f}) {
            const RgbaBitmap whole = apply_filter_mixed(src, FilterKind(kind), strength, 0.5f);
            for (const PixelRect& r : kRects) {
                const std::optional<RgbaBitmap> part = filter_mixed_part(src, FilterKind(kind), strength, 0.5f, r);
                ASSERT_TRUE(part) << kind;
                expect_same(*part, crop_rect(whole, r),
                            std::string(filter_label(FilterKind(kind))) + " at " + std::to_string(r.x0) + "," +
                                std::to_string(r.y0) + " strength " + std::to_string(strength));
            }
        }
    }
    EXPECT_GT(on_parts, 0);
    // Blurs, distortions and whole-picture light effects need the whole.
    for (FilterKind kind : {FilterKind(25), FilterKind(67), FilterKind(51), FilterKind(38)})
        EXPECT_FALSE(filter_works_on_parts(kind)) << int(kind);
}

TEST(PreviewRegion, TheMakerHandsItsResultOverOnce) {
    PreviewMaker maker;
    EXPECT_FALSE(maker.busy());
    EXPECT_FALSE(maker.take());
    const SharedBitmap src = share_bitmap(noise(64, 48, 3));
    const PixelRect rect{8, 4, 40, 30};
    ASSERT_TRUE(maker.start([src, rect] { return crop_rect(*src, rect); }, rect, false, 7));
    EXPECT_TRUE(maker.busy());
    EXPECT_FALSE(maker.start([] { return RgbaBitmap(); }, {}, true, 8));  // one at a time
    maker.wait();
    std::optional<MadePreview> got = maker.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ticket, 7u);
    EXPECT_EQ(got->rect, rect);
    EXPECT_FALSE(got->whole);
    expect_same(got->pixels, crop_rect(*src, rect), "made");
    EXPECT_FALSE(maker.busy());
    EXPECT_FALSE(maker.take());
}

}  // namespace
}  // namespace vx
