// The sticker catalogue: its table and category questions, the drawing convention every
// document follows, the rasteriser at the sizes the program asks for (thumbnails, layers, the
// limits), its agreement with librsvg's own rendering of each document's filter, and the trim.
// Also assembles the contact sheet of all stickers on the light and the dark sheet colour
// (written to the path in VELUNATRIX_STICKER_SHEET when that is set).
#include <gtest/gtest.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.hpp"
#include "engine/core/parallel.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/image_io.hpp"

namespace vx {
namespace {

using Names = std::vector<std::string_view>;

// The list below fixes the order as well as the contents of the catalogue, so adding, moving or
// renaming a sticker means changing it at the same position.
TEST(StickerCatalogue, TableOrderNamesAndCategories) {
    const std::pair<const char*, const char*> want[] = {
        {"Heart", "Love"},      {"Star", "Basics"},       {"Sparkles", "Basics"}, {"Smiley", "Faces"},
        {"Cool face", "Faces"}, {"Wink", "Faces"},        {"Sun", "Weather"},     {"Cloud", "Weather"},
        {"Rainbow", "Weather"}, {"Lightning", "Weather"}, {"Moon", "Weather"},    {"Drop", "Weather"},
        {"Fire", "Fun"},        {"Crown", "Fun"},         {"Balloon", "Fun"},     {"Music", "Fun"},
        {"Camera", "Fun"},      {"Planet", "Fun"},        {"Coffee", "Food"},     {"Ice cream", "Food"},
        {"Pizza", "Food"},      {"Cactus", "Nature"},     {"Flower", "Nature"},   {"Leaf", "Nature"},
        {"Cat", "Faces"},       {"Arrow", "Basics"},      {"Burst", "Basics"},    {"Gel stack", "Basics"},
    };
    const auto table = sticker_catalogue();
    // Stops the test on a size mismatch, because the loop indexes both the wanted list and
    // sticker_names() by the table's positions.
    ASSERT_EQ(table.size(), std::size(want));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, want[i].first);
        EXPECT_EQ(table[i].category, want[i].second) << want[i].first;
        EXPECT_EQ(sticker_names()[i], want[i].first);
    }
    // Every drawing under assets/stickers/ belongs to exactly one entry.
    const auto files = asset_paths("stickers/");
    Names svgs;
    for (std::string_view f : files)
        if (f.ends_with(".svg")) svgs.push_back(f);
    // The count catches a drawing that was added without an entry; the search below catches an
    // entry whose path names no listed file.
    EXPECT_EQ(svgs.size(), table.size());
    for (const StickerEntry& e : table)
        EXPECT_NE(std::find(svgs.begin(), svgs.end(), e.asset_path), svgs.end()) << e.name;
}

TEST(StickerCatalogue, CategoriesAndTheirStickers) {
    EXPECT_EQ(sticker_categories(), (Names{"All", "Love", "Basics", "Faces", "Weather", "Fun", "Food", "Nature"}));
    // Category lookup is exact, unlike the sticker names that render_sticker takes: "faces", "all"
    // and the empty string match nothing and give an empty list. "All" is no entry's category but
    // stands for the whole catalogue.
    const std::pair<std::string_view, Names> cases[] = {
        {"All", sticker_names()},
        {"Faces", {"Smiley", "Cool face", "Wink", "Cat"}},
        {"Basics", {"Star", "Sparkles", "Arrow", "Burst", "Gel stack"}},
        {"Love", {"Heart"}},
        {"faces", {}},
        {"all", {}},
        {"", {}},
        {"Animals", {}},
    };
    for (const auto& [category, names] : cases) EXPECT_EQ(stickers_in_category(category), names) << category;
    EXPECT_EQ(sticker_names().size(), 28u);
}

