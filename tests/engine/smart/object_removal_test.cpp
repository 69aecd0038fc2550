// Object removal by patch search: the mask dilation and the patch distance on small cases, the
// paths that fall back or change nothing, the one-pixel ring, pyramids on larger holes,
// repeatability whatever the thread count, stopping and progress, and the quality of fills on
// crops of real photographs.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <atomic>
#include <thread>

#include "engine/core/assets.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/smart/fast_fill.hpp"
#include "engine/smart/object_removal.hpp"
#include "engine/smart/patch_search.hpp"
#include "engine/smart/seam_blend.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"
#include "tests/engine/smart/hole_fixture.hpp"
#include "tests/engine/smart/removal_scores.hpp"

namespace vx {
namespace {

using fixture::rect_mask;

// A periodic texture (diagonal stripes with a second period) whose true pixels are known.
RgbaBitmap texture(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool stripe = (x + 2 * y) % 12 < 5;
            const bool dot = x % 7 == 0 && y % 5 == 0;
            b.set_pixel(x, y,
                        {std::uint8_t(stripe ? 210 : 50), std::uint8_t(dot ? 240 : 100),
                         std::uint8_t(stripe ? 60 : 160), alpha});
        }
    return b;
}

// Mean gradient magnitude of the green and red sum inside the mask (central differences).
double texture_inside(const RgbaBitmap& a, const GrayMask& m) {
    auto v = [&](std::uint32_t x, std::uint32_t y) { return double(a.pixel(x, y)[0]) + a.pixel(x, y)[1]; };
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 1; y + 1 < a.height; ++y)
        for (std::uint32_t x = 1; x + 1 < a.width; ++x)
            if (m.data[std::size_t(y) * m.width + x] >= 128) {
                sum += std::hypot(v(x + 1, y) - v(x - 1, y), v(x, y + 1) - v(x, y - 1));
                ++n;
            }
    return sum / double(n);
}

