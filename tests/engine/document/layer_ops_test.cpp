// Layer-stack operations: lookups and hit tests, adding, removing, moving, duplicating,
// merging and transform baking, on their main paths and at the ends of the stack, and with
// ids the document does not hold.
#include "engine/document/layer_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/document/composite.hpp"

namespace vx {
namespace {

Layer solid(std::string name, std::uint32_t w, std::uint32_t h, Rgba c, std::int32_t x = 0, std::int32_t y = 0,
            LayerKind kind = LayerKind::Photo) {
    return new_layer_from_image(std::move(name), kind, RgbaBitmap::filled(w, h, c), x, y);
}

// Three layers a (bottom), b, c (top) on a 100 x 80 canvas.
Document three() {
    Document d;
    d.width = 100;
    d.height = 80;
    d.layers.push_back(solid("a", 100, 80, {255, 0, 0, 255}));
    d.layers.push_back(solid("b", 20, 20, {0, 255, 0, 255}, 10, 10));
    d.layers.push_back(solid("c", 20, 20, {0, 0, 255, 255}, 50, 40));
    return d;
}

std::vector<std::string> names(const Document& d) {
    std::vector<std::string> n;
    for (const Layer& l : d.layers) n.push_back(l.name);
    return n;
}

using Names = std::vector<std::string>;

// An id no layer has: one just taken from the counter.
std::uint64_t absent_id() { return next_layer_id(); }

TEST(LayerLookup, ByIdAndIndex) {
    Document d = three();
    EXPECT_EQ(d.layer_by_id(d.layers[1].id), &d.layers[1]);
    EXPECT_EQ(d.layer_index(d.layers[2].id), 2u);
    EXPECT_EQ(d.layer_by_id(absent_id()), nullptr);
    EXPECT_FALSE(d.layer_index(absent_id()));
    const Document& cd = d;
    EXPECT_EQ(cd.layer_by_id(d.layers[0].id), &cd.layers[0]);
}

TEST(LayerLookup, LayerAtPicksTopmostVisibleAboveAlphaTen) {
    Document d;
    d.width = d.height = 10;
    d.layers.push_back(solid("ground", 10, 10, {1, 1, 1, 255}));
    Layer top = solid("top", 10, 10, {2, 2, 2, 0});
    bitmap_make_mut(top.bitmap).set_pixel(3, 3, {2, 2, 2, 10});  // exactly 10 falls through
    bitmap_make_mut(top.bitmap).set_pixel(4, 4, {2, 2, 2, 11});
    d.layers.push_back(top);
    const auto ground = d.layers[0].id, topid = d.layers[1].id;
    EXPECT_EQ(d.layer_at(1.5f, 1.5f), ground);  // transparent area of the top layer
    EXPECT_EQ(d.layer_at(3.5f, 3.5f), ground);  // alpha 10
    EXPECT_EQ(d.layer_at(4.5f, 4.5f), topid);   // alpha 11
    d.layers[1].visible = false;
    EXPECT_EQ(d.layer_at(4.5f, 4.5f), ground);  // hidden layers are skipped
    EXPECT_FALSE(d.layer_at(-1.0f, 5.0f));      // outside every layer
}

TEST(LayerLookup, ALayerOfZeroOrNonFiniteScaleIsNeitherHitNorFlattened) {
    Document d;
    d.width = d.height = 10;
    d.layers.push_back(solid("ground", 10, 10, {1, 1, 1, 255}));
    d.layers.push_back(solid("top", 10, 10, {200, 0, 0, 255}));
    const RgbaBitmap plain = flatten_document(Document{{d.layers[0]}, 10, 10});
    for (float s : {0.0f, std::nanf(""), INFINITY}) {
        d.layers[1].sx = s;
        EXPECT_FALSE(layer_geometry_usable(d.layers[1]));
        // Its centre maps back onto its bitmap even at a zero scale; it still is not hit there.
        EXPECT_EQ(d.layer_at(5.0f, 5.0f), d.layers[0].id);
        const RgbaBitmap flat = flatten_document(d);
        EXPECT_TRUE(std::equal(flat.pixels.begin(), flat.pixels.end(), plain.pixels.begin()));
    }
    d.layers[1].sx = -0.5f;
    EXPECT_TRUE(layer_geometry_usable(d.layers[1]));
    EXPECT_EQ(d.layer_at(5.0f, 5.0f), d.layers[1].id);
}

TEST(LayerLookup, AlphaAtContainsAndCorners) {
    Layer l = solid("l", 100, 50, {0, 0, 0, 200}, 10, 20);
    EXPECT_EQ(l.corners(), (std::array<PointF, 4>{PointF{10, 20}, PointF{110, 20}, PointF{110, 70}, PointF{10, 70}}));
    EXPECT_EQ(l.alpha_at(10.0f, 20.0f), 200);
    EXPECT_EQ(l.alpha_at(109.9f, 69.9f), 200);
    EXPECT_EQ(l.alpha_at(110.0f, 30.0f), 0);  // u = w is outside
    EXPECT_EQ(l.alpha_at(9.9f, 30.0f), 0);
    EXPECT_TRUE(l.contains(10.0f, 20.0f));
    EXPECT_FALSE(l.contains(110.0f, 20.0f));
    EXPECT_FALSE(l.contains(std::nanf(""), 30.0f));
    EXPECT_EQ(l.alpha_at(std::nanf(""), 30.0f), 0);
    // Through the transform: doubled in size about the centre (60, 45).
    l.sx = l.sy = 2.0f;
    EXPECT_EQ(l.alpha_at(-35.0f, 0.0f), 200);
    EXPECT_TRUE(l.contains(155.0f, 90.0f));
    EXPECT_FALSE(l.contains(165.0f, 45.0f));
    // An empty bitmap contains nothing and reads no pixel.
    Layer empty = new_layer_from_image("e", LayerKind::Photo, RgbaBitmap{}, 0, 0);
    EXPECT_EQ(empty.alpha_at(0.0f, 0.0f), 0);
    EXPECT_FALSE(empty.contains(0.0f, 0.0f));
}

TEST(LayerStack, AddImageLayerShrinksAndCentres) {
    struct Case {
        std::uint32_t pw, ph;
        float fraction;
        std::uint32_t w, h;
        std::int32_t x, y;
    };
    const Case cases[] = {
        {4000, 2000, 1.0f, 1080, 540, 0, 270},   // shrunk to fit the canvas
        {4000, 2000, 0.5f, 540, 270, 270, 405},  // a sticker picture from a file
        {300, 100, 1.0f, 300, 100, 390, 490},    // smaller than the canvas: kept and centred
        {1, 1, 0.5f, 1, 1, 539, 539},
    };
    for (const Case& c : cases) {
        Document d = Document::new_filled(1080, 1080, {255, 255, 255, 255});
        const std::uint64_t id = d.add_image_layer("Sticker", LayerKind::Sticker,
                                                   RgbaBitmap::filled(c.pw, c.ph, {9, 9, 9, 255}), c.fraction);
        ASSERT_EQ(d.layers.size(), 2u);
        const Layer& l = d.layers.back();
        EXPECT_EQ(l.id, id);
        EXPECT_EQ(l.name, "Sticker");
        EXPECT_EQ(l.kind, LayerKind::Sticker);
        EXPECT_EQ(l.width(), c.w) << c.pw << "x" << c.ph << " @" << c.fraction;
        EXPECT_EQ(l.height(), c.h);
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
    }
    // A picture larger than a tiny canvas but with a huge fraction keeps its size: negative position.
    Document d = Document::new_filled(10, 10, {0, 0, 0, 255});
    d.add_image_layer("big", LayerKind::Photo, RgbaBitmap(30, 20), 5.0f);
    EXPECT_EQ(d.layers.back().x, -10);
    EXPECT_EQ(d.layers.back().y, -5);
}

TEST(LayerStack, RemoveAndUnknownIds) {
    Document d = three();
    d.remove_layer(d.layers[1].id);
    EXPECT_EQ(names(d), (Names{"a", "c"}));
    // Every operation with an id that is not there changes nothing.
    const Document before = d;
    const std::uint64_t ghost = absent_id();
    d.remove_layer(ghost);
    d.move_layer_by(ghost, 1);
    d.move_layer_to(ghost, 0);
    EXPECT_FALSE(d.duplicate_layer(ghost));
    EXPECT_FALSE(d.merge_down(ghost));
    EXPECT_EQ(names(d), names(before));
    EXPECT_EQ(d.layers[0].id, before.layers[0].id);
    EXPECT_EQ(d.layers[1].id, before.layers[1].id);
}

TEST(LayerStack, MoveByAndMoveToClampAtTheEnds) {
    struct Case {
        int which;
        bool by;  // move_layer_by with the value, else move_layer_to
        long value;
        Names expect;
    };
    const Case cases[] = {
        {1, true, 5, {"a", "c", "b"}},                                    // past the top
        {1, true, -5, {"b", "a", "c"}},                                   // past the bottom
        {1, true, 1, {"a", "c", "b"}},  {2, true, 1, {"a", "b", "c"}},    // the top layer cannot go higher
        {0, true, -1, {"a", "b", "c"}},                                   // the bottom layer cannot go lower
        {0, true, 0, {"a", "b", "c"}},  {0, false, 99, {"b", "c", "a"}},  // beyond the top: on top
        {2, false, 0, {"c", "a", "b"}}, {1, false, 1, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        Document d = three();
        const std::uint64_t id = d.layers[std::size_t(c.which)].id;
        if (c.by) d.move_layer_by(id, std::int32_t(c.value));
        else d.move_layer_to(id, std::size_t(c.value));
        EXPECT_EQ(names(d), c.expect) << c.which << (c.by ? " by " : " to ") << c.value;
    }
}

TEST(LayerStack, DuplicateOffsetsNamesAndSharesPixels) {
    struct Case {
        std::uint32_t w, h;
        std::int32_t offset;
    };
    for (const Case& c : {Case{1080, 1080, 32}, Case{300, 200, 12}, Case{2000, 500, 60}}) {
        Document d = Document::new_filled(c.w, c.h, {0, 0, 0, 255});
        d.layers.push_back(solid("Photo", 10, 10, {5, 5, 5, 255}, 3, 4));
        d.layers.push_back(solid("Top", 10, 10, {6, 6, 6, 255}));
        const Layer& src = d.layers[1];
        const auto src_id = src.id;
        const auto copy_id = d.duplicate_layer(src_id);
        ASSERT_TRUE(copy_id);
        ASSERT_EQ(d.layers.size(), 4u);
        const Layer& copy = d.layers[2];  // directly above the source
        EXPECT_EQ(copy.id, *copy_id);
        EXPECT_NE(copy.id, src_id);
        EXPECT_EQ(copy.name, "Photo copy");
        EXPECT_EQ(copy.x, 3 + c.offset) << c.w << "x" << c.h;
        EXPECT_EQ(copy.y, 4 + c.offset);
        EXPECT_EQ(copy.bitmap.get(), d.layers[1].bitmap.get());
        EXPECT_EQ(d.layers[3].name, "Top");
    }
    // Changing the duplicate's pixels leaves the source's alone.
    Document d = three();
    const auto cid = *d.duplicate_layer(d.layers[0].id);
    bitmap_make_mut(d.layer_by_id(cid)->bitmap).set_pixel(0, 0, {1, 2, 3, 4});
    EXPECT_EQ(d.layers[0].bitmap->pixel(0, 0), (Rgba{255, 0, 0, 255}));
}

TEST(LayerStack, MergeDownCompositesThePairIntoOneLayer) {
    Document d;
    d.width = 40;
    d.height = 30;
    d.layers.push_back(solid("ground", 40, 30, {10, 10, 10, 255}));
    Layer photo = solid("Photo", 20, 20, {200, 0, 0, 255}, 5, 5);
    photo.opacity = 0.5f;
    photo.locked = true;
    d.layers.push_back(photo);
    Layer text = solid("Title", 10, 10, {0, 0, 200, 255}, 30, 25, LayerKind::Text);  // sticks out
    text.text = default_text_spec();
    text.blend = BlendMode::Screen;
    d.layers.push_back(text);
    d.layers.push_back(solid("top", 1, 1, {1, 1, 1, 1}));

    Document pair;
    pair.width = 40;
    pair.height = 30;
    pair.layers = {d.layers[1], d.layers[2]};
    const RgbaBitmap expected = flatten_document(pair);
    const auto old_ids = std::pair{d.layers[1].id, d.layers[2].id};

    const auto id = d.merge_down(d.layers[2].id);
    ASSERT_TRUE(id);
    EXPECT_EQ(names(d), (Names{"ground", "Photo", "top"}));
    const Layer& m = d.layers[1];
    EXPECT_EQ(m.id, *id);
    EXPECT_NE(m.id, old_ids.first);
    EXPECT_NE(m.id, old_ids.second);
    EXPECT_EQ(m.kind, LayerKind::Photo);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(*m.bitmap, expected);
    EXPECT_EQ(m.width(), 40u);
    EXPECT_EQ(m.height(), 30u);
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_FALSE(m.locked);
    EXPECT_EQ(m.blend, BlendMode::Normal);
    EXPECT_FALSE(m.text);

    // Onto a Text layer: a Photo layer named like it.
    Document t;
    t.width = t.height = 8;
    t.layers.push_back(solid("Caption", 8, 8, {1, 2, 3, 255}, 0, 0, LayerKind::Text));
    t.layers.push_back(solid("Sticker", 8, 8, {4, 5, 6, 255}, 0, 0, LayerKind::Sticker));
    ASSERT_TRUE(t.merge_down(t.layers[1].id));
    EXPECT_EQ(t.layers[0].name, "Caption");
    EXPECT_EQ(t.layers[0].kind, LayerKind::Photo);
}

TEST(LayerStack, MergeDownOfHiddenLayerAndOfTheBottom) {
    Document d;
    d.width = d.height = 4;
    d.layers.push_back(solid("low", 4, 4, {0, 255, 0, 255}));
    Layer hidden = solid("high", 4, 4, {255, 0, 0, 255});
    hidden.visible = false;
    d.layers.push_back(hidden);
    // The bottom layer has nothing below it.
    const auto bottom = d.layers[0].id;
    EXPECT_FALSE(d.merge_down(bottom));
    EXPECT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(d.layers[0].id, bottom);
    ASSERT_TRUE(d.merge_down(d.layers[1].id));
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_EQ(d.layers[0].bitmap->pixel(2, 2), (Rgba{0, 255, 0, 255}));
}

TEST(LayerBake, UntransformedLayerIsLeftAsItIs) {
    Layer l = solid("l", 5, 5, {1, 2, 3, 255}, 7, 8);
    const RgbaBitmap* before = l.bitmap.get();
    EXPECT_TRUE(l.bake_transform());
    EXPECT_EQ(l.bitmap.get(), before);
    EXPECT_EQ(l.x, 7);
}

TEST(LayerBake, RotatedTextBecomesStickerAtTheRotatedBox) {
    Layer l = solid("Hello", 60, 20, {255, 255, 255, 255}, 100, 50, LayerKind::Text);
    l.text = default_text_spec();
    l.opacity = 0.7f;
    l.blend = BlendMode::Screen;
    l.edits = {"e"};
    l.rotation = 10.0f;
    const std::uint64_t id = l.id;
    const TransformedRender expected = render_transformed_layer(l, std::nullopt);
    // Turned clockwise, the bottom-left corner is the leftmost and the top-left the highest.
    const auto c = l.corners();
    ASSERT_TRUE(l.bake_transform());
    EXPECT_EQ(l.kind, LayerKind::Sticker);
    EXPECT_FALSE(l.text);
    EXPECT_EQ(*l.bitmap, expected.bitmap);
    EXPECT_EQ(l.x, expected.x0);
    EXPECT_EQ(l.y, expected.y0);
    EXPECT_EQ(l.x, int(std::floor(c[3].x)));
    EXPECT_EQ(l.y, int(std::floor(c[0].y)));
    EXPECT_FALSE(l.is_transformed());
    EXPECT_EQ(l.opacity, 0.7f);
    EXPECT_EQ(l.blend, BlendMode::Screen);
    EXPECT_EQ(l.edits, std::vector<std::string>{"e"});
    EXPECT_EQ(l.id, id);
}

TEST(LayerBake, ShapeKeepsKindAndHugeResultsAreRefused) {
    Layer s = solid("Shape", 10, 10, {0, 0, 0, 255}, 0, 0, LayerKind::Shape);
    s.shape = ShapeSpec{};
    s.sx = 2.0f;
    ASSERT_TRUE(s.bake_transform());
    EXPECT_EQ(s.kind, LayerKind::Shape);
    EXPECT_FALSE(s.shape);
    EXPECT_EQ(s.width(), 20u);

    // A layer scaled far beyond any picture size keeps its transform instead of exhausting memory.
    Layer huge = solid("huge", 100, 100, {0, 0, 0, 255});
    huge.sx = huge.sy = 5000.0f;
    const RgbaBitmap* before = huge.bitmap.get();
    EXPECT_FALSE(bake_fits(huge));
    EXPECT_FALSE(huge.bake_transform());
    EXPECT_EQ(huge.bitmap.get(), before);
    EXPECT_EQ(huge.sx, 5000.0f);
    EXPECT_EQ(render_transformed_layer(huge, std::nullopt).bitmap, RgbaBitmap(1, 1));
    // Clipped to a canvas it renders normally: all of the clip is covered.
    const TransformedRender clipped = render_transformed_layer(huge, ClipSize{64, 48});
    EXPECT_EQ(clipped.bitmap.width, 64u);
    EXPECT_EQ(clipped.bitmap.pixel(10, 10), (Rgba{0, 0, 0, 255}));

    Document d;
    d.width = d.height = 50;
    d.layers = {s, huge, solid("r", 10, 10, {0, 0, 0, 255})};
    d.layers[2].rotation = 45.0f;
    EXPECT_FALSE(d.bake_all_transforms());
    EXPECT_FALSE(d.layers[2].is_transformed());  // the others are still baked
}

}  // namespace
}  // namespace vx
