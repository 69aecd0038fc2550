// Frames: the eight styles on one document (canvas, layer moves, the frame layer's place and a
// band pixel each), the band-width rule, the Double line, stamp notches, the opaque shadow mat,
// the rounded corners' radius, and frames bounded by the import limits.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/import_limits.hpp"
#include "engine/creative/frames.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

constexpr std::uint32_t kCream = 0xFFDAE4E9u;  // #E9E4DA
constexpr std::uint32_t kInk = 0xFF2E1E2Au;    // (42, 30, 46)
const Rgba kCreamPx{0xE9, 0xE4, 0xDA, 255};
const Rgba kInkPx{42, 30, 46, 255};

Document two_layer_doc(std::uint32_t w, std::uint32_t h) {
    Document doc = Document::new_filled(w, h, {10, 20, 30, 255});
    doc.layers.push_back(new_layer_from_image("Sticker", LayerKind::Sticker, RgbaBitmap(5, 5), 7, 9));
    return doc;
}

TEST(Frames, EveryStyleOnAThousandByEightHundredDocument) {
    struct Case {
        FrameStyle style;
        std::uint32_t out_h;
        bool on_top;
        Rgba band_20_20;  // the pixel at column 20, row 20 of the frame layer
        Rgba picture;     // the frame layer over the middle of the picture
    };
    const Rgba clear{0, 0, 0, 0};
    const Case cases[] = {
        {FrameStyle::Border, 880, false, kCreamPx, clear},
        {FrameStyle::Double, 880, false, kInkPx, clear},  // e / t = 0.5
        {FrameStyle::Polaroid, 1000, false, kCreamPx, clear},
        {FrameStyle::Film, 880, false, {18, 16, 20, 255}, clear},
        {FrameStyle::Gradient, 880, false, {48, 90, 223, 255}, clear},
        {FrameStyle::Stamp, 880, false, kCreamPx, clear},
        {FrameStyle::ShadowMat, 880, false, kCreamPx, {128, 125, 119, 255}},
        {FrameStyle::Rounded, 880, true, kCreamPx, {0xE9, 0xE4, 0xDA, 0}},
    };
    ASSERT_EQ(std::size(cases), kFrameStyleCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kFrameStyles[std::size_t(c.style)].label));
        Document doc = two_layer_doc(1000, 800);
        ASSERT_TRUE(render_frame(doc, c.style, 0.05f, kCream, kInk));
        EXPECT_EQ(doc.width, 1080u);
        EXPECT_EQ(doc.height, c.out_h);
        ASSERT_EQ(doc.layers.size(), 3u);
        const Layer& frame = c.on_top ? doc.layers.back() : doc.layers.front();
        EXPECT_EQ(frame.name, c.on_top ? "Frame" : "Border");
        EXPECT_EQ(frame.kind, LayerKind::Frame);
        EXPECT_EQ(frame.x, 0);
        EXPECT_EQ(frame.y, 0);
        EXPECT_EQ(frame.width(), 1080u);
        EXPECT_EQ(frame.height(), c.out_h);
        const Layer& background = doc.layers[c.on_top ? 0 : 1];
        const Layer& sticker = doc.layers[c.on_top ? 1 : 2];
        EXPECT_EQ(background.x, 40);
        EXPECT_EQ(background.y, 40);
        EXPECT_EQ(sticker.x, 47);
        EXPECT_EQ(sticker.y, 49);
        EXPECT_EQ(frame.bitmap->pixel(20, 20), c.band_20_20);
        EXPECT_EQ(frame.bitmap->pixel(540, 440), c.picture);
    }
}

TEST(Frames, BandWidth) {
    EXPECT_EQ(frame_band_width(1000, 800, 0.05f), 40u);
    EXPECT_EQ(frame_band_width(300, 300, 0.005f), 2u);  // 1.5 goes away from zero
    EXPECT_EQ(frame_band_width(300, 300, 0.0f), 1u);
    EXPECT_EQ(frame_band_width(300, 300, -3.0f), 1u);
    EXPECT_EQ(frame_band_width(300, 300, std::numeric_limits<float>::quiet_NaN()), 1u);
    Document empty;
    ASSERT_TRUE(render_frame(empty, FrameStyle::Border, 0.1f, kCream, kInk));
    EXPECT_EQ(empty.width, 2u);
    EXPECT_EQ(empty.height, 2u);
}

TEST(Frames, DoubleLineDistances) {
    struct Case {
        std::uint32_t t;
        std::vector<std::uint32_t> line;  // distances e from the outer edge drawn in colour 2
    };
    const Case cases[] = {{1, {}}, {2, {1}}, {3, {}}, {5, {}}, {10, {5}}, {20, {9, 10, 11}}};
    for (const Case& c : cases) {
        Document doc = two_layer_doc(100, 100);
        ASSERT_TRUE(render_frame(doc, FrameStyle::Double, float(c.t) / 100.0f, kCream, kInk));
        const RgbaBitmap& band = *doc.layers.front().bitmap;
        std::vector<std::uint32_t> line;
        for (std::uint32_t e = 0; e < c.t; ++e)
            if (band.pixel(e, doc.height / 2) == kInkPx) line.push_back(e);
        EXPECT_EQ(line, c.line) << "t = " << c.t;
    }
}

