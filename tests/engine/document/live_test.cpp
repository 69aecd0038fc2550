// The live drag preview against the full reduced render it stands in for: patches after painting
// equal the same area of a flatten of the reduced document, at several factors, with layers
// below and above (scaled, rotated, blended); the block average, clipping and refusals.
#include "engine/document/live.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/document/composite.hpp"
#include "engine/document/layer_ops.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

SharedBitmap reduce_by(const Layer& l, std::uint32_t k) {
    if (k <= 1) return l.bitmap;
    return share_bitmap(downsample_box(*l.bitmap, k));
}

LayerReducer reducer(std::uint32_t k) {
    return [k](const Layer& l) { return reduce_by(l, k); };
}

// A picture with structure in every channel, alpha included.
RgbaBitmap pattern(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y,
                        Rgba{std::uint8_t(x * 7 + seed), std::uint8_t(y * 5 + seed * 3), std::uint8_t(x * y + seed),
                             std::uint8_t((x + y + seed) % 5 == 0 ? 0 : 120 + (x * 3 + y) % 136)});
    return b;
}

// The whole canvas as the canvas renderer shows it at factor k.
RgbaBitmap full_reduced_render(const Document& doc, std::uint32_t k) {
    const std::uint32_t k1 = std::max<std::uint32_t>(k, 1);
    Document proxy{{}, (doc.width + k1 - 1) / k1, (doc.height + k1 - 1) / k1};
    for (const Layer& l : doc.layers) proxy.layers.push_back(live_proxy_layer(l, k1, reduce_by(l, k1)));
    return flatten_document(proxy);
}

// A document of four layers: the edited one (index 2) has a transformed layer below and above it.
Document stack() {
    Document d = Document::new_filled(61, 47, Rgba{30, 60, 90, 255});
    Layer below = new_layer_from_image("below", LayerKind::Photo, pattern(30, 20, 1), 5, 4);
    below.rotation = 17.0f;
    below.sx = 1.3f;
    d.layers.push_back(std::move(below));
    Layer edited = new_layer_from_image("paint", LayerKind::Drawing, pattern(41, 33, 2), 9, -3);
    edited.blend = BlendMode::Multiply;
    edited.opacity = 0.8f;
    d.layers.push_back(std::move(edited));
    Layer above = new_layer_from_image("above", LayerKind::Sticker, pattern(16, 12, 3), 30, 20);
    above.rotation = -30.0f;
    above.sy = 0.7f;
    above.blend = BlendMode::Screen;
    d.layers.push_back(std::move(above));
    Layer plain = new_layer_from_image("plain", LayerKind::Text, pattern(10, 10, 4), -3, 40);
    d.layers.push_back(std::move(plain));
    return d;
}

void paint(Layer& layer, PixelRect r, Rgba c) {
    RgbaBitmap& px = bitmap_make_mut(layer.bitmap);
    for (std::uint32_t y = r.y0; y < std::min(r.y1, px.height); ++y)
        for (std::uint32_t x = r.x0; x < std::min(r.x1, px.width); ++x) px.set_pixel(x, y, c);
}

void expect_patch_matches(const LivePatch& patch, const RgbaBitmap& full) {
    ASSERT_LE(patch.x + patch.image.width, full.width);
    ASSERT_LE(patch.y + patch.image.height, full.height);
    for (std::uint32_t y = 0; y < patch.image.height; ++y)
        for (std::uint32_t x = 0; x < patch.image.width; ++x)
            ASSERT_EQ(patch.image.pixel(x, y), full.pixel(patch.x + x, patch.y + y))
                << "patch pixel " << x << "," << y << " at " << patch.x << "," << patch.y;
}

