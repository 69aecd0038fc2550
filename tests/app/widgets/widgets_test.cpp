// Tests of the themed widgets in a headless ImGui context: sizes, press and hover feedback with
// their timing, the pointing hand, disabled and focused icon buttons, the sliding selection pill
// (nesting, reduced motion), the theme toggle, the scrim, the toast's timing and placement, the
// glow rings and the colour rules. What a widget painted is read back from the frame's draw
// data, with anti-aliasing off so every shape's vertices lie exactly on its outline.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/runner.hpp"
#include "app/shell/system_theme.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/io/image_io.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

// One frame of a 60 Hz display. The timing checks below count frames of this length: 0.08 s needs
// 5, 0.12 s needs 8 and 0.22 s needs 14.
constexpr float kDt = 1.0f / 60.0f;

// Drives ImGui frame by frame with a scripted mouse. A test changes mouse_, left_ or right_
// between calls to frame(), and the values hold until changed again, so a click takes one frame
// with the button down and one with it up.
class WidgetsTest : public testing_support::ImGuiTest {
protected:
    void SetUp() override {
        ImGuiTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        // Maps each ImGui key to the key index of the same number, so keyboard navigation has a
        // slot to look up.
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
        io.DeltaTime = kDt;
        // Theme, motion and system preference live outside the fixture, so they are set to known
        // values here and put back in TearDown; otherwise one test's choice would leak into the
        // next.
        set_theme_mode(0);
        set_reduced_motion(false);
        set_system_light_preference(std::nullopt);
        install_interface_fonts();
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        icons_ = std::make_unique<IconCache>();
        tex_ = icon(*icons_, "crop", 22, 22, IconTone::Dark);
    }
    void TearDown() override {
        // The icon cache is dropped before the base class tears down, while the ImGui set-up it
        // was made under still stands.
        icons_.reset();
        ImGuiTest::TearDown();
        set_reduced_motion(false);
        set_theme_mode(0);
        set_theme_blend_for_tests(0.0f, 0);
        set_system_light_preference(std::nullopt);
    }