// One root, one filter and one outlined art group using it, and nothing that reaches outside.
TEST(StickerDrawings, FollowTheDocumentConvention) {
    // Compared with starts_with, so not even white space may come before the root. The view box
    // runs from -20 to 220 on both axes, and reference_rendering relies on its side of 240 for the
    // scale.
    constexpr std::string_view root =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-20 -20 240 240\" width=\"240\" height=\"240\">";
    // Matched byte for byte, line breaks and indentation included. The alpha is grown by 7 units
    // for the white border, and the same grown shape, moved down 5 and blurred, makes the shadow;
    // the merge puts shadow, border and art on top of each other in that order.
    // AgreesWithLibrsvgsOwnFilter compares render_sticker with this filter, so a changed number
    // here must be matched by the rasteriser.
    constexpr std::string_view filter =
        "<filter id=\"cut\" x=\"-25%\" y=\"-25%\" width=\"150%\" height=\"150%\" color-interpolation-filters=\"sRGB\">\n"
        "      <feMorphology in=\"SourceAlpha\" operator=\"dilate\" radius=\"7\" result=\"grown\"/>\n"
        "      <feFlood flood-color=\"#FFFFFF\"/>\n"
        "      <feComposite in2=\"grown\" operator=\"in\" result=\"border\"/>\n"
        "      <feOffset in=\"grown\" dy=\"5\"/>\n"
        "      <feGaussianBlur stdDeviation=\"4\" result=\"soft\"/>\n"
        "      <feFlood flood-color=\"#000000\" flood-opacity=\"0.3\"/>\n"
        "      <feComposite in2=\"soft\" operator=\"in\" result=\"shadow\"/>\n"
        "      <feMerge><feMergeNode in=\"shadow\"/><feMergeNode in=\"border\"/><feMergeNode in=\"SourceGraphic\"/></feMerge>\n"
        "    </filter>";
    constexpr std::string_view art =
        "<g filter=\"url(#cut)\" stroke=\"#241A2B\" stroke-width=\"5\" stroke-linejoin=\"round\" stroke-linecap=\"round\">";
    // Counts occurrences, overlapping ones too, since each search resumes one character after the
    // last hit.
    auto count = [](std::string_view text, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    for (const StickerEntry& e : sticker_catalogue()) {
        const std::string_view svg = e.svg();
        ASSERT_FALSE(svg.empty()) << e.name;
        EXPECT_TRUE(svg.starts_with(root)) << e.name;
        EXPECT_EQ(count(svg, filter), 1u) << e.name;
        // Together with the exact match above, this rules out a second filter that differs from
        // the agreed one.
        EXPECT_EQ(count(svg, "<filter"), 1u) << e.name;
        EXPECT_EQ(count(svg, art), 1u) << e.name;
        // The single reference is the art group's own url(#cut), so a gradient, pattern or clip
        // path used through url() fails here.
        EXPECT_EQ(count(svg, "url("), 1u) << e.name;
        EXPECT_EQ(count(svg, "</g>\n</svg>"), 1u) << e.name << ": the art group holds all of the art";
        for (std::string_view bad : {"href", "<image", "<style", "<script", "<!", "<?", "<text", "<use", "@import"})
            EXPECT_EQ(count(svg, bad), 0u) << e.name << " has " << bad;
        // Either form of highlight is enough, and a drawing may have both.
        EXPECT_GE(count(svg, "fill-opacity=\"0.55\"") + count(svg, "stroke-opacity=\"0.6\""), 1u)
            << e.name << " has no translucent white highlight";
    }
}

// The classes overlap: an opaque white or outline pixel is also solid, and a black pixel of alpha
// 60 counts as both solid and shadow.
struct Coverage {
    std::size_t solid = 0;    // alpha >= 25
    std::size_t white = 0;    // opaque, near white: the die-cut border
    std::size_t outline = 0;  // opaque, near #241A2B
    std::size_t shadow = 0;   // faint and dark
};

Coverage coverage(const RgbaBitmap& b) {
    Coverage c;
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const Rgba p = b.pixel(x, y);
            if (p[3] >= 25) ++c.solid;
            if (p[3] == 255 && p[0] > 245 && p[1] > 245 && p[2] > 245) ++c.white;
            // The channels are promoted to int before the subtraction, so darker values give
            // negative differences and not wrapped ones. For red, 0x24 is 36 and the accepted
            // range is 25 to 47.
            if (p[3] == 255 && std::abs(p[0] - 0x24) < 12 && std::abs(p[1] - 0x1A) < 12 && std::abs(p[2] - 0x2B) < 12)
                ++c.outline;
            // The filter's shadow has opacity 0.3, at most about 76 of 255, which lies under the
            // limit of 80. The colour test keeps out the faint, light pixels at the rim of the
            // white border.
            if (p[3] > 0 && p[3] < 80 && p[0] < 8 && p[1] < 8 && p[2] < 8) ++c.shadow;
        }
    return c;
}

// Sizes the program draws: the smallest, thumbnails, a sticker layer on a 1080 canvas (0.3 and
// 0.28 of it), and a large layer.
TEST(RenderSticker, EveryStickerAtTheSizesTheProgramAsks) {
    const std::uint32_t sides[] = {16, 128, 302, 324, 1200};
    for (const StickerEntry& e : sticker_catalogue())
        for (std::uint32_t s : sides) {
            const RgbaBitmap b = render_sticker(e.name, s);
            ASSERT_EQ(b.width, s);
            ASSERT_EQ(b.height, s);
            const Coverage c = coverage(b);
            // Bounds are shares of the picture, so one set serves all sizes: at 128 the area is
            // 16384 and the solid count must lie between about 2458 and 15565.
            const double area = double(s) * s;
            EXPECT_GT(c.solid, 0.15 * area) << e.name << " at " << s;
            EXPECT_LT(c.solid, 0.95 * area) << e.name << " at " << s;
            EXPECT_EQ(b.pixel(0, 0)[3], 0) << e.name << " at " << s;
            EXPECT_EQ(b.pixel(s - 1, 0)[3], 0) << e.name << " at " << s;
            // At 16 pixels one pixel spans 15 drawing units, more than twice the 7 unit border, so
            // fully white or outline pixels can't be expected. At 128 a pixel spans 1.875 units
            // and the border is nearly 4 pixels wide.
            if (s >= 128) {
                EXPECT_GT(c.white, 0.01 * area) << e.name << " at " << s << ": no die-cut border";
                EXPECT_GT(c.outline, 0.005 * area) << e.name << " at " << s << ": no outline";
                EXPECT_GT(c.shadow, 0.002 * area) << e.name << " at " << s << ": no shadow";
            }
        }
}