class LiveAtFactor : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(LiveAtFactor, PatchesEqualTheFullReducedRender) {
    const std::uint32_t k = GetParam();
    Document doc = stack();
    const std::uint64_t id = doc.layers[2].id;
    auto live = live_begin(doc, id, k, reducer(k));
    ASSERT_TRUE(live);
    const std::uint32_t k1 = std::max<std::uint32_t>(k, 1);
    EXPECT_EQ(live->factor, k1);
    EXPECT_EQ(live->width, (61 + k1 - 1) / k1);
    EXPECT_EQ(live->height, (47 + k1 - 1) / k1);
    for (const Layer& l : live->above) EXPECT_FALSE(l.is_transformed());

    // Successive strokes; each patch must show exactly what a full render shows there.
    const PixelRect strokes[] = {{3, 4, 9, 11}, {0, 0, 41, 33}, {20, 30, 41, 33}, {37, 1, 60, 8}};
    const Rgba colours[] = {{250, 10, 10, 255}, {10, 240, 30, 90}, {0, 0, 0, 0}, {20, 20, 200, 200}};
    for (int i = 0; i < 4; ++i) {
        paint(doc.layers[2], strokes[i], colours[i]);
        auto patch = live_refresh_block(*live, doc.layers[2], strokes[i]);
        ASSERT_TRUE(patch) << i;
        expect_patch_matches(*patch, full_reduced_render(doc, k));
    }
}

// An earlier session's base of the right size is taken over (no fresh pages) and holds what a
// new one holds; one of another size is not.
TEST_P(LiveAtFactor, ASpareBaseIsTakenOverClean) {
    const std::uint32_t k = GetParam();
    Document doc = stack();
    const std::uint64_t id = doc.layers[2].id;
    auto fresh = live_begin(doc, id, k, reducer(k));
    ASSERT_TRUE(fresh);
    HugeVec<float> spare(fresh->base.size(), 7.0f);
    const float* storage = spare.data();
    auto reused = live_begin(doc, id, k, reducer(k), std::move(spare));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->base.data(), storage);
    EXPECT_TRUE(std::equal(reused->base.begin(), reused->base.end(), fresh->base.begin(), fresh->base.end()));
    auto other = live_begin(doc, id, k, reducer(k), HugeVec<float>(3, 7.0f));
    ASSERT_TRUE(other);
    EXPECT_TRUE(std::equal(other->base.begin(), other->base.end(), fresh->base.begin(), fresh->base.end()));
}

