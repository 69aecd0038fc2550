// Canvas geometry: mirroring, resizing, quarter turns, free rotation and its sampler,
// straightening, cropping and fitting to a ratio, on their main paths and odd sizes, with the
// refusals that leave a document unchanged, and copy-on-write of pixels snapshots share.
#include "engine/document/geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/document/composite.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/document/document_fixture.hpp"

namespace vx {
namespace {

// Every pixel different: red = column, green = row, blue from both, opaque.
RgbaBitmap pattern(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    // The factors 7 and 11 are odd, so red takes 256 different values along a row and green 256
    // down a column before they repeat. On larger pictures the pattern comes back every 256
    // columns and rows, blue included.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y,
                        {std::uint8_t(x * 7 + 1), std::uint8_t(y * 11 + 2), std::uint8_t((x * 3 + y * 5) & 0xff), 255});
    return b;
}

// Takes the bitmap by value: a caller passing a named bitmap keeps its own to compare with, and a
// temporary is moved on. Each call makes a layer with a fresh id.
Layer photo(RgbaBitmap b, std::int32_t x = 0, std::int32_t y = 0, LayerKind kind = LayerKind::Photo) {
    return new_layer_from_image("p", kind, std::move(b), x, y);
}

using document_fixture::doc_of;

// Everything geometry may change, to prove a refused operation changed nothing.
void expect_same(const Document& a, const Document& b) {
    // A failed ASSERT leaves only this helper, not the calling test. These three guard the loop,
    // which would index past b.layers if the counts differed.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const Layer& p = a.layers[i];
        const Layer& q = b.layers[i];
        // With the ids compared as well, a layer replaced by an equal one counts as a change.
        EXPECT_EQ(p.id, q.id);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        EXPECT_EQ(p.sx, q.sx);
        EXPECT_EQ(p.sy, q.sy);
        EXPECT_EQ(p.rotation, q.rotation);
        EXPECT_EQ(p.text, q.text);
        EXPECT_EQ(p.shape, q.shape);
        // Both have a bitmap or neither has; that is what allows the block below to test p alone
        // and then dereference both.
        ASSERT_EQ(bool(p.bitmap), bool(q.bitmap));
        if (p.bitmap) {
            EXPECT_TRUE(*p.bitmap == *q.bitmap) << "layer " << i;
        }
    }
}

// A snapshot as the undo history keeps it: layers copied, pixels shared.
Document snapshot(const Document& d) { return Document{d.layers, d.width, d.height}; }

// Deep copy of the pixels, to check the snapshot's pixels afterwards.
std::vector<RgbaBitmap> pixels_of(const Document& d) {
    std::vector<RgbaBitmap> out;
    // Dereferencing copies the pixels themselves, where copying the pointer would only add an
    // owner. A layer without a bitmap adds an empty one, so index i still means layer i.
    for (const Layer& l : d.layers) out.push_back(l.bitmap ? *l.bitmap : RgbaBitmap{});
    return out;
}

// ---- mirroring

TEST(GeometryFlip, LayerFlipMirrorsOddSizedBitmapInBothDirections) {
    // Both sides are odd, so the middle column 2 and the middle row 1 must stay in place while the
    // others trade.
    const RgbaBitmap src = pattern(5, 3);
    for (bool horizontal : {true, false}) {
        Layer l = photo(src, 7, 9);
        l.flip(horizontal);
        ASSERT_EQ(l.width(), 5u);
        ASSERT_EQ(l.height(), 3u);
        // A layer's own flip mirrors the pixels inside its box and leaves the position alone;
        // moving layers across the canvas is left to Document::flip.
        EXPECT_EQ(l.x, 7);
        EXPECT_EQ(l.y, 9);
        // Column x shows source column 4 - x, or row y source row 2 - y: pixel (0, 0) comes from
        // (4, 0) in one direction and from (0, 2) in the other.
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < 5; ++x)
                EXPECT_EQ(l.bitmap->pixel(x, y), horizontal ? src.pixel(4 - x, y) : src.pixel(x, 2 - y))
                    << (horizontal ? "h " : "v ") << x << "," << y;
    }
}

TEST(GeometryFlip, LayerFlipLeavesSharedPixelsAndEmptyLayersAlone) {
    Layer l = photo(pattern(4, 4));
    const SharedBitmap held = l.bitmap;  // an undo snapshot's reference
    // A copy of the pixels is needed, since a write through the shared bitmap would change held
    // itself and leave nothing to compare it with.
    const RgbaBitmap before = *held;
    l.flip(true);
    EXPECT_TRUE(*held == before);
    // held was a second owner, so the flipped pixels had to go into a bitmap of l's own.
    EXPECT_NE(l.bitmap.get(), held.get());
    EXPECT_EQ(l.bitmap->pixel(0, 0), before.pixel(3, 0));

    Layer empty;
    empty.flip(true);  // no bitmap at all
    EXPECT_FALSE(empty.bitmap);
    // A bitmap may exist and still hold no pixels. With a width of 0 there is no row to reverse,
    // and the height of 6 must survive.
    Layer zero = photo(RgbaBitmap(0, 6));
    zero.flip(false);
    EXPECT_EQ(zero.height(), 6u);
}

TEST(GeometryFlip, DocumentFlipMovesLayersAndTwiceRestoresEverything) {
    Document d =
        doc_of(100, 80, {photo(pattern(100, 80)), photo(pattern(21, 13), 10, 5), photo(pattern(3, 3), -4, 70)});
    d.layers[1].rotation = 30.0f;
    // The snapshot shares its bitmaps with d, so the flips below start on pixels that have two
    // owners; before_px holds the copies that show whether those were written.
    const Document before = snapshot(d);
    const auto before_px = pixels_of(d);

    d.flip(true);
    // The new x is canvas width - layer width - old x, here 100 - 21 - 10 = 69. The same rule
    // sends the layer at -4 to 101, wholly outside the canvas, and it is kept there.
    EXPECT_EQ(d.layers[1].x, 100 - 21 - 10);
    EXPECT_EQ(d.layers[1].y, 5);
    EXPECT_EQ(d.layers[2].x, 100 - 3 + 4);
    // Mirrored, a clockwise turn shows counter-clockwise.
    EXPECT_EQ(d.layers[1].rotation, -30.0f);
    EXPECT_EQ(d.layers[1].bitmap->pixel(0, 0), before_px[1].pixel(20, 0));

    // The second mirror turns the sign of the angle back, because two mirrors along different axes
    // amount to a half turn, which keeps the sense of rotation. The y follows the same rule as x:
    // 80 - 13 - 5 = 62.
    d.flip(false);
    EXPECT_EQ(d.layers[1].y, 80 - 13 - 5);
    EXPECT_EQ(d.layers[1].rotation, 30.0f);
    // With the two calls above this makes two flips per axis. The axes do not affect each other,
    // so the order in which they are undone is free.
    d.flip(false);
    d.flip(true);
    expect_same(d, before);
    // The snapshot kept its own pixels all along.
    for (std::size_t i = 0; i < before.layers.size(); ++i) EXPECT_TRUE(*before.layers[i].bitmap == before_px[i]);
}

