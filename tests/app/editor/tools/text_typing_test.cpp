// Typing into the Text tool's field on a headless App: characters past U+FFFF arrive as the
// window system hands them over (one code point per character event) and stay whole in the
// field, the layer's text and name, and the saved project.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/editor/tools/text.hpp"
#include "app/program/headless.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/fonts.hpp"
#include "engine/io/project.hpp"
#include "engine/io/zip_archive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class TextTyping : public test::ShellTest {};

// The window a multiline text field scrolls in, found by the field's label.
ImGuiWindow* field_window(const char* label) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::strstr(w->Name, label) != nullptr) return w;
    return nullptr;
}

// A grinning face, a party popper (no interface font has one) and a CJK Extension B ideograph.
constexpr char32_t kTyped[] = {U'\U0001F600', U'\U0001F389', U'\U00020000'};
const std::string kTypedUtf8 = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xF0\xA0\x80\x80";

// Clicks into the multiline field of that label, below its one line of text so that the caret
// goes to the end, and types kTyped there, one character event per frame as GLFW sends them.
void type_into(HeadlessHarness& h, const char* label) {
    h.run_frames(40);
    ImGuiWindow* field = field_window(label);
    ASSERT_NE(field, nullptr) << label << " is not shown";
    h.click_at(field->Rect().GetCenter().x, field->Rect().Max.y - 4.0f);
    h.run_frames(3);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << label << " took no focus";
    for (char32_t ch : kTyped) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(ch));
        h.run_frames(1);
    }
    h.run_frames(2);
}

TEST_F(TextTyping, CharactersPastTheBasicPlaneReachTheLayerAndTheSavedProject) {
    HeadlessHarness h(parse_arguments({"--demo", "--tool", "text"}).options);
    App& app = h.app();
    type_into(h, "##text-edit");
    ASSERT_TRUE(app.tools.working<TextWorking>().layer);
    const std::uint64_t id = *app.tools.working<TextWorking>().layer;
    const std::string& utf8 = kTypedUtf8;
    const Layer* layer = app.document.layer_by_id(id);
    ASSERT_TRUE(layer && layer->text);
    EXPECT_EQ(layer->text->text, "Your text" + utf8);
    EXPECT_EQ(layer->name, "Text: Your text" + utf8);
    EXPECT_EQ(app.tools.working<TextWorking>().spec.text, layer->text->text);

    const std::string path = this->path("typed.vnp");
    ASSERT_TRUE(save_project(app.document, path).ok());
    const std::string file = slurp(path);
    auto zip = ZipReader::open(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    ASSERT_TRUE(zip.ok()) << zip.error();
    const auto entry = zip->find("manifest.json");
    ASSERT_TRUE(entry);
    auto manifest = zip->read(*entry, 1 << 20);
    ASSERT_TRUE(manifest.ok());
    const std::string json(manifest->begin(), manifest->end());
    EXPECT_NE(json.find("Your text" + utf8), std::string::npos);
    EXPECT_EQ(json.find("\xEF\xBF\xBD"), std::string::npos);  // no replacement character

    auto reopened = open_project(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    bool found = false;
    for (const Layer& l : reopened->document.layers)
        if (l.text && l.text->text == "Your text" + utf8) found = l.name == layer->name;
    EXPECT_TRUE(found) << "no reopened text layer holds the typed text under its name";
}

// The Callout's field edits a fixed buffer rather than a string: the characters arrive whole
// there too.
TEST_F(TextTyping, TheCalloutFieldKeepsThemWhole) {
    HeadlessHarness h(parse_arguments({"--demo", "--tool", "callout"}).options);
    h.app().tool_settings.callout_tab = 1;  // Text
    type_into(h, "##callout-text");
    EXPECT_EQ(h.app().tool_settings.callout.text, "Hello!" + kTypedUtf8);
}

// What the field draws of what was typed: emoji from the colour emoji face, in colour (their
// vertices untinted over the atlas's coloured texels), and Devanagari, Thai and Tamil from their
// own glyphs, none as the box of a missing character.
TEST_F(TextTyping, TheFieldDrawsEmojiInColourAndEveryScriptAsGlyphs) {
    HeadlessHarness h(parse_arguments({"--demo", "--tool", "text"}).options);
    h.run_frames(40);
    ImGuiWindow* field = field_window("##text-edit");
    ASSERT_NE(field, nullptr);
    h.click_at(field->Rect().GetCenter().x, field->Rect().Max.y - 4.0f);
    h.run_frames(3);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const char32_t typed[] = {U'\U0001F389', U'\U0001F680', U'\u0928', U'\u0E2A', U'\u0BB5'};
    for (char32_t ch : typed) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(ch));
        h.run_frames(1);
    }
    h.run_frames(3);
    ASSERT_TRUE(fonts_complete());
    field = field_window("##text-edit");
    ASSERT_NE(field, nullptr);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* texels = nullptr;
    int tw = 0, th = 0;
    atlas.GetTexDataAsRGBA32(&texels, &tw, &th);
    ImFont* f = font(FontFamily::Proportional, 16.0f);  // the field's font
    for (char32_t ch : typed) {
        const bool emoji = ch >= 0x1F000;
        if (emoji && !fonts_have_color_emoji()) continue;
        const ImFontGlyph* g = f->FindGlyphNoFallback(ImWchar(ch));
        ASSERT_NE(g, nullptr) << "U+" << std::hex << std::uint32_t(ch) << " has no glyph: it shows as a box";
        // The glyph's quad is among the field's vertices, untinted when it is a colour glyph.
        bool drawn = false;
        for (const ImDrawVert& v : field->DrawList->VtxBuffer)
            if (v.uv.x == g->U0 && v.uv.y == g->V0) {
                drawn = true;
                if (emoji) EXPECT_EQ(v.col | IM_COL32_A_MASK, IM_COL32(255, 255, 255, 255));
            }
        EXPECT_TRUE(drawn) << "U+" << std::hex << std::uint32_t(ch) << " is not drawn";
        if (!emoji) continue;
        EXPECT_TRUE(g->Colored);
        int coloured = 0;
        for (int y = int(g->V0 * float(th)); y < int(g->V1 * float(th)); ++y)
            for (int x = int(g->U0 * float(tw)); x < int(g->U1 * float(tw)); ++x) {
                const unsigned char* p = texels + (std::size_t(y) * std::size_t(tw) + std::size_t(x)) * 4;
                coloured += p[3] > 128 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
            }
        EXPECT_GT(coloured, 10) << "U+" << std::hex << std::uint32_t(ch) << " is not in colour";
    }
}

}  // namespace
}  // namespace vx
