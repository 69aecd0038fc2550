// PixelLab picture operations: crop record, quarter turns, fitting, gradient, stand-in shapes,
// key colour, overlay and the text warp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/io/pixellab_picture.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/io/pixellab_fixture.hpp"

namespace vx {
namespace {

using test::plab_pattern;

// Pictures made by plab_pattern or filled with one colour go through one operation at a time, and
// the result is compared with whole bitmaps or single pixels, so a change in rounding shows up as
// a failure. Crop records are written as JSON text and parsed by json, which reports bad text as a
// test failure and hands back an empty value so that the test can go on. The tests pass no state
// to one another; the key colour test sets an environment variable and clears it right after the
// call that needs it.
JsonValue json(std::string_view text) {
    auto v = parse_json_value(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? std::move(*v) : JsonValue();
}

TEST(PixellabPicture, CropRecordCutsTurnsMirrorsAndMasks) {
    const RgbaBitmap p = plab_pattern(300, 200, 1);
    EXPECT_EQ(
        pixellab_crop_image(
            p,
            json(R"({"cropInfoPorLeft":0,"cropInfoPorTop":0,"cropInfoPorRight":100000,"cropInfoPorBottom":100000})")),
        p);
    // An array is not a record, so the picture comes back unchanged.
    EXPECT_EQ(pixellab_crop_image(p, json("[1,2]")), p);
    // One pixel wide: ignored.
    EXPECT_EQ(pixellab_crop_image(p, json(R"({"cropInfoPorLeft":50000,"cropInfoPorRight":50333})")), p);
    // Edges are hundred-thousandths of the side and may be given as text. The bad bottom edge
    // cancels the whole cut, including the left edge that is usable by itself.
    const RgbaBitmap cut =
        pixellab_crop_image(p, json(R"({"cropInfoPorLeft":"10000","cropInfoPorTop":50000,"cropInfoPorBottom":-5})"));
    EXPECT_EQ(cut, p) << "a bottom edge at 0 leaves no rows, so nothing is cut";
    // Edges left out stay at the far side: left is 300 * 10000 / 100000 = 30 and top is 200 *
    // 50000 / 100000 = 100, which leaves 270 by 100 pixels.
    const RgbaBitmap quarter = pixellab_crop_image(p, json(R"({"cropInfoPorLeft":10000,"cropInfoPorTop":50000})"));
    ASSERT_EQ(quarter.width, 270u);
    ASSERT_EQ(quarter.height, 100u);
    EXPECT_EQ(quarter.pixel(0, 0), p.pixel(30, 100));

    // The number 1 switches a flag on just as true does. With both set, the two axes are mirrored,
    // so the far corner (299, 199) lands at (0, 0).
    const RgbaBitmap mirrored = pixellab_crop_image(p, json(R"({"mHbGHc":true,"n7gV4v":1})"));
    EXPECT_EQ(mirrored.pixel(0, 0), p.pixel(299, 199));
    const RgbaBitmap turned = pixellab_crop_image(p, json(R"({"cropInfRot":90})"));
    EXPECT_EQ(turned.width, 200u);

    // The four pixels lie equally far from the middle of the circle, so they must get the same
    // partial alpha, here 202 instead of the original 255.
    RgbaBitmap round = pixellab_crop_image(RgbaBitmap::filled(2, 2, {9, 9, 9, 255}), json(R"({"cropInfCirc":true})"));
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(round.pixel(x, y)[3], 202);
}

TEST(PixellabPicture, OnlyWholeQuarterTurnsExist) {
    const RgbaBitmap p = plab_pattern(300, 200, 2);
    const RgbaBitmap cw = rotate_quarter_turns(p, 90.0);
    ASSERT_EQ(cw.width, 200u);
    ASSERT_EQ(cw.height, 300u);
    EXPECT_EQ(cw.pixel(199, 0), p.pixel(0, 0)) << "clockwise: the top-left corner goes top-right";
    EXPECT_EQ(rotate_quarter_turns(p, -90.0), rotate_quarter_turns(p, 270.0));
    // Three quarter turns clockwise take the top-left corner to the bottom-left, which is row 299
    // of the turned 200 by 300 picture.
    EXPECT_EQ(rotate_quarter_turns(p, 270.0).pixel(0, 299), p.pixel(0, 0));
    EXPECT_EQ(rotate_quarter_turns(p, 180.0).pixel(0, 0), p.pixel(299, 199));
    // Angles are matched after rounding to a whole degree: 89.6 counts as 90, while 89.4 in the
    // loop below becomes 89 and turns nothing.
    EXPECT_EQ(rotate_quarter_turns(p, 89.6), cw);
    // 1440 + 450 is 1890, which is five full turns and 90 degrees.
    EXPECT_EQ(rotate_quarter_turns(p, 1440.0 + 450.0), cw);
    // Angles that are no quarter turn, full turns and a NaN return the input unchanged. NaN needs
    // its own entry because it compares unequal to everything.
    for (double d : {45.0, 0.0, 360.0, 89.4, std::nan("")}) EXPECT_EQ(rotate_quarter_turns(p, d), p) << d;
}

TEST(PixellabPicture, FittingChoosesTheFilterByTheReduction) {
    RgbaBitmap p = plab_pattern(1000, 4, 3);
    // A transparent pixel that still has a colour. Premultiplying turns its red into 0, so it
    // cannot bleed into its neighbours during the resample.
    p.set_pixel(5, 1, {200, 10, 10, 0});
    // Reference: the same premultiply, resample and divide steps with the filter named.
    auto reference = [&](std::uint32_t w, ResizeFilter f) {
        RgbaBitmap pre = p;
        // Adding 127 before dividing by 255 rounds to the nearest value: 200 at alpha 128 gives
        // (25600 + 127) / 255 = 100.
        for (std::size_t i = 0; i < pre.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                pre.pixels[i + c] = std::uint8_t((pre.pixels[i + c] * pre.pixels[i + 3] + 127) / 255);
        RgbaBitmap r = resize_image(pre, w, 4, f, AlphaMode::Premultiplied);
        for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
            // Pixels with alpha 0 are skipped, as the division would be by zero. The cap at 255 is
            // needed where a filter overshoots: colour 130 at alpha 128 would give (64 + 33150) /
            // 128 = 259.
            const unsigned a = r.pixels[i + 3];
            if (a)
                for (int c = 0; c < 3; ++c)
                    r.pixels[i + c] = std::uint8_t(std::min((a / 2 + r.pixels[i + c] * 255u) / a, 255u));
        }
        return r;
    };
    // 1000 to 400 shrinks by 2.5 and takes the triangle filter; 1000 to 500 shrinks by exactly 2
    // and still takes Lanczos.
    EXPECT_EQ(fit_picture_to_size(p, 400, 4), reference(400, ResizeFilter::Triangle));
    EXPECT_EQ(fit_picture_to_size(p, 500, 4), reference(500, ResizeFilter::Lanczos3));
    // At the same size nothing is resampled, so even the colour of the transparent pixel survives,
    // which premultiplying would have lost.
    EXPECT_EQ(fit_picture_to_size(p, 1000, 4), p);
}

TEST(PixellabPicture, GradientRefusesUnusableTextAndFollowsItsStops) {
    // In order: no stops part, three stops for two colours, an axis of three numbers, a single
    // colour, and an axis that drops to three numbers because the piece with a blank is left out.
    for (const char* bad : {"a;b;0/0/100/0;-65536/-16776961", "a;b;0/0/100/0;-65536/-16776961;0/0.5/1",
                            "a;b;0/0/100;-65536/-16776961;0/1", "a;b;0/0/100/0;-65536;0", "a;b;0/0/100/ 0;1/2;0/1"})
        EXPECT_FALSE(render_pixellab_gradient(bad, 4, 4).has_value()) << bad;
    // A piece with a blank is left out: the axis keeps four numbers here, the colours two.
    auto g = render_pixellab_gradient("a;b;0/0/100/0/ 7;-65536/ 5/-16776961;0/1", 11, 2);
    ASSERT_TRUE(g.has_value());
    // Colours are signed 32-bit numbers with alpha in the top byte: -65536 is 0xFFFF0000, opaque
    // red, and -16776961 is 0xFF0000FF, opaque blue.
    EXPECT_EQ(g->pixel(0, 0), (Rgba{255, 0, 0, 255}));
    // Axis numbers are percentages of the picture, and column x is taken at x / width. The last of
    // 11 columns is therefore at 10/11 and does not reach pure blue.
    EXPECT_EQ(g->pixel(10, 1), lerp_rgba({255, 0, 0, 255}, {0, 0, 255, 255}, 10.0f / 11.0f));
    EXPECT_EQ(g->pixel(5, 0), lerp_rgba({255, 0, 0, 255}, {0, 0, 255, 255}, 5.0f / 11.0f));
    // Start and end of the axis coincide, so there is no direction to measure along; the first
    // colour, 0xFF00FF00, fills the picture.
    auto flat = render_pixellab_gradient("a;b;50/50/50/50;-16711936/-1;0/1", 3, 3);
    ASSERT_TRUE(flat.has_value());
    for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(flat->pixel(x, 2), (Rgba{0, 255, 0, 255}));
    // Halfway between 0 and 255 is 127.5, which is cut to 127 and not rounded up. Alpha is mixed
    // like the colour channels.
    EXPECT_EQ(lerp_rgba({0, 10, 255, 0}, {255, 20, 0, 255}, 0.5f), (Rgba{127, 15, 127, 127}));
}

TEST(PixellabPicture, PlainShapesAreEllipsesOnlyByTheirExactNames) {
    const Rgba c{1, 2, 3, 255};
    for (const char* name : {"oval", "circle", "ellipse"}) {
        RgbaBitmap s = draw_plain_shape(10, 6, c, name);
        EXPECT_EQ(s.pixel(0, 0)[3], 0) << name;
        EXPECT_EQ(s.pixel(5, 3), c) << name;
    }
    // Names are compared with case, and a name that is not matched, the empty one included, fills
    // the whole box.
    for (const char* name : {"Oval", "rect", ""})
        EXPECT_EQ(draw_plain_shape(10, 6, c, name), RgbaBitmap::filled(10, 6, c)) << name;
}

TEST(PixellabPicture, KeyColourFadesNearMatchesAndOverlayMixesColour) {
    RgbaBitmap p(5, 1);
    const std::uint8_t reds[5] = {255, 235, 230, 229, 200};  // d = 0, 20, 25, 26, 55
    for (std::uint32_t x = 0; x < 5; ++x) p.set_pixel(x, 0, {reds[x], 255, 255, 240});
    RgbaBitmap keyed = p;
    // An empty key list falls back to white with a threshold of 20. Up to that distance alpha
    // becomes 0, then it rises over the next 12 steps, so d = 26 gives 240 * 6 / 12 = 120.
    remove_key_colour(keyed, JsonArray{});
    EXPECT_EQ(keyed.pixel(0, 0)[3], 0);
    EXPECT_EQ(keyed.pixel(1, 0)[3], 0);
    EXPECT_EQ(keyed.pixel(2, 0)[3], 100);  // 240 * 5 / 12
    EXPECT_EQ(keyed.pixel(3, 0)[3], 120);
    EXPECT_EQ(keyed.pixel(4, 0)[3], 240);
    EXPECT_EQ(keyed.pixel(2, 0)[0], 230) << "colour channels are never changed";

    // The variable scales the second key number: 100 * 0.2 = 20, the same threshold as the
    // default. The key -1 is 0xFFFFFFFF, white, and blanks around a number in text are accepted.
    setenv("VX_RTK", "0.2", 1);
    RgbaBitmap tuned = p;
    const JsonValue key = json(R"(["-1", " 100 "])");
    remove_key_colour(tuned, *key.as_array());
    unsetenv("VX_RTK");
    EXPECT_EQ(tuned.pixel(1, 0)[3], 0);  // threshold 20
    EXPECT_EQ(tuned.pixel(2, 0)[3], 100);

    // The overlay's alpha is its strength: 0 leaves the picture alone, 255 replaces the colour.
    // The picture's own alpha, 240, is kept in both cases.
    RgbaBitmap o = p;
    overlay_colour(o, {10, 20, 30, 0});
    EXPECT_EQ(o, p);
    overlay_colour(o, {10, 20, 30, 255});
    EXPECT_EQ(o.pixel(4, 0), (Rgba{10, 20, 30, 240}));
}

TEST(PixellabPicture, WarpMapsTheCornersAndRefusesWildOnes) {
    const RgbaBitmap p = plab_pattern(8, 4, 5);
    // Corners go clockwise from the top-left. Four equal ones enclose no area and give a blank
    // picture of one pixel.
    WarpedPicture point = warp_text_quad(p, {WarpPoint{3, 3}, {3, 3}, {3, 3}, {3, 3}});
    EXPECT_EQ(point.picture, RgbaBitmap(1, 1));
    // A box 40000 pixels wide is refused, and the input comes back with its origin at 0.
    WarpedPicture far = warp_text_quad(p, {WarpPoint{0, 0}, {40000, 0}, {40000, 4}, {0, 4}});
    EXPECT_EQ(far.picture, p);
    EXPECT_EQ(far.origin_x, 0.0f);
    // The box runs from (-2, 5) to (6, 9), exactly 8 by 4. The origin tells where the box's
    // top-left corner lies, and it may be negative.
    WarpedPicture same = warp_text_quad(p, {WarpPoint{-2, 5}, {6, 5}, {6, 9}, {-2, 9}});
    EXPECT_EQ(same.origin_x, -2.0f);
    EXPECT_EQ(same.origin_y, 5.0f);
    EXPECT_EQ(same.picture, p) << "corners on the picture's own box reproduce it";
    // The result covers the corners' bounding box, 16 by 8. The top edge falls from y = 0 to y =
    // 2, so at the centre of column 15 it is near 1.94, below row 0.
    WarpedPicture tilted = warp_text_quad(p, {WarpPoint{0, 0}, {16, 2}, {16, 6}, {0, 8}});
    EXPECT_EQ(tilted.picture.width, 16u);
    EXPECT_EQ(tilted.picture.height, 8u);
    EXPECT_EQ(tilted.picture.pixel(15, 0)[3], 0) << "above the slanted top edge";
    EXPECT_GE(tilted.picture.pixel(6, 4)[3], 254);
    EXPECT_LT(tilted.picture.pixel(0, 4)[3], 254) << "the left edge samples half outside the picture";
}

}  // namespace
}  // namespace vx
