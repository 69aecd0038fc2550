// Collages: the twelve layouts' tile rectangles worked out independently in single precision,
// photo reuse and the placeholder, rounded corners, the cover fit's scale and centre crop, the
// cells' layer records, and sizes that must not divide by zero or allocate without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/creative/collage.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/document/document_fixture.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

using fixture::noise_bitmap;

// An expected tile in canvas pixels: the top-left corner, then the size, each already rounded.
struct Rect {
    std::int32_t x, y;
    std::uint32_t w, h;
};

// Tiles are listed in the layout's own cell order, since expect_tiles pairs them with layers by
// position.
struct LayoutCase {
    std::size_t index;
    std::vector<Rect> tiles;
};

// Layer 0 is the background, so cell j is compared with layer j + 1 and n tiles need n + 1 layers.
// On a wrong count the assertion leaves this helper at once, which keeps the indexing below in
// range; the calling test still goes on to its next layout.
void expect_tiles(const Document& d, const LayoutCase& c) {
    ASSERT_EQ(d.layers.size(), c.tiles.size() + 1) << "layout " << c.index;
    for (std::size_t j = 0; j < c.tiles.size(); ++j) {
        const Layer& l = d.layers[j + 1];
        EXPECT_EQ(l.x, c.tiles[j].x) << "layout " << c.index << " cell " << j;
        EXPECT_EQ(l.y, c.tiles[j].y) << "layout " << c.index << " cell " << j;
        EXPECT_EQ(l.width(), c.tiles[j].w) << "layout " << c.index << " cell " << j;
        EXPECT_EQ(l.height(), c.tiles[j].h) << "layout " << c.index << " cell " << j;
    }
}

TEST(CollageLayouts, NamesAndOrder) {
    const char* names[] = {"1",   "2 side", "2 stack", "3 cols", "3 rows", "1+2",
                           "2+1", "2x2",    "1+3",     "Big+3",  "2x3",    "3x3"};
    const std::size_t cells[] = {1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 6, 9};
    // Has to hold before the loop, which indexes twelve entries of the table.
    ASSERT_EQ(collage_layouts().size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(collage_layouts()[i].name, names[i]);
        EXPECT_EQ(collage_layouts()[i].cells.size(), cells[i]) << names[i];
        // Compares addresses: the lookup hands back the table's own entry, not a copy.
        EXPECT_EQ(&collage_layout(i), &collage_layouts()[i]);
    }
    // Twelve is one past the last index and falls back to the first layout.
    EXPECT_EQ(collage_layout(12).name, "1");
    // Compared exactly: the thirds are the nearest single-precision values, and a change in their
    // last digit could tip a tile's rounding.
    EXPECT_EQ(collage_layouts()[3].cells[1].x, 0.33333334f);
    EXPECT_EQ(collage_layouts()[3].cells[2].x, 0.6666667f);
}

