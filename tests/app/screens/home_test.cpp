// The Home screen: tab-bar and body geometry, and taps on the tab bar, the top bar and the hero
// card driven through the headless frame.
#include "app/screens/home.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/program/headless.hpp"
#include "app/shell/repaint.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

TEST(HomeGeometry, PillCentreFollowsTheTabSlots) {
    struct Case {
        HomeTab tab;
        float centre;
    } cases[] = {{HomeTab::Home, 50}, {HomeTab::Discover, 150}, {HomeTab::Drive, 350}, {HomeTab::Me, 450}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(tab_pill_centre_x(500, c.tab), c.centre) << int(c.tab);
    // The Create slot sits in the middle and never carries the pill.
    EXPECT_FALSE(kHomeTabSlots[2].tab.has_value());
    EXPECT_EQ(kHomeTabSlots[2].id, "plus");
}

TEST(HomeGeometry, SideInsetsByWidthAfterRounding) {
    struct Case {
        float left, right, inset;
    } cases[] = {
        {0, 899, 16}, {0, 900, 28}, {0, 899.99f, 28}, {0, 1199, 28}, {0, 1200, 36}, {100, 2100, 36}, {0, 300, 16},
    };
    for (const Case& c : cases) {
        const auto e = home_content_edges(c.left, c.right);
        const float r = std::round(c.right * 32) / 32;
        EXPECT_FLOAT_EQ(e[0], c.left + c.inset) << c.right;
        EXPECT_FLOAT_EQ(e[1], r - c.inset) << c.right;
    }
}

TEST(HomeGeometry, CreateSheetArea) {
    struct Case {
        float w, h, p;
        SheetArea a;
    } cases[] = {
        {560, 940, 1, {0, 220, 560, 720}},     // 0.78 x 940 = 733.2, capped at 720
        {1280, 800, 1, {320, 176, 640, 624}},  // width capped at 640 and centred
        {1280, 800, 0, {320, 800, 640, 624}},  // fully down: just below the window
        {1280, 800, 0.5f, {320, 488, 640, 624}},
    };
    for (const Case& c : cases) {
        const SheetArea a = home_sheet_area(c.w, c.h, c.p);
        EXPECT_FLOAT_EQ(a.x, c.a.x) << c.w << "x" << c.h << " p " << c.p;
        EXPECT_FLOAT_EQ(a.y, c.a.y) << c.w << "x" << c.h << " p " << c.p;
        EXPECT_FLOAT_EQ(a.width, c.a.width);
        EXPECT_NEAR(a.height, c.a.height, 1e-3);
    }
}

class HomeScreen : public test::ShellTest {
protected:
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
    // The harness window is 560 x 940: the tab bar spans y 874..940 with five 112-wide slots.
    static constexpr float kBarY = 900;
};

TEST_F(HomeScreen, TabBarSelectsTabsAndCreateOpensTheSheet) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    h.run_frames(2);
    struct Step {
        float x;
        HomeTab tab;
    } steps[] = {
        {168, HomeTab::Discover}, {392, HomeTab::Drive}, {504, HomeTab::Me}, {504, HomeTab::Me}, {56, HomeTab::Home}};
    for (const Step& s : steps) {
        h.click_at(s.x, kBarY);
        h.run_frames(3);
        EXPECT_EQ(app.home_tab, s.tab) << s.x;
        EXPECT_EQ(app.sheet, Sheet::None);
        EXPECT_EQ(app.screen, Screen::Home);
    }
    h.click_at(280, 907);
    h.run_frames(3);
    EXPECT_EQ(app.sheet, Sheet::Create);
    EXPECT_EQ(app.home_tab, HomeTab::Home);  // the Create slot is never a tab
}

TEST_F(HomeScreen, TopBarButtons) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    h.run_frames(2);
    // Content edges 16..544. Without a title the row is 60 high from y 16 (buttons centred at
    // 46), with one it is 44 high (centred at 38). Right to left: About, Search, theme toggle.
    h.click_at(524, 46);
    h.run_frames(2);
    EXPECT_TRUE(app.show_about);
    ASSERT_TRUE(app.about_opened);
    h.press_key(Key::Escape);
    h.run_frames(2);
    ASSERT_FALSE(app.show_about);

    h.click_at(480, 46);
    h.run_frames(3);
    EXPECT_EQ(app.home_tab, HomeTab::Discover);
    EXPECT_FALSE(app.show_about);

    h.click_at(436, 38);
    h.run_frames(3);
    EXPECT_EQ(theme_mode(), ThemeMode::Light);
    std::ifstream saved(root() / "config" / "Velunatrix" / "appearance.txt");
    std::string text;
    std::getline(saved, text);
    EXPECT_EQ(text, "1");
}

