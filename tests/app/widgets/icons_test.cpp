// Tests of the icon set: the catalogue, recolouring, pixel sizes, the cache and its fallback to
// "more", refusal of SVG text that reaches outside itself, the fixed icon lists, and every
// drawing in every tone. Also renders the contact sheet of all icons in the four tones
// (written to the path in VELUNATRIX_CONTACT_SHEET when that is set).
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "app/shell/texture.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/icons.hpp"
#include "engine/io/image_io.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

using testing_support::MemoryTextures;

// Gives each test its own ImGui context at density 1, a texture backend that keeps bitmaps in
// memory, and the dark theme. A test asks the cache for an icon, then reads the drawn pixels back
// through pixels() or checks with find_texture() which size and tone the texture was stored under.
class IconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        // With a file name set, ImGui would read and write its window settings in the working
        // directory, so runs could affect each other.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
        set_texture_backend(&backend_);
        set_theme_blend_for_tests(0.0f, 0);
    }
    void TearDown() override {
        // The cache goes first, while the backend and the context it was used with are still in
        // place. The order of these steps matters more than the member order, since the backend is
        // detached on the next line.
        cache_.reset();
        set_texture_backend(nullptr);
        ImGui::DestroyContext(ctx_);
        // The blend is not part of the ImGui context, so destroying the context does not undo it.
        // A test that ended on the light theme would otherwise hand it on to whatever runs next.
        set_theme_blend_for_tests(0.0f, 0);
    }
    // Takes effect on the icons requested afterwards; a texture already made keeps its size.
    void set_density(float ppp) { ImGui::GetIO().DisplayFramebufferScale = ImVec2(ppp, ppp); }
    // Uses at(), so an id the backend does not hold fails here rather than yielding an empty
    // bitmap. Check an id that may be null before passing it in.
    const RgbaBitmap& pixels(TextureId id) { return backend_.textures.at(id); }

    ImGuiContext* ctx_ = nullptr;
    MemoryTextures backend_;
    // Built with the fixture object, so before SetUp() has created a context or installed the
    // backend. It is held by pointer so that TearDown() can destroy it ahead of both.
    std::unique_ptr<IconCache> cache_ = std::make_unique<IconCache>();
};

// Whether every fully covered pixel has the colour (within one step, where overlapping
// antialiased strokes round), and at least one pixel is fully covered.
::testing::AssertionResult solid_colour_is(const RgbaBitmap& b, Rgba want) {
    bool any = false;
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const Rgba p = b.pixel(x, y);
            // The bitmaps are premultiplied, so a partly covered pixel holds a darker value than
            // the ink and cannot be compared with it directly.
            if (p[3] != 255) continue;
            any = true;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(want[c])) > 1)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ","
                                                         << int(p[1]) << "," << int(p[2]);
        }
    // Without this a blank bitmap would pass, as the loop would have had nothing to compare.
    if (!any) return ::testing::AssertionFailure() << "no fully covered pixel";
    return ::testing::AssertionSuccess();
}

// Looks at alpha alone and wants exactly 0, so even a faint antialiased pixel makes the column
// count as drawn.
bool column_is_clear(const RgbaBitmap& b, std::uint32_t x) {
    for (std::uint32_t y = 0; y < b.height; ++y)
        if (b.pixel(x, y)[3] != 0) return false;
    return true;
}

// Counts pixels with any coverage by stepping through the alpha bytes, at offsets 3, 7, 11 and so
// on. A faint edge pixel counts as much as a solid one.
std::size_t ink(const RgbaBitmap& b) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < b.pixels.size(); i += 4) n += b.pixels[i] != 0;
    return n;
}

// Runs parallel to kTones: entry t is the ink expected for tone t. The values match the outputs
// expected of recolor_icon_svg() below, so a changed tone colour has to be changed in both places.
constexpr Rgba kToneInk[4] = {
    {0xF7, 0xF7, 0xF7, 255}, {0x22, 0x30, 0x4A, 255}, {0xA5, 0xBA, 0xFF, 255}, {0x2D, 0x5B, 0xE3, 255}};