// The start-up canvas (2048 square, spacing 0.015) and the tall preset with the widest spacing.
TEST(CollageLayouts, TileRectanglesOfEveryLayout) {
    // The gap is 0.015 x 2048 = 30.72. A tile gives up a whole gap at a canvas edge and half a gap
    // at an inner edge, and is rounded only at the end. In three columns the outer tiles are
    // 682.67 - 30.72 - 15.36 = 636.59, so 637 wide, while the middle one loses two halves: 651.95,
    // so 652, starting at 682.67 + 15.36 = 698.03. Layout 9 splits at 0.66 rather than two thirds:
    // 1351.68 - 46.08 = 1305.6 gives 1306.
    const std::vector<LayoutCase> square{
        {0, {{31, 31, 1987, 1987}}},
        {1, {{31, 31, 978, 1987}, {1039, 31, 978, 1987}}},
        {2, {{31, 31, 1987, 978}, {31, 1039, 1987, 978}}},
        {3, {{31, 31, 637, 1987}, {698, 31, 652, 1987}, {1381, 31, 637, 1987}}},
        {4, {{31, 31, 1987, 637}, {31, 698, 1987, 652}, {31, 1381, 1987, 637}}},
        {5, {{31, 31, 978, 1987}, {1039, 31, 978, 978}, {1039, 1039, 978, 978}}},
        {6, {{31, 31, 978, 978}, {1039, 31, 978, 978}, {31, 1039, 1987, 978}}},
        {7, {{31, 31, 978, 978}, {1039, 31, 978, 978}, {31, 1039, 978, 978}, {1039, 1039, 978, 978}}},
        {8, {{31, 31, 1987, 1183}, {31, 1244, 637, 773}, {698, 1244, 652, 773}, {1381, 1244, 637, 773}}},
        {9, {{31, 31, 1306, 1987}, {1367, 31, 650, 637}, {1367, 698, 650, 652}, {1367, 1381, 650, 637}}},
        {10,
         {{31, 31, 978, 637},
          {1039, 31, 978, 637},
          {31, 698, 978, 652},
          {1039, 698, 978, 652},
          {31, 1381, 978, 637},
          {1039, 1381, 978, 637}}},
        {11,
         {{31, 31, 637, 637},
          {698, 31, 652, 637},
          {1381, 31, 637, 637},
          {31, 698, 637, 652},
          {698, 698, 652, 652},
          {1381, 698, 637, 652},
          {31, 1381, 637, 637},
          {698, 1381, 652, 637},
          {1381, 1381, 637, 637}}},
    };
    // The gap is 0.08 x 1215 = 97.2 on both axes, although the canvas is 2160 high. Two columns
    // are 607.5 - 97.2 - 48.6 = 461.7, so 462 wide, the second starting at 607.5 + 48.6 = 656.1.
    // The middle of three rows is 720 - 97.2 = 622.8, so 623, and the outer ones are 574.2, so
    // 574.
    const std::vector<LayoutCase> tall{
        {0, {{97, 97, 1021, 1966}}},
        {1, {{97, 97, 462, 1966}, {656, 97, 462, 1966}}},
        {2, {{97, 97, 1021, 934}, {97, 1129, 1021, 934}}},
        {3, {{97, 97, 259, 1966}, {454, 97, 308, 1966}, {859, 97, 259, 1966}}},
        {4, {{97, 97, 1021, 574}, {97, 769, 1021, 623}, {97, 1489, 1021, 574}}},
        {5, {{97, 97, 462, 1966}, {656, 97, 462, 934}, {656, 1129, 462, 934}}},
        {6, {{97, 97, 462, 934}, {656, 97, 462, 934}, {97, 1129, 1021, 934}}},
        {7, {{97, 97, 462, 934}, {656, 97, 462, 934}, {97, 1129, 462, 934}, {656, 1129, 462, 934}}},
        {8, {{97, 97, 1021, 1150}, {97, 1345, 259, 718}, {454, 1345, 308, 718}, {859, 1345, 259, 718}}},
        {9, {{97, 97, 656, 1966}, {851, 97, 267, 574}, {851, 769, 267, 623}, {851, 1489, 267, 574}}},
        {10,
         {{97, 97, 462, 574},
          {656, 97, 462, 574},
          {97, 769, 462, 623},
          {656, 769, 462, 623},
          {97, 1489, 462, 574},
          {656, 1489, 462, 574}}},
        {11,
         {{97, 97, 259, 574},
          {454, 97, 308, 574},
          {859, 97, 259, 574},
          {97, 769, 259, 623},
          {454, 769, 308, 623},
          {859, 769, 259, 623},
          {97, 1489, 259, 574},
          {454, 1489, 308, 574},
          {859, 1489, 259, 574}}},
    };
    // No photos are needed: a cell without one still gets its tile, filled with the placeholder.
    for (const LayoutCase& c : square)
        expect_tiles(render_collage({}, collage_layout(c.index), {2048, 2048, 0.015f, 0.0f, {1, 2, 3, 255}}), c);
    for (const LayoutCase& c : tall)
        expect_tiles(render_collage({}, collage_layout(c.index), {1215, 2160, 0.08f, 0.0f, {1, 2, 3, 255}}), c);
}

TEST(RenderCollage, ThreeColumnsWithoutSpacingRoundPositionsAndSizesApart) {
    // A third of 2048 is 682.67, so each width rounds to 683, while the starts 682.67 and 1365.33
    // round to 683 and 1365. The middle tile therefore overlaps the last by one pixel column, and
    // the last still ends at 1365 + 683 = 2048. Deriving widths from rounded edges would give 682
    // for the middle one and fail here.
    const Document d = render_collage({}, collage_layout(3), {2048, 2048, 0.0f, 0.0f, {0, 0, 0, 255}});
    expect_tiles(d, {3, {{0, 0, 683, 2048}, {683, 0, 683, 2048}, {1365, 0, 683, 2048}}});
}