TEST(ObjectRemoval, DilateMaskSquares) {
    // 5 x 3 raster, one set pixel at (1, 1).
    std::vector<std::uint8_t> f(15, 0);
    f[6] = 7;
    EXPECT_EQ(dilate_mask(f, 5, 3, 0), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dilate_mask(f, 5, 3, 1), (std::vector<std::uint8_t>{1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(dilate_mask(f, 5, 3, 9), std::vector<std::uint8_t>(15, 1));
    EXPECT_TRUE(dilate_mask(f, 0, 3, 1).empty());
}

TEST(ObjectRemoval, PatchDistanceClipsAtTheEdgeAndGivesUpEarly) {
    const RgbaBitmap pic = texture(40, 30);
    const FloatRegion level = crop_to_float(pic, 0, 0, 40, 30);
    EXPECT_EQ(patch_distance(level, 20, 15, 20, 15, 3, std::numeric_limits<float>::max()), 0.0f);
    // At the corner only the 4 x 4 inside pixels are compared.
    FloatRegion flat = crop_to_float(RgbaBitmap::filled(20, 20, {0, 0, 0, 255}), 0, 0, 20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) flat.at(x, y)[0] = (x >= 10) ? 10.0f : 0.0f;
    EXPECT_FLOAT_EQ(patch_distance(flat, 0, 0, 13, 13, 3, std::numeric_limits<float>::max()), 100.0f);
    EXPECT_EQ(patch_distance(flat, 5, 5, 13, 13, 3, 1.0f), std::numeric_limits<float>::max());
}

TEST(ObjectRemoval, PathsThatCopyOrFallBack) {
    const RgbaBitmap pic = texture(60, 50);
    EXPECT_EQ(inpaint(pic, GrayMask(60, 50), InpaintParams{}), pic);
    EXPECT_EQ(inpaint(pic, GrayMask(60, 50, 127), InpaintParams{}), pic);
    EXPECT_EQ(inpaint(pic, GrayMask(60, 50, 255), InpaintParams{}), pic);  // nothing known at all
    EXPECT_EQ(inpaint(pic, GrayMask(10, 10, 255), InpaintParams{}), pic);  // a mask of another size
    // A picture lower than 7 pixels has no complete source patch: the fast fill with radius 6.
    const RgbaBitmap low = texture(60, 6);
    const GrayMask hole = rect_mask(60, 6, 20, 1, 26, 4);
    EXPECT_EQ(inpaint(low, hole, InpaintParams{}), inpaint_fast(low, hole, 6.0f));
    const GrayMask m = rect_mask(60, 50, 20, 20, 26, 26);
    EXPECT_EQ(remove_object(pic, m, true), inpaint_fast(pic, m, 6.0f));
    EXPECT_EQ(remove_object(pic, m, false), inpaint(pic, m, InpaintParams{3, 4, 4, 1234}));
    // Asked to stop, the patch search gives no picture; the short fast fill still finishes.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(remove_object(pic, m, false, stop.get_token()));
    EXPECT_EQ(remove_object(pic, m, true, stop.get_token()), inpaint_fast(pic, m, 6.0f));
}

TEST(ObjectRemoval, RestoresATextureAndTouchesOnlyTheGrownHole) {
    struct Case {
        const char* name;
        std::uint32_t w, h, x0, y0, x1, y1;
        double max_error;
        double min_texture;  // share of the true texture the fill keeps
    };
    const std::vector<Case> cases = {
        {"small hole, one level", 80, 60, 30, 25, 38, 33, 12.0, 0.5},
        {"larger hole, pyramid", 200, 160, 70, 50, 100, 84, 25.0, 0.5},
        // Four levels, the coarsest with few complete patches around its hole.
        {"large hole, deep pyramid", 240, 240, 85, 85, 155, 155, 60.0, 0.5},
        {"hole at the corner", 90, 70, 0, 0, 14, 12, 20.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaBitmap truth = texture(c.w, c.h);
        RgbaBitmap pic = truth;
        const GrayMask m = rect_mask(c.w, c.h, c.x0, c.y0, c.x1, c.y1);
        for (std::size_t i = 0; i < m.data.size(); ++i)
            if (m.data[i]) pic.pixels[i * 4] = pic.pixels[i * 4 + 1] = pic.pixels[i * 4 + 2] = 255;
        const RgbaBitmap out = inpaint(pic, m, InpaintParams{});
        EXPECT_LT(fixture::hole_error(out, truth, m), c.max_error);
        EXPECT_LT(fixture::hole_error(out, truth, m), fixture::hole_error(inpaint_fast(pic, m, 6.0f), truth, m));
        EXPECT_GT(texture_inside(out, m), c.min_texture * texture_inside(truth, m));
        for (std::size_t i = 0; i < m.data.size(); ++i) {
            const std::uint32_t x = std::uint32_t(i % c.w), y = std::uint32_t(i / c.w);
            const bool grown = x + 1 >= c.x0 && x < c.x1 + 1 && y + 1 >= c.y0 && y < c.y1 + 1;
            if (!grown) {
                ASSERT_EQ(out.pixel(x, y), pic.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

// Grain without any period (fine noise over soft blotches) under a hole large enough for a deep
// pyramid whose coarsest level is nearly all hole: the fill keeps the grain instead of spreading
// one smooth colour over the hole.
TEST(ObjectRemoval, ALargeHoleInGrainKeepsItsGrain) {
    const std::uint32_t w = 300, h = 300;
    RgbaBitmap truth(w, h);
    std::uint64_t rng = xorshift_seed_state(3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float soft = 40.0f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.043f);
            const float grain = float(xorshift64(rng) % 61) - 30.0f;
            const auto c = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); };
            truth.set_pixel(x, y, {c(110 + soft + grain), c(130 + soft + grain * 0.8f), c(90 + grain * 0.5f), 255});
        }
    const GrayMask m = rect_mask(w, h, 95, 95, 205, 205);
    RgbaBitmap pic = truth;
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (m.data[i]) pic.pixels[i * 4] = 255, pic.pixels[i * 4 + 1] = 0, pic.pixels[i * 4 + 2] = 255;
    const RgbaBitmap out = inpaint(pic, m, InpaintParams{});
    EXPECT_GT(texture_inside(out, m), 0.8 * texture_inside(truth, m));
}

// On noise no source patch matches exactly, so the votes also change the ring of one pixel
// around the painted area, and nothing beyond it.
TEST(ObjectRemoval, ChangesThePaintedAreaAndItsOnePixelRing) {
    const RgbaBitmap pic = fixture::noise_bitmap(90, 70, 5);
    const GrayMask m = rect_mask(90, 70, 40, 30, 46, 37);
    const RgbaBitmap out = inpaint(pic, m, InpaintParams{});
    std::size_t ring_changed = 0;
    for (std::uint32_t y = 0; y < 70; ++y)
        for (std::uint32_t x = 0; x < 90; ++x) {
            const bool grown = x >= 39 && x < 47 && y >= 29 && y < 38;
            const bool painted = x >= 40 && x < 46 && y >= 30 && y < 37;
            if (!grown) {
                ASSERT_EQ(out.pixel(x, y), pic.pixel(x, y)) << x << "," << y;
            }
            if (grown && !painted) ring_changed += out.pixel(x, y) != pic.pixel(x, y);
        }
    EXPECT_GT(ring_changed, 20u);
}

TEST(ObjectRemoval, VotesAlphaAndRepeatsWhateverTheThreadCount) {
    const RgbaBitmap pic = texture(120, 100, 90);
    const GrayMask m = rect_mask(120, 100, 40, 30, 70, 62);
    const RgbaBitmap a = inpaint(pic, m, InpaintParams{});
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (m.data[i]) {
            EXPECT_NEAR(a.pixels[i * 4 + 3], 90, 1);
        }
    EXPECT_EQ(inpaint(pic, m, InpaintParams{}), a);
    RgbaBitmap one;
    with_thread_limit(1, [&] { one = inpaint(pic, m, InpaintParams{}); });
    EXPECT_EQ(one, a);
}

// A crop of an embedded sample photograph with an elliptic hole (centre and radii in crop
// pixels); the input has the hole painted magenta.
struct PhotoHole {
    RgbaBitmap truth, input;
    GrayMask mask;
};
PhotoHole photo_hole(const char* sample, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, float cx,
                     float cy, float rx, float ry) {
    const auto decoded = load_image_memory(asset(std::string("samples/") + sample + ".jpg"));
    PhotoHole p;
    if (!decoded) return p;
    p.truth = RgbaBitmap(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p.truth.set_pixel(x, y, decoded->pixel(x0 + x, y0 + y));
    p.mask = GrayMask(w, h);
    p.input = p.truth;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy >= 1.0f) continue;
            const std::size_t i = std::size_t(y) * w + x;
            p.mask.data[i] = 255;
            p.input.pixels[i * 4] = 255, p.input.pixels[i * 4 + 1] = 0, p.input.pixels[i * 4 + 2] = 255;
        }
    return p;
}

// Fills on crops of real photographs: about as close to the truth as the smooth border-inwards
// fill (closer on structure), the texture kept, and no seam much beyond the photograph's own
// variation at the border.
TEST(ObjectRemoval, FillsPhotographsWithoutSeamOrBlur) {
    struct Case {
        const char* name;
        const char* sample;
        std::uint32_t x0, y0, w, h;
        float cx, cy, rx, ry;
        double max_error;  // over the border-inwards fill's
    };
    const Case cases[] = {
        {"mist over a slope", "desert", 400, 250, 320, 260, 160, 130, 70, 55, 1.6},
        {"a trunk to continue", "forest", 580, 180, 240, 200, 120, 100, 40, 36, 1.6},
        {"woven facade", "city", 470, 300, 240, 180, 120, 90, 60, 42, 1.6},
        // Curly fur beside a smooth face: at the coarse scale both look alike, and the face must
        // not be copied into the fur.
        {"curly fur beside a smooth face", "dog", 280, 100, 240, 260, 115, 130, 26, 60, 1.6},
        // A long stroke a few pixels across: its mean colour from both borders, its grain copied.
        {"a thin stroke over a meadow", "mountains", 300, 560, 400, 160, 200, 80, 170, 4.5f, 1.27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoHole p = photo_hole(c.sample, c.x0, c.y0, c.w, c.h, c.cx, c.cy, c.rx, c.ry);
        ASSERT_GT(p.truth.width, 0u);
        const RgbaBitmap out = inpaint(p.input, p.mask, InpaintParams{3, 4, 4, 1234});
        const double err = fixture::hole_error(out, p.truth, p.mask);
        const double fast_err = fixture::hole_error(inpaint_fast(p.input, p.mask, 6.0f), p.truth, p.mask);
        const double kept = texture_inside(out, p.mask) / texture_inside(p.truth, p.mask);
        const double seam = fixture::hole_seam(out, p.mask) / fixture::hole_seam(p.truth, p.mask);
        EXPECT_LT(err, c.max_error * fast_err);
        EXPECT_GT(kept, 0.7);
        EXPECT_LT(kept, 1.3);
        EXPECT_LT(seam, 1.6);
    }
}

// The rebuild of a fill from its sources' steps: a jump that no source holds (two halves copied
// from unlike sources, steps 0 everywhere) becomes a ramp, while a fill whose steps already are
// the sources' (a ramp copied whole) stays as it is; the known pixels never change. The large
// hole is solved on halved grids first, where the jump falls inside one cell of the half grid.
TEST(ObjectRemoval, JumpsBetweenUnlikeSourcesBecomeRamps) {
    struct Case {
        const char* name;
        bool jump;          // halves 40 apart with flat steps, else a ramp with its own steps
        std::int64_t w, h;  // the region; the hole leaves a border of 10 pixels
    };
    for (const Case c : {Case{"jump", true, 120, 60}, Case{"ramp", false, 120, 60},
                         Case{"jump in a large hole", true, 420, 120}, Case{"ramp in a large hole", false, 420, 120}}) {
        SCOPED_TRACE(c.name);
        const std::int64_t w = c.w, h = c.h, hx0 = 10, hy0 = 10, hx1 = w - 10, hy1 = h - 10;
        FloatRegion region;
        region.width = w, region.height = h;
        region.pixels.assign(std::size_t(w * h) * 4, 100.0f);
        std::vector<std::uint8_t> hole(std::size_t(w * h), 0);
        const std::int64_t sw = hx1 - hx0;
        std::vector<float> steps(std::size_t(sw * (hy1 - hy0)) * 8, 0.0f);
        for (std::int64_t y = hy0; y < hy1; ++y)
            for (std::int64_t x = hx0; x < hx1; ++x) {
                hole[std::size_t(y * w + x)] = 1;
                float* p = region.at(std::uint64_t(x), std::uint64_t(y));
                if (c.jump) {
                    p[0] = x < w / 2 ? 80.0f : 120.0f;
                } else {
                    p[0] = 100.0f + 0.25f * float(x - w / 2);
                    steps[std::size_t((y - hy0) * sw + (x - hx0)) * 8] = 0.25f;
                }
            }
        const FloatRegion before = region;
        ASSERT_TRUE(smooth_jumps(region, hole, hx0, hy0, sw, steps.data(), 0.0002f, std::stop_token()));
        float largest_step = 0.0f, largest_change = 0.0f;
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y * w + x);
                const float v = region.pixels[i * 4];
                if (!hole[i]) EXPECT_EQ(v, before.pixels[i * 4]);
                largest_change = std::max(largest_change, std::fabs(v - before.pixels[i * 4]));
                if (x + 1 < hx1 && hole[i])
                    largest_step = std::max(largest_step, std::fabs(region.pixels[(i + 1) * 4] - v));
                for (int k = 1; k < 4; ++k) EXPECT_NEAR(region.pixels[i * 4 + k], before.pixels[i * 4 + k], 1e-3f);
            }
        if (c.jump) {
            EXPECT_LT(largest_step, 2.0f);  // was 40
        } else {
            // The ramp's steps are the sources' already.
            const std::size_t mid = std::size_t((h / 2) * w + w / 2 + 5) * 4;
            EXPECT_NEAR(region.pixels[mid], before.pixels[mid], 0.5f);
            EXPECT_NEAR(region.pixels[mid + 4] - region.pixels[mid], 0.25f, 0.05f);
        }
    }
}

// A finer level refines the matches carried up to it: however far its random search looks, no
// match leaves the reach of the one it was carried from (the coarse structure stays), and
// without anchors the same search does move them (the bound is what keeps them).
TEST(ObjectRemoval, FinerLevelsKeepTheirMatchesNearTheCarriedOnes) {
    constexpr std::int64_t w = 96, h = 96, reach = 3;
    FloatRegion region;
    region.width = w, region.height = h;
    region.pixels.resize(std::size_t(w * h) * 4);
    std::uint64_t state = xorshift_seed_state(7);
    for (float& v : region.pixels) v = float(xorshift64(state) % 256);
    std::vector<std::uint8_t> hole(std::size_t(w * h), 0);
    for (std::int64_t y = 36; y < 60; ++y)
        for (std::int64_t x = 36; x < 60; ++x) hole[std::size_t(y * w + x)] = 1;
    for (const bool anchored : {true, false}) {
        SCOPED_TRACE(anchored ? "anchored" : "free");
        SearchLevel s;
        s.px = &region, s.hole = &hole, s.w = w, s.h = h, s.r = 3;
        grow_targets(s);
        s.features = make_features(region);
        s.match.assign(s.grown.size() * 2, -1);
        // Every target starts on a source in the top left corner, coherent like a carried copy.
        for (std::int64_t y = s.box.y0; y < s.box.y1; ++y)
            for (std::int64_t x = s.box.x0; x < s.box.x1; ++x) {
                const std::size_t t = s.at(x, y);
                s.match[t * 2] = std::int32_t(x - s.box.x0 + 4);
                s.match[t * 2 + 1] = std::int32_t(y - s.box.y0 + 4);
            }
        if (anchored) s.anchor = s.match, s.reach = reach;
        const std::vector<std::int32_t> start = s.match;
        s.dist.assign(s.grown.size(), std::numeric_limits<float>::max());
        rescore(s);
        for (int p = 0; p < 4; ++p)
            ASSERT_TRUE(search_pass(s, p % 2 == 0, 99 + std::uint64_t(p), float(w), std::stop_token()));
        std::int32_t farthest = 0;
        for (std::size_t t = 0; t < s.grown.size(); ++t) {
            if (!s.grown[t]) continue;
            EXPECT_TRUE(s.valid_source(s.match[t * 2], s.match[t * 2 + 1]));
            farthest = std::max(
                {farthest, std::abs(s.match[t * 2] - start[t * 2]), std::abs(s.match[t * 2 + 1] - start[t * 2 + 1])});
        }
        if (anchored) EXPECT_LE(farthest, reach);
        else EXPECT_GT(farthest, reach);
    }
}

// Smooth ground beside busy texture of the same mean colours (a sky beside foliage, bokeh beside
// bark): at the coarse levels, where the structure is chosen, the two look alike, yet a hole in
// the smooth part must not take the texture. Table: the hole's distance from the texture's edge.
TEST(ObjectRemoval, SmoothGroundBesideTextureStaysSmooth) {
    const std::uint32_t w = 320, h = 240, edge = 190;
    RgbaBitmap truth(w, h);
    std::uint64_t rng = xorshift_seed_state(11);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float base = 70.0f + 0.35f * float(x) + 0.2f * float(y);
            const float grain = x >= edge ? float(xorshift64(rng) % 81) - 40.0f : 0.0f;
            const auto c = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); };
            truth.set_pixel(x, y,
                            {c(base + grain), c(base * 0.9f + grain), c(200.0f - 0.3f * base + grain * 0.7f), 255});
        }
    struct Case {
        const char* name;
        float cx, rx;
    } cases[] = {{"touching the texture", 130, 60}, {"a little apart", 110, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrayMask m(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const float dx = (float(x) + 0.5f - c.cx) / c.rx, dy = (float(y) + 0.5f - 120.0f) / 80.0f;
                if (dx * dx + dy * dy < 1.0f) m.data[std::size_t(y) * w + x] = 255;
            }
        RgbaBitmap pic = truth;
        for (std::size_t i = 0; i < m.data.size(); ++i)
            if (m.data[i]) pic.pixels[i * 4] = 255, pic.pixels[i * 4 + 1] = 0, pic.pixels[i * 4 + 2] = 255;
        const RgbaBitmap out = inpaint(pic, m, InpaintParams{});
        // The truth's gradient is about 0.4 per pixel; a single copied grain patch adds tens.
        EXPECT_LT(fixture::hole_texture(out, m), 2.0 * fixture::hole_texture(truth, m) + 0.5);
        EXPECT_LT(fixture::hole_error(out, truth, m), 6.0);
    }
}

// The area (pixels) of busy texture inside the hole that no busy path joins to the busy texture
// outside it: a piece of a structure floating on its own. Busy: a 9 x 9 mean luma gradient above
// `busy`.
std::size_t floating_texture(const RgbaBitmap& b, const GrayMask& m, double busy) {
    const std::int64_t w = b.width, h = b.height;
    std::vector<double> g(std::size_t(w * h), 0.0), box(g.size(), 0.0);
    auto luma = [&](std::int64_t x, std::int64_t y) {
        const std::uint8_t* p = b.at(std::uint32_t(x), std::uint32_t(y));
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    for (std::int64_t y = 1; y + 1 < h; ++y)
        for (std::int64_t x = 1; x + 1 < w; ++x)
            g[std::size_t(y * w + x)] =
                std::hypot(luma(x + 1, y) - luma(x - 1, y), luma(x, y + 1) - luma(x, y - 1)) / 2;
    for (std::int64_t y = 4; y + 4 < h; ++y)
        for (std::int64_t x = 4; x + 4 < w; ++x) {
            double sum = 0;
            for (std::int64_t dy = -4; dy <= 4; ++dy)
                for (std::int64_t dx = -4; dx <= 4; ++dx) sum += g[std::size_t((y + dy) * w + x + dx)];
            box[std::size_t(y * w + x)] = sum / 81.0;
        }
    std::vector<std::uint8_t> reached(g.size(), 0);
    std::vector<std::int64_t> stack;
    for (std::size_t i = 0; i < g.size(); ++i)
        if (box[i] > busy && m.data[i] < 128) reached[i] = 1, stack.push_back(std::int64_t(i));
    while (!stack.empty()) {
        const std::int64_t i = stack.back();
        stack.pop_back();
        for (const std::int64_t j : {i - 1, i + 1, i - w, i + w})
            if (j >= 0 && j < w * h && !reached[std::size_t(j)] && box[std::size_t(j)] > busy)
                reached[std::size_t(j)] = 1, stack.push_back(j);
    }
    std::size_t floating = 0;
    for (std::size_t i = 0; i < g.size(); ++i) floating += m.data[i] >= 128 && box[i] > busy && !reached[i];
    return floating;
}

// A grainy twig before soft defocus ends at the hole's border, its top gone under the hole, and a
// defocused patch of its own colour lies at the border beside its end: the fill continues the
// twig or leaves the defocus smooth, with no piece of twig standing alone inside.
TEST(ObjectRemoval, NoPieceOfAStructureFloatsInTheHole) {
    constexpr float kScale = 3.0f;  // a hole large enough for a pyramid of five levels
    const std::uint32_t w = 1440, h = 1080;
    RgbaBitmap pic(w, h);
    std::uint64_t rng = xorshift_seed_state(5);
    const auto c = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); };
    const auto noise = [&](float amplitude) { return (float(xorshift64(rng) % 1001) / 500.0f - 1.0f) * amplitude; };
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float fx = float(x) / kScale, fy = float(y) / kScale;
            // Defocused leaves and sky: broad soft blobs, a little noise.
            const float blob =
                40.0f * std::sin(fx * 0.021f) * std::cos(fy * 0.017f) + 25.0f * std::sin((fx + fy) * 0.013f);
            float r = 70.0f + blob, gr = 110.0f + 0.8f * blob, bl = 60.0f - 0.5f * blob + 0.15f * fy;
            const float near =
                std::exp(-((fx - 280.0f) * (fx - 280.0f) + (fy - 230.0f) * (fy - 230.0f)) / (2.0f * 25.0f * 25.0f));
            r += (150.0f - r) * near, gr += (120.0f - gr) * near, bl += (80.0f - bl) * near;
            // The twig: a band from the bottom right up and to the left, grain across it.
            const float across = (fx - 400.0f) * 0.866f - (fy - 360.0f) * 0.5f;
            if (std::fabs(across) < 6.0f && fy > 100.0f) {
                const float grain = noise(15.0f);
                r = 150.0f + grain, gr = 120.0f + grain, bl = 80.0f + 0.6f * grain;
            }
            const float n = noise(2.0f);
            pic.set_pixel(x, y, {c(r + n), c(gr + n), c(bl + n), 255});
        }
    GrayMask m(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float dx = ((float(x) + 0.5f) / kScale - 210.0f) / 150.0f;
            const float dy = ((float(y) + 0.5f) / kScale - 150.0f) / 105.0f;
            if (dx * dx + dy * dy < 1.0f) m.data[std::size_t(y) * w + x] = 255;
        }
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (m.data[i]) pic.pixels[i * 4] = 255, pic.pixels[i * 4 + 1] = 0, pic.pixels[i * 4 + 2] = 255;
    const RgbaBitmap out = inpaint(pic, m, InpaintParams{});
    // The twig's grain gives a mean gradient of about 9, the defocus under 1.
    EXPECT_EQ(floating_texture(out, m, 6.0), 0u);
}

