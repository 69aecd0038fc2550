// The document records: constructors and their defaults, layer ids, sharing of pixels by
// clones, the name tables of the enums and the layer geometry maps.
#include "engine/document/document.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <set>
#include <thread>

#include "engine/document/layer_ops.hpp"
#include "tests/engine/document/document_fixture.hpp"

namespace vx {
namespace {

using document_fixture::expect_default_fields;

TEST(DocModel, NewFilledHoldsOneBackgroundLayer) {
    const Document d = Document::new_filled(1080, 1080, {255, 255, 255, 255});
    EXPECT_EQ(d.width, 1080u);
    EXPECT_EQ(d.height, 1080u);
    // ASSERT instead of EXPECT, because the next statement indexes layers[0] and would read an
    // empty vector if the test went on.
    ASSERT_EQ(d.layers.size(), 1u);
    const Layer& l = d.layers[0];
    EXPECT_EQ(l.name, "Background");
    EXPECT_EQ(l.kind, LayerKind::Background);
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(l.y, 0);
    EXPECT_EQ(l.width(), 1080u);
    EXPECT_EQ(l.height(), 1080u);
    // The first and the last valid pixel (1079 = 1080 - 1) stand for the whole fill; a buffer
    // filled short would show at the second.
    EXPECT_EQ(l.bitmap->pixel(0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(l.bitmap->pixel(1079, 1079), (Rgba{255, 255, 255, 255}));
    expect_default_fields(l);
    // A transparent colour gives a transparent background.
    EXPECT_EQ(Document::new_filled(3, 2, {9, 8, 7, 0}).layers[0].bitmap->pixel(2, 1), (Rgba{9, 8, 7, 0}));
}

TEST(DocModel, FromImageTakesThePictureSize) {
    // Unequal sides, so that a swapped width and height would be noticed.
    const Document d = Document::from_image(RgbaBitmap(1200, 800), "Holiday");
    EXPECT_EQ(d.width, 1200u);
    EXPECT_EQ(d.height, 800u);
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_EQ(d.layers[0].name, "Holiday");
    EXPECT_EQ(d.layers[0].kind, LayerKind::Photo);
    EXPECT_EQ(d.layers[0].x, 0);
    EXPECT_EQ(d.layers[0].y, 0);
    expect_default_fields(d.layers[0]);
}

// The ids come from a counter that other tests in the same process also advance, so they are
// compared with one another and never with a fixed number. The exact step of one holds as long as
// no other thread creates a layer between the two calls.
TEST(DocModel, ConstructorsTakeConsecutiveFreshIds) {
    const Layer a = new_layer_from_image("a", LayerKind::Drawing, RgbaBitmap(1, 1), 3, -4);
    const Layer b = new_layer_from_image("b", LayerKind::Frame, RgbaBitmap(1, 1), 0, 0);
    EXPECT_GE(a.id, 1u);
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(a.y, -4);
    EXPECT_EQ(a.kind, LayerKind::Drawing);
    expect_default_fields(a);
    // A direct call continues where the constructors stopped, so both draw on the same counter.
    EXPECT_EQ(next_layer_id(), b.id + 1);
    // Two documents built one after the other never share an id.
    const Document d1 = Document::new_filled(2, 2, {0, 0, 0, 255});
    const Document d2 = Document::new_filled(2, 2, {0, 0, 0, 255});
    EXPECT_NE(d1.layers[0].id, d2.layers[0].id);
}

TEST(DocModel, IdsStayUniqueAcrossThreads) {
    // One list per thread, all in place before the threads start. Thread t appends to got[t] alone
    // and the outer vector never grows, so no lock is needed and the id counter is what the
    // threads contend for.
    std::vector<std::vector<std::uint64_t>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < 500; ++i)
                got[t].push_back(new_layer_from_image("x", LayerKind::Photo, RgbaBitmap{}, 0, 0).id);
        });
    // The join must come before got is read; it also makes the threads' writes visible here.
    for (auto& th : threads) th.join();
    std::set<std::uint64_t> all;
    for (const auto& v : got) all.insert(v.begin(), v.end());
    // 4 threads x 500 ids = 2000. The set drops duplicates, so one id handed out twice would leave
    // 1999.
    EXPECT_EQ(all.size(), 2000u);
}

TEST(DocModel, CloneSharesPixelsAndKeepsTheId) {
    Layer src = new_layer_from_image("src", LayerKind::Text, RgbaBitmap::filled(4, 4, {1, 2, 3, 255}), 0, 0);
    src.text = default_text_spec();
    src.text->runs.push_back(TextRun{0, 2, std::string("Inter"), Rgba{1, 1, 1, 1}, true, false});
    src.original = share_bitmap(RgbaBitmap(2, 2));
    src.edits.push_back(R"({"tool":"adjust"})");
    src.raw = "{}";
    // A raw pointer remembers the address without becoming an owner; a SharedBitmap here would
    // raise the use_count checked below to 3.
    const RgbaBitmap* pixels = src.bitmap.get();

    // The braces copy src into the vector, which makes src and snap[0] the two owners of the
    // pixels.
    const std::vector<Layer> snap = {src};
    const Layer& c = snap[0];
    EXPECT_EQ(c.id, src.id);
    // No pixels copied: the same bitmap objects, now with more owners.
    EXPECT_EQ(c.bitmap.get(), pixels);
    EXPECT_EQ(c.original.get(), src.original.get());
    EXPECT_EQ(src.bitmap.use_count(), 2);
    EXPECT_EQ(c.text, src.text);
    EXPECT_EQ(c.edits, src.edits);
    EXPECT_EQ(c.raw, src.raw);

    // Writing to the copy through copy-on-write leaves the source alone.
    Layer w = src;
    // The pixels have three owners now (src, snap[0] and w), so bitmap_make_mut has to clone them
    // and point w.bitmap at the clone before the write.
    bitmap_make_mut(w.bitmap).set_pixel(0, 0, {200, 0, 0, 255});
    EXPECT_NE(w.bitmap.get(), pixels);
    EXPECT_EQ(src.bitmap->pixel(0, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(w.bitmap->pixel(0, 0), (Rgba{200, 0, 0, 255}));
    // Strings and specs are deep: editing the clone's text changes only the clone.
    w.text->runs[0].font_name = "Outfit";
    w.name = "changed";
    EXPECT_EQ(*src.text->runs[0].font_name, "Inter");
    EXPECT_EQ(src.name, "src");
}

TEST(DocModel, LayerMakeMutWritesInPlaceWhenUnshared) {
    SharedBitmap h = share_bitmap(RgbaBitmap(3, 3));
    const RgbaBitmap* before = h.get();
    // h is the sole owner, so the write needs no clone. The address in before is a raw pointer for
    // this reason: a second SharedBitmap would force one.
    bitmap_make_mut(h).set_pixel(1, 1, {5, 5, 5, 5});
    EXPECT_EQ(h.get(), before);
    EXPECT_EQ(h->pixel(1, 1), (Rgba{5, 5, 5, 5}));
    // Another holder: the writer gets its own copy, the holder keeps the old pixels.
    SharedBitmap holder = h;
    bitmap_make_mut(h).set_pixel(1, 1, {6, 6, 6, 6});
    EXPECT_EQ(holder.get(), before);
    EXPECT_EQ(holder->pixel(1, 1), (Rgba{5, 5, 5, 5}));
    EXPECT_EQ(h->pixel(1, 1), (Rgba{6, 6, 6, 6}));
    // After the split each bitmap has one owner again: h the clone, holder the old pixels.
    EXPECT_EQ(h.use_count(), 1);
}

TEST(DocModel, DefaultTextSpec) {
    const TextSpec t = default_text_spec();
    EXPECT_EQ(t.text, "Your text");
    EXPECT_EQ(t.font, 1u);
    EXPECT_EQ(t.size, 96.0f);
    EXPECT_EQ(t.color, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(t.align, TextAlign::Center);
    EXPECT_EQ(t.outline, 0.0f);
    EXPECT_EQ(t.outline_color, (Rgba{42, 30, 46, 255}));
    EXPECT_TRUE(t.shadow);
    EXPECT_FALSE(t.background);
    EXPECT_EQ(t.letter_spacing, 0.0f);
    // The f suffix matters: 1.2 has no exact binary form, so a double 1.2 would differ from the
    // stored float.
    EXPECT_EQ(t.line_height, 1.2f);
    EXPECT_EQ(t.curve, 0.0f);
    EXPECT_FALSE(t.font_name);
    EXPECT_TRUE(t.runs.empty());
    EXPECT_FALSE(t.max_width);
    EXPECT_FALSE(t.font_padding);
    EXPECT_EQ(t.line_extra, 0.0f);
}

TEST(DocModel, DefaultCurvesAndAdjustParams) {
    const ToneCurves c = default_curves();
    // Two end points on the diagonal describe a curve that maps each value to itself.
    const Curve identity{{0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const Curve* k : {&c.master, &c.red, &c.green, &c.blue}) EXPECT_EQ(*k, identity);
    const AdjustParams p{};
    for (float v : {p.brightness, p.contrast, p.saturation, p.exposure, p.warmth, p.tint, p.highlights, p.shadows,
                    p.hue, p.fade, p.clarity, p.sharpen, p.vignette, p.grain})
        EXPECT_EQ(v, 0.0f);
    // p was built from its own member defaults, so this ties them to default_curves(): changing
    // one without the other fails here.
    EXPECT_EQ(p.curves, c);
}

TEST(DocModel, NameTablesRoundTrip) {
    // The position in the list is the enum value, so a new or moved enumerator needs the same
    // change here. The list must hold at least kLayerKindCount names, or the loop would read past
    // its end.
    const char* kinds[] = {"Photo", "Text", "Drawing", "Sticker", "Frame", "Background", "Shape"};
    for (int i = 0; i < kLayerKindCount; ++i) {
        EXPECT_EQ(layer_kind_name(LayerKind(i)), kinds[i]);
        EXPECT_EQ(layer_kind_from_name(kinds[i]), LayerKind(i));
    }
    const char* modes[] = {"Normal",     "Multiply",  "Screen",     "Overlay",   "Darken",     "Lighten",
                           "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference", "Exclusion",
                           "Add",        "Hue",       "Saturation", "Color",     "Luminosity"};
    for (int i = 0; i < kBlendModeCount; ++i) {
        EXPECT_EQ(blend_mode_name(BlendMode(i)), modes[i]);
        EXPECT_EQ(blend_mode_from_name(modes[i]), BlendMode(i));
    }
    // Shape kinds and alignments are checked by the round trip alone. Two values sharing one name
    // would fail it, since a name can lead back to only one of them.
    for (int i = 0; i < kShapeKindCount; ++i)
        EXPECT_EQ(shape_kind_from_name(shape_kind_name(ShapeKind(i))), ShapeKind(i));
    for (int i = 0; i < kTextAlignCount; ++i)
        EXPECT_EQ(text_align_from_name(text_align_name(TextAlign(i))), TextAlign(i));
    // Unknown names and codes.
    EXPECT_FALSE(blend_mode_from_name("normal"));
    EXPECT_FALSE(layer_kind_from_name(""));
    // The two directions treat the unknown differently: an unknown name gives no value, while a
    // code out of range falls back to the first name of its table.
    EXPECT_EQ(blend_mode_name(BlendMode(200)), "Normal");
    EXPECT_EQ(layer_kind_name(LayerKind(99)), "Photo");
}

TEST(DocGeometry, TransformedThresholds) {
    struct Case {
        float sx, sy, rot;
        bool transformed;
    };
    // The cases fence in the tolerances: a scale may be off 1 by 0.00009 but not by 0.0002, a
    // rotation off 0 by 0.0009 but not by 0.0011 degrees. Deviations count in both directions, and
    // a mirror (-1) is a transform although the size stays the same.
    const Case cases[] = {{1.0f, 1.0f, 0.0f, false},   {1.00009f, 1.0f, 0.0f, false}, {1.0002f, 1.0f, 0.0f, true},
                          {1.0f, 0.9998f, 0.0f, true}, {1.0f, 1.0f, 0.0009f, false},  {1.0f, 1.0f, -0.0011f, true},
                          {-1.0f, 1.0f, 0.0f, true}};
    for (const Case& c : cases) {
        Layer l = new_layer_from_image("l", LayerKind::Photo, RgbaBitmap(4, 4), 0, 0);
        l.sx = c.sx;
        l.sy = c.sy;
        l.rotation = c.rot;
        EXPECT_EQ(l.is_transformed(), c.transformed) << c.sx << " " << c.sy << " " << c.rot;
    }
}

TEST(DocGeometry, ForwardAndInverseMaps) {
    Layer l = new_layer_from_image("l", LayerKind::Photo, RgbaBitmap(100, 50), 10, 20);
    // Untransformed: bitmap (i, j) sits on canvas (x + i, y + j).
    EXPECT_EQ(l.to_canvas(0, 0), (PointF{10, 20}));
    // (100, 50) is the outer corner, one past the last pixel (99, 49): the maps work on continuous
    // positions, not on pixel indices.
    EXPECT_EQ(l.to_canvas(100, 50), (PointF{110, 70}));
    EXPECT_EQ(l.to_bitmap(15, 25), (PointF{5, 5}));
    // A positive rotation turns clockwise on screen: the top-right corner moves down.
    l.rotation = 90.0f;
    // The turn is about the layer's centre, (10 + 50, 20 + 25) = (60, 45). The corner lies 50
    // right of it and 25 above; a quarter turn clockwise puts it 25 right and 50 below, at (85,
    // 95).
    const PointF tr = l.to_canvas(100, 0);
    EXPECT_NEAR(tr.x, 60 + 25, 1e-3);
    EXPECT_NEAR(tr.y, 45 + 50, 1e-3);
    // Round trip through scale, mirror and rotation.
    l.sx = -1.5f;
    l.sy = 0.75f;
    l.rotation = 33.0f;
    for (auto [u, v] : {std::pair{0.0f, 0.0f}, std::pair{37.5f, 12.0f}, std::pair{100.0f, 50.0f}}) {
        const PointF c = l.to_canvas(u, v);
        const PointF b = l.to_bitmap(c.x, c.y);
        EXPECT_NEAR(b.x, u, 1e-3);
        EXPECT_NEAR(b.y, v, 1e-3);
    }
    // A vanishing scale still inverts (as 1e-6) instead of dividing by zero.
    l.sx = 0.0f;
    // (60, 45) is the layer's centre, where the offset is zero: dividing it by a zero scale would
    // be 0 / 0, a NaN.
    const PointF b = l.to_bitmap(60, 45);
    EXPECT_TRUE(std::isfinite(b.x));
    EXPECT_TRUE(std::isfinite(b.y));
}

}  // namespace
}  // namespace vx