TEST(GeometryFlip, FlatPictureIsMirrored) {
    // The small layer sits off centre: it covers columns 1 to 3 and must cover 5 to 7 after the
    // flip (9 - 3 - 1 = 5). Comparing flattened pictures tests pixels and positions together, so a
    // layer mirrored but not moved would fail.
    Document d = doc_of(9, 7, {photo(RgbaBitmap::filled(9, 7, {0, 0, 0, 255})), photo(pattern(3, 2), 1, 4)});
    const RgbaBitmap flat = flatten_document(d);
    d.flip(true);
    const RgbaBitmap mirrored = flatten_document(d);
    for (std::uint32_t y = 0; y < 7; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) EXPECT_EQ(mirrored.pixel(x, y), flat.pixel(8 - x, y));
}

TEST(GeometryFlip, ShapePointsFollowThePixels) {
    Layer l = photo(RgbaBitmap(40, 30), 0, 0, LayerKind::Shape);
    l.shape = ShapeSpec{ShapeKind::Arrow, {255, 0, 0, 255}, 3.0f, false, {5.0f, 6.0f}, {30.0f, 20.0f}};
    l.flip(true);
    // Points are continuous positions in the bitmap, so x becomes 40 - x without the extra -1 that
    // pixel indices need: 5 gives 35 and 30 gives 10.
    EXPECT_EQ(l.shape->a, (std::array<float, 2>{35.0f, 6.0f}));
    EXPECT_EQ(l.shape->b, (std::array<float, 2>{10.0f, 20.0f}));
    l.flip(false);
    // The vertical flip changes y alone, 30 - 6 = 24; x keeps the result of the first flip.
    EXPECT_EQ(l.shape->a, (std::array<float, 2>{35.0f, 24.0f}));
}

// ---- quarter turns

TEST(GeometryRotate90, TurnsCanvasLayerPositionsAndPixels) {
    Document d = doc_of(1200, 800, {photo(pattern(100, 50))});
    d.rotate_90(true);
    EXPECT_EQ(d.width, 800u);
    EXPECT_EQ(d.height, 1200u);
    const Layer& l = d.layers[0];
    // Clockwise, the new x is old canvas height - layer height - old y, 800 - 50 - 0 = 750, and
    // the new y is the old x. The layer at the top left therefore ends at the top right of the
    // 800-wide canvas.
    EXPECT_EQ(l.x, 750);
    EXPECT_EQ(l.y, 0);
    EXPECT_EQ(l.width(), 50u);
    EXPECT_EQ(l.height(), 100u);

    // Pixel mapping on an odd size, both directions.
    const RgbaBitmap src = pattern(5, 3);
    for (bool cw : {true, false}) {
        Document s = doc_of(20, 10, {photo(src, 2, 1)});
        s.rotate_90(cw);
        const RgbaBitmap& out = *s.layers[0].bitmap;
        ASSERT_EQ(out.width, 3u);
        ASSERT_EQ(out.height, 5u);
        for (std::uint32_t j = 0; j < 3; ++j)
            for (std::uint32_t i = 0; i < 5; ++i) {
                // Clockwise, source row j becomes column 2 - j and source column i becomes row i;
                // the other way, row j becomes column j and column i becomes row 4 - i. Source
                // pixel (0, 0) lands at the top right (2, 0) or at the bottom left (0, 4).
                if (cw) EXPECT_EQ(out.pixel(2 - j, i), src.pixel(i, j));
                else EXPECT_EQ(out.pixel(j, 4 - i), src.pixel(i, j));
            }
        // The 20 x 10 canvas is 10 wide after the turn. Clockwise, the layer at (2, 1) goes to (10
        // - 3 - 1, 2) = (6, 2); counter-clockwise to (1, 20 - 5 - 2) = (1, 13).
        EXPECT_EQ(s.layers[0].x, cw ? 10 - 3 - 1 : 1);
        EXPECT_EQ(s.layers[0].y, cw ? 2 : 20 - 5 - 2);
    }
}

TEST(GeometryRotate90, RoundTripsRestoreTheDocument) {
    // The second layer sticks out at the top and on the right. Clockwise it moves to (23 - 4 + 2,
    // 30) = (21, 30), whole numbers throughout, which is why the way back can restore it exactly.
    // The third has no bitmap.
    Document d = doc_of(37, 23, {photo(pattern(37, 23)), photo(pattern(9, 4), 30, -2), Layer{}});
    d.layers[1].sx = 2.0f;
    d.layers[1].sy = 0.5f;
    const Document before = snapshot(d);

    d.rotate_90(true);
    // The bitmap's axes traded places, and so did its own scale factors.
    EXPECT_EQ(d.layers[1].sx, 0.5f);
    EXPECT_EQ(d.layers[1].sy, 2.0f);
    d.rotate_90(false);
    expect_same(d, before);

    d.rotate_90(true);
    d.rotate_90(true);
    // Half a turn reverses both axes, so (0, 0) must show the old (36, 22). The pixels are copied
    // out because the turns that follow change the layer.
    const RgbaBitmap half = *d.layers[0].bitmap;
    for (std::uint32_t y = 0; y < 23; ++y)
        for (std::uint32_t x = 0; x < 37; ++x)
            EXPECT_EQ(half.pixel(x, y), before.layers[0].bitmap->pixel(36 - x, 22 - y));
    d.rotate_90(true);
    d.rotate_90(true);
    expect_same(d, before);
}