// The order is shared with kToneInk and with the backdrops of the contact sheet, which are indexed
// by the same number.
constexpr IconTone kTones[4] = {IconTone::Dark, IconTone::Light, IconTone::AccentDark, IconTone::AccentLight};

TEST(IconTable, HoldsTheSortedCatalogueWithMore) {
    auto table = icon_table();
    // The contact sheet test works out its rows from the same 127, so adding an icon means
    // changing both.
    ASSERT_EQ(table.size(), 127u);
    // Strictly less, so a name that occurs twice fails as well as one out of order.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
    for (const IconEntry& e : table) {
        EXPECT_FALSE(e.svg.empty()) << e.name;
        for (char c : e.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << e.name;
    }
    EXPECT_EQ(icon_entry("more").name, "more");
    EXPECT_EQ(icon_entry("shape_star").name, "shape_star");
    EXPECT_EQ(icon_entry("Shape_star").name, "more");  // byte for byte, not case-folded
    EXPECT_EQ(icon_entry("").name, "more");
}

TEST(IconTable, DrawingRulesHold) {
    // The rule checker is the one place the drawing rules are written down; run it here so a
    // redrawn icon that breaks them fails the suite.
    std::string repo = VELUNATRIX_TEST_DATA;  // <repository>/tests/data
    // Cuts by length alone, 11 characters, without comparing the text: "/r/tests/data" becomes
    // "/r". The path therefore has to end in exactly that suffix.
    repo.resize(repo.size() - std::string_view("/tests/data").size());
    const std::string cmd = "python3 " + repo + "/tools/check_icons.py " + repo + " > /dev/null 2>&1";
    // Probes for the XML module as well as for the interpreter, so a machine lacking either skips
    // the test instead of reporting broken icons.
    if (std::system("python3 -c 'import xml.etree.ElementTree' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    // The checker's output is discarded, so a failure says only that it exited with a non-zero
    // status. Run the script by hand to see which icon is at fault.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "tools/check_icons.py reports problems";
}

TEST(IconRecolor, ReplacesTheFixedColoursInOrder) {
    struct Case {
        const char* in;
        IconTone tone;
        const char* out;
    };
    // On the light tones "#111111" ends as the tone's ink, while on the dark tones it stays as it
    // is. The two off-whites "#F4F0E8" and "#F4F2F5" become the standard "#F7F7F7" on Dark.
    const Case cases[] = {
        {"#F7F7F7", IconTone::Dark, "#F7F7F7"},
        {"#F7F7F7", IconTone::Light, "#22304A"},
        {"#F7F7F7", IconTone::AccentDark, "#A5BAFF"},
        {"#F7F7F7", IconTone::AccentLight, "#2D5BE3"},
        {"#111111", IconTone::Dark, "#111111"},
        {"#111111", IconTone::Light, "#22304A"},  // through "#F4F2F5" in the first step
        {"#111111", IconTone::AccentDark, "#111111"},
        {"#111111", IconTone::AccentLight, "#2D5BE3"},  // not "#F4F2F5"
        {"#F4F0E8 #F4F2F5", IconTone::Dark, "#F7F7F7 #F7F7F7"},
        {"a#F7F7F7b#F7F7F7", IconTone::AccentDark, "a#A5BAFFb#A5BAFF"},
        {"#f7f7f7", IconTone::Light, "#f7f7f7"},  // the replacements are exact text
    };
    // The tone is printed as a number because a scoped enum has no stream output of its own.
    for (const Case& c : cases) EXPECT_EQ(recolor_icon_svg(c.in, c.tone), c.out) << c.in << " tone " << int(c.tone);
    EXPECT_EQ(icon_tone_suffix(IconTone::Dark), "d");
    EXPECT_EQ(icon_tone_suffix(IconTone::Light), "l");
    EXPECT_EQ(icon_tone_suffix(IconTone::AccentDark), "ad");
    EXPECT_EQ(icon_tone_suffix(IconTone::AccentLight), "al");
}

TEST(IconPixelSize, TwoToFourTimesThePointSizeAndAtLeastEight) {
    struct Case {
        float points, ppp;
        std::uint32_t px;
    };
    // The expected sizes fit points times 2 times a density held between 1 and 2: 22 at 1.5 gives
    // 66, and 3 is treated as 2 and gives 88. A density that is not a number counts as 1, a point
    // size that is not a number gives the minimum of 8, and huge sizes stop at kMaxIconPixels.
    const Case cases[] = {
        {22, 1, 44},
        {22, 1.5f, 66},
        {22, 2, 88},
        {22, 3, 88},
        {22, 0.5f, 44},
        {3, 1, 8},
        {0, 1, 8},
        {-5, 1, 8},
        {16.25f, 1, 33},  // 32.5 rounds away from zero
        {NAN, 1, 8},
        {22, NAN, 44},
        {1e9f, 1, kMaxIconPixels},
        {INFINITY, 1, kMaxIconPixels},
    };
    for (const Case& c : cases) EXPECT_EQ(icon_pixel_size(c.points, c.ppp), c.px) << c.points << " pt at " << c.ppp;
}

TEST(IconSvg, RefusesTextThatReachesOutside) {
    struct Case {
        const char* svg;
        bool ok;
    };
    // The first two rows guard against refusing too much: a namespace address and a reference to
    // an id in the same drawing are fine. The refused ones include a relative file name, a space
    // and quote inside url(), and an element name in mixed case.
    const Case cases[] = {
        {"<svg xmlns='http://www.w3.org/2000/svg'><path d='M0 0h1'/></svg>", true},
        {"<svg><rect fill='url(#g)'/></svg>", true},
        {"<svg><image href='file:///etc/passwd'/></svg>", false},
        {"<svg><use xlink:href='other.svg#a'/></svg>", false},
        {"<svg><rect fill='url(http://example.com/p.svg#a)'/></svg>", false},
        {"<svg><rect fill=\"url( 'x.svg#a')\"/></svg>", false},
        {"<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg>&x;</svg>", false},
        {"<?xml-stylesheet href='a.css'?><svg/>", false},
        {"<svg><style>@import 'a.css';</style></svg>", false},
        {"<svg><ForeignObject/></svg>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(icon_svg_is_self_contained(c.svg), c.ok) << c.svg;
    // parse() has to apply the same refusal itself, so a caller that skips the separate check
    // still gets no drawing.
    EXPECT_FALSE(IconDrawing::parse("<svg><image href='file:///etc/passwd'/></svg>").ok());
    EXPECT_FALSE(IconDrawing::parse("not an svg at all").ok());
    EXPECT_FALSE(IconDrawing::parse("").ok());
    // A drawing that never parsed can still be rasterized; it must leave the bitmap without ink.
    RgbaBitmap untouched(8, 8);
    IconDrawing().rasterize(untouched);
    EXPECT_EQ(ink(untouched), 0u);
}

TEST(IconSvg, FitsTheDeclaredSizeWithoutDistortion) {
    // A 10 x 20 drawing filling its box: into 40 x 40 it becomes 20 x 40, centred.
    IconDrawing d = IconDrawing::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'><rect width='10' height='20' fill='#fff'/></svg>");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.width(), 10);
    EXPECT_EQ(d.height(), 20);
    RgbaBitmap out(40, 40);
    d.rasterize(out);
    // The scale is the smaller of 40/10 and 40/20, so 2. The 20 px wide result leaves (40 - 20) /
    // 2 = 10 clear columns on each side, which makes 10 and 29 the first and last filled ones.
    EXPECT_EQ(out.pixel(9, 20)[3], 0);
    EXPECT_EQ(out.pixel(10, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(out.pixel(29, 39), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(out.pixel(30, 20)[3], 0);
    // Premultiplied: no channel above its alpha at a soft edge.
    IconDrawing soft = IconDrawing::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><circle cx='5' cy='5' r='4.3' fill='#F7F7F7'/></svg>");
    RgbaBitmap edge(10, 10);
    soft.rasterize(edge);
    // Proves that the circle really produced soft pixels. With only clear and solid ones the check
    // on the channels would say nothing about premultiplying.
    bool partial = false;
    for (std::size_t i = 0; i < edge.pixels.size(); i += 4) {
        const std::uint8_t a = edge.pixels[i + 3];
        partial |= a > 0 && a < 255;
        for (int c = 0; c < 3; ++c) EXPECT_LE(edge.pixels[i + c], a);
    }
    EXPECT_TRUE(partial);
}

TEST_F(IconsTest, TextureSizeFollowsPixelDensity) {
    struct Case {
        float ppp;
        std::uint32_t px;
    };
    for (const Case& c : {Case{1, 44}, Case{1.5f, 66}, Case{2, 88}, Case{2.5f, 88}}) {
        set_density(c.ppp);
        // icon() takes points while find_texture() takes pixels: 22 points requested at density
        // 1.5 are found under 66.
        const TextureId id = icon(*cache_, "back", 22, 22, IconTone::Dark);
        // Stops the test on null, because the id is looked up in the backend next.
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(pixels(id).width, c.px);
        EXPECT_EQ(pixels(id).height, c.px);
        EXPECT_EQ(cache_->find_texture("back", c.px, c.px, IconTone::Dark), id);
    }
    // The loop leaves the density at 2.5, where 3 points would give 12 px. At 1 they give 6, which
    // the minimum raises to 8.
    set_density(1);
    const TextureId tiny = icon(*cache_, "back", 3, 3, IconTone::Dark);
    EXPECT_EQ(pixels(tiny).width, 8u);
    EXPECT_EQ(pixels(tiny).height, 8u);
}

TEST_F(IconsTest, CachesTexturesAndDrawings) {
    const TextureId a = icon(*cache_, "crop", 22, 22, IconTone::Dark);
    // Counted after the first request, so the comparison below shows whether the repeat uploaded
    // anything, which the equal id alone would not.
    const std::size_t textures = backend_.textures.size();
    EXPECT_EQ(icon(*cache_, "crop", 22, 22, IconTone::Dark), a);
    EXPECT_EQ(backend_.textures.size(), textures) << "a cached request made a new texture";
    EXPECT_TRUE(cache_->has_drawing("crop", IconTone::Dark));
    // Another size reuses the drawing and gets a texture of its own.
    const TextureId b = icon(*cache_, "crop", 30, 30, IconTone::Dark);
    EXPECT_NE(a, b);
    EXPECT_EQ(pixels(b).width, 60u);
    // Drawings are kept per tone, since the SVG text is recoloured before it is parsed. Drawing
    // "crop" in Dark leaves nothing ready for Light.
    EXPECT_FALSE(cache_->has_drawing("crop", IconTone::Light));
}

TEST_F(IconsTest, UnknownNameDrawsMoreUnderItsOwnName) {
    const TextureId more = icon(*cache_, "more", 22, 22, IconTone::Dark);
    const TextureId misspelt = icon(*cache_, "shape_strar", 22, 22, IconTone::Dark);
    EXPECT_NE(misspelt, more);
    EXPECT_EQ(cache_->find_texture("shape_strar", 44, 44, IconTone::Dark), misspelt);
    // Compares the pixel contents, as the two ids differ on purpose. The ink check after it rules
    // out two equally blank bitmaps.
    EXPECT_EQ(pixels(misspelt).pixels, pixels(more).pixels);
    EXPECT_GT(ink(pixels(misspelt)), 0u);
    // The drawing of "more" is shared; nothing is stored under the misspelt name.
    EXPECT_TRUE(cache_->has_drawing("more", IconTone::Dark));
    EXPECT_FALSE(cache_->has_drawing("shape_strar", IconTone::Dark));
}

TEST_F(IconsTest, TonesGiveSeparateTexturesInTheirColours) {
    for (int t = 0; t < 4; ++t) {
        const TextureId id = icon(*cache_, "plus", 22, 22, kTones[t]);
        EXPECT_TRUE(solid_colour_is(pixels(id), kToneInk[t])) << "tone " << t;
    }
    // Same name and same size, so only the tone can tell the two cache entries apart.
    EXPECT_NE(icon(*cache_, "plus", 22, 22, IconTone::Dark), icon(*cache_, "plus", 22, 22, IconTone::Light));
}

TEST_F(IconsTest, WideRequestCentresTheSquareIcon) {
    const TextureId id = icon(*cache_, "minimize", 24, 12, IconTone::Dark);
    const RgbaBitmap& b = pixels(id);
    // Width and height are converted separately, 24 x 12 points to 48 x 24 px, so the texture
    // keeps the requested shape and the icon gets clear margins.
    ASSERT_EQ(b.width, 48u);
    ASSERT_EQ(b.height, 24u);
    // The 24 x 24 drawing is scaled to 24 px high and sits in columns 12..35.
    for (std::uint32_t x = 0; x < 12; ++x) EXPECT_TRUE(column_is_clear(b, x)) << x;
    for (std::uint32_t x = 36; x < 48; ++x) EXPECT_TRUE(column_is_clear(b, x)) << x;
    EXPECT_FALSE(column_is_clear(b, 24));
}

TEST_F(IconsTest, PlainAndAccentFollowTheThemeShown) {
    struct Case {
        float blend;
        IconTone plain, accent;
    };
    for (const Case& c :
         {Case{0.0f, IconTone::Dark, IconTone::AccentDark}, Case{0.5f, IconTone::Dark, IconTone::AccentDark},
          Case{0.501f, IconTone::Light, IconTone::AccentLight}, Case{1.0f, IconTone::Light, IconTone::AccentLight}}) {
        // Set before the icons are requested, because the tone is picked at the time of the call.
        // A blend of exactly 0.5 still counts as dark; 0.501 is already light.
        set_theme_blend_for_tests(c.blend, std::uint32_t(c.blend * 1000));
        EXPECT_EQ(plain_tone(), c.plain) << c.blend;
        EXPECT_EQ(accent_tone(), c.accent) << c.blend;
        const TextureId plain = icon_plain(*cache_, "sun", 22, 22);
        const TextureId accent = icon_accent(*cache_, "sun", 22, 22);
        // The id must be the one stored under the expected tone, which shows the tone used for
        // drawing and not just the one reported by plain_tone().
        EXPECT_EQ(plain, cache_->find_texture("sun", 44, 44, c.plain));
        EXPECT_EQ(accent, cache_->find_texture("sun", 44, 44, c.accent));
    }
}

TEST_F(IconsTest, FixedListsHaveTheirSizesAndOrder) {
    auto home = collect_icons(*cache_, IconList::HomeTabBar);
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(home.size(), 5u);
    EXPECT_EQ(home[0], cache_->find_texture("home", 48, 48, IconTone::Dark));
    // The middle entry is larger than its neighbours: 52 px is 26 points at density 1, against 24
    // points for the others.
    EXPECT_EQ(home[2], cache_->find_texture("plus", 52, 52, IconTone::Dark));
    EXPECT_EQ(home[4], cache_->find_texture("profile", 48, 48, IconTone::Dark));

    struct Case {
        IconList list;
        std::size_t count;
        const char* first;
        std::uint32_t px;
    };
    for (const Case& c :
         {Case{IconList::ShapeKinds, 6, "shape_rect", 44}, Case{IconList::MarkupTabs, 4, "pen", 44},
          Case{IconList::SelectionActions, 6, "copy_layer", 44}, Case{IconList::CreateMenu, 6, "photo", 60}}) {
        auto list = collect_icons(*cache_, c.list);
        ASSERT_EQ(list.size(), c.count);
        EXPECT_EQ(list[0], cache_->find_texture(c.first, c.px, c.px, IconTone::Dark)) << c.first;
    }
    auto shapes = collect_icons(*cache_, IconList::ShapeKinds);
    // Checks the far end of the list too; the loop above looks only at the count and the first
    // entry.
    EXPECT_EQ(shapes[5], cache_->find_texture("shape_heart", 44, 44, IconTone::Dark));

    // This list has no names of its own here: the caller passes them, and the textures come back
    // in the same order.
    const std::string_view tools[] = {"tools", "crop", "freecrop"};
    set_theme_blend_for_tests(1.0f, 1000);
    auto sheet = collect_icons(*cache_, IconList::ToolsSheet, tools);
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[1], cache_->find_texture("crop", 56, 56, IconTone::Light));
}

TEST_F(IconsTest, IconMapsFillTheirNames) {
    set_theme_blend_for_tests(1.0f, 1000);
    // Starts with a null entry for a name on the rail, which must be filled in place. It is one of
    // the ten entries counted below.
    IconTextureMap rail{{"layers", nullptr}};
    extend_icon_list(*cache_, IconMap::LayersRail, rail);
    EXPECT_EQ(rail.size(), 10u);
    EXPECT_EQ(rail.at("layers"), cache_->find_texture("layers", 36, 36, IconTone::Light));
    EXPECT_EQ(rail.at("chevron_right"), cache_->find_texture("chevron_right", 36, 36, IconTone::Light));

    // The light theme set at the top of the test is still on, so Dark here shows that these icons
    // ignore the theme.
    IconTextureMap gizmo;
    extend_icon_list(*cache_, IconMap::CanvasGizmo, gizmo);
    ASSERT_EQ(gizmo.size(), 4u);
    EXPECT_EQ(gizmo.at("flip_h"), cache_->find_texture("flip_h", 32, 32, IconTone::Dark)) << "gizmo icons stay dark";
}

TEST_F(IconsTest, WithoutATextureBackendNothingBreaks) {
    set_texture_backend(nullptr);
    EXPECT_EQ(icon(*cache_, "home", 22, 22, IconTone::Dark), nullptr);
    // Puts the backend back so that the cache is torn down under the same conditions as in the
    // other tests.
    set_texture_backend(&backend_);
}

// Every drawing parses in every tone and puts ink of the tone's colour inside its box, clear of
// the outermost pixels; and the contact sheet of all of them is assembled.
TEST(IconDrawings, EveryIconInEveryToneAndTheContactSheet) {
    // Each tone on the backdrop it is used on: dark sheet, light sheet.
    const Rgba backdrop[4] = {{31, 25, 36, 255}, {250, 248, 244, 255}, {31, 25, 36, 255}, {250, 248, 244, 255}};
    const std::uint32_t sizes[] = {30, 22, 16};
    // A cell holds the three sizes side by side: 4 + 30 + 8 + 22 + 8 + 16 = 88, which leaves 4 of
    // the 92 px. Larger sizes need a wider cell, or they run into the next icon.
    const std::uint32_t cols = 16, cell_w = 92, cell_h = 40, pad = 12;
    // Rounds up: (127 + 15) / 16 = 8 rows, room for 128 icons. Beyond that, an icon would land in
    // the next tone's panel, or past the sheet in the last one.
    const std::uint32_t rows = (127 + cols - 1) / cols;
    const std::uint32_t panel_h = rows * cell_h + 2 * pad;
    RgbaBitmap sheet(cols * cell_w + 2 * pad, 4 * panel_h);

    for (int t = 0; t < 4; ++t) {
        // The panel is filled before its icons are drawn, because they are blended over what is
        // already there.
        for (std::uint32_t y = t * panel_h; y < (t + 1) * panel_h; ++y)
            for (std::uint32_t x = 0; x < sheet.width; ++x) sheet.set_pixel(x, y, backdrop[t]);
        std::uint32_t i = 0;
        for (const IconEntry& e : icon_table()) {
            IconDrawing d = IconDrawing::parse(recolor_icon_svg(e.svg, kTones[t]));
            ASSERT_TRUE(d.ok()) << e.name;
            EXPECT_EQ(d.width(), 24);
            EXPECT_EQ(d.height(), 24);
            RgbaBitmap big(96, 96);
            d.rasterize(big);
            // 9216 / 50 is 184 in whole numbers, so about 2% of the bitmap must carry ink.
            EXPECT_GT(ink(big), 96u * 96u / 50) << e.name << " draws almost nothing";
            EXPECT_TRUE(solid_colour_is(big, kToneInk[t])) << e.name;
            // At 96 px one unit of the 24-unit box is 4 px, so the drawing has to stay about a
            // quarter unit inside. Ink on the border would suggest strokes cut off by the box.
            for (std::uint32_t k = 0; k < 96; ++k) {
                EXPECT_EQ(big.pixel(k, 0)[3], 0) << e.name << " touches the top edge";
                EXPECT_EQ(big.pixel(k, 95)[3], 0) << e.name << " touches the bottom edge";
                EXPECT_EQ(big.pixel(0, k)[3], 0) << e.name << " touches the left edge";
                EXPECT_EQ(big.pixel(95, k)[3], 0) << e.name << " touches the right edge";
            }
            // Into the sheet at 30, 22 and 16 px, composited over the backdrop.
            std::uint32_t x0 = pad + (i % cols) * cell_w + 4, y0 = t * panel_h + pad + (i / cols) * cell_h + 4;
            for (std::uint32_t s : sizes) {
                RgbaBitmap px(s, s);
                d.rasterize(px);
                // Centres the smaller sizes on the 30 px one: 22 px starts 4 lower and 16 px
                // starts 7 lower.
                const std::uint32_t oy = y0 + (30 - s) / 2;
                for (std::uint32_t y = 0; y < s; ++y)
                    for (std::uint32_t x = 0; x < s; ++x) {
                        const std::uint8_t* p = px.at(x, y);
                        std::uint8_t* q = sheet.at(x0 + x, oy + y);
                        // The source is already multiplied by its alpha, so it is added as it is
                        // and only the backdrop is scaled; 127 rounds to nearest. With source 124,
                        // alpha 128 and backdrop 31: 124 + (31 * 127 + 127) / 255 = 139. The sum
                        // cannot pass 255 as long as no channel exceeds its alpha.
                        for (int ch = 0; ch < 3; ++ch) q[ch] = std::uint8_t(p[ch] + (q[ch] * (255 - p[3]) + 127) / 255);
                    }
                x0 += s + 8;
            }
            // Chooses the cell, so it must advance once per icon: number 17 goes to column 1 of
            // row 1. It starts again at 0 for each tone.
            ++i;
        }
    }
    // Without the variable the sheet is still assembled but not written, and the checks above have
    // run either way.
    if (const char* out = std::getenv("VELUNATRIX_CONTACT_SHEET")) {
        auto png = encode_png(sheet);
        ASSERT_TRUE(png.ok()) << png.error();
        std::ofstream f(out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // A file that could not be opened is caught here as well, since a failed open leaves the
        // stream in a failed state.
        ASSERT_TRUE(f.good()) << "could not write " << out;
    }
}

}  // namespace
}  // namespace vx
