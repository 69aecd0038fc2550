// Canvas rendering without a window: the preview factor table, the reduced proxy document and
// its use of a tool's reduced preview, texture creation and replacement, dirty-rectangle rules,
// live patches written into the texture equal to a full render there, and the timing lines.
#include "app/framework/canvas.hpp"

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "engine/document/composite.hpp"
#include "engine/document/history.hpp"
#include "engine/document/layer_cache.hpp"
#include "engine/document/layer_ops.hpp"

namespace vx {
namespace {

// Keeps every texture's pixels so tests can look at what the canvas shows.
class PixelTextures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba, bool) override {
        ++creates;
        // Ids count up from 1 and are not reused, so no handle is null and the id of a destroyed
        // texture cannot come to name a later one.
        TextureId id = reinterpret_cast<TextureId>(std::intptr_t(++next));
        store[id] = RgbaBitmap::from_bytes(w, h, rgba);
        return id;
    }
    // The stored bitmap is exchanged whole under the same id, so a replacement may have another
    // size. That is how a canvas keeps one texture while its preview factor changes.
    void replace(TextureId id, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) override {
        ++replaces;
        store[id] = RgbaBitmap::from_bytes(w, h, rgba);
    }
    // The source rows are packed, w * 4 bytes each, while the target rows have the stride of the
    // stored texture, so the patch is copied row by row. The rectangle must lie inside the bitmap
    // stored for this id.
    void replace_region(TextureId id, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                        const std::uint8_t* rgba) override {
        ++regions;
        RgbaBitmap& t = store[id];
        for (std::uint32_t r = 0; r < h; ++r)
            std::copy_n(rgba + std::size_t(r) * w * 4, std::size_t(w) * 4, t.at(x, y + r));
    }
    // Erasing the entry lets a test read an empty store as proof that each texture was released.
    void destroy(TextureId id) override { store.erase(id); }
    std::map<TextureId, RgbaBitmap> store;
    // The three call counters tell a new texture, a whole upload and a patch apart, which the
    // pixels alone would not show.
    int next = 0, creates = 0, replaces = 0, regions = 0;
};

// Each test gets its own texture store, installed as the global backend for as long as the test
// runs.
class Canvas : public ::testing::Test {
protected:
    // The backend has to be in place before a canvas makes its first texture. The variable is
    // cleared so that a value from the surrounding shell cannot turn the timing lines on.
    void SetUp() override {
        set_texture_backend(&textures_);
        unsetenv("VELUNATRIX_PERF");
    }
    // The store is a member and dies with the fixture, so the global pointer to it is taken back
    // first. The variable is cleared again because the timing test sets it.
    void TearDown() override {
        set_texture_backend(nullptr);
        unsetenv("VELUNATRIX_PERF");
    }
    // The result refers into the store and follows later uploads; take a copy to compare before
    // and after. A canvas without a texture in the store makes at() throw.
    const RgbaBitmap& shown(const CanvasState& c) { return textures_.store.at(c.canvas_texture.id()); }
    PixelTextures textures_;
};

// Neighbouring pixels differ, so a shifted or wrongly reduced area shows up. The casts wrap at
// 256: with seed 9 the blue of (49, 39) is 9 + 1911 = 1920, stored as 128. Alpha 200 lets the
// layers below count in the result too.
RgbaBitmap pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y, Rgba{std::uint8_t(x * 3 + seed), std::uint8_t(y * 7), std::uint8_t(seed + x * y), 200});
    return b;
}

// Layer 0 is the opaque ground, layer 1 an upright photo that can be patched live, and layer 2 a
// turned and stretched one that cannot. The tests address them by these indices, so the order
// matters.
Document sample_document() {
    Document d = Document::new_filled(90, 70, Rgba{250, 250, 250, 255});
    Layer photo = new_layer_from_image("photo", LayerKind::Photo, pattern(50, 40, 9), 11, 3);
    d.layers.push_back(std::move(photo));
    Layer turned = new_layer_from_image("turned", LayerKind::Sticker, pattern(20, 16, 77), 40, 30);
    turned.rotation = 25.0f;
    turned.sx = 1.5f;
    d.layers.push_back(std::move(turned));
    return d;
}