TEST(RenderCollage, BackgroundAndCellLayers) {
    // A single flat colour, so scaling and cropping cannot change the pixel checked in the middle
    // of each cell.
    const std::vector<RgbaBitmap> photos{RgbaBitmap::filled(40, 30, {10, 200, 30, 255})};
    const Document d = render_collage(photos, collage_layout(7), {400, 300, 0.02f, 0.0f, {233, 228, 218, 255}});
    EXPECT_EQ(d.width, 400u);
    EXPECT_EQ(d.height, 300u);
    ASSERT_EQ(d.layers.size(), 5u);
    const Layer& bg = d.layers[0];
    EXPECT_EQ(bg.name, "Background");
    EXPECT_EQ(bg.kind, LayerKind::Background);
    EXPECT_EQ(bg.width(), 400u);
    // The far corner pixel shows that the background fills the whole canvas, under the gaps too.
    EXPECT_EQ(bg.bitmap->pixel(399, 299), (Rgba{233, 228, 218, 255}));
    for (std::size_t j = 1; j < d.layers.size(); ++j) {
        const Layer& l = d.layers[j];
        // Cell names count from 1, which matches the layer index because the background takes 0.
        EXPECT_EQ(l.name, "Cell " + std::to_string(j));
        EXPECT_EQ(l.kind, LayerKind::Photo);
        // Ids have to rise strictly from the background upwards, so no two layers share one.
        EXPECT_GT(l.id, d.layers[j - 1].id);
        document_fixture::expect_default_fields(l);
        EXPECT_EQ(l.bitmap->pixel(l.width() / 2, l.height() / 2), (Rgba{10, 200, 30, 255}));
    }
}

TEST(RenderCollage, PhotosAreReusedInTurnAndNoPhotosGiveThePlaceholder) {
    // Three photos of different noise for four cells, so a wrong choice of photo shows up in the
    // pixels.
    const std::vector<RgbaBitmap> photos{noise_bitmap(90, 70, 1), noise_bitmap(60, 80, 2), noise_bitmap(50, 50, 3)};
    const Document d = render_collage(photos, collage_layout(7), {600, 600, 0.015f, 0.0f, {0, 0, 0, 255}});
    ASSERT_EQ(d.layers.size(), 5u);
    // The bitmaps can be compared whole because the four cells of this square canvas have equal
    // sizes.
    EXPECT_EQ(*d.layers[4].bitmap, *d.layers[1].bitmap);  // the fourth cell shows the first photo again
    EXPECT_NE(*d.layers[2].bitmap, *d.layers[1].bitmap);
    // With corners at 0 a tile is exactly the cover fit of its photo, with nothing masked
    // afterwards.
    EXPECT_EQ(*d.layers[1].bitmap, fit_cover(photos[0], d.layers[1].width(), d.layers[1].height()));

    const Document empty = render_collage({}, collage_layout(11), {300, 300, 0.015f, 0.0f, {0, 0, 0, 255}});
    ASSERT_EQ(empty.layers.size(), 10u);
    for (std::size_t j = 1; j < empty.layers.size(); ++j)
        EXPECT_EQ(*empty.layers[j].bitmap,
                  RgbaBitmap::filled(empty.layers[j].width(), empty.layers[j].height(), kCollagePlaceholder));
}

// Corners 1 on a 500 x 300 tile: radius 150, so the short sides are semicircles.
TEST(RenderCollage, RoundedCorners) {
    // Without spacing the tile is the whole canvas, and the radius is half its shorter side, 300 /
    // 2.
    const Document d = render_collage({}, collage_layout(0), {500, 300, 0.0f, 1.0f, {0, 0, 0, 255}});
    const RgbaBitmap& t = *d.layers[1].bitmap;
    ASSERT_EQ(t.width, 500u);
    ASSERT_EQ(t.height, 300u);
    struct Probe {
        std::uint32_t x, y;
        std::uint8_t alpha;
    };
    // Expected: trunc(255 x clamp(150 - distance past the straight part + 0.5, 0, 1)).
    const Probe probes[] = {
        {0, 0, 0},       {499, 299, 0},  {250, 0, 255}, {250, 299, 255}, {150, 150, 255}, {0, 150, 254},
        {499, 149, 254}, {10, 100, 255}, {20, 40, 0},   {43, 44, 150},   {456, 44, 150},
    };
    for (const Probe& p : probes) EXPECT_EQ(t.pixel(p.x, p.y)[3], p.alpha) << p.x << "," << p.y;
    EXPECT_EQ(t.pixel(250, 0)[0], kCollagePlaceholder[0]);
}