TEST(RenderSticker, NamesIgnoreAsciiCaseAndUnknownNamesGiveTheHeart) {
    const RgbaBitmap heart = render_sticker("Heart", 64);
    for (std::string_view n : {"heart", "HEART", "hEaRt", "no such sticker", ""})
        EXPECT_EQ(render_sticker(n, 64), heart) << n;
    EXPECT_EQ(render_sticker("ice CREAM", 64), render_sticker("Ice cream", 64));
    // Shows that the comparisons above mean something: a known name other than Heart does not fall
    // back to the heart.
    EXPECT_NE(render_sticker("Star", 64), heart);
}

TEST(RenderSticker, SideIsHeldBetween16And4096) {
    EXPECT_EQ(render_sticker("Star", 0).width, 16u);
    EXPECT_EQ(render_sticker("Star", 15).height, 16u);
    const RgbaBitmap big = render_sticker("Star", 10000);
    EXPECT_EQ(big.width, 4096u);
    EXPECT_EQ(big.height, 4096u);
    // 4096 x 40 is 163840 pixels, just under 1 % of the picture, so a blank bitmap of the right
    // size would not pass.
    EXPECT_GT(coverage(big).white, 4096u * 40u);
}

TEST(RenderSticker, SameResultOnOneThread) {
    const RgbaBitmap many = render_sticker("Planet", 700);
    RgbaBitmap one;
    // The limit covers the call inside the lambda; the rendering above ran without it.
    with_thread_limit(1, [&] { one = render_sticker("Planet", 700); });
    EXPECT_EQ(one, many);
}

// librsvg's own rendering of the whole document, filter included, premultiplied like ours.
RgbaBitmap reference_rendering(std::string_view svg, std::uint32_t s) {
    RgbaBitmap out(s, s);
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), nullptr);
    // A document that can't be loaded leaves the picture fully transparent, which the comparison
    // then reports as a large difference.
    if (!h) return out;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(s), int(s));
    cairo_t* cr = cairo_create(surface);
    // Maps the 240 units of the document to s pixels, 0.4 pixels a unit at 96. The viewport
    // therefore stays in document units.
    cairo_scale(cr, s / 240.0, s / 240.0);
    const RsvgRectangle viewport{0, 0, 240, 240};
    rsvg_handle_render_document(h, cr, &viewport, nullptr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface must be flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes and may pad rows, so rows are stepped by the stride
    // and not by 4 s.
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < s; ++y)
        for (std::uint32_t x = 0; x < s; ++x) {
            std::uint32_t px;
            // ARGB32 is a 32-bit word in the machine's byte order with alpha on top. Reading it
            // whole and shifting gives the right channels on either byte order.
            std::memcpy(&px, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
            out.set_pixel(x, y,
                          {std::uint8_t(px >> 16), std::uint8_t(px >> 8), std::uint8_t(px), std::uint8_t(px >> 24)});
        }
    // The pixel data belongs to the surface, so it is released only after the copy.
    cairo_surface_destroy(surface);
    g_object_unref(h);
    return out;
}

TEST(RenderSticker, AgreesWithLibrsvgsOwnFilter) {
    for (std::uint32_t s : {96u, 200u})
        for (const StickerEntry& e : sticker_catalogue()) {
            const RgbaBitmap ours = render_sticker(e.name, s);
            const RgbaBitmap ref = reference_rendering(e.svg(), s);
            double total = 0;
            std::vector<int> diffs;
            diffs.reserve(std::size_t(s) * s * 4);
            for (std::uint32_t y = 0; y < s; ++y)
                for (std::uint32_t x = 0; x < s; ++x) {
                    const Rgba a = ours.pixel(x, y), b = ref.pixel(x, y);
                    for (int c = 0; c < 4; ++c) {
                        // Ours is straight alpha: compare premultiplied values.
                        const int va = c == 3 ? a[3] : int(std::lround(a[c] * a[3] / 255.0));
                        // The reference channels are already premultiplied. A straight value of
                        // 200 at alpha 128 becomes 100 before it is compared with them.
                        const int d = std::abs(va - int(b[c]));
                        diffs.push_back(d);
                        total += d;
                    }
                }
            std::sort(diffs.begin(), diffs.end());
            const double mean = total / double(diffs.size());
            // The value that 99.9 % of the sorted differences do not exceed. At 96 pixels there
            // are 36864 differences and index 36827 is read, leaving 36 larger ones free, so a few
            // edge pixels may differ strongly while the mean still catches a general shift.
            const int p999 = diffs[diffs.size() * 999 / 1000];
            EXPECT_LT(mean, 1.0) << e.name << " at " << s;
            EXPECT_LE(p999, 40) << e.name << " at " << s;
        }
}

