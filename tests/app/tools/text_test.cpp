// The Text tool: styled runs compared field by field, the layer's name and centre after a
// refresh, the tab and font tables read safely, and the sheet's edits on a headless App.
#include "app/tools/text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/program/headless.hpp"
#include "app/tools/brush_stroke.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/plain_text.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"
#include "tests/app/tools/pen_tool_fixture.hpp"

namespace vx {
namespace {

TEST(TextRuns, EqualOnlyWhenEveryRunAgreesOnEveryField) {
    const TextRun base{2, 9, std::string("Inter"), Rgba{1, 2, 3, 255}, true, false};
    const std::vector<TextRun> one{base};
    // The run with one field changed.
    auto changed = [&](int field) {
        std::vector<TextRun> v{base};
        TextRun& r = v.front();
        switch (field) {
            case 0: r.start = 3; break;
            case 1: r.end = 8; break;
            case 2: r.bold = false; break;
            case 3: r.underline = true; break;
            case 4: r.font_name.reset(); break;
            case 5: r.font_name = "inter"; break;
            case 6: r.color.reset(); break;
            default: r.color = Rgba{1, 2, 3, 254}; break;
        }
        return v;
    };
    struct Case {
        const char* what;
        std::vector<TextRun> other;
        bool equal;
    } cases[] = {
        {"same", one, true},
        {"start", changed(0), false},
        {"end", changed(1), false},
        {"bold", changed(2), false},
        {"underline", changed(3), false},
        {"font absent", changed(4), false},
        {"font other bytes", changed(5), false},
        {"colour absent", changed(6), false},
        {"colour alpha", changed(7), false},
        {"longer", {base, base}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(text_runs_equal(one, c.other), c.equal) << c.what;
    EXPECT_TRUE(text_runs_equal({}, {}));
    TextRun absent, empty;
    empty.font_name = "";
    EXPECT_FALSE(text_runs_equal(std::vector<TextRun>{absent}, std::vector<TextRun>{empty}));
}

TEST(TextTables, LookupsPastTheTablesFallBack) {
    EXPECT_EQ(shown_text_tab(9), kTextTabAlign);
    EXPECT_EQ(shown_text_tab(kTextTabCurve), kTextTabCurve);
    EXPECT_EQ(embedded_font_label(9), "Inter");
    EXPECT_EQ(embedded_font_label(2), "Serif");
    // Curve is the third chip though its code is 7.
    EXPECT_EQ(kTextTabChips[2].label, "Curve");
    EXPECT_EQ(kTextTabChips[2].code, 7u);
}

using test::PenToolTest;

TEST_F(PenToolTest, TheTextToolEditsTheSelectedTextOrAddsOneAndRefreshesItAboutItsCentre) {
    open_tool(app(), Tool::Text);
    const std::uint64_t id = *app().tools.working<TextWorking>().layer;
    Layer* l = app().document.layer_by_id(id);
    ASSERT_TRUE(l && l->text);
    EXPECT_EQ(l->text->text, "Your text");
    EXPECT_EQ(l->text->size, 16.0f);  // max(0.1 x 100, 16)
    const float cx = float(l->x) + float(l->width()) / 2;
    TextWorking& w = app().tools.working<TextWorking>();
    w.spec.text = "Hello there, wide world\nline two";
    update_text_layer(app());
    l = app().document.layer_by_id(id);
    EXPECT_EQ(l->name, "Text: Hello there, w");
    EXPECT_EQ(l->text->text, w.spec.text);
    EXPECT_NEAR(float(l->x) + float(l->width()) / 2, cx, 1.0f);
    // Switching tabs changes nothing; the tab is kept for the next opening.
    app().tools.kept<TextChoices>().tab = kTextTabCurve;
    apply_tool(app());
    app().selected_layer = id;
    open_tool(app(), Tool::Text);
    EXPECT_EQ(*app().tools.working<TextWorking>().layer, id);  // the selected text layer, no new one
    EXPECT_EQ(app().tools.kept<TextChoices>().tab, kTextTabCurve);
    // A refresh after the layer went only asks for a render.
    app().document.remove_layer(id);
    update_text_layer(app());
    EXPECT_FALSE(app().document.layer_by_id(id));
}

// The text box of the Text tool's sheet, clicked and typed into as a user would: Ctrl+Z and
// Ctrl+Y undo and redo the typing there, and the layer shows each result.
class TextFieldUndo : public test::ShellTest {};

TEST_F(TextFieldUndo, CtrlZAndCtrlYInTheFocusedTextBoxUndoAndRedoItsTyping) {
    const auto harness = test::demo_editor("Text");
    HeadlessHarness& h = *harness;
    App& app = h.app();
    ASSERT_EQ(app.tool, Tool::Text);
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kZ = 90, kY = 89;  // the window system's codes of Z and Y
    io.KeyMap[ImGuiKey_Z] = kZ;
    io.KeyMap[ImGuiKey_Y] = kY;
    h.click_at(280, 830);  // the text box under the sheet's tabs
    h.run_frames(4);
    ASSERT_TRUE(io.WantTextInput);
    const auto layer_text = [&] {
        return app.document.layer_by_id(*app.tools.working<TextWorking>().layer)->text->text;
    };
    io.AddInputCharacter('!');
    h.run_frames(2);
    ASSERT_EQ(layer_text(), "Your text!");
    const auto chord = [&](Key key, int code) {
        io.KeyCtrl = true;
        io.KeysDown[code] = true;
        h.press_key(key, Modifiers{true, false, false}, code);
        h.run_frames(1);
        io.KeysDown[code] = false;
        io.KeyCtrl = false;
        h.run_frames(2);
    };
    chord(Key::Z, kZ);
    EXPECT_EQ(layer_text(), "Your text");
    chord(Key::Y, kY);
    EXPECT_EQ(layer_text(), "Your text!");
    EXPECT_EQ(app.tool, Tool::Text);
}

}  // namespace
}  // namespace vx
