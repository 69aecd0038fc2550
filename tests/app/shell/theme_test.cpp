// Theme blend, its animation, the palette mixing rule, the premultiplied-to-straight boundary
// and the ImGui style derived from the palette.
#include "app/shell/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// Checks the path from a chosen theme mode to the colours on screen. A mode sets the target,
// animate_theme moves progress and blend towards it frame by frame, and palette colours are mixed
// from the blend. Those colours are then converted to the straight alpha that ImGui expects. This
// state is global and is reset by the fixture, so each test starts dark and at rest; tests that
// need a fixed point set the blend directly instead of animating.
class Theme : public test::ShellTest {};

TEST_F(Theme, LerpColorRule) {
    const Color d{14, 12, 16, 255}, l{236, 231, 222, 255};
    EXPECT_EQ(lerp_color_at(d, l, 0.0f), d);
    EXPECT_EQ(lerp_color_at(d, l, -1.0f), d);
    EXPECT_EQ(lerp_color_at(d, l, 1.0f), l);
    // Each channel is mixed by itself: 14 and 236 give 125, 12 and 231 give 121.5 and so 122, 16
    // and 222 give 119.
    EXPECT_EQ(lerp_color_at(d, l, 0.5f), (Color{125, 122, 119, 255}));
    // Alpha mixes too; halves round away from zero.
    EXPECT_EQ(lerp_color_at(Color{0, 0, 0, 0}, Color{1, 3, 5, 255}, 0.5f), (Color{1, 2, 3, 128}));
    // The blend and its progress in thousandths are set together; 0 selects the dark end of the
    // palette and 1 the light end.
    set_theme_blend_for_tests(0.0f, 0);
    EXPECT_EQ(accent_glow_color(), (Color{17, 35, 86, 97}));
    set_theme_blend_for_tests(1.0f, 1000);
    EXPECT_EQ(background_color(), rgb(236, 231, 222));
    EXPECT_EQ(text_color(), rgb(30, 22, 34));
}

TEST_F(Theme, ModeIsClampedAndTargetsFollowIt) {
    // Modes run from 0 to 2, so 7 is lowered to 2, System.
    set_theme_mode(7);
    EXPECT_EQ(theme_mode(), ThemeMode::System);
    EXPECT_FALSE(system_prefers_light());  // nothing reported counts as dark
    set_system_light_preference(true);
    EXPECT_TRUE(system_prefers_light());
    set_system_light_preference(false);
    EXPECT_FALSE(system_prefers_light());
    // The desktop still reports dark, so the true answer below comes from the chosen Light mode,
    // which goes before the report.
    set_theme_mode(1);
    EXPECT_TRUE(system_prefers_light());
}

TEST_F(Theme, IsLightIsStrictlyAboveHalf) {
    set_theme_blend_for_tests(0.5f, 500);
    EXPECT_FALSE(is_light_theme());
    set_theme_blend_for_tests(0.501f, 501);
    EXPECT_TRUE(is_light_theme());
}

TEST_F(Theme, TransitionAtSixtyFramesASecond) {
    set_theme_mode(1);
    int frames = 0;
    std::vector<std::uint32_t> progress;
    while (animate_theme(1.0f / 60.0f)) {
        progress.push_back(theme_progress());
        ++frames;
        // Stops the loop if the animation never comes to rest.
        ASSERT_LT(frames, 100);
    }
    // Fifteen even steps of 64 would reach only 960, so the check for a final progress of 1000
    // matters: the transition has to end exactly on its target.
    ASSERT_EQ(frames, 15);
    EXPECT_EQ(progress[0], 64u);
    EXPECT_EQ(progress[1], 128u);
    EXPECT_EQ(theme_blend(), 1.0f);
    EXPECT_EQ(progress.back(), 1000u);
    EXPECT_FALSE(animate_theme(1.0f / 60.0f));
}

TEST_F(Theme, LongFramesAdvanceAtMostFiftyMilliseconds) {
    set_theme_mode(1);
    EXPECT_TRUE(animate_theme(0.5f));
    // Half a second counts as 0.05 s, which is three frames at 60 per second: 3 x 64.1 is 192.3,
    // cut to 192.
    EXPECT_EQ(theme_progress(), 192u);
}

TEST_F(Theme, ReducedMotionJumps) {
    set_reduced_motion(true);
    set_theme_mode(1);
    // The jump itself still returns true, as a frame that changed something; the next call finds
    // nothing left to do.
    EXPECT_TRUE(animate_theme(1.0f / 60.0f));
    EXPECT_EQ(theme_blend(), 1.0f);
    EXPECT_FALSE(animate_theme(1.0f / 60.0f));
}