    // One frame with the body drawn at (40, 40) of a full-screen window.
    void frame(const std::function<void()>& body) {
        // Fonts are prepared before NewFrame because ImGui locks the font atlas for the length of
        // a frame.
        fonts_prepare_frame(1.0f);
        ImGui::GetIO().DeltaTime = kDt;
        // Input must be in place before NewFrame, which works out hover, press and release from
        // it. A button set here therefore counts as newly pressed within this very frame.
        ImGui::GetIO().MousePos = mouse_;
        ImGui::GetIO().MouseDown[0] = left_;
        ImGui::GetIO().MouseDown[1] = right_;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        // Begin reads the padding, so it is pushed before and popped straight after, leaving
        // windows opened by the body, such as tooltips, with their own.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(40, 40));
        // Without decoration or background the window paints nothing itself, which lets a test
        // expect a frame with no vertices at all.
        ImGui::Begin("widgets-test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
        // Render completes the draw data that shapes() reads. It stays valid until the next
        // NewFrame, so checks come after frame() returns.
        ImGui::Render();
    }
    void frames(int n, const std::function<void()>& body) {
        for (int i = 0; i < n; ++i) frame(body);
    }

    // Finds what the last frame painted by its packed vertex colour. Colour is the only handle on
    // a shape here, so the expected value has to be exact, rounding included.
    static std::vector<ImRect> shapes(ImU32 col) { return testing_support::painted_shapes(col); }
    static ImU32 col(Color c) { return im_color(c); }

    std::unique_ptr<IconCache> icons_;
    TextureId tex_ = nullptr;
    // Parked far off screen, so nothing is hovered until a test moves it.
    ImVec2 mouse_{-1000, -1000};
    bool left_ = false, right_ = false;
};

void expect_size(ImVec2 got, ImVec2 want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
}

// The tolerance of a hundredth of a pixel absorbs float error in vertex positions while still
// catching a wrong inset or offset.
void expect_rect(const ImRect& got, const ImRect& want, float tol = 0.01f) {
    EXPECT_NEAR(got.Min.x, want.Min.x, tol);
    EXPECT_NEAR(got.Min.y, want.Min.y, tol);
    EXPECT_NEAR(got.Max.x, want.Max.x, tol);
    EXPECT_NEAR(got.Max.y, want.Max.y, tol);
}

// ---- colour rules

TEST(WidgetColours, MixAndFade) {
    struct Mix {
        Color a, b;
        float t;
        Color want;
    };
    // The weight is held to 0..1, so 7 gives the second colour and -1 the first. NaN counts as 0,
    // which a plain clamp would not ensure. Alpha mixes like the other channels: a quarter of the
    // way from 0 to 100 is 25.
    const Mix mixes[] = {
        {rgb(0, 0, 0), rgb(255, 255, 255), 0.5f, rgb(128, 128, 128)},  // 127.5 rounds away from zero
        {rgb(10, 20, 30), rgb(20, 40, 60), 0.0f, rgb(10, 20, 30)},
        {rgb(10, 20, 30), rgb(20, 40, 60), 1.0f, rgb(20, 40, 60)},
        {rgb(10, 20, 30), rgb(20, 40, 60), 7.0f, rgb(20, 40, 60)},
        {rgb(10, 20, 30), rgb(20, 40, 60), -1.0f, rgb(10, 20, 30)},
        {Color{0, 0, 0, 0}, Color{100, 100, 100, 100}, 0.25f, Color{25, 25, 25, 25}},
        {rgb(46, 41, 52), rgb(57, 51, 63), NAN, rgb(46, 41, 52)},
    };
    for (const Mix& m : mixes) EXPECT_EQ(mix_colors(m.a, m.b, m.t), m.want) << m.t;
    struct Fade {
        Color c;
        float f;
        Color want;
    };
    // Fading scales alpha and colour together, as premultiplied colours need. With 0.55, 108
    // becomes 59.4 and is stored as 59, and 255 becomes 140.25 and is stored as 140. A factor
    // above 1 is held to 1 and does not brighten.
    const Fade fades[] = {
        {rgb(52, 46, 58), 1.0f, rgb(52, 46, 58)},
        {rgb(52, 46, 58), 0.0f, Color{0, 0, 0, 0}},
        {rgb(52, 46, 58), 0.5f, Color{26, 23, 29, 128}},  // 127.5 + 0.5 truncated
        {rgb(108, 151, 253), 0.55f, Color{59, 83, 139, 140}},
        {rgb(1, 1, 1), 2.0f, rgb(1, 1, 1)},
    };
    for (const Fade& f : fades) EXPECT_EQ(fade_color(f.c, f.f), f.want) << f.f;
    // Radii are cut to whole pixels, not rounded, and kept within 0..255: 16.9 gives 16.
    EXPECT_EQ(corner_radius(16.9f), 16.0f);
    EXPECT_EQ(corner_radius(300.0f), 255.0f);
    EXPECT_EQ(corner_radius(-3.0f), 0.0f);
}

// ---- sizes

TEST_F(WidgetsTest, WidgetSizes) {
    std::map<std::string, ImVec2> sizes;
    frame([&] {
        sizes["chip-empty"] = option_chip("", false).rect.GetSize();
        sizes["icon16"] = icon_button(tex_, 16, true).rect.GetSize();
        // The second button uses the same texture as the first; the pushed ID keeps the two apart
        // for ImGui.
        ImGui::PushID(1);
        sizes["icon30"] = icon_button(tex_, 30, true).rect.GetSize();
        ImGui::PopID();
        sizes["tab"] = tab_button(tex_, "Crop", false, 40, 22).rect.GetSize();
        sizes["tile"] = option_tile(tex_, "Keep", false).rect.GetSize();
        sizes["pill"] = display_button("Save project", 200, 44).rect.GetSize();
    });
    expect_size(sizes["chip-empty"], ImVec2(28, 32));
    // Small icons still get a 40 px target: the 16 px icon has 24 px added, the 30 px one only 18.
    expect_size(sizes["icon16"], ImVec2(40, 40));
    expect_size(sizes["icon30"], ImVec2(48, 48));
    expect_size(sizes["tab"], ImVec2(40, 54));
    expect_size(sizes["tile"], ImVec2(68, 56));
    expect_size(sizes["pill"], ImVec2(200, 44));

    float chip = 0, text = 0;
    frame([&] {
        chip = option_chip("Vivid", false).rect.GetWidth();
        // Measured inside a frame with the chip's font and no wrap width, so the result is the
        // label's plain one-line width.
        text = font(FontFamily::Proportional, 13)->CalcTextSizeA(13, FLT_MAX, 0, "Vivid").x;
    });
    // The 28 px around the label are the same as the whole width of the empty chip above.
    EXPECT_FLOAT_EQ(chip, text + 28);
}

TEST_F(WidgetsTest, TabIconBoxIsNarrowedToTheTab) {
    // Selected with no group open, the pill is painted at once on the icon box.
    ImRect r;
    frame([&] { r = tab_button(tex_, "Crop", true, 40, 22).rect; });
    auto pills = shapes(col(accent_glow_color()));
    ASSERT_EQ(pills.size(), 1u);
    // The pill is 34 px wide, the 40 px tab less 3 px on each side, and 36 px high, from 4 to 40
    // below the tab's top.
    expect_rect(pills[0], ImRect(r.Min.x + 3, r.Min.y + 4, r.Min.x + 37, r.Min.y + 40));
}

// ---- press and hover feedback

TEST_F(WidgetsTest, PillButtonShowsPressedColourAtOnceWhileItsSizeEases) {
    // Three clearly different colours, so a lookup by colour cannot confuse the button's states.
    const PillColors colors{rgb(10, 20, 30), rgb(40, 50, 60), rgb(200, 10, 10)};
    ImRect r;
    auto body = [&] { r = pill_button("Go", 100, 40, colors, kWhite, medium_font(14)).rect; };
    // The first frame only serves to learn where the button lies; the pointer can be put on it
    // afterwards.
    frame(body);
    mouse_ = r.GetCenter();
    frame(body);  // hovered, not pressed
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    left_ = true;
    frame(body);  // first frame the button is down
    auto pressed = shapes(col(colors.pressed));
    ASSERT_EQ(pressed.size(), 1u);
    // The button shrinks by up to 4 % in 0.08 s. One frame is 0.208 of that time, which the
    // quintic ease-out turns into about 0.69, so the width is already near 97.2 px.
    const float s1 = 1.0f - 0.04f * ease_out_quint(kDt / 0.08f);
    EXPECT_NEAR(pressed[0].GetWidth(), 100 * s1, 1e-3);
    // Five frames last 0.083 s and so pass the 0.08 s limit; four would last only 0.067 s.
    frames(4, body);  // the fifth pressed frame reaches 96 %
    pressed = shapes(col(colors.pressed));
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_NEAR(pressed[0].GetWidth(), 96, 1e-3);
    EXPECT_NEAR(pressed[0].GetHeight(), 40 * 0.96f, 1e-3);
    // An unmoved centre shows that the button shrinks around its middle, not towards a corner.
    EXPECT_NEAR(pressed[0].GetCenter().x, r.GetCenter().x, 1e-3);
    EXPECT_NEAR(pressed[0].GetCenter().y, r.GetCenter().y, 1e-3);
    left_ = false;
    bool clicked = false;
    // The click is reported in the frame of the release, so this frame keeps the response that
    // body would drop. Label and size stay the same, so ImGui sees the same button.
    frame([&] { clicked = pill_button("Go", 100, 40, colors, kWhite, medium_font(14)).clicked; });
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(shapes(col(colors.pressed)).empty());
}

// The fade starts with the first hovered frame: frame 1 already shows one frame's progress. Frame
// 7 is at 0.117 s, just short of the end, and frame 8 is past 0.12 s, where the min holds progress
// at 1.
TEST_F(WidgetsTest, HoverFadesInOverTwelveHundredthsOfASecond) {
    ImRect r;
    auto body = [&] { r = option_chip("Vivid", false).rect; };
    frame(body);
    mouse_ = r.GetCenter();
    for (int n = 1; n <= 8; ++n) {
        frame(body);
        const float h = ease_out_quint(std::min(n * kDt / 0.12f, 1.0f));
        EXPECT_EQ(shapes(col(mix_colors(surface_color(), surface_hover_color(), h))).size(), 1u) << "frame " << n;
    }
    EXPECT_EQ(shapes(col(surface_hover_color())).size(), 1u) << "fully hovered after 0.12 s";
    mouse_ = ImVec2(-1000, -1000);
    frame(body);
    // ImGui sets the cursor back to the arrow in each NewFrame, so the hand shows only while a
    // widget asks for it again.
    EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

// With normal motion the first pressed frame is about 97.2 px wide; here it must already be 96.
TEST_F(WidgetsTest, ReducedMotionJumpsToThePressedSize) {
    set_reduced_motion(true);
    const PillColors colors{rgb(10, 20, 30), rgb(40, 50, 60), rgb(200, 10, 10)};
    ImRect r;
    auto body = [&] { r = pill_button("Go", 100, 40, colors, kWhite, medium_font(14)).rect; };
    frame(body);
    mouse_ = r.GetCenter();
    left_ = true;
    frame(body);
    auto pressed = shapes(col(colors.pressed));
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_NEAR(pressed[0].GetWidth(), 96, 1e-3);
}

TEST_F(WidgetsTest, DisabledIconButtonIsInert) {
    Response resp;
    auto body = [&] { resp = icon_button(tex_, 22, false); };
    frame(body);
    mouse_ = resp.rect.GetCenter();
    for (int i = 0; i < 10; ++i) {
        // Even steps press and odd steps release, which makes five full clicks with the pointer on
        // the button. Both halves are checked, since a press or a release alone could trigger a
        // reaction.
        left_ = i % 2 == 0;
        frame(body);
        EXPECT_FALSE(resp.clicked);
        EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    }
    // Dimmed icon, no hover plate.
    EXPECT_EQ(shapes(col(Color{107, 107, 107, 107})).size(), 1u);
    EXPECT_TRUE(shapes(col(surface_hover_color())).empty());
}

TEST_F(WidgetsTest, IconButtonHoverPlateAndFocusRing) {
    Response resp;
    auto body = [&] { resp = icon_button(tex_, 22, true); };
    frame(body);
    mouse_ = resp.rect.GetCenter();
    // Ten frames are 0.167 s, past the 0.12 s hover fade, so the plate has reached its final
    // colour and can be looked up by it.
    frames(10, body);
    auto plates = shapes(col(surface_hover_color()));
    ASSERT_EQ(plates.size(), 1u);
    // The plate stays 2 px inside the button on each side, so the clickable area is larger than
    // what is painted.
    expect_rect(plates[0], ImRect(resp.rect.Min.x + 2, resp.rect.Min.y + 2, resp.rect.Max.x - 2, resp.rect.Max.y - 2));
    EXPECT_TRUE(shapes(col(accent_color())).empty()) << "no focus ring without keyboard focus";

    // Keyboard focus on the button shows the ring.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // SetFocusID expects the window being built and the item just submitted, so it is called
    // inside the frame, right after the button.
    frame([&] {
        body();
        ImGui::SetFocusID(resp.id, ImGui::GetCurrentWindow());
    });
    // SetFocusID hides the navigation highlight when the focus does not come from the keyboard.
    // Clearing the flag afterwards makes the next frame behave as if the user had moved there with
    // the keys.
    g.NavDisableHighlight = false;
    frame(body);
    EXPECT_TRUE(resp.focused);
    EXPECT_FALSE(shapes(col(accent_color())).empty());
}

// ---- the selection pill

TEST_F(WidgetsTest, PillSlidesToTheNewChoice) {
    int selected = 0;
    ImRect chips[3];
    ImU32 label_colour_1 = 0;
    // Begin opens the group, the selected chip marks its own rectangle, and end closes the group.
    // The body reads selected anew each frame, so changing that variable is how the test picks
    // another chip.
    auto body = [&] {
        selection_indicator_begin("row");
        const char* labels[] = {"Soft", "Vivid", "Noir"};
        for (int i = 0; i < 3; ++i) {
            if (i) ImGui::SameLine();
            chips[i] = option_chip(labels[i], selected == i).rect;
        }
        selection_indicator_end();
    };
    // Three frames last 0.05 s, less than the 0.22 s slide, so a pill lying exactly on the first
    // chip shows that the first choice is taken without sliding.
    frames(3, body);
    auto pill = shapes(col(accent_glow_color()));
    ASSERT_EQ(pill.size(), 1u);
    expect_rect(pill[0], chips[0]);

    selected = 1;
    frame(body);
    // The new chip's label is selected at once: its text is in the full text colour.
    label_colour_1 = col(text_color());
    EXPECT_FALSE(shapes(label_colour_1).empty());
    pill = shapes(col(accent_glow_color()));
    ASSERT_EQ(pill.size(), 1u);
    // The quartic curve starts very slowly: one frame is 0.076 of the slide, which gives about
    // 0.00026 of the distance. The pill has hardly left the old chip although the new label is
    // already lit.
    const float k = ease_in_out_quart(kDt / 0.22f);
    EXPECT_NEAR(pill[0].Min.x, chips[0].Min.x + (chips[1].Min.x - chips[0].Min.x) * k, 1e-3);
    EXPECT_LT(pill[0].Min.x, chips[1].Min.x);
    // With the frame above this makes 14 frames, or 0.233 s. Thirteen would be 0.217 s and leave
    // the pill just short.
    frames(13, body);  // 14 frames of 1/60 s cover 0.22 s
    pill = shapes(col(accent_glow_color()));
    ASSERT_EQ(pill.size(), 1u);
    expect_rect(pill[0], chips[1]);
    // Each begin has met its end, so no group is left open for later widgets.
    EXPECT_EQ(selection_depth(), 0u);

    set_reduced_motion(true);
    selected = 2;
    frame(body);
    pill = shapes(col(accent_glow_color()));
    ASSERT_EQ(pill.size(), 1u);
    expect_rect(pill[0], chips[2]);
}

TEST_F(WidgetsTest, PillLiesUnderTheItems) {
    frame([&] {
        selection_indicator_begin("row");
        option_chip("Soft", true);
        selection_indicator_end();
    });
    // The pill's triangles come before the label's in the window's draw order.
    const ImDrawList* dl = ImGui::GetDrawData()->CmdLists[0];
    // Positions in the index buffer, with -1 for not found. Triangles are drawn in index order, so
    // a smaller position lies further down.
    int first_pill = -1, first_text = -1;
    for (const ImDrawCmd& cmd : dl->CmdBuffer)
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            const int at = int(cmd.IdxOffset + i);
            // Indices count from the command's own vertex offset, so it has to be added before
            // looking up the vertex.
            const ImU32 c = dl->VtxBuffer[int(cmd.VtxOffset) + dl->IdxBuffer[at]].col;
            if (first_pill < 0 && c == col(accent_glow_color())) first_pill = at;
            if (first_text < 0 && c == col(text_color())) first_text = at;
        }
    // Both must be found first: a missing pill would leave -1, which is less than any position,
    // and the comparison below would pass for nothing.
    ASSERT_GE(first_pill, 0);
    ASSERT_GE(first_text, 0);
    EXPECT_LT(first_pill, first_text);
}

TEST_F(WidgetsTest, PillGroupsEdgeCases) {
    // Nothing marked: no pill. An end without a begin: nothing happens.
    frame([&] {
        // The stray ends come once before any group and once after a closed one, so both the
        // never-opened and the already-closed case are covered.
        selection_indicator_end();
        selection_indicator_begin("empty");
        option_chip("Soft", false);
        selection_indicator_end();
        selection_indicator_end();
    });
    EXPECT_TRUE(shapes(col(accent_glow_color())).empty());
    // An end too many must leave the depth at 0 and not take it below.
    EXPECT_EQ(selection_depth(), 0u);

    // Nested groups each get their own pill; the inner marks leave the outer pill alone.
    ImRect outer_sel, inner_sel;
    frames(2, [&] {
        selection_indicator_begin("outer");
        outer_sel = option_chip("A", true).rect;
        ImGui::SameLine();
        option_chip("B", false);
        // The inner group opens while the outer one is still open and after the outer pill's chip
        // was marked, so a mark of the inner group landing in the wrong one would move the outer
        // pill onto D.
        selection_indicator_begin("inner");
        option_chip("C", false);
        ImGui::SameLine();
        inner_sel = option_chip("D", true).rect;
        selection_indicator_end();
        selection_indicator_end();
    });
    auto pills = shapes(col(accent_glow_color()));
    ASSERT_EQ(pills.size(), 2u);
    // The order in which the two pills are painted is left open. They are told apart by their left
    // edge: A starts its row, while D follows C and so lies further right.
    const bool first_is_outer = std::fabs(pills[0].Min.x - outer_sel.Min.x) < 0.01f;
    expect_rect(pills[first_is_outer ? 0 : 1], outer_sel);
    expect_rect(pills[first_is_outer ? 1 : 0], inner_sel);
}

TEST_F(WidgetsTest, MarkOutsideAGroupPaintsAtOnce) {
    const ImRect r(100, 100, 180, 132);
    // The mark is made with no group open, so there is no end to wait for and the pill must appear
    // in the given draw list in the same frame. A radius of 16 on a 32 px high box gives round
    // ends.
    frame([&] { selection_indicator_mark(ImGui::GetWindowDrawList(), r, 16); });
    auto pills = shapes(col(accent_glow_color()));
    ASSERT_EQ(pills.size(), 1u);
    expect_rect(pills[0], r);
    EXPECT_FALSE(shapes(col(fade_color(accent_color(), 0.55f))).empty()) << "the outline";
}

// ---- theme toggle

TEST_F(WidgetsTest, ThemeToggleFromSystemSwitchesToTheOpposite) {
    // The toggle saves the choice below APPDATA. Pointing that at an empty temporary folder keeps
    // the user's own setting untouched, and clearing it first means that a file left by an earlier
    // run cannot satisfy the check.
    const auto dir = std::filesystem::temp_directory_path() / "vx-widgets-theme";
    std::filesystem::remove_all(dir);
    setenv("APPDATA", dir.c_str(), 1);
    // Mode 2 follows the system, here set to light, so the opposite that the first click must pick
    // is dark.
    set_theme_mode(2);
    set_system_light_preference(true);
    ImRect r;
    TextureId shown = nullptr;
    auto body = [&] {
        theme_toggle_button(*icons_);
        // The button's rectangle is read from ImGui's last item, which has to happen before
        // another widget is submitted.
        r = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    frame(body);
    shown = icons_->find_texture("moon", 44, 44, IconTone::Dark);
    EXPECT_NE(shown, nullptr) << "a light system shows the moon";
    expect_size(r.GetSize(), ImVec2(40, 40));

    // A full click takes two frames, press then release. The pointer stays on the button, so the
    // lambda can be called again for the second click.
    auto click = [&] {
        mouse_ = r.GetCenter();
        left_ = true;
        frame(body);
        left_ = false;
        frame(body);
    };
    click();
    EXPECT_EQ(theme_mode(), ThemeMode::Dark);
    std::ifstream saved(dir / "Velunatrix" / "appearance.txt");
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The file begins with the number of the mode, and 0 is dark.
    EXPECT_EQ(text.substr(0, 1), "0");
    // The second click goes from dark to light and not back to following the system: once clicked,
    // the toggle moves between the two fixed modes.
    click();
    EXPECT_EQ(theme_mode(), ThemeMode::Light);
    unsetenv("APPDATA");
    std::filesystem::remove_all(dir);
}

// ---- scrim

TEST_F(WidgetsTest, ScrimTakesOnlyPrimaryClicks) {
    const ImRect area(0, 0, 800, 600);
    bool clicked = false;
    // The result is overwritten each frame, so it is checked right after the release, the frame in
    // which a click is reported.
    auto body = [&] { clicked = scrim("about-scrim", area, 150); };
    frame(body);
    EXPECT_FALSE(clicked);
    auto fill = shapes(col(Color{0, 0, 0, 150}));
    ASSERT_EQ(fill.size(), 1u);
    expect_rect(fill[0], area);
    mouse_ = ImVec2(700, 500);
    // A right press and release at the same spot as the later left click, so the button is the
    // only difference between the two.
    right_ = true;
    frame(body);
    right_ = false;
    frame(body);
    EXPECT_FALSE(clicked) << "secondary click";
    left_ = true;
    frame(body);
    left_ = false;
    frame(body);
    EXPECT_TRUE(clicked);
}

// ---- toast

TEST_F(WidgetsTest, ToastTiming) {
    const ImVec2 screen(560, 940);
    // The layout is asked for outside a frame below; one empty frame first gets the fonts ready
    // for measuring.
    frame([] {});
    struct Case {
        float age;
        float opacity, slide;
    };
    // The toast is in place and opaque by 0.3 s and fades out in its last quarter second: 3.875
    // lies halfway between 3.75 and 4, hence 0.5. At exactly 4 s a layout still exists, with
    // opacity 0.
    const Case cases[] = {
        {0.0f, 0.0f, 18.0f}, {0.3f, 1.0f, 0.0f},   {1.0f, 1.0f, 0.0f},
        {3.75f, 1.0f, 0.0f}, {3.875f, 0.5f, 0.0f}, {4.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        auto t = toast_layout("Saved", c.age, 4.0f, 24.0f, screen);
        ASSERT_TRUE(t.has_value()) << c.age;
        EXPECT_NEAR(t->opacity, c.opacity, 1e-4) << c.age;
        EXPECT_NEAR(t->slide, c.slide, 1e-4) << c.age;
        // The slide is added to the resting bottom edge of 940 - 24 = 916, so the toast starts at
        // 934 and rises 18 px into place.
        EXPECT_NEAR(t->capsule.Max.y, screen.y - 24 + c.slide, 1e-4) << c.age;
        EXPECT_NEAR(t->capsule.GetCenter().x, screen.x / 2, 1e-4);
    }
    // Past its time, without text or with an age that is not a number, there is no toast at all,
    // as opposed to one with opacity 0.
    EXPECT_FALSE(toast_layout("Saved", 4.01f, 4.0f, 24.0f, screen).has_value());
    EXPECT_FALSE(toast_layout("", 1.0f, 4.0f, 24.0f, screen).has_value());
    EXPECT_FALSE(toast_layout("Saved", NAN, 4.0f, 24.0f, screen).has_value());

    set_reduced_motion(true);
    auto t0 = toast_layout("Saved", 0.0f, 4.0f, 24.0f, screen);
    ASSERT_TRUE(t0.has_value());
    EXPECT_EQ(t0->slide, 0.0f) << "in place under Reduced motion";
    EXPECT_EQ(t0->opacity, 0.0f) << "still fades in";
    // A tenth of a second is in the middle of the fade-in, so reduced motion drops the movement
    // but keeps the fade.
    auto t1 = toast_layout("Saved", 0.1f, 4.0f, 24.0f, screen);
    EXPECT_GT(t1->opacity, 0.0f);
    EXPECT_LT(t1->opacity, 1.0f);
}

TEST_F(WidgetsTest, LongToastWrapsAndGrowsUpwards) {
    const ImVec2 screen(560, 940);
    frame([] {});
    const std::string longer(400, 'x');
    std::string words;
    for (int i = 0; i < 40; ++i) words += "Applying at full resolution ";
    auto one = toast_layout("Saved", 1.0f, 4.0f, 24.0f, screen);
    auto many = toast_layout(words, 1.0f, 4.0f, 24.0f, screen);
    ASSERT_TRUE(one && many);
    // The text wraps at 500 px, the screen less 60, and the capsule adds 32 px around it, so 532
    // is the widest it gets; the half pixel allows for rounding.
    EXPECT_LE(many->capsule.GetWidth(), screen.x - 60 + 32 + 0.5f);
    EXPECT_GT(many->capsule.GetHeight(), 3 * one->capsule.GetHeight());
    // Both share the bottom edge, so the extra lines push the top upwards and never the capsule
    // off the screen's foot.
    EXPECT_EQ(many->capsule.Max.y, one->capsule.Max.y);
}

TEST_F(WidgetsTest, ToastKeepsItsDarkCapsuleAndLightTextInTheLightTheme) {
    set_theme_blend_for_tests(1.0f, 1000);
    // Takes any request still pending, so the one checked below can only come from drawing the
    // toast.
    take_repaint_request();
    frame([] { show_toast("Saved to Pictures", 1.0f, 4.0f, 24.0f); });
    auto fill = shapes(col(kToastFill));
    ASSERT_EQ(fill.size(), 1u);
    // The test display is 600 px high, so the capsule rests at 576.
    EXPECT_NEAR(fill[0].Max.y, 600 - 24, 1e-3);
    EXPECT_FALSE(shapes(col(rgb(244, 242, 245))).empty()) << "light lettering on the dark capsule";
    EXPECT_TRUE(take_repaint_request()) << "a drawn toast asks for the next frame";
    frame([] { show_toast("Saved to Pictures", 4.01f, 4.0f, 24.0f); });
    EXPECT_TRUE(shapes(col(kToastFill)).empty());
    frame([] { show_toast(std::nullopt, 1.0f, 4.0f, 24.0f); });
    EXPECT_TRUE(shapes(col(kToastFill)).empty());
}

// Resting means 0.45 s over the button: 10 frames are 0.17 s and too few, 35 in all are 0.58 s and
// enough.
TEST_F(WidgetsTest, ThemeToggleTooltipWaitsForThePointerToRest) {
    set_theme_mode(1);
    ImRect r;
    auto body = [&] {
        theme_toggle_button(*icons_);
        r = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    frame(body);
    EXPECT_NE(icons_->find_texture("moon", 44, 44, IconTone::Dark), nullptr) << "Light mode shows the moon";
    mouse_ = r.GetCenter();
    auto tooltip_shown = [] {
        // The name ImGui gives its first tooltip window. The window object outlives the tooltip,
        // so Active is checked too: it tells whether the window was submitted in the latest frame.
        ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        return w && w->Active;
    };
    frames(10, body);  // 0.17 s
    EXPECT_FALSE(tooltip_shown());
    frames(25, body);  // past 0.45 s
    EXPECT_TRUE(tooltip_shown());
}

// ImGui's allocations with every context put in one block, so each new context lands exactly
// where the last one was (as the heap often places it anyway).
alignas(std::max_align_t) unsigned char g_context_block[sizeof(ImGuiContext)];
// Recognises a context by its size alone; other requests go to malloc. The block is handed out
// without a note that it is taken, so only one context may live at a time.
void* alloc_context_in_block(std::size_t n, void*) {
    return n == sizeof(ImGuiContext) ? g_context_block : std::malloc(n);
}
void free_context_in_block(void* p, void*) {
    if (p != g_context_block) std::free(p);
}

// Two contexts at the same address, one after the other: if hover time were remembered by address,
// the second would inherit the first one's 0.58 s and show its tooltip too early.
TEST_F(WidgetsTest, TooltipTimeStaysWithItsContext) {
    // The fixture's own context came from the default allocator and must be gone before the swap,
    // or its memory would be handed to the wrong free function.
    TearDown();
    ImGuiMemAllocFunc default_alloc;
    ImGuiMemFreeFunc default_free;
    void* default_user;
    ImGui::GetAllocatorFunctions(&default_alloc, &default_free, &default_user);
    ImGui::SetAllocatorFunctions(alloc_context_in_block, free_context_in_block);
    ImRect r;
    auto body = [&] {
        theme_toggle_button(*icons_);
        r = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    auto tooltip_shown = [] {
        ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        return w && w->Active;
    };
    for (int context = 0; context < 2; ++context) {
        SetUp();
        // The test means something only if the address really repeats, so that is settled before
        // anything else.
        ASSERT_EQ(static_cast<void*>(ImGui::GetCurrentContext()), static_cast<void*>(g_context_block));
        // mouse_ still points at the button from the previous round; moving it away makes the new
        // context start unhovered.
        mouse_ = ImVec2(-100, -100);
        frame(body);
        mouse_ = r.GetCenter();
        frames(10, body);
        EXPECT_FALSE(tooltip_shown()) << "context " << context << ": the pointer has not rested yet";
        frames(25, body);
        EXPECT_TRUE(tooltip_shown()) << "context " << context;
        TearDown();
    }
    // Put back only once the last context made with the special allocator has been torn down.
    ImGui::SetAllocatorFunctions(default_alloc, default_free, default_user);
    // GoogleTest calls TearDown once more after the body, so the fixture is set up again for it.
    SetUp();
}

TEST_F(WidgetsTest, TextButtonAndChipFollowTheTheme) {
    for (float blend : {0.0f, 1.0f}) {
        set_theme_blend_for_tests(blend, std::uint32_t(blend * 1000));
        frame([] {
            text_button("Keep editing", 150, 44);
            option_chip("Noir", false);
        });
        // One plate from the button and one from the chip. surface_color() is read under the
        // current blend, so a widget with a fixed colour would fail in one of the two rounds.
        EXPECT_EQ(shapes(col(surface_color())).size(), 2u) << "blend " << blend;
    }
    // The loop ends with blend 1, so this is the light surface colour.
    EXPECT_EQ(surface_color(), rgb(236, 230, 220));
}

TEST_F(WidgetsTest, SheetAreaCentresTheGrabHandle) {
    float left = 0, top = 0, width = 0;
    ImVec2 after;
    frame([&] {
        // Position and width are taken before sheet_area() moves the cursor; the handle is then
        // judged against them.
        left = ImGui::GetCursorScreenPos().x;
        top = ImGui::GetCursorScreenPos().y;
        width = ImGui::GetContentRegionAvail().x;
        sheet_area();
        after = ImGui::GetCursorScreenPos();
    });
    auto bars = shapes(col(border_color()));
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars[0].GetWidth(), 36);
    EXPECT_FLOAT_EQ(bars[0].GetHeight(), 4);
    EXPECT_FLOAT_EQ(bars[0].Min.y, top);
    EXPECT_NEAR(bars[0].GetCenter().x, left + width / 2, 0.5f);
    // The sheet's content continues at the left edge, under the handle.
    EXPECT_FLOAT_EQ(after.x, left);
    EXPECT_GE(after.y, top + 4);
}

// ---- glow rings

TEST_F(WidgetsTest, GlowRings) {
    const ImRect card(100, 100, 300, 200);
    frame([&] { paint_glow_rings(ImGui::GetWindowDrawList(), card, 22, 0.6f); });
    // Ring i has alpha 26 x strength / i, cut to a whole number: with 0.6 that is 15.6, 7.8, 5.2
    // and 3.9.
    const std::uint8_t alphas[4] = {15, 7, 5, 3};
    for (int i = 1; i <= 4; ++i) {
        auto ring = shapes(col(Color{0, 0, 0, alphas[i - 1]}));
        ASSERT_EQ(ring.size(), 1u) << "ring " << i;
        // Each ring reaches 2.5 px further out than the last and sits 1.5 px lower. Ring 4 has g =
        // 10 and d = 6, so it spans 90 to 310 across and 96 to 216 down.
        const float g = 2.5f * i, d = 1.5f * i;
        expect_rect(ring[0], ImRect(card.Min.x - g, card.Min.y - g + d, card.Max.x + g, card.Max.y + g + d));
    }
    frame([&] { paint_glow_rings(ImGui::GetWindowDrawList(), card, 10, 10.0f); });
    EXPECT_EQ(shapes(col(Color{0, 0, 0, 255})).size(), 1u) << "first ring saturates";
    EXPECT_EQ(shapes(col(Color{0, 0, 0, 130})).size(), 1u) << "second ring 26 x 10 / 2";
    frame([&] { paint_glow_rings(ImGui::GetWindowDrawList(), card, 10, 0.0f); });
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0) << "strength 0 leaves nothing visible";
}

TEST_F(WidgetsTest, TileAndTabTintsFollowHover) {
    ImRect tab;
    auto body = [&] { tab = tab_button(tex_, "Crop", false, 64, 22).rect; };
    frame(body);
    EXPECT_EQ(shapes(col(rgb(226, 226, 226))).size(), 1u) << "icon dimmed at rest";
    mouse_ = tab.GetCenter();
    // 0.167 s, long enough for the 0.12 s hover fade to finish and the icon to reach full white.
    frames(10, body);
    EXPECT_EQ(shapes(col(rgb(255, 255, 255))).size(), 1u) << "full icon on hover";
}

}  // namespace
}  // namespace vx

// ---- a gallery of every widget, for looking at
//
// Not a check: with VELUNATRIX_WIDGET_GALLERY=<stem> and a display (xvfb-run works), opens a
// real window, draws every widget in the dark and then the light appearance, and writes
// <stem>-dark.png and <stem>-light.png.
namespace vx {
namespace {

// Runs on a frame count: dark until the first picture at frame 10, light from frame 12, the second
// picture at 22 and the close at 26. The ten frames between the switch and the second picture let
// the widgets settle.
class Gallery : public FrameHandler {
public:
    explicit Gallery(std::string stem) : stem_(std::move(stem)) {}