TEST(GeometryRotate90, TurnedPictureMatchesTheFlatPicture) {
    // A rotated layer keeps its on-screen placement relative to the turned canvas.
    Document d = doc_of(40, 30, {photo(RgbaBitmap::filled(40, 30, {0, 0, 0, 255})), photo(pattern(6, 10), 8, 4)});
    // Turned by 90 degrees about its centre (11, 9), the 6 x 10 bitmap covers columns 6 to 15 and
    // rows 6 to 11. Its edges fall on whole pixels, so the two flat pictures can be compared
    // exactly.
    d.layers[1].rotation = 90.0f;
    const RgbaBitmap flat = flatten_document(d);
    d.rotate_90(true);
    const RgbaBitmap turned = flatten_document(d);
    ASSERT_EQ(turned.width, 30u);
    // Canvas pixel (x, y) moves to (29 - y, x) on the 30-wide turned canvas: the top left (0, 0)
    // goes to the top right (29, 0).
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) EXPECT_EQ(turned.pixel(29 - y, x), flat.pixel(x, y)) << x << "," << y;
}

// ---- resize

TEST(GeometryResize, HalvesWidthsPositionsAndTextSizes) {
    Layer text = photo(RgbaBitmap::filled(200, 100, {255, 255, 255, 255}), 300, 400, LayerKind::Text);
    text.text = default_text_spec();
    text.text->size = 96.0f;
    Document d = doc_of(1080, 1080, {photo(pattern(1080, 1080)), text, photo(pattern(1, 1), 7, 9)});
    // Only the width is halved, so the two axes have different factors, 0.5 and 1, and using one
    // for the other would show.
    d.resize(540, 1080, ResizeFilter::Lanczos3);
    EXPECT_EQ(d.width, 540u);
    EXPECT_EQ(d.height, 1080u);
    EXPECT_EQ(d.layers[0].width(), 540u);
    EXPECT_EQ(d.layers[0].height(), 1080u);
    EXPECT_EQ(d.layers[1].width(), 100u);
    EXPECT_EQ(d.layers[1].x, 150);
    EXPECT_EQ(d.layers[1].y, 400);
    // The text size takes the factor 0.5, giving 48; the vertical factor would leave 96 and the
    // mean of the two would give 72.
    EXPECT_FLOAT_EQ(d.layers[1].text->size, 48.0f);
    // A one-pixel layer stays one pixel; x = 3.5 rounds away from zero.
    EXPECT_EQ(d.layers[2].width(), 1u);
    EXPECT_EQ(d.layers[2].height(), 1u);
    EXPECT_EQ(d.layers[2].x, 4);
}

TEST(GeometryResize, RefusesSizesBeyondTheLimitsAndKeepsSharedPixels) {
    // The second layer is far wider than the canvas, so a canvas size within the limits can still
    // push that layer past them. A resize must therefore test the layers as well before it changes
    // anything.
    Document d = doc_of(100, 50, {photo(pattern(100, 50)), photo(pattern(3000, 10), -10, 0)});
    const Document before = snapshot(d);
    const auto before_px = pixels_of(d);

    d.resize(40000, 50, ResizeFilter::Lanczos3);  // canvas side past 32768
    expect_same(d, before);
    // Both sides are below 32768, so here it is the pixel count that leads to the refusal.
    d.resize(20000, 10000, ResizeFilter::Lanczos3);  // 200 million pixels
    expect_same(d, before);
    d.resize(1100, 50, ResizeFilter::Lanczos3);  // the 3000-wide layer would become 33000 wide
    expect_same(d, before);

    d.resize(0, 0, ResizeFilter::Triangle);  // zero sides count as 1
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    // The refused calls could not have touched the shared pixels; the resize to 1 x 1 went
    // through, so it is the one this check is about.
    for (std::size_t i = 0; i < before.layers.size(); ++i) EXPECT_TRUE(*before.layers[i].bitmap == before_px[i]);

    // A default document is 0 x 0, so a factor of new over old side has no finite value; the new
    // size is taken all the same.
    Document empty;
    empty.resize(10, 20, ResizeFilter::Lanczos3);
    EXPECT_EQ(empty.width, 10u);
    EXPECT_EQ(empty.height, 20u);
}

TEST(GeometryResize, ShapeSpecScalesWithItsPixels) {
    Layer s = photo(RgbaBitmap(60, 40), 10, 10, LayerKind::Shape);
    s.shape = ShapeSpec{ShapeKind::Rect, {0, 0, 255, 255}, 4.0f, false, {10.0f, 8.0f}, {50.0f, 30.0f}};
    Document d = doc_of(200, 100, {s});
    d.resize(100, 100, ResizeFilter::Lanczos3);
    // The points scale per axis, by 0.5 across and 1 down: (10, 8) becomes (5, 8) and (50, 30)
    // becomes (25, 30).
    EXPECT_EQ(d.layers[0].shape->a, (std::array<float, 2>{5.0f, 8.0f}));
    EXPECT_EQ(d.layers[0].shape->b, (std::array<float, 2>{25.0f, 30.0f}));
    // The line width has no direction of its own and takes the 0.5, as a text size does: 4 becomes
    // 2.
    EXPECT_FLOAT_EQ(d.layers[0].shape->width, 2.0f);
}

// ---- crop

struct CropCase {
    const char* name;
    // Given as x, y, width and height; a negative width or height reaches left or up from the
    // start.
    CropRect rect;
    std::uint32_t width, height;
    std::int32_t shift_x, shift_y;  // how far the layers moved
};