// A 600 x 600 hole across the trunk's edge on "Kleiber" (its centre cut to 4:3 and scaled to
// 4000 x 3000, as the removal benchmark does): the fill takes its bark and ground from around
// the hole, not from the far side of the trunk (error 42.3 when the working rectangle reached a
// whole hole's side beyond it). Skipped without the wallpaper.
TEST(ObjectRemoval, ALargeHoleOnATrunksEdgeTakesTheGroundAroundIt) {
    auto loaded = load_image_file("/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg");
    if (!loaded.ok() || loaded->width < 4521 || loaded->height < 3391) GTEST_SKIP() << "no Kleiber wallpaper";
    const std::uint32_t cw = loaded->height * 4 / 3, cx0 = (loaded->width - cw) / 2;
    RgbaBitmap cut(cw, loaded->height);
    for (std::uint32_t y = 0; y < cut.height; ++y)
        std::copy_n(loaded->at(cx0, y), std::size_t(cw) * 4, cut.pixels.data() + std::size_t(y) * cw * 4);
    const RgbaBitmap truth = resize_image(cut, 4000, 3000, ResizeFilter::Lanczos3);
    GrayMask m(truth.width, truth.height);
    for (std::uint32_t y = 2000; y < 2700; ++y)
        for (std::uint32_t x = 1100; x < 1800; ++x)
            if (std::hypot(float(x) + 0.5f - 1450.0f, float(y) + 0.5f - 2350.0f) < 300.0f)
                m.data[std::size_t(y) * truth.width + x] = 255;
    RgbaBitmap input = truth;
    for (std::size_t i = 0; i < m.data.size(); ++i)
        if (m.data[i]) input.pixels[i * 4] = 255, input.pixels[i * 4 + 1] = 0, input.pixels[i * 4 + 2] = 255;
    const RgbaBitmap out = remove_object(input, m, false);
    EXPECT_LT(fixture::hole_error(out, truth, m), 38.0);
    EXPECT_LT(fixture::hole_seam(out, m) / fixture::hole_seam(truth, m), 1.3);
    const double kept = fixture::hole_texture(out, m) / fixture::hole_texture(truth, m);
    EXPECT_GT(kept, 0.7);
    EXPECT_LT(kept, 1.3);
}