TEST(RenderCollage, SameResultOnOneThread) {
    const std::vector<RgbaBitmap> photos{noise_bitmap(300, 200, 4), noise_bitmap(120, 260, 5)};
    const CollageParams params{700, 500, 0.03f, 0.4f, {20, 30, 40, 255}};
    const Document many = render_collage(photos, collage_layout(9), params);
    Document one;
    // Only this second rendering is limited to one thread; the first ran under the usual limit.
    // Every layer must match byte for byte, so the split of work may not affect rounding.
    with_thread_limit(1, [&] { one = render_collage(photos, collage_layout(9), params); });
    ASSERT_EQ(one.layers.size(), many.layers.size());
    for (std::size_t j = 0; j < many.layers.size(); ++j) EXPECT_EQ(*one.layers[j].bitmap, *many.layers[j].bitmap);
}

// The shared photos lay out bit for bit as the same photos held by value, over every layout,
// with and without photos and corners; an empty handle lays out as an empty photo.
TEST(RenderCollage, SharedPhotosLayOutAsThePhotosThemselves) {
    const std::vector<RgbaBitmap> photos{noise_bitmap(300, 200, 6), noise_bitmap(120, 260, 7), noise_bitmap(64, 64, 8)};
    std::vector<SharedBitmap> shared;
    // Each handle owns a copy of its photo, so the comparison below is of pixels and not of shared
    // storage.
    for (const RgbaBitmap& p : photos) shared.push_back(std::make_shared<const RgbaBitmap>(p));
    struct Case {
        std::size_t photos;
        float corners;
    } cases[] = {{0, 0.0f}, {1, 0.0f}, {3, 0.0f}, {3, 0.5f}};
    // The cases cover the placeholder (0 photos), one photo repeated, and three photos with square
    // and with rounded corners, each over every layout.
    for (std::size_t layout = 0; layout < collage_layouts().size(); ++layout)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "layout " << layout << ", " << c.photos << " photos, corners " << c.corners);
            const CollageParams params{640, 480, 0.02f, c.corners, {20, 30, 40, 255}};
            const Document held = render_collage(std::span(photos).first(c.photos), collage_layout(layout), params);
            const Document made =
                render_shared_collage(std::span(shared).first(c.photos), collage_layout(layout), params);
            ASSERT_EQ(made.layers.size(), held.layers.size());
            for (std::size_t j = 0; j < held.layers.size(); ++j) {
                EXPECT_EQ(made.layers[j].x, held.layers[j].x);
                EXPECT_EQ(made.layers[j].y, held.layers[j].y);
                EXPECT_EQ(*made.layers[j].bitmap, *held.layers[j].bitmap) << j;
            }
        }
    // A list holding one empty photo is not an empty list: the cells have a photo to show, but it
    // has no pixels. An empty handle must take the same path instead of being dereferenced.
    const std::vector<RgbaBitmap> none{RgbaBitmap()};
    const std::vector<SharedBitmap> no_handle{SharedBitmap()};
    const Document held = render_collage(none, collage_layout(1), {200, 100, 0.0f, 0.0f, {1, 2, 3, 255}});
    const Document made = render_shared_collage(no_handle, collage_layout(1), {200, 100, 0.0f, 0.0f, {1, 2, 3, 255}});
    ASSERT_EQ(made.layers.size(), held.layers.size());
    for (std::size_t j = 0; j < held.layers.size(); ++j) EXPECT_EQ(*made.layers[j].bitmap, *held.layers[j].bitmap) << j;
}