TEST(GeometryCrop, RectanglesAreNormalisedAndLimitedByTheCanvas) {
    // (400, 250, -300, -200) starts at 400 - 300 = 100 and 250 - 200 = 50, the same rectangle as
    // the first case. One running past the edge is shortened, 1000 - 900 = 100. One starting at
    // -100 begins at 0 instead and keeps its full width of 500. Position and size are rounded
    // separately: 10.5 to 11, 99.6 to 100.
    const CropCase cases[] = {
        {"inside", {100, 50, 300, 200}, 300, 200, -100, -50},
        {"negative width and height", {400, 250, -300, -200}, 300, 200, -100, -50},
        {"past right and bottom", {900, 700, 500, 500}, 100, 100, -900, -700},
        {"left of and above the canvas", {-100, -30, 500, 200}, 500, 200, 0, 0},
        {"zero sized", {10, 10, 0, 0}, 1, 1, -10, -10},
        {"rounded halves", {10.5f, 0.4f, 99.6f, 50.2f}, 100, 50, -11, 0},
        {"whole canvas", {0, 0, 1000, 800}, 1000, 800, 0, 0},
    };
    for (const CropCase& c : cases) {
        Document d = doc_of(1000, 800, {photo(pattern(1000, 800)), photo(pattern(10, 10), 500, 400)});
        d.crop(c.rect);
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        // The small layer lies inside every crop but the edge ones; where it does it only moves.
        if (d.layers[1].width() == 10 && d.layers[1].height() == 10) {
            // In the first case the layer goes from (500, 400) to (400, 350), which is outside the
            // 300 x 200 canvas, and it is still moved rather than dropped or cut.
            EXPECT_EQ(d.layers[1].x, 500 + c.shift_x) << c.name;
            EXPECT_EQ(d.layers[1].y, 400 + c.shift_y) << c.name;
        }
        // The full-canvas photo is cut to the new canvas and shows the rectangle's pixels.
        const Layer& bg = d.layers[0];
        // The move alone would put the photo at a negative position; cutting off what lies left of
        // and above the canvas brings it back to 0.
        EXPECT_EQ(bg.x, 0) << c.name;
        EXPECT_EQ(bg.y, 0) << c.name;
        ASSERT_EQ(bg.width(), c.width) << c.name;
        ASSERT_EQ(bg.height(), c.height) << c.name;
        // The new corner shows the pixel at the start of the rectangle, (100, 50) in the first
        // case. The shifts in the table are zero or negative, so the negated values convert to
        // unsigned without wrapping.
        EXPECT_EQ(bg.bitmap->pixel(0, 0),
                  pattern(1000, 800).pixel(std::uint32_t(-c.shift_x), std::uint32_t(-c.shift_y)))
            << c.name;
    }
}

TEST(GeometryCrop, RectanglesStartingPastTheEdgeLeaveOnePixel) {
    struct Case {
        CropRect rect;
        std::uint32_t width, height;
        std::int32_t x, y;
    };
    // The canvas side is held to at least 1, but the layer moves by the start as given: 1200 puts
    // it at -1200, not at -999 as a start limited to the last column would.
    const Case cases[] = {
        {{1000, 0, 50, 50}, 1, 50, -1000, 0},    // starts at the right edge
        {{0, 900, 50, 50}, 50, 1, 0, -900},      // below the canvas
        {{1200, 820, 5, 5}, 1, 1, -1200, -820},  // beyond both
    };
    for (const Case& c : cases) {
        Document d = doc_of(1000, 800, {photo(pattern(1000, 800))});
        d.crop(c.rect);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        // The layer no longer overlaps the canvas: it is moved, not cut.
        EXPECT_EQ(d.layers[0].x, c.x);
        EXPECT_EQ(d.layers[0].y, c.y);
        EXPECT_EQ(d.layers[0].width(), 1000u);
    }
}

TEST(GeometryCrop, RefusedRectanglesChangeNothing) {
    // 3.0e38 and 1.0e30 are finite floats, so testing for NaN and infinity is not enough.
    // Converting a float beyond an integer type's range is undefined in C++, so such values have
    // to be turned away before the rectangle becomes whole pixels.
    const CropRect refused[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, 10, 10},  // not a number
        {0, 0, std::numeric_limits<float>::infinity(), 10},    // infinite
        {1.0e30f, 1.0e30f, 10, 10},                            // absurdly far
        {0, -2.0e7f, 10, 10},
        {5, 5, 3.0e38f, 10},  // absurdly large
        {-1.0e30f, 0, 2.0e30f, 10},
    };
    for (const CropRect& r : refused) {
        Document d = doc_of(1000, 800, {photo(pattern(1000, 800))});
        const Document before = snapshot(d);
        d.crop(r);
        expect_same(d, before);
    }
    // A document of 0 x 0 stays as it is; the minimum side of 1 for a crop result does not apply
    // to it.
    Document empty;
    empty.crop({0, 0, 10, 10});
    EXPECT_EQ(empty.width, 0u);
}

