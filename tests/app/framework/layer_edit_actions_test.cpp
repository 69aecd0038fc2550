// Edit Layer's actions: the crop box and the crop that keeps its content in place, the border
// and shadow drawn from the kept picture, the flips and turns, the crop presets and the strip's
// toggles.
#include "app/framework/layer_edit_actions.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vx {
namespace {

// Builds an opaque, single-colour sticker whose top-left corner is at (x, y); the tests work out
// centres from that, e.g. 40 x 40 at (100, 100) has its centre at (120, 120).
Layer layer_of(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) {
    return new_layer_from_image("l", LayerKind::Sticker, RgbaBitmap::filled(w, h, Rgba{10, 20, 30, 255}), x, y);
}

TEST(LayerEditActions, CropBoxIsNormalisedInsideAndAtLeastOnePixel) {
    struct Case {
        LayerCropRect rect;
        PixelBox box;
    };
    // Left and top round down, right and bottom round up, so a partly covered pixel stays in. For
    // {10.5, 20.2, 30, 10} the right edge 40.5 becomes 41 and the bottom 30.2 becomes 31. A
    // negative width or height swaps the edges before clamping, and a zero-sized rect still widens
    // to one pixel.
    const Case cases[] = {
        {{100, 0, 100, 100}, {100, 0, 200, 100}},
        {{200, 100, -100, -100}, {100, 0, 200, 100}},  // dragged leftwards and up
        {{-50, -50, 400, 400}, {0, 0, 200, 100}},
        {{10.5f, 20.2f, 30.0f, 10.0f}, {10, 20, 41, 31}},
        {{500, 500, 10, 10}, {199, 99, 200, 100}},  // past the bitmap: its last pixel
        {{50, 50, 0, 0}, {50, 50, 51, 51}},
    };
    for (const Case& c : cases) EXPECT_EQ(layer_crop_box(200, 100, c.rect), c.box) << c.rect.x << " " << c.rect.w;
}

TEST(LayerEditActions, CropOfTheWholeBitmapOrAnEmptyOneIsNoCrop) {
    const Layer l = layer_of(200, 100, 0, 0);
    EXPECT_FALSE(pending_layer_crop(l, {0, 0, 200, 100}));
    EXPECT_FALSE(pending_layer_crop(l, {-10, -10, 300, 300}));
    // One column short of the full width is already a crop, so the comparison is with the clamped
    // box and has no tolerance.
    EXPECT_TRUE(pending_layer_crop(l, {0, 0, 199, 100}));
    Layer empty = l;
    // Only the copy gets the empty bitmap. With no pixels to keep, the one-pixel minimum cannot
    // apply, so the result has to be no crop.
    empty.bitmap = share_bitmap(RgbaBitmap{});
    EXPECT_FALSE(pending_layer_crop(empty, {0, 0, 1, 1}));
}

TEST(LayerEditActions, CropKeepsTheKeptHalfWhereItWasOnTheCanvas) {
    Layer l = layer_of(200, 100, 10, 20);
    l.text = default_text_spec();
    // The box is in bitmap pixels and the layer is unscaled, so dropping the left 100 columns
    // moves x from 10 to 110. The text spec is set beforehand only to show that cropping clears
    // it.
    crop_layer_to(l, *pending_layer_crop(l, {100, 0, 100, 100}));
    EXPECT_EQ(l.width(), 100u);
    EXPECT_EQ(l.x, 110);
    EXPECT_EQ(l.y, 20);
    EXPECT_FALSE(l.text);
    Layer r = layer_of(200, 100, 10, 20);
    r.rotation = 90.0f;  // centre (110, 70); the right half's centre sits 50 below it on the canvas
    crop_layer_to(r, *pending_layer_crop(r, {100, 0, 100, 100}));
    // The cropped layer is 100 x 100, so adding 50 to x and y gives its centre. Unrotated, that
    // centre would lie 50 to the right of the old one; the quarter turn puts it 50 below, at (110,
    // 70 + 50).
    EXPECT_EQ(r.x + 50, 110);
    EXPECT_EQ(r.y + 50, 120);
    EXPECT_EQ(r.rotation, 90.0f);
}

TEST(LayerEditActions, BorderAndShadowFollowTheirThresholdsAndNeverAccumulate) {
    Layer l = layer_of(40, 40, 100, 100);
    const KeptPicture kept{l.bitmap, l.id, {120.0f, 120.0f}};
    LayerEditState s;
    s.border_size = 0.4f;
    DecoratedPicture none = decorate_layer(l, kept, s, 1000, 1000);
    EXPECT_EQ(none.bitmap.width, 40u);
    EXPECT_EQ(none.x, 100);
    // The border threshold is inclusive: 0.4 leaves the picture at 40 pixels, 0.5 draws.
    s.border_size = 0.5f;
    DecoratedPicture border = decorate_layer(l, kept, s, 1000, 1000);
    EXPECT_GT(border.bitmap.width, 40u);
    // Centred on the kept centre.
    EXPECT_NEAR(float(border.x) + float(border.bitmap.width) / 2.0f, 120.0f, 0.5f);
    // Redrawn from the kept picture, a second call gives the same picture.
    l.bitmap = share_bitmap(RgbaBitmap(border.bitmap));
    // The layer now holds the bordered bitmap. Drawing from it instead of from the kept picture
    // would add a second border and widen the result.
    EXPECT_EQ(decorate_layer(l, kept, s, 1000, 1000).bitmap.width, border.bitmap.width);
    s.border_size = 0.0f;
    // The shadow threshold is exclusive: 0.01 draws nothing and 0.011 does. With both effects off,
    // the plain 40-pixel picture comes back even though the layer still holds the bordered one.
    s.shadow_opacity = 0.01f;
    EXPECT_EQ(decorate_layer(l, kept, s, 1000, 1000).bitmap.width, 40u);
    s.shadow_opacity = 0.011f;
    EXPECT_GT(decorate_layer(l, kept, s, 1000, 1000).bitmap.width, 40u);
}

TEST(LayerEditActions, BorderWidthFollowsTheCanvasAndIgnoresTheLayersScale) {
    Layer plain = layer_of(100, 100, 0, 0);
    Layer half = plain;
    half.sx = half.sy = 0.5f;
    const KeptPicture kept{plain.bitmap, plain.id, {50.0f, 50.0f}};
    LayerEditState s;
    s.border_size = 10.0f;
    const std::uint32_t a = decorate_layer(plain, kept, s, 4000, 3000).bitmap.width - 100;
    // At scale 0.5, a border 40 canvas pixels wide needs 80 bitmap pixels. The 2-pixel margin is
    // counted in bitmap pixels and does not grow with it.
    const std::uint32_t b = decorate_layer(half, kept, s, 4000, 3000).bitmap.width - 100;
    EXPECT_EQ(a, 2u * (40u + 2u));  // 10 x 4 pixels a side plus the 2-pixel margin
    EXPECT_EQ(b, 2u * (80u + 2u));
}

TEST(LayerEditActions, FlipsTurnsAndReset) {
    Layer l = layer_of(10, 10, 3, 4);
    // Angles wrap into a range that includes -180 but not 180, so the second quarter turn reads
    // -180.
    for (float expected : {90.0f, -180.0f, -90.0f, 0.0f}) {
        ASSERT_TRUE(flip_rotate_layer(l, "rotate_right"));
        EXPECT_EQ(l.rotation, expected);
    }
    // A turn from an angle between quarters ends on a quarter: 45 goes to 180, written as -180,
    // and not to 135. Turning left from there gives -270, which wraps to 90.
    l.rotation = 45.0f;
    flip_rotate_layer(l, "rotate_right");
    EXPECT_EQ(l.rotation, -180.0f);
    flip_rotate_layer(l, "rotate_left");
    EXPECT_EQ(l.rotation, 90.0f);
    l.sx = -1.5f;
    l.sy = 1.2f;
    flip_rotate_layer(l, "flip_v");
    EXPECT_EQ(l.sy, -1.2f);
    flip_rotate_layer(l, "flip_h");
    EXPECT_EQ(l.sx, 1.5f);
    // Reset makes both scales positive and equal. From -1.5 and -1.2 both become 1.5, so the layer
    // keeps its size but loses its mirroring and stretch; its position is untouched.
    l.sx = -1.5f;
    flip_rotate_layer(l, "reset");
    EXPECT_EQ(l.sx, 1.5f);
    EXPECT_EQ(l.sy, 1.5f);
    EXPECT_EQ(l.rotation, 0.0f);
    EXPECT_EQ(l.x, 3);
    EXPECT_FALSE(flip_rotate_layer(l, "spin"));
}

TEST(LayerEditActions, CropPresetsTakeTheLargestCentredBox) {
    EXPECT_EQ(layer_crop_preset_rect(600, 400, 1), (LayerCropRect{100, 0, 400, 400}));
    EXPECT_EQ(layer_crop_preset_rect(600, 400, 0), (LayerCropRect{0, 0, 600, 400}));
    EXPECT_EQ(layer_crop_preset_rect(400, 300, 1), (LayerCropRect{50, 0, 300, 300}));
    // The full height of 300 allows a width of 300 x 3/4 = 225, centred at (400 - 225) / 2 = 87.5.
    // The rect keeps the half pixel; rounding to whole pixels is left to layer_crop_box.
    EXPECT_EQ(layer_crop_preset_rect(400, 300, 3), (LayerCropRect{87.5f, 0, 225, 300}));  // 3:4
    EXPECT_EQ(layer_crop_preset_rect(300, 400, 4), (LayerCropRect{0, 87.5f, 300, 225}));  // 4:3
    EXPECT_EQ(layer_crop_preset_rect(0, 0, 1), (LayerCropRect{0, 0, 0, 0}));
    EXPECT_EQ(layer_crop_preset_rect(600, 400, 7), (LayerCropRect{0, 0, 600, 400}));  // 16:9 is not offered
}

TEST(LayerEditActions, StripTogglesModesAppliesCropAndKeepsPictures) {
    const Layer a = layer_of(30, 20, 0, 0), b = layer_of(50, 40, 10, 10);
    LayerEditState s;
    // Leftover amounts from earlier work, so the zeros checked below can only come from keeping a
    // new picture.
    s.border_size = 7.0f;
    s.shadow_opacity = 0.5f;
    pick_layer_edit_strip(s, "border", a);
    EXPECT_EQ(s.mode, LayerEditMode::Border);
    ASSERT_TRUE(s.kept);
    EXPECT_EQ(s.kept->layer_id, a.id);
    EXPECT_EQ(s.border_size, 0.0f);
    EXPECT_EQ(s.shadow_opacity, 0.0f);
    s.border_size = 5.0f;
    pick_layer_edit_strip(s, "border", a);  // the second tap closes it and keeps A's picture
    EXPECT_EQ(s.mode, LayerEditMode::None);
    EXPECT_EQ(s.border_size, 5.0f);
    // B is not the layer whose picture is kept, so its picture replaces A's and the amounts
    // restart at zero. The centre is B's position plus half its size: 10 + 25 and 10 + 20.
    pick_layer_edit_strip(s, "shadow", b);
    EXPECT_EQ(s.kept->layer_id, b.id);
    EXPECT_EQ(s.kept->centre, (std::array<float, 2>{35.0f, 30.0f}));
    EXPECT_EQ(s.border_size, 0.0f);
    // Crop: the first tap enters it over the whole bitmap, the second applies it.
    EXPECT_EQ(pick_layer_edit_strip(s, "crop", b).follow_up, StripFollowUp::None);
    EXPECT_EQ(s.mode, LayerEditMode::Crop);
    EXPECT_EQ(s.crop, (LayerCropRect{0, 0, 50, 40}));
    EXPECT_EQ(pick_layer_edit_strip(s, "crop", b).follow_up, StripFollowUp::ApplyCrop);
    EXPECT_EQ(s.mode, LayerEditMode::None);
    // Blend while cropping applies the crop first, then opens Blend.
    pick_layer_edit_strip(s, "crop", b);
    // The strip only reports that a crop is pending, and the caller has to apply it before acting
    // on the new mode.
    const StripOutcome blend = pick_layer_edit_strip(s, "blend", b);
    EXPECT_TRUE(blend.apply_pending_crop_first);
    EXPECT_EQ(s.mode, LayerEditMode::Blend);
    EXPECT_EQ(pick_layer_edit_strip(s, "duplicate", b).follow_up, StripFollowUp::Duplicate);
    EXPECT_EQ(pick_layer_edit_strip(s, "adjust", b).follow_up, StripFollowUp::HandToAdjust);
    EXPECT_EQ(pick_layer_edit_strip(s, "effects", b).follow_up, StripFollowUp::HandToEffects);
    // An unknown name falls through to the eraser, whereas flip_rotate_layer refuses one.
    EXPECT_EQ(pick_layer_edit_strip(s, "what", b).follow_up, StripFollowUp::HandToEraser);
    // Beginning an edit drops the kept picture and sets the crop to A's whole bitmap, so nothing
    // of B's carries over.
    begin_layer_edit(s, &a);
    EXPECT_EQ(s.mode, LayerEditMode::None);
    EXPECT_FALSE(s.kept);
    EXPECT_EQ(s.crop, (LayerCropRect{0, 0, 30, 20}));
}

}  // namespace
}  // namespace vx