// A canvas whose base is a large block: where no layer below reaches, the base must be clear
// both when the block comes fresh from the kernel and when it is one given back full of other
// values a moment before.
TEST(Live, ALargeBaseIsClearWhetherItsBlockIsFreshOrReused) {
    Document doc{{}, 320, 300};
    doc.layers.push_back(new_layer_from_image("below", LayerKind::Photo, pattern(90, 70, 5), 10, 12));
    doc.layers.push_back(new_layer_from_image("paint", LayerKind::Drawing, pattern(320, 300, 6), 0, 0));
    const std::uint64_t id = doc.layers[1].id;
    const std::size_t floats = std::size_t(320) * 300 * 4;
    for (const bool reused : {false, true}) {
        if (reused) {
            HugeVec<float> given_back(floats, -3.0f);  // its block goes back to the cache here
        }
        auto live = live_begin(doc, id, 1, reducer(1));
        ASSERT_TRUE(live);
        ASSERT_EQ(live->base.size(), floats);
        paint(doc.layers[1], {0, 0, 320, 300}, Rgba{200, 100, 50, 60});
        auto patch = live_refresh_block(*live, doc.layers[1], {0, 0, 320, 300});
        ASSERT_TRUE(patch) << reused;
        expect_patch_matches(*patch, full_reduced_render(doc, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, LiveAtFactor, ::testing::Values(0u, 1u, 2u, 3u, 5u));

TEST(Live, TransformTolerancesDecideWhetherASessionStarts) {
    struct Case {
        float sx, rotation;
        bool session;
    } cases[] = {{1.0f, 0.0f, true}, {1.00005f, 0.0f, true}, {1.0002f, 0.0f, false}, {1.0f, 0.01f, false}};
    for (const Case& c : cases) {
        Document doc = stack();
        doc.layers[2].sx = c.sx;
        doc.layers[2].rotation = c.rotation;
        EXPECT_EQ(bool(live_begin(doc, doc.layers[2].id, 2, reducer(2))), c.session) << c.sx << " " << c.rotation;
    }
    Document doc = stack();
    EXPECT_FALSE(live_begin(doc, 999999, 2, reducer(2)));
}

TEST(Live, BlockAverageWeightsColourByAlpha) {
    // One opaque red pixel and three transparent ones; then an all-transparent block of colour.
    RgbaBitmap px(4, 3);
    px.set_pixel(0, 0, Rgba{255, 0, 0, 255});
    px.set_pixel(2, 0, Rgba{9, 9, 9, 0});
    px.set_pixel(3, 0, Rgba{200, 200, 200, 0});
    px.set_pixel(0, 2, Rgba{100, 50, 0, 200});  // bottom edge block of 2 pixels, one opaque-ish
    Document doc = Document::new_filled(4, 3, Rgba{0, 0, 0, 0});
    doc.layers.push_back(new_layer_from_image("p", LayerKind::Drawing, RgbaBitmap(4, 3), 0, 0));
    auto live = live_begin(doc, doc.layers[1].id, 2, reducer(2));
    ASSERT_TRUE(live);
    doc.layers[1].bitmap = share_bitmap(std::move(px));
    ASSERT_TRUE(live_refresh_block(*live, doc.layers[1], {0, 0, 4, 3}));
    const RgbaBitmap& proxy = *live->edited.bitmap;
    ASSERT_EQ(proxy.width, 2u);
    ASSERT_EQ(proxy.height, 2u);
    EXPECT_EQ(proxy.pixel(0, 0), (Rgba{255, 0, 0, 64}));
    EXPECT_EQ(proxy.pixel(1, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(proxy.pixel(0, 1), (Rgba{100, 50, 0, 100}));  // n = 2: (200 + 1) / 2
    // The refresh agrees with the reduction of the whole bitmap.
    EXPECT_EQ(proxy, downsample_box(*doc.layers[1].bitmap, 2));
}

TEST(Live, ProxyPositionsRoundHalfAwayFromZero) {
    struct Case {
        std::int32_t x;
        std::uint32_t k;
        std::int32_t expected;
    } cases[] = {{-3, 2, -2}, {3, 2, 2}, {101, 2, 51}, {-1, 2, -1}, {7, 3, 2}, {5, 1, 5}};
    for (const Case& c : cases) {
        Layer l = new_layer_from_image("l", LayerKind::Photo, RgbaBitmap(8, 8), c.x, 0);
        EXPECT_EQ(live_proxy_layer(l, c.k, share_bitmap(RgbaBitmap(4, 4))).x, c.expected) << c.x << "/" << c.k;
    }
    // A transformed layer keeps its centre and on-screen size.
    Layer t = new_layer_from_image("t", LayerKind::Photo, RgbaBitmap(101, 50), 10, 20);
    t.sx = 2.0f;
    t.rotation = 45.0f;
    Layer p = live_proxy_layer(t, 2, share_bitmap(RgbaBitmap(51, 25)));
    EXPECT_FLOAT_EQ(p.sx, 2.0f * 50.5f / 51.0f);
    EXPECT_FLOAT_EQ(p.sy, 1.0f);
    EXPECT_EQ(p.x, 5);   // centre 30.25 less 25.5 = 4.75
    EXPECT_EQ(p.y, 10);  // centre 22.5 less 12.5
    EXPECT_EQ(p.rotation, 45.0f);
}

TEST(Live, RectanglesAreClippedAndEmptyOnesGiveNothing) {
    Document doc = stack();
    Layer& edited = doc.layers[2];
    auto live = live_begin(doc, edited.id, 2, reducer(2));
    ASSERT_TRUE(live);
    EXPECT_FALSE(live_refresh_block(*live, edited, {5, 5, 5, 9}));      // x0 = x1
    EXPECT_FALSE(live_refresh_block(*live, edited, {50, 0, 60, 10}));   // wholly right of the bitmap
    auto part = live_refresh_block(*live, edited, {30, 20, 500, 500});  // clipped to 41 x 33
    ASSERT_TRUE(part);
    EXPECT_EQ(part->x, 15u + 5u);  // proxy x = 9 / 2 -> 5 (4.5 rounds up)
    EXPECT_EQ(part->image.width, 21u - 15u);
    // The edited layer starts above the canvas (y = -3): a patch over its top starts at row 0.
    auto top = live_refresh_block(*live, edited, {0, 0, 8, 8});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->y, 0u);
    EXPECT_EQ(top->image.height, 4u - 2u);  // proxy rows 0..4 at y = -2
    // Another layer, or a resized bitmap, gives nothing.
    EXPECT_FALSE(live_refresh_block(*live, doc.layers[1], {0, 0, 4, 4}));
    Layer resized = edited;
    resized.bitmap = share_bitmap(RgbaBitmap(40, 33));
    EXPECT_FALSE(live_refresh_block(*live, resized, {0, 0, 4, 4}));
}

TEST(Live, LayerOffTheCanvasRefreshesItsProxyButGivesNoPatch) {
    Document doc = Document::new_filled(20, 20, Rgba{1, 2, 3, 255});
    doc.layers.push_back(new_layer_from_image("off", LayerKind::Drawing, RgbaBitmap(8, 8), -40, 0));
    auto live = live_begin(doc, doc.layers[1].id, 2, reducer(2));
    ASSERT_TRUE(live);
    paint(doc.layers[1], {0, 0, 8, 8}, Rgba{9, 9, 9, 255});
    EXPECT_FALSE(live_refresh_block(*live, doc.layers[1], {0, 0, 8, 8}));
    EXPECT_EQ(live->edited.bitmap->pixel(1, 1), (Rgba{9, 9, 9, 255}));
}

TEST(Live, RefreshesNeverWriteIntoSharedPixels) {
    // At k = 1 the proxy is a private copy; at k = 2 a reduction shared with a cache is copied
    // before the first write.
    Document doc = stack();
    const RgbaBitmap before = *doc.layers[2].bitmap;
    auto live1 = live_begin(doc, doc.layers[2].id, 0, reducer(0));
    ASSERT_TRUE(live1);
    EXPECT_NE(live1->edited.bitmap.get(), doc.layers[2].bitmap.get());

    SharedBitmap cached = share_bitmap(downsample_box(*doc.layers[2].bitmap, 2));
    const RgbaBitmap cached_before = *cached;
    auto live2 = live_begin(doc, doc.layers[2].id, 2,
                            [&](const Layer& l) { return l.id == doc.layers[2].id ? cached : reduce_by(l, 2); });
    ASSERT_TRUE(live2);
    Layer painted = doc.layers[2];
    paint(painted, {0, 0, 41, 33}, Rgba{255, 255, 255, 255});
    ASSERT_TRUE(live_refresh_block(*live1, painted, {0, 0, 41, 33}));
    ASSERT_TRUE(live_refresh_block(*live2, painted, {0, 0, 41, 33}));
    EXPECT_EQ(*doc.layers[2].bitmap, before);
    EXPECT_EQ(*cached, cached_before);
}

TEST(Live, UnionOfRectangles) {
    EXPECT_EQ(union_rect({}, {1, 2, 3, 4}), (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(union_rect({1, 2, 3, 4}, {5, 5, 5, 9}), (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(union_rect({1, 2, 3, 4}, {0, 3, 2, 8}), (PixelRect{0, 2, 3, 8}));
}

}  // namespace
}  // namespace vx