TEST(GeometryCrop, CutsStickingOutPhotosButOnlyMovesTextOutsideAndTransformedLayers) {
    Layer text = photo(pattern(60, 20), 80, 10, LayerKind::Text);
    text.text = default_text_spec();
    Layer turned = photo(pattern(30, 30), 100, 40);
    turned.rotation = 15.0f;
    Layer shape = photo(pattern(40, 40), -10, 60, LayerKind::Shape);
    shape.shape = ShapeSpec{ShapeKind::Ellipse, {0, 255, 0, 255}, 2.0f, true, {12.0f, 14.0f}, {30.0f, 32.0f}};
    // One crop, five outcomes, checked below by index: 0 a photo that is cut, 1 text, 2 a photo
    // that ends up outside, 3 a rotated photo, 4 a shape that is cut.
    Document d = doc_of(200, 150, {photo(pattern(50, 40), 90, 10), text, photo(pattern(5, 5), 190, 0), turned, shape});
    const Document before = snapshot(d);
    const auto before_px = pixels_of(d);

    // The layers shift by (-20, -20) first and the cut works on the shifted positions, so the
    // coordinates in the checks below are those of the new canvas.
    d.crop({20, 20, 100, 100});  // canvas 100 x 100 from (20, 20)
    ASSERT_EQ(d.width, 100u);

    // Photo at (70, -10) after the move, 50 x 40: columns 70..99 and rows 0..29 stay.
    const Layer& p = d.layers[0];
    EXPECT_EQ(p.x, 70);
    EXPECT_EQ(p.y, 0);
    ASSERT_EQ(p.width(), 30u);
    ASSERT_EQ(p.height(), 30u);
    // The cut removed the 10 rows above the canvas and the 20 columns right of it. New (0, 0) is
    // therefore old (0, 10), and new (29, 29) is old (29, 39).
    EXPECT_EQ(p.bitmap->pixel(0, 0), before_px[0].pixel(0, 10));
    EXPECT_EQ(p.bitmap->pixel(29, 29), before_px[0].pixel(29, 39));

    // Text keeps its full bitmap and spec; it is only moved.
    EXPECT_EQ(d.layers[1].x, 60);
    EXPECT_EQ(d.layers[1].y, -10);
    // Placed at (60, -10) with 60 columns, the text crosses the top and the right edge; a photo in
    // the same place would lose pixels.
    EXPECT_TRUE(*d.layers[1].bitmap == before_px[1]);
    EXPECT_EQ(d.layers[1].text, before.layers[1].text);

    // Outside the new canvas: moved, not cut.
    EXPECT_EQ(d.layers[2].x, 170);
    EXPECT_EQ(d.layers[2].width(), 5u);

    // Rotated: moved only, so it still turns about the same centre.
    EXPECT_EQ(d.layers[3].x, 80);
    EXPECT_EQ(d.layers[3].width(), 30u);

    // Shape at (-30, 40), 40 x 40: cut from column 30, rows 0..39 up to the canvas edge at 100;
    // its points move with the cut.
    const Layer& s = d.layers[4];
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.width(), 10u);
    EXPECT_EQ(s.height(), 40u);
    // Removing 30 columns on the left takes 30 from the x of the points: 12 - 30 = -18. A point
    // may lie outside the bitmap afterwards and is not pulled back in, so the outline keeps its
    // place on the canvas.
    EXPECT_EQ(s.shape->a, (std::array<float, 2>{-18.0f, 14.0f}));

    // The snapshot's pixels were never written.
    for (std::size_t i = 0; i < before.layers.size(); ++i) EXPECT_TRUE(*before.layers[i].bitmap == before_px[i]);
}

// ---- sampler and free rotation

