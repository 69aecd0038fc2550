// The About card: its size rules, the scrim's half-second guard and fade, and closing by Esc,
// the close button and a click outside, driven through the headless frame.
#include "app/screens/about.hpp"

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

TEST(AboutRules, CardSizeAndNarrowLayout) {
    struct Case {
        float w, h;
        float width, height;
        bool narrow;
    } cases[] = {
        {400, 900, 320, 435, true},                               // W - 80 = 320
        {640, 900, 560, 405, false},                              // capped at 560
        {559, 900, 479, 435, true},                               // just below 480
        {560, 900, 480, 405, false}, {300, 900, 320, 435, true},  // never below 320
        {640, 500, 560, 405, false},                              // H - 80 = 420, capped at 405 when wide
        {400, 500, 320, 420, true},                               // 435 allowed when narrow
        {640, 400, 560, 360, false},                              // raised from 320
    };
    for (const Case& c : cases) {
        const AboutLayout l = about_layout(c.w, c.h);
        EXPECT_FLOAT_EQ(l.width, c.width) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(l.narrow, c.narrow) << c.w << "x" << c.h;
    }
}

TEST(AboutRules, ScrimGuardAndFade) {
    EXPECT_FALSE(about_scrim_click_closes(0));
    EXPECT_FALSE(about_scrim_click_closes(300));
    EXPECT_FALSE(about_scrim_click_closes(500));
    EXPECT_TRUE(about_scrim_click_closes(501));
    EXPECT_EQ(about_scrim_alpha(0), 0);
    EXPECT_EQ(about_scrim_alpha(75), 75);
    EXPECT_EQ(about_scrim_alpha(150), 150);
    EXPECT_EQ(about_scrim_alpha(100000), 150);
    EXPECT_EQ(about_scrim_alpha(-5), 0);  // a clock that went backwards
}

class AboutCard : public test::ShellTest {
protected:
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
    // In the 560 x 940 harness window the card is 480 x 405, centred: x 40..520, y 267.5..672.5.
    static void shift(App& app, int ms) { app.clock_shift += std::chrono::milliseconds(ms); }
};

TEST_F(AboutCard, ClickOutsideClosesOnlyAfterHalfASecond) {
    HeadlessHarness h(args({"--about"}));
    App& app = h.app();
    h.run_frames(1);
    ASSERT_TRUE(app.show_about);
    // The press goes in one frame and the click completes on the release in the next; the
    // card's age is set just before that release, so slow frames of the test do not count.
    auto click_at_age = [&](float x, float y, int ms) {
        h.click_at(x, y);
        h.run_frames(1);
        app.about_opened = app.now() - std::chrono::milliseconds(ms);
        h.run_frames(1);
    };
    click_at_age(20, 100, 300);
    EXPECT_TRUE(app.show_about);
    click_at_age(280, 470, 600);  // inside the card: never closes it
    EXPECT_TRUE(app.show_about);
    click_at_age(20, 100, 600);
    EXPECT_FALSE(app.show_about);
    EXPECT_FALSE(app.about_opened);
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_EQ(app.home_tab, HomeTab::Home);  // the click did not reach the screen below
}

TEST_F(AboutCard, CloseButtonAndEscCloseAtOnce) {
    HeadlessHarness h(args({"--about"}));
    App& app = h.app();
    h.run_frames(1);
    h.click_at(520 - 26, 267.5f + 26);
    h.run_frames(2);
    EXPECT_FALSE(app.show_about);
    EXPECT_FALSE(app.about_opened);

    // Reopened: a new half-second guard starts, and Esc closes even inside it.
    app.show_about = true;
    h.run_frames(1);
    ASSERT_TRUE(app.about_opened);
    h.press_key(Key::Escape);
    h.run_frames(1);
    EXPECT_FALSE(app.show_about);
    EXPECT_FALSE(app.about_opened);
}

TEST_F(AboutCard, DrawsInBothLayoutsAndAppearances) {
    for (float w : {400.0f, 900.0f}) {
        for (float blend : {0.0f, 1.0f}) {
            HeadlessHarness h(args({"--about"}), w, 700);
            set_theme_blend_for_tests(blend, blend > 0.5f ? 1000 : 0);
            h.run_frames(3);
            EXPECT_TRUE(h.app().show_about) << w;
            // A click on the card itself (its header) leaves it open.
            const AboutLayout l = about_layout(w, 700);
            h.click_at(w / 2, 350 - l.height / 2 + 60);
            h.run_frames(2);
            EXPECT_TRUE(h.app().show_about) << w;
        }
    }
}

}  // namespace
}  // namespace vx