TEST(RenderCollage, EmptyTinyAndOversizedCanvases) {
    struct Case {
        std::uint32_t w, h;
        float spacing, corners;
        std::uint32_t want_w, want_h;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero sides, gaps wider than the tiles, NaN and huge settings must all still give nine tiles.
    // The last row is scaled by 32768 / 100000, so its height 40 becomes 13.1 and then 13.
    const Case cases[] = {
        {0, 0, 0.015f, 0.5f, 0, 0},          {0, 500, 0.015f, 0.0f, 0, 500},
        {1, 1, 0.08f, 1.0f, 1, 1},           {3, 2, 0.5f, 0.2f, 3, 2},
        {64, 64, nan, nan, 64, 64},          {64, 64, 1e30f, 1e30f, 64, 64},
        {100000, 40, 0.0f, 0.0f, 32768, 13},  // past the import limits: shrunk in proportion
    };
    // With nine cells and two photos, the empty one is used in turn with the real one on every
    // canvas.
    const std::vector<RgbaBitmap> photos{noise_bitmap(5, 7, 6), RgbaBitmap()};
    for (const Case& c : cases) {
        const Document d = render_collage(photos, collage_layout(11), {c.w, c.h, c.spacing, c.corners, {9, 9, 9, 255}});
        EXPECT_EQ(d.width, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(d.height, c.want_h) << c.w << "x" << c.h;
        ASSERT_EQ(d.layers.size(), 10u);
        for (std::size_t j = 1; j < d.layers.size(); ++j) {
            const Layer& l = d.layers[j];
            EXPECT_GE(l.width(), 1u);
            EXPECT_GE(l.height(), 1u);
            // Tiles are at least one pixel each way even on a canvas with a zero side, so the
            // upper bound is raised to 1 there.
            EXPECT_LE(l.width(), std::max(c.want_w, 1u));
            EXPECT_LE(l.height(), std::max(c.want_h, 1u));
        }
    }
}

TEST(FitCover, ScalesByTheShortFallAndKeepsTheCentre) {
    // Three vertical bands: a wide photo in a tall cell is scaled by the height and shows the middle band.
    RgbaBitmap wide(300, 60);
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < 300; ++x)
            wide.set_pixel(x, y,
                           x < 100   ? Rgba{255, 0, 0, 255}
                           : x < 200 ? Rgba{0, 255, 0, 255}
                                     : Rgba{0, 0, 255, 255});
    // The scale is the larger of 40 / 300 and 120 / 60, so 2, giving 600 x 120. The crop starts at
    // (600 - 40) / 2 = 280 and shows source columns 140 to 160, far enough inside the green band
    // that the filter never reaches red or blue.
    const RgbaBitmap tall = fit_cover(wide, 40, 120);
    ASSERT_EQ(tall.width, 40u);
    ASSERT_EQ(tall.height, 120u);
    for (std::uint32_t y = 0; y < 120; y += 7)
        for (std::uint32_t x = 0; x < 40; x += 3) EXPECT_EQ(tall.pixel(x, y), (Rgba{0, 255, 0, 255})) << x << "," << y;

    // The crop of the Lanczos3 enlargement to (max(a, ceil(pw s)), max(b, ceil(ph s))).
    const RgbaBitmap photo = noise_bitmap(37, 23, 7);
    const RgbaBitmap scaled = resize_image(photo, 129, 80, ResizeFilter::Lanczos3);  // s = 80 / 23
    // Here 80 / 23 = 3.48 beats 90 / 37 = 2.43, and 37 x 3.48 = 128.7 is rounded up to 129. The 39
    // spare columns halve to 19.5, cut to the offset 19 used below; noise makes a shift of one
    // column visible.
    const RgbaBitmap fit = fit_cover(photo, 90, 80);
    ASSERT_EQ(fit.width, 90u);
    ASSERT_EQ(fit.height, 80u);
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 90; ++x) ASSERT_EQ(fit.pixel(x, y), scaled.pixel(x + 19, y)) << x << "," << y;
}

TEST(FitCover, DegenerateSizesAndVeryThinPhotos) {
    // A target with a zero side gives a bitmap with that zero side, even from a real photo.
    EXPECT_EQ(fit_cover(noise_bitmap(4, 4, 8), 0, 9).width, 0u);
    EXPECT_EQ(fit_cover(noise_bitmap(4, 4, 8), 9, 0).height, 0u);
    // A photo without pixels, whether both sides or just one is zero, gives an untouched bitmap of
    // the requested size.
    EXPECT_EQ(fit_cover(RgbaBitmap(), 6, 5), RgbaBitmap(6, 5));
    EXPECT_EQ(fit_cover(RgbaBitmap(0, 40), 6, 5), RgbaBitmap(6, 5));
    // A 1 x 40000 photo covering 2000 x 2000 would need a 2000 x 80,000,000 enlargement.
    const RgbaBitmap thread = RgbaBitmap::filled(1, 40000, {50, 60, 70, 255});
    // The full enlargement would take about 640 GB at four bytes a pixel, so the fit has to avoid
    // building it. The flat colour makes the expected pixel independent of how that is done.
    const RgbaBitmap fit = fit_cover(thread, 2000, 2000);
    ASSERT_EQ(fit.width, 2000u);
    ASSERT_EQ(fit.height, 2000u);
    EXPECT_EQ(fit.pixel(1000, 1000), (Rgba{50, 60, 70, 255}));
}

}  // namespace
}  // namespace vx