    void update(Frame& frame) override {
        ++n_;
        if (n_ == 12) {
            set_theme_blend_for_tests(1.0f, 1000);
            // The style is applied again after the blend changes, so ImGui's own colours follow
            // the new theme.
            apply_theme_style();
        }
        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(screen);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color_vec4(sheet_color()));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 24));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
        draw();
        ImGui::End();
        if (n_ == 10 || n_ == 22) {
            const std::string path = stem_ + (n_ == 10 ? "-dark.png" : "-light.png");
            // The path is captured by value because the callback may run after this update has
            // returned.
            frame.send(WindowCommand::screenshot([path](RgbaBitmap shot) {
                // Alpha is forced to opaque, so the saved picture does not show through where the
                // window's buffer held a lower value.
                for (std::size_t i = 0; i < shot.pixels.size(); i += 4) shot.pixels[i + 3] = 255;
                if (auto png = encode_png(shot); png.ok()) {
                    std::ofstream f(path, std::ios::binary);
                    f.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
                }
            }));
        }
        if (n_ == 26) frame.send(WindowCommand::close(0));
        // The script advances only when frames are drawn, so each one asks for the next, even with
        // no input.
        request_repaint();
    }

private:
    void draw() {
        IconCache& ic = icons_;
        display_button("Save project", 180, 44);
        ImGui::SameLine();
        text_button("Keep editing", 150, 44);
        ImGui::SameLine();
        theme_toggle_button(ic);
        ImGui::Dummy(ImVec2(0, 6));

        selection_indicator_begin("gallery-chips");
        // The empty last label shows the chip at its smallest width.
        const char* chips[] = {"Original", "Vivid", "Noir", "Fade", ""};
        for (int i = 0; i < 5; ++i) {
            if (i) ImGui::SameLine(0, 6);
            option_chip(chips[i], i == 1);
        }
        selection_indicator_end();
        ImGui::Dummy(ImVec2(0, 6));

        selection_indicator_begin("gallery-tabs");
        const char* tabs[][2] = {{"crop", "Crop"}, {"adjust", "Adjust"},   {"effects", "Effects"},
                                 {"text", "Text"}, {"sticker", "Sticker"}, {"tools", "Tools"}};
        for (int i = 0; i < 6; ++i) {
            if (i) ImGui::SameLine(0, 2);
            tab_button(icon_plain(ic, tabs[i][0], 26, 26), tabs[i][1], i == 2, 64, 26);
        }
        selection_indicator_end();
        ImGui::Dummy(ImVec2(0, 6));

        const char* buttons[] = {"undo", "redo", "layers", "download", "info", "more"};
        for (int i = 0; i < 6; ++i) {
            if (i) ImGui::SameLine(0, 4);
            // The second button is drawn disabled, to be compared with its neighbours.
            icon_button(icon_plain(ic, buttons[i], 22, 22), 22, i != 1);
        }
        ImGui::SameLine(0, 4);
        icon_button(icon_accent(ic, "tools", 22, 22), 22, true);
        ImGui::Dummy(ImVec2(0, 6));

        selection_indicator_begin("gallery-tiles");
        const char* tiles[][2] = {{"box", "Outline"},
                                  {"brush_plus", "Keep"},
                                  {"brush_minus", "Remove"},
                                  {"brush", "Restore"},
                                  {"eraser", "Erase"}};
        for (int i = 0; i < 5; ++i) {
            if (i) ImGui::SameLine(0, 2);
            option_tile(icon_plain(ic, tiles[i][0], 22, 22), tiles[i][1], i == 0);
        }
        selection_indicator_end();
        ImGui::Dummy(ImVec2(0, 10));

        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const ImRect card(p.x + 10, p.y + 10, p.x + 250, p.y + 110);
        paint_glow_rings(dl, card, 22, is_light_theme() ? 0.6f : 1.0f);
        // Painted after the rings, so the card covers their inner part and leaves just the glow
        // around it.
        dl->AddRectFilled(card.Min, card.Max, im_color(surface_color()), 22);
        // Drawing straight into the draw list does not move the layout cursor. This reserves 130
        // px, 20 more than the card's lower edge at 110.
        ImGui::Dummy(ImVec2(0, 130));
        sheet_area();

        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        // Dims only the lower right part, from 55 % of each side, so the widgets above stay
        // visible at full brightness.
        const ImRect dim(screen.x * 0.55f, screen.y * 0.55f, screen.x, screen.y);
        scrim("gallery-scrim", dim, 150);
        // A fixed age of 1 s shows the toast at rest, neither fading nor sliding.
        show_toast("Saved to Pictures/Velunatrix", 1.0f, 4.0f, 24.0f);
    }

