// The interface font atlas, built headlessly: family fallback order decides which font draws a
// character, sizes and pixel density, rebakes on demand, and the text styles in the ImGui style.
#include "app/shell/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/program/headless.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "engine/core/assets.hpp"
#include "engine/text/emoji_font.hpp"

namespace vx {
namespace {

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        install_fonts(1.0f);
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    ImGuiContext* ctx_ = nullptr;
};

// A glyph of one font file alone, baked like the interface bakes it, to tell which font of a
// family supplied a glyph of the merged font.
struct SingleFont {
    ImFontAtlas atlas;
    ImFont* font = nullptr;
    SingleFont(std::string_view key, float size) {
        atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        cfg.SizePixels = size;
        static const ImWchar all[] = {0x20, 0xFFFF, 0x1F300, 0x1F64F, 0};
        if (key == kToolkitFontKey) {
            font = atlas.AddFontDefault(&cfg);
        } else if (key == kEmojiFontKey) {
            const FontBytes& bytes = system_emoji_font();
            cfg.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LoadColor | ImGuiFreeTypeBuilderFlags_Bitmap;
            font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes->data()), static_cast<int>(bytes->size()),
                                              size, &cfg, all);
        } else {
            std::string_view path = key == kToolkitSymbolsKey ? kToolkitSymbolsAsset : "";
            for (const auto& f : kInterfaceFonts)
                if (f.key == key) path = f.asset;
            auto bytes = asset(path);
            font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                              size, &cfg, all);
        }
        atlas.Build();
    }
};

bool same_glyph(const ImFontGlyph* a, const ImFontGlyph* b) {
    // Merged glyphs are placed on the first font's baseline, so only their shape is compared.
    return a && b && a->AdvanceX == b->AdvanceX && a->X1 - a->X0 == b->X1 - b->X0 && a->Y1 - a->Y0 == b->Y1 - b->Y0;
}