// A brush stroke that leaves a dark object's tip (or a speck) just outside its edge on white
// ground: the fill stays the white of the ground around it, with no grey smear spread from the
// tip into the hole. Cases: the tip's width along the border and how dark it is.
TEST(ObjectRemoval, AnOddPixelOnTheBorderDoesNotSmearIntoTheFill) {
    struct Case {
        const char* what;
        std::uint32_t tip_width, tip_length;
        std::uint8_t tip;
        std::uint32_t fade = 0;  // rows on each side fading from the tip's grey to the ground
    };
    const Case cases[] = {{"a beak's tip", 9, 30, 50},
                          {"a speck", 2, 2, 20},
                          {"a grey tip", 6, 16, 120},
                          {"a blurred beak fading into the ground", 9, 40, 40, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t w = 420, h = 360;
        RgbaBitmap pic(w, h);
        std::uint64_t rng = xorshift_seed_state(9);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t v = std::uint8_t(236 + xorshift64(rng) % 5);
                pic.set_pixel(x, y, {v, v, std::uint8_t(v + 4), 255});
            }
        // The painted hole: a disc; the tip points at it from the right, ending on its border.
        const float cx = 200, cy = 180, rad = 90;
        GrayMask m(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                if (std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) < rad) m.data[std::size_t(y) * w + x] = 255;
        const std::uint32_t tip_x0 = std::uint32_t(cx + rad) - 2;
        for (std::uint32_t y = std::uint32_t(cy) - c.tip_width / 2;
             y < std::uint32_t(cy) - c.tip_width / 2 + c.tip_width; ++y)
            for (std::uint32_t x = tip_x0; x < tip_x0 + c.tip_length; ++x)
                if (!m.data[std::size_t(y) * w + x]) pic.set_pixel(x, y, {c.tip, c.tip, c.tip, 255});
        for (std::uint32_t k = 1; k <= c.fade; ++k) {
            const std::uint8_t v = std::uint8_t(c.tip + (238 - c.tip) * k / (c.fade + 1));
            for (const std::uint32_t y :
                 {std::uint32_t(cy) - c.tip_width / 2 - k, std::uint32_t(cy) - c.tip_width / 2 + c.tip_width - 1 + k})
                for (std::uint32_t x = tip_x0; x < tip_x0 + c.tip_length; ++x)
                    if (!m.data[std::size_t(y) * w + x]) pic.set_pixel(x, y, {v, v, v, 255});
        }
        const RgbaBitmap out = inpaint(pic, m, InpaintParams{});
        // The darkest painted pixel's shortfall from the ground (about 238), and how many painted
        // pixels are visibly grey.
        int darkest = 255;
        std::size_t grey = 0;
        for (std::size_t i = 0; i < m.data.size(); ++i)
            if (m.data[i] >= 128) {
                const int v = (out.pixels[i * 4] + out.pixels[i * 4 + 1] + out.pixels[i * 4 + 2]) / 3;
                darkest = std::min(darkest, v);
                grey += v < 226;
            }
        EXPECT_GT(darkest, 220);
        EXPECT_LT(grey, 20u);
    }
}