TEST(StickerLayerImage, TrimsToTheVisiblePixelsWithATwoPixelMargin) {
    for (const StickerEntry& e : sticker_catalogue()) {
        const RgbaBitmap full = render_sticker(e.name, 300);
        const RgbaBitmap t = sticker_layer_image(e.name, 300);
        ASSERT_LT(t.width * t.height, full.width * full.height) << e.name;
        // The box of alpha >= 25 starts 2 pixels in on every side (the art never meets the edge).
        std::uint32_t x0 = t.width, y0 = t.height, x1 = 0, y1 = 0;
        // The box starts inverted, so a picture with no visible pixel keeps x0 at the width and
        // fails the checks below.
        for (std::uint32_t y = 0; y < t.height; ++y)
            for (std::uint32_t x = 0; x < t.width; ++x)
                if (t.pixel(x, y)[3] >= 25)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        EXPECT_EQ(x0, 2u) << e.name;
        EXPECT_EQ(y0, 2u) << e.name;
        // With a width of 100 the last visible column is 97, leaving columns 98 and 99 as the
        // margin.
        EXPECT_EQ(x1, t.width - 3) << e.name;
        EXPECT_EQ(y1, t.height - 3) << e.name;
    }
}

// All stickers at 160 pixels in catalogue order, seven a row, on the light and the dark sheet.
TEST(StickerDrawings, ContactSheet) {
    const char* out = std::getenv("VELUNATRIX_STICKER_SHEET");
    if (!out) GTEST_SKIP() << "set VELUNATRIX_STICKER_SHEET to write the contact sheet";
    const Rgba backdrop[2] = {{250, 248, 244, 255}, {31, 25, 36, 255}};
    // Seven columns by four rows hold exactly 28 stickers, and positions are not clamped: a longer
    // catalogue needs more rows or it runs past its panel. Each cell leaves 8 pixels around a
    // sticker.
    const std::uint32_t side = 160, cell = 176, cols = 7, rows = 4, pad = 12;
    const std::uint32_t panel_h = rows * cell + 2 * pad;
    RgbaBitmap sheet(cols * cell + 2 * pad, 2 * panel_h);
    for (std::uint32_t t = 0; t < 2; ++t) {
        // The panel is painted first because the stickers are blended over what is already there.
        for (std::uint32_t y = t * panel_h; y < (t + 1) * panel_h; ++y)
            for (std::uint32_t x = 0; x < sheet.width; ++x) sheet.set_pixel(x, y, backdrop[t]);
        std::uint32_t i = 0;
        for (const StickerEntry& e : sticker_catalogue()) {
            const RgbaBitmap b = render_sticker(e.name, side);
            // Sticker 9 falls in column 2 of row 1: x0 is 12 + 352 + 8 = 372, and y0 is 196 on the
            // light panel and 924 on the dark one, 728 rows lower.
            const std::uint32_t x0 = pad + (i % cols) * cell + (cell - side) / 2;
            const std::uint32_t y0 = t * panel_h + pad + (i / cols) * cell + (cell - side) / 2;
            for (std::uint32_t y = 0; y < side; ++y)
                for (std::uint32_t x = 0; x < side; ++x) {
                    const Rgba p = b.pixel(x, y);
                    std::uint8_t* q = sheet.at(x0 + x, y0 + y);
                    // Straight-alpha blending, with 127 added to round to nearest: black at alpha
                    // 76 over 250 gives 175. Only the colours are written, so the sheet keeps the
                    // backdrop's alpha of 255.
                    for (int c = 0; c < 3; ++c) q[c] = std::uint8_t((p[c] * p[3] + q[c] * (255 - p[3]) + 127) / 255);
                }
            ++i;
        }
    }
    auto png = encode_png(sheet);
    // The result is dereferenced below, so a failed encoding has to end the test here.
    ASSERT_TRUE(png.ok()) << png.error();
    const Status written = write_file_atomic(out, *png);
    ASSERT_TRUE(written.ok()) << written.error();
}

}  // namespace
}  // namespace vx
