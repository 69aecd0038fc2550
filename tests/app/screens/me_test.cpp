// The Me tab: the appearance choice is saved only when it changes and survives a restart;
// motion and the default format last for the run; the format chips are the Share screen's.
#include "app/screens/me.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/room/headless.hpp"
#include "app/shell/motion.hpp"
#include "tests/app/shell/shell_env.hpp"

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

}  // namespace
}  // namespace vx