TEST_F(Theme, ReversingHalfwayTurnsAroundWithoutAJump) {
    set_theme_mode(1);
    // Seven steps bring progress to about 448, short of the end, so the change of mode below meets
    // a running transition.
    for (int i = 0; i < 7; ++i) animate_theme(1.0f / 60.0f);
    const float mid = theme_blend();
    const std::uint32_t p = theme_progress();
    ASSERT_GT(mid, 0.0f);
    ASSERT_LT(mid, 1.0f);
    set_theme_mode(0);
    animate_theme(1.0f / 60.0f);
    EXPECT_NEAR(double(theme_progress()), double(p) - 64.0, 1.0);  // truncation of 0.448 - 0.0641
    EXPECT_LT(theme_blend(), mid);
    // Progress must fall by one normal step, while the blend is held to a looser bound: down, but
    // by less than 0.2.
    EXPECT_GT(theme_blend(), mid - 0.2f);
}

TEST_F(Theme, SetThemeNowFollowsTheSystem) {
    set_theme_mode(2);
    set_system_light_preference(true);
    set_theme_now();
    EXPECT_EQ(theme_blend(), 1.0f);
    EXPECT_EQ(theme_progress(), 1000u);
    // Without a report, System mode means dark, so the blend returns to 0 with no frames in
    // between.
    set_system_light_preference(std::nullopt);
    set_theme_now();
    EXPECT_EQ(theme_blend(), 0.0f);
}

TEST_F(Theme, ImGuiReceivesStraightAlpha) {
    // Zero alpha has to be handled apart, since the conversion divides by alpha.
    EXPECT_EQ(unpremultiply(Color{0, 0, 0, 0}), (Color{0, 0, 0, 0}));
    EXPECT_EQ(unpremultiply(rgb(1, 2, 3)), rgb(1, 2, 3));
    // Each channel is scaled by 255/97: 17 becomes 44.7 and so 45, 35 becomes 92 and 86 becomes
    // 226.
    EXPECT_EQ(unpremultiply(Color{17, 35, 86, 97}), (Color{45, 92, 226, 97}));
    // Here 200 x 255 / 100 is 510, more than a channel can hold, and 10 becomes 25.5, rounded to
    // 26.
    EXPECT_EQ(unpremultiply(Color{200, 10, 0, 100}), (Color{255, 26, 0, 100}));  // clamped
    EXPECT_EQ(im_color(Color{17, 35, 86, 97}), IM_COL32(45, 92, 226, 97));
}

TEST_F(Theme, StyleFollowsThePalette) {
    ImGuiContext* ctx = ImGui::CreateContext();
    // Keeps ImGui from loading or saving its layout file in the working folder.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetStyle().ItemSpacing = ImVec2(8, 6);
    set_theme_blend_for_tests(0.0f, 0);
    apply_theme_style();
    // A reference to the live style, so it shows the second apply_theme_style without being
    // fetched again. It must not be used once the context is destroyed.
    const ImGuiStyle& s = ImGui::GetStyle();
    // Style colours are floats; packing them to 8 bits per channel allows exact comparison.
    auto packed = [](const ImVec4& v) { return ImGui::ColorConvertFloat4ToU32(v); };
    EXPECT_EQ(packed(s.Colors[ImGuiCol_WindowBg]), IM_COL32(31, 25, 36, 255));
    EXPECT_EQ(packed(s.Colors[ImGuiCol_Text]), IM_COL32(244, 242, 245, 255));
    EXPECT_EQ(packed(s.Colors[ImGuiCol_ButtonActive]), IM_COL32(45, 91, 227, 255));
    EXPECT_EQ(s.WindowRounding, 22.0f);
    EXPECT_EQ(s.PopupRounding, 14.0f);
    EXPECT_EQ(s.FrameRounding, 10.0f);
    set_theme_blend_for_tests(1.0f, 1000);
    apply_theme_style();
    EXPECT_EQ(packed(s.Colors[ImGuiCol_WindowBg]), IM_COL32(250, 248, 244, 255));
    EXPECT_EQ(packed(s.Colors[ImGuiCol_Text]), IM_COL32(30, 22, 34, 255));
    // Sizes belong to the text styles and survive a change of appearance.
    EXPECT_EQ(s.ItemSpacing.x, 8.0f);
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace vx