TEST(Frames, StampFilmAndGradientDetails) {
    Document doc = two_layer_doc(1000, 800);  // t = 40, b = 14
    ASSERT_TRUE(render_frame(doc, FrameStyle::Stamp, 0.05f, kCream, kInk));
    const RgbaBitmap& stamp = *doc.layers.front().bitmap;
    EXPECT_EQ(stamp.pixel(20, 0)[3], 0);      // notch centred at 1.4 b on the top edge
    EXPECT_EQ(stamp.pixel(0, 20)[3], 0);      // and on the left edge
    EXPECT_EQ(stamp.pixel(39, 0), kCreamPx);  // between notches
    EXPECT_EQ(stamp.pixel(20, 879)[3], 0);    // the bottom and right edges measure from
    EXPECT_EQ(stamp.pixel(1079, 20)[3], 0);   // the far side of the canvas

    // Film and Gradient ignore the colours.
    for (FrameStyle style : {FrameStyle::Film, FrameStyle::Gradient}) {
        Document a = two_layer_doc(300, 200), b = two_layer_doc(300, 200);
        render_frame(a, style, 0.1f, kCream, kInk);
        render_frame(b, style, 0.1f, 0xFF00FF00u, 0x12345678u);
        EXPECT_EQ(*a.layers.front().bitmap, *b.layers.front().bitmap);
    }
    Document film = two_layer_doc(1000, 800);
    render_frame(film, FrameStyle::Film, 0.05f, kCream, kInk);
    const RgbaBitmap& strip = *film.layers.front().bitmap;
    EXPECT_EQ(strip.pixel(5, 20), Rgba({235, 230, 220, 255}));  // hole: column 5 of 0..13
    EXPECT_EQ(strip.pixel(5 + 42, 860), Rgba({235, 230, 220, 255}));
    EXPECT_EQ(strip.pixel(5, 2), Rgba({18, 16, 20, 255}));     // above the hole row band
    EXPECT_EQ(strip.pixel(20, 400), Rgba({18, 16, 20, 255}));  // the side bands are plain

    Document gradient = two_layer_doc(1000, 800);
    render_frame(gradient, FrameStyle::Gradient, 0.05f, kCream, kInk);
    EXPECT_EQ(gradient.layers.front().bitmap->pixel(0, 0), Rgba({45, 91, 227, 255}));
}

TEST(Frames, ShadowMatIsOpaqueAndRoundedCornerRadius) {
    Document mat = two_layer_doc(200, 100);
    render_frame(mat, FrameStyle::ShadowMat, 0.1f, 0x40FFFFFFu, kInk);
    const RgbaBitmap& m = *mat.layers.front().bitmap;
    for (std::size_t k = 0; k < m.pixel_count(); ++k) ASSERT_EQ(m.pixels[k * 4 + 3], 255);
    EXPECT_EQ(m.pixel(9, 50)[0], 168);  // first pixel outside the picture: d = 1, s = 0.75

    struct Case {
        std::uint32_t w, h;
        std::uint32_t x, y;  // picture pixel
        std::uint8_t alpha;
    };
    // r = 8 on 200 x 100, r = 4 on 40 x 30.
    const Case cases[] = {{200, 100, 0, 0, 255}, {200, 100, 8, 8, 0}, {200, 100, 2, 2, 70},
                          {40, 30, 0, 0, 255},   {40, 30, 3, 3, 0},   {40, 30, 20, 15, 0}};
    for (const Case& c : cases) {
        Document doc = two_layer_doc(c.w, c.h);
        render_frame(doc, FrameStyle::Rounded, 0.1f, kCream, kInk);
        const std::uint32_t t = frame_band_width(c.w, c.h, 0.1f);
        const Rgba px = doc.layers.back().bitmap->pixel(c.x + t, c.y + t);
        EXPECT_EQ(px[3], c.alpha) << c.w << " " << c.x;
        EXPECT_EQ(px[0], 0xE9);
    }
}

TEST(Frames, SameOnOneThread) {
    for (const FrameStyleInfo& info : kFrameStyles)
        EXPECT_TRUE(creative_fixture::same_on_one_thread([&] {
            Document doc = two_layer_doc(333, 211);
            render_frame(doc, info.style, 0.07f, kCream, kInk);
            return *doc.layers[info.style == FrameStyle::Rounded ? 2 : 0].bitmap;
        })) << info.label;
}

TEST(Frames, BoundedByTheImportLimits) {
    Document wide = Document::new_filled(kMaxImportSide - 8, 100, {1, 2, 3, 255});
    ASSERT_TRUE(render_frame(wide, FrameStyle::Border, 0.05f, kCream, kInk));  // t = 5 would pass the side
    EXPECT_EQ(wide.width, kMaxImportSide);
    EXPECT_EQ(wide.height, 108u);
    EXPECT_EQ(wide.layers[1].x, 4);

    Document full = Document::new_filled(kMaxImportSide, 10, {1, 2, 3, 255});
    EXPECT_FALSE(render_frame(full, FrameStyle::Polaroid, 0.05f, kCream, kInk));
    EXPECT_EQ(full.width, kMaxImportSide);
    EXPECT_EQ(full.layers.size(), 1u);
    EXPECT_EQ(full.layers[0].x, 0);
}

}  // namespace
}  // namespace vx