    std::string stem_;
    int n_ = 0;
    IconCache icons_;
};

TEST(WidgetGallery, Screenshots) {
    const char* stem = std::getenv("VELUNATRIX_WIDGET_GALLERY");
    if (!stem || !std::getenv("DISPLAY")) GTEST_SKIP() << "set VELUNATRIX_WIDGET_GALLERY and run under a display";
    set_theme_mode(0);
    set_theme_blend_for_tests(0.0f, 0);
    WindowOptions options;
    options.inner_width = 640;
    options.inner_height = 560;
    options.apply_min_size = false;
    // The window loop is given the font preparation as a hook, the same call that the fixture
    // makes before each NewFrame.
    set_fonts_prepare_hook([](float density) { return fonts_prepare_frame(density); });
    auto result = run_window("Velunatrix", options, [stem](const CreationContext& c) -> std::unique_ptr<FrameHandler> {
        // Fonts and style are installed in the creation callback because the pixel density is
        // known only there.
        install_fonts(c.pixels_per_point);
        apply_theme_style();
        return std::make_unique<Gallery>(stem);
    });
    ASSERT_TRUE(result.ok()) << result.error();
    // The gallery leaves the light blend set, so it is undone for whatever test runs next.
    set_theme_blend_for_tests(0.0f, 0);
    set_fonts_prepare_hook(nullptr);
}

}  // namespace
}  // namespace vx