TEST(GeometrySampler, WeightsTapsByAlphaAndDropsOutsideTaps) {
    RgbaBitmap b(2, 1);
    b.set_pixel(0, 0, {200, 0, 0, 255});
    b.set_pixel(1, 0, {0, 255, 0, 0});  // transparent green must not bleed in
    EXPECT_EQ(sample_bilinear_alpha(b, 0.0f, 0.0f), (Rgba{200, 0, 0, 255}));
    // Both taps weigh 0.5. Alpha is 0.5 x 255 = 127.5, rounded to 128. Colour is averaged by
    // weight times alpha, so the green tap with alpha 0 adds nothing and red stays 200 instead of
    // falling to 100.
    EXPECT_EQ(sample_bilinear_alpha(b, 0.5f, 0.0f), (Rgba{200, 0, 0, 128}));
    // Half outside on the left: only the inside taps count.
    EXPECT_EQ(sample_bilinear_alpha(b, -0.5f, 0.0f), (Rgba{200, 0, 0, 128}));
    // The taps would be columns -2 and -1, both outside. With no alpha to divide by, the result is
    // zero in all four channels.
    EXPECT_EQ(sample_bilinear_alpha(b, -1.5f, 0.0f), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(sample_bilinear_alpha(b, 0.0f, 1.5f), (Rgba{0, 0, 0, 0}));
    // This position hits the transparent pixel exactly, and still its green is not returned: alpha
    // 0 means zero colour too.
    EXPECT_EQ(sample_bilinear_alpha(b, 1.0f, 0.0f), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(sample_bilinear_alpha(b, std::nanf(""), 0.0f), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(sample_bilinear_alpha(RgbaBitmap{}, 0.0f, 0.0f), (Rgba{0, 0, 0, 0}));
}

TEST(GeometryRotateArbitrary, OutputSizes) {
    struct Case {
        std::uint32_t w, h;
        float degrees;
        std::uint32_t nw, nh;
    };
    // The sides are w cos + h sin and w sin + h cos, rounded up: 100 x (0.866 + 0.5) = 136.6 gives
    // 137. For 40 x 20 at 90 degrees the leftover cosine of about 4e-8 lifts the width just above
    // 20, so it becomes 21, while on the height of 40 it is too small for a float to hold.
    const Case cases[] = {
        {100, 100, 30.0f, 137, 137},
        {40, 20, 90.0f, 21, 40},  // single-precision cos 90 degrees is not quite 0
        {1, 1, 45.0f, 2, 2},
        {7, 3, -10.0f, 8, 5},
    };
    for (const Case& c : cases) {
        const RgbaBitmap out = rotate_arbitrary(pattern(c.w, c.h), c.degrees);
        EXPECT_EQ(out.width, c.nw) << c.degrees;
        EXPECT_EQ(out.height, c.nh) << c.degrees;
    }
    const RgbaBitmap src = pattern(9, 5);
    // Without the shortcut for tiny angles the width would be 9 + 5 x 0.0000087, which rounds up
    // to 10: a picture turned by nothing visible would grow by a column.
    EXPECT_TRUE(rotate_arbitrary(src, 0.0005f) == src);
    EXPECT_TRUE(rotate_arbitrary(src, std::nanf("")) == src);
    EXPECT_TRUE(rotate_arbitrary(RgbaBitmap{}, 30.0f).empty());
}

// The sense is opposite to that of a layer's rotation field, where a positive angle turns
// clockwise on screen.
TEST(GeometryRotateArbitrary, TurnsCounterClockwiseWithTransparentCorners) {
    // A red dot right of the centre ends up above it after a positive quarter turn.
    RgbaBitmap src = RgbaBitmap::filled(21, 21, {255, 255, 255, 255});
    src.set_pixel(18, 10, {255, 0, 0, 255});
    const RgbaBitmap out = rotate_arbitrary(src, 90.0f);
    ASSERT_GE(out.width, 21u);
    // Rounding up can make the result wider than 21, so the centre comes from the actual size. The
    // dot was 8 columns right of the centre (18 - 10) and must now be 8 rows above it.
    const std::uint32_t cx = out.width / 2, cy = out.height / 2;
    EXPECT_EQ(out.pixel(cx, cy - 8), (Rgba{255, 0, 0, 255}));

    const RgbaBitmap tilted = rotate_arbitrary(RgbaBitmap::filled(50, 50, {10, 20, 30, 255}), 30.0f);
    EXPECT_EQ(tilted.pixel(0, 0)[3], 0);
    // In the middle the taps all have the same opaque colour, so the weighted average must give it
    // back unchanged.
    EXPECT_EQ(tilted.pixel(tilted.width / 2, tilted.height / 2), (Rgba{10, 20, 30, 255}));
}

TEST(GeometryRotateArbitrary, SameResultOnAnyNumberOfThreads) {
    const RgbaBitmap src = pattern(301, 177);
    RgbaBitmap one, many;
    // Scale 1.3 and 17 degrees place output pixels between source pixels, so nearly the whole
    // result is interpolated and a value depending on how the work is divided would show in the
    // comparison.
    with_thread_limit(1, [&] { one = rotate_image_scaled(src, 1.3f, 17.0f); });
    with_thread_limit(8, [&] { many = rotate_image_scaled(src, 1.3f, 17.0f); });
    EXPECT_TRUE(one == many);
}

TEST(GeometryRotateImageScaled, ScalesThenTurns) {
    const RgbaBitmap src = pattern(10, 6);
    const RgbaBitmap big = rotate_image_scaled(src, 2.0f, 0.0f);
    EXPECT_EQ(big.width, 20u);
    EXPECT_EQ(big.height, 12u);
    EXPECT_TRUE(rotate_image_scaled(src, 1.0005f, 0.0f) == src);
    // Scales that make no sense keep the size.
    EXPECT_TRUE(rotate_image_scaled(src, -2.0f, 0.0f) == src);
    EXPECT_TRUE(rotate_image_scaled(src, std::nanf(""), 0.0f) == src);
    // Scaling comes first: 10 x 6 shrinks to 5 x 3, and the quarter turn makes the 5 the height.
    // The width is left unchecked because the inexact cosine may round it up past 3.
    const RgbaBitmap turned = rotate_image_scaled(src, 0.5f, 90.0f);
    EXPECT_EQ(turned.height, 5u);
}

// ---- straightening

TEST(GeometryStraighten, TinyAnglesAndBadInputChangeNothing) {
    Document d = doc_of(300, 200, {photo(pattern(300, 200))});
    const Document before = snapshot(d);
    EXPECT_TRUE(straighten_document(d, 0.0005f).ok());
    expect_same(d, before);
    // A NaN angle is reported as an error, while an angle too small to matter is a success with
    // nothing to do. The document is untouched in both cases, so a caller has to look at the
    // status to tell them apart.
    EXPECT_FALSE(straighten_document(d, std::nanf("")).ok());
    expect_same(d, before);
    Document empty;
    EXPECT_TRUE(straighten_document(empty, 5.0f).ok());
}

TEST(GeometryStraighten, FullCanvasLayerStillCoversEveryCorner) {
    Document d = doc_of(1000, 1000, {photo(RgbaBitmap::filled(1000, 1000, {40, 80, 120, 255}))});
    const Document before = snapshot(d);
    ASSERT_TRUE(straighten_document(d, 5.0f).ok());
    EXPECT_EQ(d.width, 1000u);
    EXPECT_EQ(d.height, 1000u);
    // Zoom (sin 5 + cos 5) x 1.003 = 1.0866: the layer was enlarged to 1087 before turning.
    const Layer& l = d.layers[0];
    // The box around the turned square is larger still, about 1087 x 1.083 = 1178, so a width
    // above 1087 shows that the layer was turned as well as enlarged.
    EXPECT_GT(l.width(), 1087u);
    const RgbaBitmap flat = flatten_document(d);
    for (auto [x, y] : {std::pair{0u, 0u}, {999u, 0u}, {0u, 999u}, {999u, 999u}, {500u, 500u}})
        EXPECT_EQ(flat.pixel(x, y)[3], 255) << x << "," << y;
    // The layer's centre stays on the canvas centre.
    EXPECT_NEAR(float(l.x) + float(l.width()) / 2.0f, 500.0f, 1.0f);
    // Layer positions are whole pixels, so the centre can miss 500 by a fraction; hence the
    // tolerance of one pixel.
    EXPECT_NEAR(float(l.y) + float(l.height()) / 2.0f, 500.0f, 1.0f);
    // The snapshot still holds the 1000-wide bitmap: the enlarged one took its place in d and was
    // not written over it.
    EXPECT_EQ(before.layers[0].bitmap->width, 1000u);
}

TEST(GeometryStraighten, OffCentreLayersTurnAboutTheCanvasCentre) {
    // A small layer right of the centre moves up for a positive (counter-clockwise) angle.
    Document d = doc_of(400, 400, {photo(pattern(20, 20), 290, 190)});
    ASSERT_TRUE(straighten_document(d, 10.0f).ok());
    const Layer& l = d.layers[0];
    // The offset is measured from the canvas centre (200, 200); before the call it is (100, 0).
    const float cx = float(l.x) + float(l.width()) / 2.0f - 200.0f;
    const float cy = float(l.y) + float(l.height()) / 2.0f - 200.0f;
    // The zoom (sin 10 + cos 10) x 1.003 = 1.162 stretches the offset of 100 to about 116, and the
    // turn makes that about 114 right and 20 up. Up is negative because y grows downwards. The
    // bounds leave room for rounding.
    EXPECT_GT(cx, 90.0f);
    EXPECT_LT(cy, -15.0f);
}

TEST(GeometryStraighten, RefusesLayersThatWouldGrowPastTheLimits) {
    // 32000 is within the side limit of 32768, but the zoom for 20 degrees, about 1.286, would
    // make the layer some 41000 wide. The canvas itself is small, so it is the layer that causes
    // the refusal.
    Document d = doc_of(100, 100, {photo(RgbaBitmap(32000, 2))});
    const Document before = snapshot(d);
    const Status st = straighten_document(d, 20.0f);
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.error().find("exceed the supported import limits"), std::string::npos);
    expect_same(d, before);
}

// ---- fitting to a ratio

TEST(GeometryFit, RatiosGrowTheCanvasAndCentreThePicture) {
    struct Case {
        std::uint32_t w, h;
        float a, b;
        std::uint32_t nw, nh;
        std::int32_t dx, dy;
    };
    // One side stays and the other grows to the ratio, so nothing is cropped: 1000 x 16 / 9 =
    // 1777.8 gives 1778, and half of the added 778 shifts the layers by 389. For 301 x 201, 201 x
    // 1.5 = 301.5 gives 302, and half of the one extra column rounds to 1.
    const Case cases[] = {
        {1200, 800, 1, 1, 1200, 1200, 0, 200},
        {1000, 1000, 4, 5, 1000, 1250, 0, 125},
        {1000, 1000, 16, 9, 1778, 1000, 389, 0},
        {1080, 1920, 9, 16, 1080, 1920, 0, 0},  // already that ratio: same size, still a background
        {301, 201, 3, 2, 302, 201, 1, 0},       // odd excess rounds away from zero
    };
    for (const Case& c : cases) {
        Document d =
            doc_of(c.w, c.h, {photo(RgbaBitmap::filled(c.w, c.h, {1, 2, 3, 255})), photo(pattern(4, 4), 10, 20)});
        // Kept from before the fit, because the background is inserted at index 0 and moves this
        // layer from index 1 to 2.
        const std::uint64_t top_id = d.layers[1].id;
        ASSERT_TRUE(fit_to_ratio(d, c.a, c.b, FitBackground::solid({9, 8, 7, 255})).ok());
        EXPECT_EQ(d.width, c.nw) << c.a << ":" << c.b;
        EXPECT_EQ(d.height, c.nh) << c.a << ":" << c.b;
        ASSERT_EQ(d.layers.size(), 3u);
        const Layer& bg = d.layers[0];
        EXPECT_EQ(bg.name, "Fit background");
        EXPECT_EQ(bg.kind, LayerKind::Background);
        EXPECT_EQ(bg.x, 0);
        EXPECT_EQ(bg.width(), c.nw);
        EXPECT_EQ(bg.height(), c.nh);
        // The last pixel shows that the fill reaches the whole new canvas and not just the old
        // picture's area.
        EXPECT_EQ(bg.bitmap->pixel(c.nw - 1, c.nh - 1), (Rgba{9, 8, 7, 255}));
        EXPECT_EQ(d.layers[1].x, c.dx);
        EXPECT_EQ(d.layers[1].y, c.dy);
        EXPECT_EQ(d.layers[2].id, top_id);
        EXPECT_EQ(d.layers[2].x, 10 + c.dx);
        EXPECT_EQ(d.layers[2].y, 20 + c.dy);
    }
}

TEST(GeometryFit, BlurBackgroundIsOpaqueAndDarkened) {
    // The colour is chosen so that truncation shows: 200, 100 and 50 times 0.85 are 170, 85 and
    // 42.5, and the last must become 42, not 43.
    Document d = doc_of(160, 90, {photo(RgbaBitmap::filled(160, 90, {200, 100, 50, 255}))});
    ASSERT_TRUE(fit_to_ratio(d, 1, 1, FitBackground::blurred()).ok());
    const RgbaBitmap& bg = *d.layers[0].bitmap;
    ASSERT_EQ(bg.width, 160u);
    ASSERT_EQ(bg.height, 160u);
    // A uniform picture stays uniform through the scaling and blur; then x 0.85 truncated.
    for (auto [x, y] : {std::pair{0u, 0u}, {159u, 0u}, {80u, 80u}, {0u, 159u}, {159u, 159u}})
        EXPECT_EQ(bg.pixel(x, y), (Rgba{170, 85, 42, 255})) << x << "," << y;

    // A partly transparent picture still gives an opaque background.
    Document t = doc_of(64, 48, {photo(pattern(20, 20), 5, 5)});
    ASSERT_TRUE(fit_to_ratio(t, 9, 16, FitBackground::blurred()).ok());
    // Four bytes per pixel with alpha last, so the walk from index 3 in steps of 4 sees the alpha
    // bytes alone. ASSERT stops at the first bad one instead of reporting thousands.
    for (std::size_t i = 3; i < t.layers[0].bitmap->pixels.size(); i += 4)
        ASSERT_EQ(t.layers[0].bitmap->pixels[i], 255);
}

TEST(GeometryFit, BlurBackgroundOfAVeryThinPicture) {
    // Covering 2000 x 2000 with a 50 x 2000 strip would mean enlarging it to 2000 x 80000.
    Document d = doc_of(50, 2000, {photo(RgbaBitmap::filled(50, 2000, {100, 200, 40, 255}))});
    ASSERT_TRUE(fit_to_ratio(d, 1, 1, FitBackground::blurred()).ok());
    ASSERT_EQ(d.width, 2000u);
    const RgbaBitmap& bg = *d.layers[0].bitmap;
    ASSERT_EQ(bg.width, 2000u);
    ASSERT_EQ(bg.height, 2000u);
    EXPECT_EQ(bg.pixel(1000, 1000), (Rgba{85, 170, 34, 255}));
    // The picture is centred in the wider canvas: (2000 - 50) / 2 = 975.
    EXPECT_EQ(d.layers[1].x, 975);
}

TEST(GeometryFit, BlurBackgroundSameOnAnyNumberOfThreads) {
    // The bitmap function is called directly on a const document, so the first run cannot change
    // what the second one sees.
    const Document d = doc_of(257, 131, {photo(pattern(257, 131))});
    RgbaBitmap one, many;
    with_thread_limit(1, [&] { one = fit_background_bitmap(d, 257, 257, FitBackground::blurred()); });
    with_thread_limit(8, [&] { many = fit_background_bitmap(d, 257, 257, FitBackground::blurred()); });
    EXPECT_TRUE(one == many);
}

// The background enlarges only the part of the covering picture that shows; its bytes are those
// of the whole covering enlargement cut to the canvas, for a wide and a tall picture.
TEST(GeometryFit, BlurBackgroundMatchesTheWholeCoveringEnlargement) {
    // w x h is the picture and tw x th the canvas. In the first case the height decides, 321 / 131
    // = 2.45, and the cover is about 630 columns wide; in the second the width decides, 400 / 131
    // = 3.05, and it is about 785 rows high. The surplus is thus cut once from the sides and once
    // from top and bottom.
    const struct { std::uint32_t w, h, tw, th; } cases[] = {{257, 131, 257, 321}, {131, 257, 400, 257}};
    for (const auto& c : cases) {
        const Document d = doc_of(c.w, c.h, {photo(pattern(c.w, c.h))});
        const RgbaBitmap flat = flatten_document(d);
        // The larger of the two ratios fills the canvas both ways; the smaller would leave bare
        // strips.
        const float sc = std::max(float(c.tw) / float(c.w), float(c.th) / float(c.h));
        // Rounding up avoids a cover that is a pixel short, and the max catches a float product
        // that comes out just below the target.
        const auto cw = std::max(std::uint32_t(std::ceil(sc * float(c.w))), c.tw);
        const auto ch = std::max(std::uint32_t(std::ceil(sc * float(c.h))), c.th);
        const RgbaBitmap cover = resize_image(flat, cw, ch, ResizeFilter::Triangle);
        // The cut is taken from the middle; an odd surplus rounds down on the left, so 630 - 257 =
        // 373 skips 186 columns.
        const RgbaBitmap part = sub_bitmap(cover, (cw - c.tw) / 2, (ch - c.th) / 2, c.tw, c.th);
        // The blur works on an eighth of the size, by integer division: 257 x 321 becomes 32 x 40.
        // The radius of 4 refers to this small picture, so blurring before shrinking would give a
        // much weaker effect.
        const RgbaBitmap small = resize_image(part, c.tw / 8, c.th / 8, ResizeFilter::Triangle);
        RgbaBitmap want = resize_image(blur(small, 4.0f), c.tw, c.th, ResizeFilter::Triangle);
        for (std::size_t i = 0; i < want.pixels.size(); i += 4) {
            // The cast cuts the fraction off; rounding would make some bytes one higher than the
            // expected ones.
            for (int k = 0; k < 3; ++k) want.pixels[i + k] = std::uint8_t(float(want.pixels[i + k]) * 0.85f);
            want.pixels[i + 3] = 255;
        }
        // Equality to the byte depends on the same steps in the same order: cut, shrink, blur,
        // enlarge, darken. A change to one of them in the engine needs the same change here.
        EXPECT_TRUE(fit_background_bitmap(d, c.tw, c.th, FitBackground::blurred()) == want) << c.w << "x" << c.h;
    }
}

TEST(GeometryFit, BadRatiosAndHugeResultsChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative and non-finite parts have no usable ratio, whichever side they are on. The
    // last pair is a valid ratio, and there the resulting size is the reason for the refusal.
    const std::pair<float, float> refused[] = {
        {0, 1},   {1, 0}, {-1, 1}, {nan, 1}, {1, std::numeric_limits<float>::infinity()},
        {1, 1000}};  // 1000 x 1000000 is past the limits
    for (auto [a, b] : refused) {
        Document d = doc_of(1000, 800, {photo(pattern(10, 10))});
        const Document before = snapshot(d);
        EXPECT_FALSE(fit_to_ratio(d, a, b, FitBackground::solid({0, 0, 0, 255})).ok()) << a << ":" << b;
        expect_same(d, before);
    }
    Document empty;
    // An empty document is an error here and gains no background layer, whereas
    // straighten_document reports success for one.
    EXPECT_FALSE(fit_to_ratio(empty, 1, 1, FitBackground::blurred()).ok());
    EXPECT_TRUE(empty.layers.empty());
}

// ---- copy-on-write across every operation

using Operation = std::pair<const char*, std::function<void(Document&)>>;

// Both tests below run this table, so an operation added here gets the copy-on-write check and the
// empty-layer check. The name is there for failure messages. The documents need at least two
// layers, because the layer flip works on layers[1].
std::vector<Operation> every_operation() {
    return {
        {"flip", [](Document& d) { d.flip(true); }},
        {"layer flip", [](Document& d) { d.layers[1].flip(false); }},
        {"rotate", [](Document& d) { d.rotate_90(false); }},
        {"resize", [](Document& d) { d.resize(50, 80, ResizeFilter::Lanczos3); }},
        {"crop",
         [](Document& d) {
             // The rectangle lies well inside the 60 x 40 canvas, so the full-size photo is really
             // cut and not just moved.
             d.crop({10, 10, 30, 30});
         }},
        {"straighten", [](Document& d) { (void)straighten_document(d, 3.0f); }},
        {"fit", [](Document& d) { (void)fit_to_ratio(d, 1, 1, FitBackground::blurred()); }},
    };
}

TEST(GeometryCopyOnWrite, SnapshotPixelsSurviveEveryOperation) {
    for (const auto& [name, op] : every_operation()) {
        Document d = doc_of(60, 40, {photo(pattern(60, 40)), photo(pattern(13, 7), 50, 35)});
        // held shares the bitmaps with d, and px holds deep copies taken before the operation. An
        // operation that wrote in place would change held and no longer match px.
        const Document held = snapshot(d);
        const auto px = pixels_of(d);
        op(d);
        // The loop runs over held and not over d, because the fit puts a new layer in front and
        // the indices of d no longer match px.
        for (std::size_t i = 0; i < held.layers.size(); ++i) EXPECT_TRUE(*held.layers[i].bitmap == px[i]) << name;
    }
}

// Layers without pixels (no bitmap, or a bitmap with a zero side) are carried along.
TEST(GeometryEmptyLayers, EveryOperationCarriesThemAlong) {
    for (const auto& [name, op] : every_operation()) {
        // The one layer with pixels has to be at index 1, where the layer flip looks. Around it
        // stand both kinds of empty layer: no bitmap at all, and a bitmap 0 wide and 5 high.
        Document d = doc_of(60, 40, {Layer{}, photo(pattern(60, 40)), photo(RgbaBitmap(0, 5), 3, 4), Layer{}});
        op(d);
        // At least four rather than exactly four, since the fit adds its background.
        EXPECT_GE(d.layers.size(), 4u) << name;
        for (const Layer& l : d.layers) {
            if (l.bitmap && !l.bitmap->empty()) {
                // The buffer length has to agree with the size the bitmap reports; an operation
                // that changed the sides but not the pixels would fail here.
                EXPECT_EQ(l.bitmap->pixels.size(), l.bitmap->byte_size()) << name;
            }
        }
    }
}

}  // namespace
}  // namespace vx