TEST(FontFamilies, FallbackOrderOfEveryFamily) {
    using V = std::vector<std::string_view>;
    const V tail{"inter", "dejavu", "toolkit", "toolkit-symbols", "bengali", "devanagari", "thai", "tamil"};
    auto named = [&](std::string_view first) {
        V v{first};
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    struct Case {
        FontFamily family;
        std::string_view name;
        V keys;
    };
    const Case cases[] = {
        {FontFamily::Proportional,
         "proportional",
         {"inter", "toolkit", "toolkit-symbols", "dejavu", "bengali", "devanagari", "thai", "tamil"}},
        {FontFamily::Monospace,
         "monospace",
         {"toolkit", "toolkit-symbols", "dejavu", "bengali", "devanagari", "thai", "tamil"}},
        {FontFamily::Display, "display", named("outfit")},
        {FontFamily::DisplayStrong, "display-strong", named("outfit-strong")},
        {FontFamily::Medium, "medium", named("inter-medium")},
        {FontFamily::Bold, "bold", named("outfit")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(family_font_keys(c.family), c.keys) << c.name;
        EXPECT_EQ(font_family_name(c.family), c.name);
    }
    EXPECT_EQ(font_family_list("outfit-strong"), named("outfit-strong"));
}

TEST(FontFamilies, EveryInterfaceFontIsEmbeddedAndDistinct) {
    // Noto Sans Thai, the smallest, is 37 KB.
    for (const auto& f : kInterfaceFonts) EXPECT_GT(asset(f.asset).size(), 30'000u) << f.key;
    EXPECT_FALSE(asset(kToolkitSymbolsAsset).empty());
    // inter and inter-medium, outfit and outfit-strong are different weights, not one file twice.
    EXPECT_NE(asset("fonts/Inter-Regular.ttf").size(), asset("fonts/Inter-Medium.ttf").size());
    EXPECT_NE(asset("fonts/Outfit-SemiBold.ttf").size(), asset("fonts/Outfit-Bold.ttf").size());
}

TEST_F(FontsTest, EachCharacterComesFromTheFirstFontOfItsFamilyThatHasIt) {
    struct Case {
        FontFamily family;
        ImWchar c;
        std::string_view from;
    };
    const Case cases[] = {
        {FontFamily::Proportional, 'A', "inter"},
        {FontFamily::Proportional, 0x0416, "inter"},            // Cyrillic Zhe
        {FontFamily::Proportional, 0x2B07, "dejavu"},           // only DejaVu Sans has it
        {FontFamily::Proportional, 0x2921, "toolkit-symbols"},  // the resize-handle arrow
        {FontFamily::Display, 'A', "outfit"},
        {FontFamily::Display, 0x0416, "inter"},  // Outfit has no Cyrillic
        {FontFamily::Display, 0x2B07, "dejavu"},
        {FontFamily::Display, 0x2921, "toolkit-symbols"},
        {FontFamily::DisplayStrong, 'g', "outfit-strong"},
        {FontFamily::Bold, 'g', "outfit"},
        {FontFamily::Medium, 'g', "inter-medium"},
        {FontFamily::Medium, 0x2264, "inter-medium"},
        {FontFamily::Monospace, 'm', "toolkit"},
        {FontFamily::Monospace, 0x0416, "dejavu"},
        // What a user types in Hebrew, Arabic and Bengali.
        {FontFamily::Proportional, 0x05E9, "dejavu"},   // Shin
        {FontFamily::Proportional, 0x0645, "dejavu"},   // Meem
        {FontFamily::Proportional, 0x09AC, "bengali"},  // Ba
        {FontFamily::Medium, 0x09BE, "bengali"},        // the vowel sign Aa
        // And Devanagari, Thai and Tamil, in every family.
        {FontFamily::Proportional, 0x0928, "devanagari"},  // Na
        {FontFamily::Medium, 0x093F, "devanagari"},        // the vowel sign I
        {FontFamily::Display, 0x0E2A, "thai"},             // So Suea
        {FontFamily::Monospace, 0x0E31, "thai"},           // Mai Han-Akat
        {FontFamily::Proportional, 0x0BB5, "tamil"},       // Va
        {FontFamily::Bold, 0x0BCD, "tamil"},               // the virama
        // Emoji past U+FFFF come from DejaVu Sans until one is typed (see below).
        {FontFamily::Proportional, 0x1F600, "dejavu"},  // grinning face
        {FontFamily::Display, 0x1F643, "dejavu"},       // upside-down face
        {FontFamily::Monospace, 0x1F315, "dejavu"},     // full moon
        {FontFamily::Medium, 0x25AF, "dejavu"},         // the box of a missing character
    };
    for (const Case& c : cases) font(c.family, 14.0f);
    fonts_prepare_frame(1.0f);
    for (const Case& c : cases) {
        ImFont* merged = font(c.family, 14.0f);
        ASSERT_NE(merged, nullptr);
        const ImFontGlyph* got = merged->FindGlyphNoFallback(c.c);
        ASSERT_NE(got, nullptr) << font_family_name(c.family) << " U+" << std::hex << c.c;
        SingleFont want(c.from, 14.0f);
        EXPECT_TRUE(same_glyph(got, want.font->FindGlyphNoFallback(c.c)))
            << font_family_name(c.family) << " U+" << std::hex << c.c << " not from " << c.from;
        // The glyph is not also what the family's other fonts would have drawn.
        for (std::string_view other : family_font_keys(c.family)) {
            if (other == c.from || (other == "inter" && c.from == "inter-medium")) continue;
            SingleFont alt(other, 14.0f);
            const ImFontGlyph* g = alt.font->FindGlyphNoFallback(c.c);
            if (g && !same_glyph(g, want.font->FindGlyphNoFallback(c.c))) {
                EXPECT_FALSE(same_glyph(got, g)) << "U+" << std::hex << c.c << " from " << other;
            }
        }
    }
}

// The colour emoji face goes into the text fields' fonts with the first emoji typed: until
// then the atlas stays one channel; after it the fields' fonts draw emoji from the colour face,
// in colour, and the small print and other families keep DejaVu Sans's.
TEST_F(FontsTest, ColourEmojiAreBakedInOnceOneIsTyped) {
    if (!fonts_have_color_emoji()) GTEST_SKIP() << "no colour emoji font is installed (fonts-noto-color-emoji)";
    font(FontFamily::Proportional, 16.0f);
    font(FontFamily::Proportional, 12.0f);
    ASSERT_TRUE(fonts_prepare_frame(1.0f));
    ASSERT_TRUE(fonts_complete());
    EXPECT_FALSE(ImGui::GetIO().Fonts->TexPixelsUseColors);
    EXPECT_FALSE(fonts_color_emoji_baked());
    ImGui::GetIO().AddInputCharacter(0x1F389);  // a party popper, typed
    ASSERT_TRUE(fonts_prepare_frame(1.0f));
    EXPECT_TRUE(fonts_color_emoji_baked());
    EXPECT_TRUE(ImGui::GetIO().Fonts->TexPixelsUseColors);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    std::printf("atlas with the colour emoji at density 1: %d x %d x 4 bytes\n", w, h);
    SingleFont emoji(kEmojiFontKey, 14.0f);
    for (float size : {14.0f, 16.0f}) {
        const ImFontGlyph* g = font(FontFamily::Proportional, size)->FindGlyphNoFallback(0x1F389);
        ASSERT_NE(g, nullptr) << size;
        EXPECT_TRUE(g->Colored) << size;
    }
    EXPECT_TRUE(same_glyph(font(FontFamily::Proportional, 14.0f)->FindGlyphNoFallback(0x1F600),
                           emoji.font->FindGlyphNoFallback(0x1F600)));
    SingleFont dejavu("dejavu", 12.0f);
    EXPECT_TRUE(same_glyph(font(FontFamily::Proportional, 12.0f)->FindGlyphNoFallback(0x1F600),
                           dejavu.font->FindGlyphNoFallback(0x1F600)));
    EXPECT_EQ(font(FontFamily::Medium, 14.0f)->FindGlyphNoFallback(0x1F389), nullptr);
}

TEST_F(FontsTest, InterfaceSymbolsHaveGlyphsInEveryFamily) {
    // What the interface's own texts use is there from the start bake on, in the fonts baked
    // at start; the other scripts come with the first rebake.
    for (char16_t c : std::u16string(u"—–•…×°·›‹✓✔⤡⬇→−±≤≥é€")) {
        for (FontId id : {text_style_font(TextStyle::Body), display_font(22.0f), medium_font(13.5f)})
            EXPECT_NE(font(id)->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << int(c);
    }
    EXPECT_EQ(font(text_style_font(TextStyle::Body))->FindGlyphNoFallback(0x0416), nullptr);
    EXPECT_TRUE(fonts_pending().empty());
    EXPECT_FALSE(fonts_complete());

    const std::u16string symbols = u"—–•…×°·›‹✓⤡⬇→−±≤≥é€ЖΩ";
    for (std::size_t i = 0; i < kFontFamilyCount; ++i) font(static_cast<FontFamily>(i), 14.0f);
    fonts_prepare_frame(1.0f);
    EXPECT_TRUE(fonts_complete());
    for (std::size_t i = 0; i < kFontFamilyCount; ++i) {
        ImFont* f = font(static_cast<FontFamily>(i), 14.0f);
        for (char16_t c : symbols)
            EXPECT_NE(f->FindGlyphNoFallback(c), nullptr)
                << font_family_name(static_cast<FontFamily>(i)) << " U+" << std::hex << int(c);
        // A missing character shows DejaVu Sans's box, as on the canvas, and the replacement
        // mark is a glyph of its own.
        EXPECT_EQ(f->FallbackChar, 0x25AF);
        const ImFontGlyph* mark = f->FindGlyphNoFallback(0xFFFD);
        EXPECT_TRUE(mark && mark != f->FallbackGlyph);
    }
}

TEST_F(FontsTest, TextStylesAndDefaultFontHaveTheirSizes) {
    struct Case {
        TextStyle style;
        float size;
        FontFamily family;
    };
    for (const Case c :
         {Case{TextStyle::Small, 11.5f, FontFamily::Proportional},
          Case{TextStyle::Body, 14.0f, FontFamily::Proportional}, Case{TextStyle::Button, 13.5f, FontFamily::Medium},
          Case{TextStyle::Heading, 22.0f, FontFamily::Display},
          Case{TextStyle::Monospace, 13.0f, FontFamily::Monospace}}) {
        const FontId id = text_style_font(c.style);
        EXPECT_EQ(id, (FontId{c.size, c.family}));
        ImFont* f = font(id);
        EXPECT_FLOAT_EQ(f->FontSize * f->Scale, c.size);
    }
    EXPECT_EQ(ImGui::GetIO().FontDefault, font(text_style_font(TextStyle::Body)));
    EXPECT_EQ(display_font(18.0f), (FontId{18.0f, FontFamily::Display}));
    EXPECT_EQ(medium_font(12.0f), (FontId{12.0f, FontFamily::Medium}));
    EXPECT_FALSE(fonts_prepare_frame(1.0f));  // everything the styles use was baked up front
}

TEST_F(FontsTest, DensityChangeRebakesSharperAtTheSamePointSize) {
    EXPECT_FALSE(fonts_prepare_frame(1.0f));
    ASSERT_TRUE(fonts_prepare_frame(2.0f));
    EXPECT_EQ(fonts_pixel_density(), 2.0f);
    ImFont* body = font(FontFamily::Proportional, 14.0f);
    EXPECT_FLOAT_EQ(body->FontSize, 28.0f);
    EXPECT_FLOAT_EQ(body->FontSize * body->Scale, 14.0f);
    EXPECT_EQ(ImGui::GetIO().FontDefault, body);
    EXPECT_FALSE(fonts_prepare_frame(2.0f));
    // Nonsense densities from a broken window report fall back to 1 instead of baking nothing.
    EXPECT_TRUE(fonts_prepare_frame(0.0f));
    EXPECT_EQ(fonts_pixel_density(), 1.0f);
    EXPECT_FALSE(fonts_prepare_frame(std::nanf("")));
}

TEST_F(FontsTest, NewSizesServeTheNearestUntilTheNextFrameBakesThem) {
    ImFont* nearest = font(FontFamily::Display, 40.0f);
    EXPECT_FLOAT_EQ(nearest->FontSize * nearest->Scale, 30.0f);  // the largest display size baked
    ASSERT_TRUE(fonts_prepare_frame(1.0f));
    ImFont* exact = font(FontFamily::Display, 40.0f);
    EXPECT_FLOAT_EQ(exact->FontSize * exact->Scale, 40.0f);
    EXPECT_NE(exact->FindGlyphNoFallback(0x0416), nullptr);  // with its whole fallback chain

    // Sizes a hair apart share one bake.
    font(FontFamily::Display, 40.1f);
    font(FontFamily::Display, 39.9f);
    EXPECT_FALSE(fonts_prepare_frame(1.0f));

    // A size that changes every frame cannot grow the atlas without end.
    for (int i = 0; i < 400; ++i) font(FontFamily::Proportional, 20.0f + 0.5f * i);
    EXPECT_TRUE(fonts_prepare_frame(1.0f));
    for (int i = 0; i < 400; ++i) font(FontFamily::Proportional, 20.0f + 0.5f * i);
    EXPECT_FALSE(fonts_prepare_frame(1.0f));
    EXPECT_NE(font(FontFamily::Proportional, 1e9f), nullptr);
    EXPECT_NE(font(FontFamily::Proportional, -3.0f), nullptr);
}

TEST_F(FontsTest, TextStylesLeaveColoursAloneAndSurviveAnAppearanceSwitch) {
    ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_EQ(style.ItemSpacing.y, 6.0f);
    EXPECT_EQ(style.FramePadding.x, 12.0f);
    EXPECT_EQ(style.FramePadding.y, 6.0f);

    ImGuiStyle copy = style;
    copy.ItemSpacing = ImVec2(1, 1);
    copy.Colors[ImGuiCol_Text] = ImVec4(0.1f, 0.2f, 0.3f, 1.0f);
    theme_text_styles(copy);
    EXPECT_EQ(copy.ItemSpacing.x, 8.0f);
    EXPECT_EQ(copy.Colors[ImGuiCol_Text].y, 0.2f);

    for (float blend : {1.0f, 0.0f}) {
        set_theme_blend_for_tests(blend, blend > 0.5f ? 1000 : 0);
        apply_theme_style();
        EXPECT_EQ(style.ItemSpacing.x, 8.0f);
        EXPECT_EQ(style.FramePadding.y, 6.0f);
        EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, 14.0f);
    }
    const InterfaceMetrics& m = interface_metrics();
    EXPECT_EQ(m.interact_height, 28.0f);
    EXPECT_EQ(m.tooltip_delay, 0.45f);
    EXPECT_EQ(m.tooltip_grace, 0.6f);
    EXPECT_FALSE(m.tooltip_only_when_still);
    EXPECT_EQ(m.animation_time, 0.16f);
}

TEST_F(FontsTest, FontsDoNotOutliveTheirContext) {
    ImGui::DestroyContext(ctx_);
    ctx_ = ImGui::CreateContext();
    // Not installed here: nothing of the old atlas may come back.
    EXPECT_FALSE(fonts_prepare_frame(2.0f));
    ImFont* f = font(FontFamily::Display, 22.0f);
    EXPECT_TRUE(f == nullptr || ImGui::GetIO().Fonts->Fonts.contains(f));
    install_fonts(1.0f);
    f = font(FontFamily::Display, 22.0f);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ImGui::GetIO().Fonts->Fonts.contains(f));
    EXPECT_FLOAT_EQ(f->FontSize, 22.0f);
}

// Whatever the program starts on, its first frames draw only with fonts baked at start, so the
// window never waits for a second bake.
TEST(FontsAtStart, FirstScreensNeedNoRebake) {
    const std::vector<std::vector<std::string>> starts = {
        {},
        {"--theme", "light"},
        {"--about"},
        {"--sheet", "create"},
        {"--screen", "discover"},
        {"--screen", "drive"},
        {"--screen", "me"},
        {"--screen", "picker"},
        {"--demo"},
        {"--demo", "--sheet", "tools"},
        {"--demo", "--sheet", "discard"},
        {"--demo", "--screen", "share"},
    };
    for (const auto& args : starts) {
        std::string name;
        for (const auto& a : args) name += a + " ";
        HeadlessHarness h(parse_arguments(args).options);
        for (int frame = 0; frame < 3; ++frame) {
            h.run_frames(1);
            for (const FontId& id : fonts_pending())
                ADD_FAILURE() << "[" << name << "] frame " << frame << " asked for " << font_family_name(id.family)
                              << " " << id.size;
        }
        EXPECT_FALSE(fonts_complete()) << name;  // nothing was rebaked
    }
}

// With background baking, the first frame keeps the start atlas; the next starts a worker
// that bakes every script and the sizes asked for, and a later frame swaps that atlas in.
TEST_F(FontsTest, BackgroundBakeSwapsInACompleteAtlasBetweenFrames) {
    struct Background {
        Background() { fonts_bake_in_background(true); }
        ~Background() { fonts_bake_in_background(false); }
    } on;
    ImFontAtlas* start_atlas = ImGui::GetIO().Fonts;
    EXPECT_FALSE(fonts_prepare_frame(1.0f));  // the first frame: no worker yet
    ImFont* nearest = font(FontFamily::Display, 40.0f);
    ASSERT_NE(nearest, nullptr);
    EXPECT_FLOAT_EQ(nearest->FontSize * nearest->Scale, 30.0f);
    take_animation_flag();
    fonts_prepare_frame(1.0f);           // starts the worker, which holds the 40-point display font
    EXPECT_TRUE(take_animation_flag());  // a screenshot now would miss the coming atlas
    // Until the swap the start atlas keeps serving every frame.
    EXPECT_EQ(ImGui::GetIO().Fonts, start_atlas);
    EXPECT_TRUE(ImGui::GetIO().Fonts->Fonts.contains(font(FontFamily::Display, 40.0f)));
    fonts_wait_for_bake();
    ASSERT_TRUE(fonts_prepare_frame(1.0f));
    EXPECT_NE(ImGui::GetIO().Fonts, start_atlas);
    EXPECT_TRUE(fonts_complete());
    EXPECT_TRUE(fonts_pending().empty());
    ImFont* exact = font(FontFamily::Display, 40.0f);
    EXPECT_TRUE(ImGui::GetIO().Fonts->Fonts.contains(exact));
    EXPECT_FLOAT_EQ(exact->FontSize * exact->Scale, 40.0f);
    EXPECT_NE(exact->FindGlyphNoFallback(0x0416), nullptr);
    EXPECT_EQ(ImGui::GetIO().FontDefault, font(text_style_font(TextStyle::Body)));
    EXPECT_NE(ImGui::GetIO().FontDefault->FindGlyphNoFallback(0x03A9), nullptr);
    take_animation_flag();
    EXPECT_FALSE(fonts_prepare_frame(1.0f));  // nothing left to bake
    fonts_wait_for_bake();
    EXPECT_FALSE(fonts_prepare_frame(1.0f));
    EXPECT_FALSE(take_animation_flag());

    // A new density is baked the same way; meanwhile the old fonts keep their point sizes.
    EXPECT_FALSE(fonts_prepare_frame(2.0f));
    EXPECT_FLOAT_EQ(fonts_pixel_density(), 1.0f);
    fonts_wait_for_bake();
    ASSERT_TRUE(fonts_prepare_frame(2.0f));
    ImFont* body = font(text_style_font(TextStyle::Body));
    EXPECT_FLOAT_EQ(body->FontSize, 28.0f);
    EXPECT_FLOAT_EQ(body->FontSize * body->Scale, 14.0f);
    EXPECT_TRUE(ImGui::GetIO().Fonts->Fonts.contains(font(FontFamily::Display, 40.0f)));

    // A context that goes while a bake runs waits for it rather than leave it behind.
    font(FontFamily::Medium, 33.0f);
    fonts_prepare_frame(2.0f);
}

TEST_F(FontsTest, AtlasStaysWithinOneTexture) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(fonts_prepare_frame(2.0f));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // As the renderer takes it: RGBA once it holds colour glyphs, else one channel.
    auto texture = [&] {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        if (atlas.TexPixelsUseColors) atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        else atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
        return atlas.TexPixelsUseColors ? 4 : 1;
    };
    int bytes = texture();
    ASSERT_NE(pixels, nullptr);
    std::printf("atlas at density 2: %d x %d x %d bytes, baked in %.0f ms\n", w, h, bytes, ms);
    fonts_prepare_frame(1.0f);
    bytes = texture();
    std::printf("atlas at density 1: %d x %d x %d bytes\n", w, h, bytes);
    EXPECT_LE(w, 8192);
    EXPECT_LE(h, 8192);
    EXPECT_LE(w, 8192);
    EXPECT_LE(h, 8192);  // the texture size every desktop GPU accepts
}

}  // namespace
}  // namespace vx