// A finely checked cloth lies on a grainy grey wall away from the hole, its two colours averaging
// to the wall's grey, so that at the coarse levels it looks like the wall. None of the hole's
// border holds its colours: the fill takes none of them. Cases: where the cloth lies.
TEST(ObjectRemoval, AColourTheBorderDoesNotHoldIsNotPastedIn) {
    struct Case {
        const char* where;
        std::uint32_t x0, y0, x1, y1;
    };
    const Case cases[] = {{"in the corner", 20, 20, 120, 120}, {"30 px above the hole", 340, 20, 440, 90}};
    const Rgba cloth[2] = {{180, 96, 180, 255}, {60, 144, 60, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::uint32_t w = 480, h = 360;
        RgbaBitmap pic(w, h);
        std::uint64_t rng = xorshift_seed_state(7);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t g = std::uint8_t(116 + xorshift64(rng) % 9);
                const bool on_cloth = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                pic.set_pixel(x, y, on_cloth ? cloth[(x + y) % 2] : Rgba{g, g, g, 255});
            }
        GrayMask m(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const float dx = (float(x) + 0.5f - 300.0f) / 90.0f, dy = (float(y) + 0.5f - 200.0f) / 80.0f;
                if (dx * dx + dy * dy < 1.0f) m.data[std::size_t(y) * w + x] = 255;
            }
        RgbaBitmap out, one;
        with_thread_limit(8, [&] { out = remove_object(pic, m, false); });
        with_thread_limit(1, [&] { one = remove_object(pic, m, false); });
        EXPECT_EQ(one, out);
        std::size_t cloth_coloured = 0, off_the_wall = 0;
        for (std::size_t i = 0; i < m.data.size(); ++i) {
            if (m.data[i] < 128) continue;
            const std::uint8_t* p = out.pixels.data() + i * 4;
            for (const Rgba& k : cloth)
                cloth_coloured += std::abs(p[0] - k[0]) + std::abs(p[1] - k[1]) + std::abs(p[2] - k[2]) < 60;
            off_the_wall += std::abs(p[0] - 120) + std::abs(p[1] - 120) + std::abs(p[2] - 120) > 30;
        }
        EXPECT_EQ(cloth_coloured, 0u);
        EXPECT_EQ(off_the_wall, 0u);
    }
}

