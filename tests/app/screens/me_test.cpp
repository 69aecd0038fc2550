// The Me tab: the appearance choice is saved only when it changes and survives a restart;
// motion and the default format last for the run; the format chips are the Share screen's; the
// file association answers on Me at once and nowhere else.
#include "app/screens/me.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/screens/about.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/open_external.hpp"
#include "app/widgets/widgets.hpp"
#include "tests/app/shell/shell_env.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

class MeTab : public test::ShellTest {
protected:
    static LaunchOptions me() { return parse_arguments({"--screen", "me"}).options; }
    // Chips of the 1280 x 800 window's column (680 wide from x 300).
    static constexpr float kLightX = 400, kAppearanceY = 463, kReducedX = 461, kMotionY = 519;
    static constexpr float kPngX = 398, kFormatY = 645;
};

TEST_F(MeTab, AppearanceIsSavedOnlyWhenItChangesAndKeptAcrossARestart) {
    {
        HeadlessHarness h(me(), 1280, 800);
        h.run_frames(3);
        EXPECT_FALSE(read_setting("appearance.txt")) << "drawing the tab writes nothing";
        h.click_at(kLightX, kAppearanceY);
        h.run_frames(3);
        EXPECT_EQ(theme_mode(), ThemeMode::Light);
        EXPECT_EQ(read_setting("appearance.txt"), "1");
        std::filesystem::remove(settings_folder() / "appearance.txt");
        h.click_at(kLightX, kAppearanceY);  // the same choice again
        h.run_frames(3);
        EXPECT_FALSE(read_setting("appearance.txt"));
    }
    write_setting("appearance.txt", "1");
    set_theme_mode(0);
    HeadlessHarness again(me(), 1280, 800);
    again.run_frames(3);
    EXPECT_EQ(theme_mode(), ThemeMode::Light);
    EXPECT_FALSE(choose_appearance(ThemeMode::Light));
    EXPECT_TRUE(choose_appearance(ThemeMode(7)));  // kept to System
    EXPECT_EQ(theme_mode(), ThemeMode::System);
    EXPECT_EQ(read_setting("appearance.txt"), "2");
}

TEST_F(MeTab, MotionAndFormatLastForTheRun) {
    HeadlessHarness h(me(), 1280, 800);
    App& app = h.app();
    h.run_frames(3);
    h.click_at(kReducedX, kMotionY);
    h.run_frames(3);
    EXPECT_TRUE(reduced_motion_enabled());
    h.click_at(kPngX, kFormatY);
    h.run_frames(3);
    EXPECT_EQ(app.export_format, ExportFormat::Png);  // the value the Share screen's chips show
    EXPECT_FALSE(read_setting("appearance.txt")) << "neither choice is saved";
}

TEST_F(MeTab, LinksSetTheAboutCard) {
    HeadlessHarness h(me(), 1280, 800);
    h.run_frames(3);
    h.click_at(640, 331);  // "About"
    h.run_frames(3);
    EXPECT_TRUE(h.app().show_about);
    EXPECT_TRUE(h.app().about_opened.has_value());
}

// Without xdg-open the website and privacy buttons say which helper is missing, on Me and on the
// About card, where the user pressed them.
TEST_F(MeTab, ALinkThatCannotOpenSaysWhichHelperIsMissing) {
    std::filesystem::create_directories(root() / "empty-bin");
    test::ScopedEnv path("PATH", (root() / "empty-bin").c_str());
    HeadlessHarness h(me(), 1280, 800);
    App& app = h.app();
    h.run_frames(3);
    EXPECT_TRUE(testing_support::painted_shapes(im_color(kToastFill)).empty());
    h.click_at(640, 373);  // "Privacy Policy"
    h.run_frames(30);
    EXPECT_EQ(app.link_notice, "Could not run xdg-open: it is not installed");
    EXPECT_FALSE(testing_support::painted_shapes(im_color(kToastFill)).empty()) << "the reason shows on Me";
    EXPECT_TRUE(app.status_text.empty()) << "the editor never shows it";

    app.link_notice.clear();
    h.click_at(640, 331);  // "About"
    h.run_frames(3);
    ASSERT_TRUE(app.show_about);
    open_web_address(app, kWebsiteAddress);
    h.run_frames(30);
    EXPECT_EQ(app.link_notice, "Could not run xdg-open: it is not installed");
    EXPECT_FALSE(testing_support::painted_shapes(im_color(kToastFill)).empty()) << "the reason shows over About";
}

// While the desktop's tools run, the window keeps drawing and Me says it is at work; the answer
// shows on Me as it comes and never becomes the status the editor would show later.
TEST_F(MeTab, TheAssociationAnswersOnMeAtOnceAndOnlyThere) {
    test::ScopedEnv data("XDG_DATA_HOME", (root() / "data").c_str());
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    HeadlessHarness h(me(), 1280, 800);
    App& app = h.app();
    h.run_frames(1);
    register_file_association(app, [&](const std::vector<std::string>&) {
        ++runs;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return CommandOutcome::Succeeded;
    });
    register_file_association(app, {});  // a second click while it runs starts nothing
    h.run_frames(5);
    EXPECT_TRUE(app.association.running);
    EXPECT_FALSE(app.association.outcome);
    release = true;
    for (int i = 0; i < 5000 && app.association.running; ++i) {
        h.run_frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.association.running);
    EXPECT_EQ(app.association.outcome, std::string(kAssociationDone));
    EXPECT_EQ(runs.load(), 3);  // the three desktop tools, once each
    h.run_frames(30);
    EXPECT_FALSE(testing_support::painted_shapes(im_color(kToastFill)).empty()) << "the answer shows on Me";
    EXPECT_TRUE(app.status_text.empty()) << "the editor never shows it";
}

}  // namespace
}  // namespace vx
