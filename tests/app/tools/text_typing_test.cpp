// Typing into the Text tool's field on a headless App: characters past U+FFFF arrive as the
// window system hands them over (one code point per character event) and stay whole in the
// field, the layer's text and name, and the saved project; and every text (Markup's, Text's,
// Callout's, each opening's) types and undoes in a field of its own.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/fonts.hpp"
#include "app/tools/markup.hpp"
#include "app/tools/text.hpp"
#include "engine/io/project.hpp"
#include "engine/io/zip_archive.hpp"
#include "engine/text/plain_text.hpp"
#include "tests/app/editor/pointer_drive.hpp"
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

// ---- every text its own field: no caret, selection or typing undo passes from one text, or one
// opening of a tool, to another. Typed and undone through the toolkit's own input, as the
// window system hands characters and keys over.
class TextFieldIdentity : public test::ShellTest {
protected:
    static constexpr int kZ = 90, kBackspace = 259;  // the window system's codes

    // The demo photo in the editor with the tool open, the toolkit's keys mapped as the runner
    // maps them.
    static std::unique_ptr<HeadlessHarness> editor_with(const char* tool) {
        auto h = test::demo_editor(tool);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Z] = kZ;
        io.KeyMap[ImGuiKey_Backspace] = kBackspace;
        return h;
    }
    static void type(HeadlessHarness& h, std::string_view text) {
        for (char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            h.run_frames(1);
        }
        h.run_frames(2);
    }
    // A key held for one frame, with Ctrl when asked, as the runner reports it.
    static void key(HeadlessHarness& h, Key k, int code, bool ctrl) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[code] = true;
        h.press_key(k, Modifiers{ctrl, false, false}, code);
        h.run_frames(1);
        io.KeysDown[code] = false;
        io.KeyCtrl = false;
        h.run_frames(2);
    }
    static void undo_typing(HeadlessHarness& h, int times = 1) {
        for (int i = 0; i < times; ++i) key(h, Key::Z, kZ, true);
    }
    static std::string text_of(App& app, std::uint64_t id) {
        const Layer* l = app.document.layer_by_id(id);
        return l && l->text ? l->text->text : std::string("(no text layer)");
    }
    static void click_field(HeadlessHarness& h, const char* label) {
        ImGuiWindow* field = field_window(label);
        ASSERT_NE(field, nullptr) << label << " is not shown";
        h.click_at(field->Rect().GetCenter().x, field->Rect().Max.y - 4.0f);
        h.run_frames(3);
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << label << " took no focus";
    }
};

// "One" typed into a first Markup text, a tap adds a second: "Two" typed there is its whole
// text (not "TypTwoe here" from the first one's caret), and undoing in it never replays the
// first text's typing.
TEST_F(TextFieldIdentity, ASecondMarkupTextTypesAndUndoesOnItsOwn) {
    const auto harness = editor_with("markup");
    HeadlessHarness& h = *harness;
    App& app = h.app();
    ASSERT_EQ(app.tool, Tool::Markup);
    // The Text tab as its tap leaves it: a first text, whose field takes the focus.
    app.tools.kept<MarkupChoices>().tab = MarkupTab::Text;
    add_text_layer(app);
    h.run_frames(30);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const std::uint64_t first = *app.selected_layer;
    type(h, "One");
    ASSERT_EQ(text_of(app, first), "One");

    h.click_at(140.0f, 300.0f);  // on the photo, away from the first text
    h.run_frames(10);
    ASSERT_TRUE(app.selected_layer);
    const std::uint64_t second = *app.selected_layer;
    ASSERT_NE(second, first);
    ASSERT_EQ(text_of(app, second), "Type here");
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    type(h, "Two");
    EXPECT_EQ(text_of(app, second), "Two");
    EXPECT_EQ(text_of(app, first), "One");

    undo_typing(h, 8);  // more than were typed: the field's own steps run out
    EXPECT_EQ(text_of(app, second), "Type here");
    EXPECT_EQ(text_of(app, first), "One");
    EXPECT_EQ(app.tool, Tool::Markup);
}