// Flat paint: two constant colours meeting along a wavy edge, the hole across the edge. A
// copied piece of edge out of place costs more there than the smooth fill's soft edge in place:
// the fill comes at least as close to the truth as the fast fill, and keeps the edge's contrast.
TEST(ObjectRemoval, FlatPaintAcrossAnEdgeIsNoWorseThanTheFastFill) {
    const std::uint32_t w = 640, h = 480;
    RgbaBitmap truth(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float edge = 0.75f * float(x) + 40.0f + 9.0f * std::sin(float(x) * 0.045f) +
                               4.0f * std::sin(float(x) * 0.13f + 1.0f);
            truth.set_pixel(x, y, float(y) < edge ? Rgba{190, 64, 100, 255} : Rgba{240, 175, 176, 255});
        }
    struct Case {
        const char* where;
        float cx, cy, rad;
    } cases[] = {{"across the middle of the edge", 320, 290, 80}, {"the edge near its side", 260, 270, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        GrayMask m(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                if (std::hypot(float(x) + 0.5f - c.cx, float(y) + 0.5f - c.cy) < c.rad)
                    m.data[std::size_t(y) * w + x] = 255;
        RgbaBitmap pic = truth;
        for (std::size_t i = 0; i < m.data.size(); ++i)
            if (m.data[i]) pic.pixels[i * 4] = 255, pic.pixels[i * 4 + 1] = 0, pic.pixels[i * 4 + 2] = 255;
        const RgbaBitmap out = remove_object(pic, m, false);
        const RgbaBitmap fast = remove_object(pic, m, true);
        EXPECT_LE(fixture::hole_error(out, truth, m), fixture::hole_error(fast, truth, m) * 1.05 + 0.05);
        const double kept = fixture::hole_texture(out, m) / fixture::hole_texture(truth, m);
        EXPECT_GT(kept, 0.7);
        EXPECT_LT(kept, 1.3);
    }
}

// The same picture and mask give the same bits on one thread and on eight, on a pyramid of
// several levels with many tiles of the search.
TEST(ObjectRemoval, SameBitsOnOneAndEightThreads) {
    const PhotoHole p = photo_hole("forest", 300, 200, 360, 280, 180, 140, 80, 60);
    ASSERT_GT(p.truth.width, 0u);
    RgbaBitmap one, eight;
    with_thread_limit(1, [&] { one = inpaint(p.input, p.mask, InpaintParams{}); });
    with_thread_limit(8, [&] { eight = inpaint(p.input, p.mask, InpaintParams{}); });
    EXPECT_EQ(one, eight);
    EXPECT_NE(one, p.input);
}

// The removal over a hole given as a box of its mask hands back only the box it changes, which
// pasted into the picture gives the whole-picture removal byte for byte: in both modes, for holes
// on one level and on a pyramid, in a stroke, at every edge, in a picture too low for a patch
// search, and where nothing is in the hole.
TEST(ObjectRemoval, APatchOfTheHolesBoxGivesTheWholePictureRemoval) {
    struct Case {
        const char* name;
        RgbaBitmap picture;
        GrayMask mask;
    };
    const RgbaBitmap tex = texture(160, 120);
    const RgbaBitmap noise = fixture::noise_bitmap(150, 110, 9);
    const PhotoHole forest = photo_hole("forest", 300, 200, 360, 280, 180, 140, 80, 60);
    const PhotoHole meadow = photo_hole("mountains", 300, 560, 400, 160, 200, 80, 170, 4.5f);
    ASSERT_GT(forest.truth.width, 0u);
    ASSERT_GT(meadow.truth.width, 0u);
    GrayMask soft = rect_mask(160, 120, 50, 40, 70, 66, 127);  // a ring of bytes below 128 around the hole
    for (std::uint32_t y = 44; y < 60; ++y)
        for (std::uint32_t x = 55; x < 66; ++x) soft.data[std::size_t(y) * 160 + x] = 200;
    const Case cases[] = {
        {"a small hole in a texture", tex, rect_mask(160, 120, 60, 50, 67, 58)},
        {"a hole on the top-left corner", noise, rect_mask(150, 110, 0, 0, 20, 16)},
        {"a hole on the bottom-right corner", noise, rect_mask(150, 110, 120, 90, 150, 110)},
        {"a hole on a pyramid", forest.input, forest.mask},
        {"a thin stroke", meadow.input, meadow.mask},
        {"a picture too low for a patch", texture(60, 6), rect_mask(60, 6, 20, 1, 26, 4)},
        {"bytes below 128 around the hole", tex, soft},
        {"nothing in the hole", tex, GrayMask(160, 120, 127)},
    };
    for (const Case& c : cases)
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", patch search"));
            const RgbaBitmap whole = remove_object(c.picture, c.mask, fast);
            const HoleMask hole = hole_of(c.mask);
            std::atomic<float> progress{0.0f};
            const std::optional<PicturePatch> patch =
                remove_object_patch(c.picture, hole, fast, std::stop_token(), &progress);
            ASSERT_TRUE(patch);
            RgbaBitmap pasted = c.picture;
            paste_patch(pasted, *patch);
            EXPECT_EQ(pasted, whole);
            // Only the box of what changed comes back: the hole's box, grown by one for the
            // patch search, within the picture.
            const std::uint32_t grow = fast ? 0 : 1;
            const std::uint32_t bx0 = hole.x > grow ? hole.x - grow : 0, by0 = hole.y > grow ? hole.y - grow : 0;
            if (hole.mask.empty()) {
                EXPECT_TRUE(patch->pixels.empty());
            } else {
                EXPECT_GE(patch->x, bx0);
                EXPECT_GE(patch->y, by0);
                EXPECT_LE(patch->x + patch->pixels.width, std::min(hole.x + hole.mask.width + grow, c.picture.width));
                EXPECT_LE(patch->y + patch->pixels.height,
                          std::min(hole.y + hole.mask.height + grow, c.picture.height));
            }
            EXPECT_EQ(progress.load(), 1.0f);
        }
    // The same hole's box with a border of bytes outside the hole, and placed by its corner.
    HoleMask wider{40, 30, GrayMask(40, 40)};
    for (std::uint32_t y = 10; y < 25; ++y)
        for (std::uint32_t x = 12; x < 30; ++x) wider.mask.data[std::size_t(y) * 40 + x] = 255;
    const GrayMask full = rect_mask(160, 120, 52, 40, 70, 55);
    RgbaBitmap pasted = tex;
    paste_patch(pasted, *remove_object_patch(tex, wider, false, std::stop_token()));
    EXPECT_EQ(pasted, remove_object(tex, full, false));
    // A box reaching past the picture changes nothing; asked to stop, the search gives nothing.
    const std::optional<PicturePatch> past =
        remove_object_patch(tex, HoleMask{150, 0, GrayMask(20, 20, 255)}, false, {});
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->pixels.empty());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(remove_object_patch(tex, hole_of(full), false, stop.get_token()));
}

// Progress goes from 0 to 1; asked to stop half-way, the search gives no picture and ends
// without finishing its work.
TEST(ObjectRemoval, ReportsProgressAndStopsWhenAsked) {
    const PhotoHole p = photo_hole("beach", 200, 100, 600, 420, 300, 210, 150, 110);
    ASSERT_GT(p.truth.width, 0u);
    std::atomic<float> progress{-1.0f};
    ASSERT_TRUE(inpaint(p.input, p.mask, InpaintParams{}, std::stop_token(), &progress));
    EXPECT_EQ(progress.load(), 1.0f);

    std::stop_source stop;
    std::atomic<float> part{0.0f};
    std::optional<RgbaBitmap> out = p.input;
    std::thread worker([&] { out = inpaint(p.input, p.mask, InpaintParams{}, stop.get_token(), &part); });
    while (part.load() < 0.1f && out) std::this_thread::yield();
    stop.request_stop();
    worker.join();
    EXPECT_FALSE(out);
    EXPECT_LT(part.load(), 1.0f);
}

}  // namespace
}  // namespace vx