TEST_F(HomeScreen, HeroCardOpensTheCreateSheet) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    h.run_frames(2);
    EXPECT_TRUE(app.home_hero_texture);  // made on the first Home frame
    // The 168-high card starts under the 92-high top bar.
    h.click_at(280, 92 + 84);
    h.run_frames(3);
    EXPECT_EQ(app.sheet, Sheet::Create);
    EXPECT_EQ(app.screen, Screen::Home);
}

TEST_F(HomeScreen, OtherTabsShowTheirTitleBar) {
    for (const char* tab : {"discover", "drive", "me"}) {
        HeadlessHarness h(args({"--screen", tab}));
        h.run_frames(2);
        // The bar's buttons move up to the 44-high row: About is reached at y 38, not at 62.
        h.click_at(524, 62);
        h.run_frames(2);
        EXPECT_FALSE(h.app().show_about) << tab;
        h.click_at(524, 38);
        h.run_frames(2);
        EXPECT_TRUE(h.app().show_about) << tab;
    }
}

TEST_F(HomeScreen, CreateSheetActions) {
    struct Case {
        std::string action;
        Screen screen;
        Sheet sheet;
        PickerMode mode;
        std::optional<Tool> then_tool;
    } cases[] = {
        {"close", Screen::Home, Sheet::None, PickerMode::Open, std::nullopt},
        {"back", Screen::Home, Sheet::Create, PickerMode::Open, std::nullopt},
        {"drawing", Screen::Home, Sheet::Drawing, PickerMode::Open, std::nullopt},
        {"background", Screen::Home, Sheet::Background, PickerMode::Open, std::nullopt},
        {"photo", Screen::Picker, Sheet::None, PickerMode::Open, std::nullopt},
        {"collage", Screen::Picker, Sheet::None, PickerMode::Collage, Tool::Collage},
        {"video", Screen::Home, Sheet::Drawing, PickerMode::Open, std::nullopt},  // unavailable: nothing
    };
    HeadlessHarness h(args({}));
    App& app = h.app();
    for (const Case& c : cases) {
        app.screen = Screen::Home;
        app.sheet = Sheet::Drawing;
        app.picker_mode = PickerMode::Open;
        app.picker_then_tool.reset();
        app.picked.push_back(ImageSource{});
        apply_create_sheet_action(app, c.action);
        EXPECT_EQ(app.screen, c.screen) << c.action;
        EXPECT_EQ(app.sheet, c.sheet) << c.action;
        EXPECT_EQ(app.picker_mode, c.mode) << c.action;
        EXPECT_EQ(app.picker_then_tool, c.then_tool) << c.action;
        if (c.screen == Screen::Picker) {
            EXPECT_TRUE(app.picked.empty()) << c.action;  // the picker starts with nothing picked
            EXPECT_EQ(app.picker_return, Screen::Home);
        }
    }
}

TEST_F(HomeScreen, CreateSheetThroughTheFrame) {
    HeadlessHarness h(args({"--sheet", "create"}));
    App& app = h.app();
    h.run_frames(30);  // fully risen: the 720-high sheet spans y 220..940
    ASSERT_FLOAT_EQ(app.sheet_progress, 1.0f);
    // The Drawing tile, then the back button of its page.
    h.click_at(236, 320);
    h.run_frames(2);
    EXPECT_EQ(app.sheet, Sheet::Drawing);
    h.click_at(36, 256);
    h.run_frames(2);
    EXPECT_EQ(app.sheet, Sheet::Create);
    // An unavailable tile does nothing; the close button closes.
    h.click_at(412, 320);
    h.run_frames(2);
    EXPECT_EQ(app.sheet, Sheet::Create);
    h.click_at(524, 256);
    h.run_frames(2);
    EXPECT_EQ(app.sheet, Sheet::None);
    // A click on the scrim closes an open sheet.
    h.run_frames(30);
    app.sheet = Sheet::Create;
    h.run_frames(30);
    h.click_at(280, 100);
    h.run_frames(2);
    EXPECT_EQ(app.sheet, Sheet::None);
    EXPECT_EQ(app.home_tab, HomeTab::Home);  // the click never reached the top bar below
    // The Photo tile opens the picker.
    h.run_frames(30);
    app.sheet = Sheet::Create;
    h.run_frames(30);
    h.click_at(60, 320);
    h.run_frames(2);
    EXPECT_EQ(app.screen, Screen::Picker);
    EXPECT_EQ(app.picker_mode, PickerMode::Open);
}

// A pointer resting on a button sends no input, so the tooltip's own delay must bring the frame
// that opens it.
TEST_F(HomeScreen, RestingPointerGetsTheFrameThatOpensItsTooltip) {
    HeadlessHarness h(args({}));
    h.run_frames(2);
    h.move_pointer(524, 46);  // About
    h.run_frames(3);
    (void)take_runner_repaint();
    h.run_frames(1);
    const RepaintRequest r = take_runner_repaint();
    EXPECT_GT(r.wait_seconds, 0.3);
    EXPECT_LE(r.wait_seconds, 0.46);
    h.run_frames(1, 0.45f);
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->Active);
}

}  // namespace
}  // namespace vx