// A Backspace typed in one opening of Text (or Callout) is not undone into the text of the next
// opening, on a new layer or on the same one.
TEST_F(TextFieldIdentity, ANewOpeningOfTextOrCalloutUndoesNothingOfTheLastOne) {
    struct Case {
        const char* tool;
        const char* field;
        bool same_layer;          // the next opening edits the layer the first one made
        std::string first, next;  // the text after the Backspace, and what the next opening starts from
    } cases[] = {
        {"text", "##text-edit", false, "Your tex", "Your text"},
        {"text", "##text-edit", true, "Your tex", "Your tex"},
        {"callout", "##callout-text", false, "Hello", "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.same_layer ? " on the same layer" : " on a new layer"));
        const auto harness = editor_with(c.tool);
        HeadlessHarness& h = *harness;
        App& app = h.app();
        const bool text = std::string_view(c.tool) == "text";
        const Tool tool = text ? Tool::Text : Tool::Callout;
        ASSERT_EQ(app.tool, tool);
        app.tool_settings.callout_tab = 1;  // Callout's Text tab
        h.run_frames(30);
        // The layer the field edits.
        auto edited = [&]() -> std::optional<std::uint64_t> {
            return text ? app.tools.working<TextWorking>().layer : app.tool_settings.tool_target_layer;
        };
        auto shown = [&]() { return text ? text_of(app, edited().value_or(0)) : app.tool_settings.callout.text; };
        click_field(h, c.field);
        key(h, Key::Backspace, kBackspace, false);
        ASSERT_EQ(shown(), c.first);
        const std::optional<std::uint64_t> first_layer = edited();
        ASSERT_TRUE(first_layer);

        apply_tool(app);
        h.run_frames(3);
        ASSERT_EQ(app.tool, Tool::None);
        if (c.same_layer) app.selected_layer = *first_layer;
        else app.selected_layer.reset();
        open_tool(app, tool);
        app.tool_settings.callout_tab = 1;  // an opening starts on Style
        h.run_frames(30);
        ASSERT_EQ(edited() == first_layer, c.same_layer);
        ASSERT_EQ(shown(), c.next);
        click_field(h, c.field);
        undo_typing(h, 3);
        EXPECT_EQ(shown(), c.next);
        if (!c.same_layer && text) EXPECT_EQ(text_of(app, *first_layer), c.first);
    }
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

// ---- a field that shows emoji from the start: opened on text that already holds them, or
// pasted into, draws them in colour in the first frame the window shows it, never as the box
// of a missing character or in monochrome. Frames the runner holds back are not shown.

// What the field drew of `chars` in the last frame: each from a colour glyph of the field's
// font, untinted, over coloured texels of the atlas; nothing from the font's fallback box.
void expect_colour_emoji_drawn(ImGuiWindow* field, std::u32string_view chars, const std::string& what) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* texels = nullptr;
    int tw = 0, th = 0;
    atlas.GetTexDataAsRGBA32(&texels, &tw, &th);
    ImFont* f = font(FontFamily::Proportional, 16.0f);  // the field's font
    const ImFontGlyph* box = f->FindGlyph(f->FallbackChar);
    ASSERT_NE(box, nullptr);
    const bool boxed = std::any_of(field->DrawList->VtxBuffer.begin(), field->DrawList->VtxBuffer.end(),
                                   [&](const ImDrawVert& v) { return v.uv.x == box->U0 && v.uv.y == box->V0; });
    EXPECT_FALSE(boxed) << what << ": a box is drawn";
    for (char32_t ch : chars) {
        const ImFontGlyph* g = f->FindGlyphNoFallback(ImWchar(ch));
        ASSERT_NE(g, nullptr) << what << ": U+" << std::hex << std::uint32_t(ch) << " shows as a box";
        EXPECT_TRUE(g->Colored) << what << ": U+" << std::hex << std::uint32_t(ch) << " is monochrome";
        bool drawn = false;
        for (const ImDrawVert& v : field->DrawList->VtxBuffer)
            if (v.uv.x == g->U0 && v.uv.y == g->V0) {
                drawn = true;
                EXPECT_EQ(v.col | IM_COL32_A_MASK, IM_COL32(255, 255, 255, 255)) << what;
            }
        EXPECT_TRUE(drawn) << what << ": U+" << std::hex << std::uint32_t(ch) << " is not drawn";
        int coloured = 0;
        for (int y = int(g->V0 * float(th)); y < int(g->V1 * float(th)); ++y)
            for (int x = int(g->U0 * float(tw)); x < int(g->U1 * float(tw)); ++x) {
                const unsigned char* p = texels + (std::size_t(y) * std::size_t(tw) + std::size_t(x)) * 4;
                coloured += p[3] > 128 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
            }
        EXPECT_GT(coloured, 10) << what << ": U+" << std::hex << std::uint32_t(ch) << " is not in colour";
    }
}

// Runs frames one by one until the field of that label has been shown `frames` times, checking
// each shown frame's drawing. False when it never was.
bool check_shown_frames(HeadlessHarness& h, const char* label, std::u32string_view chars, int frames,
                        const std::string& what) {
    int shown = 0;
    for (int i = 0; i < 200 && shown < frames; ++i) {
        h.run_frames(1);
        if (fonts_frame_held()) continue;
        ImGuiWindow* field = field_window(label);
        if (field == nullptr) continue;
        expect_colour_emoji_drawn(field, chars, what + " frame " + std::to_string(shown));
        ++shown;
        if (::testing::Test::HasFailure()) return true;
    }
    return shown > 0;
}

constexpr char32_t kShownEmoji[] = U"\U0001F600\U0001F389\U0001F44D\U0001F3FD\U0001F680";
const std::string kShownEmojiUtf8 = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x9A\x80";

TEST_F(TextTyping, AProjectsEmojiTextIsInColourFromTheFieldsFirstFrame) {
    if (!fonts_have_color_emoji()) GTEST_SKIP() << "no colour emoji font is installed (fonts-noto-color-emoji)";
    // A project of a white canvas and one text layer holding the emoji, opened with Text.
    Document doc = Document::new_filled(900, 500, Rgba{255, 255, 255, 255});
    TextSpec spec;
    spec.text = kShownEmojiUtf8;
    spec.size = 80.0f;
    Layer text = new_layer_from_image("Text", LayerKind::Text, render_text_layer(spec), 100, 100);
    text.text = spec;
    doc.layers.push_back(std::move(text));
    const std::string path = this->path("emoji.vnp");
    ASSERT_TRUE(save_project(doc, path).ok());
    LaunchOptions options;
    options.files = {path};
    options.tool = "text";
    HeadlessHarness h(std::move(options));
    ASSERT_TRUE(check_shown_frames(h, "##text-edit", kShownEmoji, 5, "opened project"))
        << "the Text tool's field is never shown";
    EXPECT_EQ(h.app().tools.working<TextWorking>().spec.text, kShownEmojiUtf8);
}

// The Callout keeps its text from one opening to the next: opened again on emoji an earlier
// opening left, its field draws them in colour from its first frame.
TEST_F(TextTyping, ACalloutOpenedOnEmojiTextShowsThemInColourFromItsFirstFrame) {
    if (!fonts_have_color_emoji()) GTEST_SKIP() << "no colour emoji font is installed (fonts-noto-color-emoji)";
    HeadlessHarness h(parse_arguments({"--demo", "--tool", "callout"}).options);
    h.app().tool_settings.callout.text = kShownEmojiUtf8;
    h.app().tool_settings.callout_tab = 1;  // Text
    ASSERT_TRUE(check_shown_frames(h, "##callout-text", kShownEmoji, 5, "callout"))
        << "the Callout's field is never shown";
    EXPECT_EQ(h.app().tool_settings.callout.text, kShownEmojiUtf8);
}

TEST_F(TextFieldIdentity, EmojiPastedWithCtrlVAreInColourInTheFrameTheyArrive) {
    if (!fonts_have_color_emoji()) GTEST_SKIP() << "no colour emoji font is installed (fonts-noto-color-emoji)";
    constexpr int kV = 86;
    auto h = editor_with("text");
    ImGui::GetIO().KeyMap[ImGuiKey_V] = kV;
    ImGuiWindow* field = field_window("##text-edit");
    ASSERT_NE(field, nullptr);
    h->click_at(field->Rect().GetCenter().x, field->Rect().Max.y - 4.0f);
    h->run_frames(3);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    ASSERT_FALSE(fonts_color_emoji_baked());
    ImGui::SetClipboardText(kShownEmojiUtf8.c_str());
    // Ctrl+V held down as the runner reports it: the frame that takes the paste and every one
    // shown after it draw the emoji in colour.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[kV] = true;
    h->press_key(Key::V, Modifiers{true, false, false}, kV);
    ASSERT_TRUE(check_shown_frames(*h, "##text-edit", kShownEmoji, 1, "the paste's frame"));
    io.KeysDown[kV] = false;
    io.KeyCtrl = false;
    ASSERT_TRUE(check_shown_frames(*h, "##text-edit", kShownEmoji, 3, "after the paste"));
    EXPECT_EQ(h->app().tools.working<TextWorking>().spec.text, "Your text" + kShownEmojiUtf8);
}

}  // namespace
}  // namespace vx