TEST(CanvasFactor, FollowsTheZoomAndTheScreenDensity) {
    struct Case {
        std::uint32_t w, h;
        float zoom, ppp;
        std::uint32_t k;
    } cases[] = {
        {1080, 1080, 1.0f, 1.0f, 1}, {6000, 4000, 0.15f, 1.0f, 6},   {6000, 4000, 1.0f, 1.0f, 2},
        {6000, 4000, 1.0f, 2.0f, 2}, {4096, 100, 1.0f, 1.0f, 1},     {4097, 100, 1.0f, 1.0f, 2},
        {0, 0, 1.0f, 1.0f, 1},       {6000, 4000, 0.0001f, 1.0f, 6}, {6000, 4000, 0.01f, 1.0f, 6},
        {20000, 100, 0.5f, 1.0f, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview_factor_for(c.w, c.h, c.zoom, c.ppp), c.k) << c.w << "x" << c.h << " zoom " << c.zoom;
}

TEST_F(Canvas, ReducedDocumentMovesLayersByTheLiveRuleAndUsesAMatchingPreview) {
    Document doc = sample_document();
    // The sample's own x of 11 would not tell the rounding rules apart, since 5.5 goes to 6 under
    // half-up and half-to-even alike. 101 does: 50.5 is 51 under the first and 50 under the
    // second.
    doc.layers[1].x = 101;
    ReducedLayerCache cache;
    Document proxy = reduced_canvas_document(doc, 2, cache, nullptr);
    EXPECT_EQ(proxy.width, 45u);
    EXPECT_EQ(proxy.height, 35u);
    EXPECT_EQ(proxy.layers[1].x, 51);  // 50.5 goes to 51
    EXPECT_EQ(proxy.layers[1].width(), 25u);
    EXPECT_EQ(proxy.layers[1].id, doc.layers[1].id);
    // The turned layer keeps its centre and size on the canvas.
    const PointF c_full = doc.layers[2].to_canvas(10.0f, 8.0f);
    // (5, 4) is the middle of the layer reduced to 10 x 8, as (10, 8) is of the full 20 x 16. Half
    // a pixel of tolerance leaves room for rounding the layer's position.
    const PointF c_proxy = proxy.layers[2].to_canvas(5.0f, 4.0f);
    EXPECT_NEAR(c_proxy.x, c_full.x / 2.0f, 0.5f);
    EXPECT_NEAR(c_proxy.y, c_full.y / 2.0f, 0.5f);
    EXPECT_NEAR(proxy.layers[2].sx * proxy.layers[2].width(), 1.5f * 20.0f / 2.0f, 1e-4f);

    // The preview has the size the photo gets at factor 2, 50 x 40 becoming 25 x 20, and names
    // both that layer and that factor. The proxy must then carry this very bitmap instead of a
    // reduction of its own.
    ReducedPreview preview{share_bitmap(RgbaBitmap::filled(25, 20, Rgba{1, 2, 3, 255})), doc.layers[1].id, 2};
    EXPECT_EQ(reduced_canvas_document(doc, 2, cache, &preview).layers[1].bitmap, preview.bitmap);
    preview.factor = 3;  // made at another factor: the layer is reduced as usual
    EXPECT_NE(reduced_canvas_document(doc, 2, cache, &preview).layers[1].bitmap, preview.bitmap);
}

TEST_F(Canvas, FullRendersCreateTheTextureOnceAndReplaceIt) {
    Document doc = sample_document();
    CanvasState canvas;
    render_canvas_full(canvas, doc, nullptr);
    EXPECT_TRUE(canvas.canvas_texture);
    EXPECT_EQ(textures_.creates, 1);
    EXPECT_EQ(shown(canvas), flatten_document(doc));  // k = 1: the document itself

    // Reduced sizes round up: 90 / 3 is 30, and 70 / 3 = 23.3 becomes 24, so the last partial row
    // is kept.
    canvas.preview_factor = 3;
    render_canvas_full(canvas, doc, nullptr);
    EXPECT_EQ(textures_.creates, 1);
    EXPECT_EQ(textures_.replaces, 1);
    EXPECT_EQ(shown(canvas).width, 30u);
    EXPECT_EQ(shown(canvas).height, 24u);
    // The expected image is built with an empty cache, so a wrong entry in the canvas's own cache
    // could not hide in both sides of the comparison.
    ReducedLayerCache cache;
    EXPECT_EQ(shown(canvas), flatten_document(reduced_canvas_document(doc, 3, cache, nullptr)));

    // The cache forgets layers that left the document.
    History keep;  // shares the bitmaps, so reductions are cached
    keep.push("x", doc);
    render_canvas_full(canvas, doc, nullptr);
    EXPECT_EQ(canvas.reduced_layers.size(), 3u);
    // The history still holds the removed layer and its bitmap, so the drop from 3 entries to 2
    // shows that the cache follows the document being rendered, not the lifetime of the bitmaps.
    doc.remove_layer(doc.layers[1].id);
    render_canvas_full(canvas, doc, nullptr);
    EXPECT_EQ(canvas.reduced_layers.size(), 2u);
    release_canvas(canvas);
    EXPECT_TRUE(textures_.store.empty());
}

TEST_F(Canvas, DirtyRectanglesGatherIntoOneRequest) {
    CanvasState canvas;
    // A true result asks the caller for a full render; false means the rectangle was gathered or
    // there was nothing to gather.
    EXPECT_TRUE(mark_dirty_rect(canvas, 5, {0, 0, 4, 4}, false));  // no texture yet: full render
    EXPECT_FALSE(canvas.dirty_rect);
    // The canvas only needs to hold some texture here. No pixels are read or written, so the id
    // need not exist in the store.
    canvas.canvas_texture = Texture::adopt(reinterpret_cast<TextureId>(std::intptr_t(1)));
    EXPECT_FALSE(mark_dirty_rect(canvas, 5, {2, 2, 2, 9}, false));  // empty: ignored
    EXPECT_FALSE(canvas.dirty_rect);
    EXPECT_FALSE(mark_dirty_rect(canvas, 5, {0, 0, 4, 4}, false));
    // The two rectangles join into their bounding box: the far corner is (max(4, 12), max(4, 20))
    // = (12, 20), which also covers ground neither of them touched.
    EXPECT_FALSE(mark_dirty_rect(canvas, 5, {10, 1, 12, 20}, false));
    ASSERT_TRUE(canvas.dirty_rect);
    EXPECT_EQ(canvas.dirty_rect->rect, (PixelRect{0, 0, 12, 20}));
    // One request holds one layer, so the earlier layer's rectangle is lost here. The true result
    // makes up for that with a full render.
    EXPECT_TRUE(mark_dirty_rect(canvas, 6, {1, 1, 2, 2}, false));  // another layer replaces it
    EXPECT_EQ(canvas.dirty_rect->layer_id, 6u);
    EXPECT_EQ(canvas.dirty_rect->rect, (PixelRect{1, 1, 2, 2}));
    EXPECT_TRUE(mark_dirty_rect(canvas, 6, {1, 1, 5, 5}, true));  // a reduced preview: full render
}

TEST_F(Canvas, LiveStepsPaintTheTextureLikeAFullRender) {
    for (std::uint32_t k : {1u, 2u, 3u}) {
        Document doc = sample_document();
        CanvasState canvas;
        canvas.preview_factor = k;
        render_canvas_full(canvas, doc, nullptr);
        Layer& photo = doc.layers[1];
        // The second stroke reaches the photo's lower right corner and the third its left and
        // bottom edges. Several edges are no multiples of 2 or 3, so a patch must also redo
        // reduced pixels that are only partly painted.
        const PixelRect strokes[] = {{3, 3, 9, 12}, {30, 20, 50, 40}, {0, 38, 50, 40}};
        for (const PixelRect& r : strokes) {
            RgbaBitmap& px = bitmap_make_mut(photo.bitmap);
            for (std::uint32_t y = r.y0; y < r.y1; ++y)
                for (std::uint32_t x = r.x0; x < r.x1; ++x) px.set_pixel(x, y, Rgba{0, 0, 255, 255});
            // The rectangle is in the layer's own pixels, the same ones just painted, not in
            // canvas pixels; the photo sits at (11, 3).
            EXPECT_FALSE(mark_dirty_rect(canvas, photo.id, r, false));
            EXPECT_FALSE(live_preview_step(canvas, doc));
            EXPECT_FALSE(canvas.dirty_rect);
            ReducedLayerCache cache;
            // The whole texture is compared, not just the patch, so a write outside the stroke
            // fails as well.
            ASSERT_EQ(shown(canvas), composite_canvas(doc, k, cache, nullptr)) << "k " << k;
        }
        EXPECT_TRUE(canvas.live_preview);
        // The patches already left the texture equal to a full render, so ending the session asks
        // for none.
        EXPECT_FALSE(end_live_preview(canvas, doc));
        EXPECT_FALSE(canvas.live_preview);
        release_canvas(canvas);
    }
}

TEST_F(Canvas, LiveStepAsksForAFullRenderWhenItCannotPatch) {
    Document doc = sample_document();
    CanvasState canvas;
    render_canvas_full(canvas, doc, nullptr);
    // A transformed layer gets no session.
    EXPECT_FALSE(mark_dirty_rect(canvas, doc.layers[2].id, {0, 0, 4, 4}, false));
    // Marking does not look at the layer, so it accepted the rectangle; the refusal comes only in
    // this step. The true result hands the work to a full render.
    EXPECT_TRUE(live_preview_step(canvas, doc));
    // A layer that is gone.
    EXPECT_FALSE(mark_dirty_rect(canvas, 999999, {0, 0, 4, 4}, false));
    EXPECT_TRUE(live_preview_step(canvas, doc));
    // Nothing pending: nothing to do.
    EXPECT_FALSE(live_preview_step(canvas, doc));
    // Refused steps must not have written part of a patch before giving up.
    EXPECT_EQ(textures_.regions, 0);
}

TEST_F(Canvas, TimingLinesOnlyWithThePerfVariable) {
    Document doc = Document::new_filled(6000, 4000, Rgba{9, 9, 9, 255});
    CanvasState canvas;
    // Zoom 0.15 gives factor 6, hence the size in the line below: 6000 / 6 = 1000 and 4000 / 6 =
    // 666.7, rounded up to 667.
    canvas.preview_factor = preview_factor_for(6000, 4000, 0.15f, 1.0f);
    testing::internal::CaptureStderr();
    render_canvas_full(canvas, doc, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setenv("VELUNATRIX_PERF", "", 1);
    testing::internal::CaptureStderr();
    render_canvas_full(canvas, doc, nullptr);
    const std::string line = testing::internal::GetCapturedStderr();
    // rfind from position 0 is a test for the prefix. The measured time differs from run to run,
    // so only the text before and after it is fixed.
    EXPECT_EQ(line.rfind("canvas k=6 1000x667 in ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " ms\n");
    release_canvas(canvas);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST_F(Canvas, UpdatesRenderOnlyWhatChanged) {
    Document doc = Document::new_filled(6000, 4000, Rgba{9, 9, 9, 255});
    doc.layers.push_back(new_layer_from_image("p", LayerKind::Drawing, RgbaBitmap(600, 400), 10, 10));
    CanvasState canvas;
    bool needs_render = true;
    EXPECT_TRUE(update_preview_factor(canvas, doc, 1.0f, 1.0f));  // k 1 -> 2
    EXPECT_EQ(canvas.preview_factor, 2u);
    // The first refresh creates the texture and clears the flag, which is why the replace count is
    // still 0 further down.
    EXPECT_TRUE(refresh_canvas(canvas, needs_render, doc, nullptr));
    EXPECT_FALSE(needs_render);
    EXPECT_EQ(shown(canvas).width, 3000u);
    // A zoom that keeps k costs nothing.
    EXPECT_FALSE(update_preview_factor(canvas, doc, 0.9f, 1.0f));
    EXPECT_FALSE(refresh_canvas(canvas, needs_render, doc, nullptr));
    EXPECT_EQ(textures_.replaces, 0);
    // Only a dirty rectangle pending: a live patch, no full render.
    ASSERT_FALSE(mark_dirty_rect(canvas, doc.layers[1].id, {0, 0, 50, 50}, false));
    EXPECT_FALSE(refresh_canvas(canvas, needs_render, doc, nullptr));
    EXPECT_EQ(textures_.regions, 1);
    EXPECT_EQ(textures_.replaces, 0);
    // A dirty rectangle of a layer that cannot be patched renders at once.
    doc.layers[1].rotation = 3.0f;
    // The open session was made while the layer was upright. Dropping it forces the next step to
    // ask for a new one, which a rotated layer does not get.
    canvas.live_preview.reset();
    ASSERT_FALSE(mark_dirty_rect(canvas, doc.layers[1].id, {0, 0, 50, 50}, false));
    EXPECT_TRUE(refresh_canvas(canvas, needs_render, doc, nullptr));
    EXPECT_EQ(textures_.replaces, 1);
    EXPECT_FALSE(canvas.dirty_rect);
    // Zooming in never goes below what 4096 physical pixels need; zooming out raises k.
    EXPECT_FALSE(update_preview_factor(canvas, doc, 8.0f, 1.0f));
    // A zoom of 0.1 alone would allow 10, but the factor stops at 6 for this size.
    EXPECT_TRUE(update_preview_factor(canvas, doc, 0.1f, 1.0f));
    EXPECT_EQ(canvas.preview_factor, 6u);
    release_canvas(canvas);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A background render at a new factor lands only on the canvas it was started from: a painted
// rectangle, a full render, a caller that knows of a change, or a zoom back to the texture's own
// factor drops it, and the texture keeps what it shows. Landed, it holds the bytes of the render
// in the frame.
TEST_F(Canvas, BackgroundRendersLandOnlyOnTheRevisionTheyStartedFrom) {
    // Each case but the first is one reason to drop the finished render, brought about between its
    // start and its landing.
    enum class Meanwhile { Nothing, Painted, FullRender, CallerKnows, ZoomedBack };
    const Meanwhile cases[] = {Meanwhile::Nothing, Meanwhile::Painted, Meanwhile::FullRender, Meanwhile::CallerKnows,
                               Meanwhile::ZoomedBack};
    for (const Meanwhile m : cases) {
        SCOPED_TRACE(int(m));
        Document doc = Document::new_filled(6000, 4000, Rgba{9, 9, 9, 255});
        doc.layers.push_back(new_layer_from_image("p", LayerKind::Drawing, pattern(600, 400, 5), 10, 10));
        CanvasState canvas;
        // The two factors are read back instead of written as numbers; the test needs only that
        // they differ, so that the texture's size tells which render it shows.
        ASSERT_TRUE(update_preview_factor(canvas, doc, 0.2f, 1.0f));
        const std::uint32_t k0 = canvas.preview_factor;
        render_canvas_full(canvas, doc, nullptr);
        ASSERT_TRUE(update_preview_factor(canvas, doc, 0.1f, 1.0f));
        const std::uint32_t k1 = canvas.preview_factor;
        ASSERT_NE(k0, k1);
        const int replaces = textures_.replaces;
        ASSERT_TRUE(start_canvas_render(canvas, doc, nullptr));
        EXPECT_EQ(canvas_render_factor(canvas), k1);
        // One render can be pending at a time: a second start is refused, and the texture keeps
        // its old factor meanwhile.
        EXPECT_FALSE(start_canvas_render(canvas, doc, nullptr));
        EXPECT_EQ(shown(canvas).width, (6000 + k0 - 1) / k0);
        bool stale = false;
        switch (m) {
        case Meanwhile::Nothing: break;
        case Meanwhile::Painted: mark_dirty_rect(canvas, doc.layers[1].id, {0, 0, 10, 10}, false); break;
        case Meanwhile::FullRender:
            // The render runs at the old factor and the new one is put back afterwards. So the
            // full render itself is the reason for the drop, not a changed factor.
            canvas.preview_factor = k0;
            render_canvas_full(canvas, doc, nullptr);
            canvas.preview_factor = k1;
            break;
        case Meanwhile::CallerKnows: stale = true; break;
        case Meanwhile::ZoomedBack: canvas.preview_factor = k0; break;
        }
        // Copied only after the switch, because the full render case uploads pixels of its own;
        // the replace count below is taken here for the same reason.
        const RgbaBitmap before = shown(canvas);
        const int replaces_before = textures_.replaces;
        // Waiting first makes the outcome independent of thread timing: landing then always finds
        // a finished render and decides only whether it still fits.
        wait_for_canvas(canvas);
        const bool landed = land_canvas_render(canvas, stale);
        // The pending render is used up whether it landed or was dropped, so a new one could
        // start.
        EXPECT_EQ(canvas_render_factor(canvas), 0u);
        if (m == Meanwhile::Nothing) {
            EXPECT_TRUE(landed);
            EXPECT_EQ(canvas.texture_factor, k1);
            EXPECT_EQ(textures_.replaces, replaces + 1);
            ReducedLayerCache fresh;
            EXPECT_TRUE(shown(canvas) == composite_canvas(doc, k1, fresh, nullptr));
        } else {
            EXPECT_FALSE(landed);
            EXPECT_EQ(canvas.texture_factor, k0);
            EXPECT_EQ(textures_.replaces, replaces_before);
            EXPECT_TRUE(shown(canvas) == before);
        }
        release_canvas(canvas);
    }
}

}  // namespace
}  // namespace vx
