// Tests of the chip containers: the three key derivations stay apart, the strip's centring
// space, and a section in a headless ImGui window that shrinks to chips that fit and scrolls
// (without a scroll bar) when they overflow, keeping its offset under its key.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "app/widgets/panel_section.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

TEST(PanelSection, KeysNeverCollide) {
    for (const char* key : {"strip", "shapes", "gel", ""}) {
        EXPECT_NE(section_group_key(key), section_scroll_key(key));
        EXPECT_NE(section_group_key(key), segmented_group_key(key));
        EXPECT_NE(section_scroll_key(key), segmented_group_key(key));
    }
    EXPECT_EQ(section_group_key("shapes"), section_group_key("shapes"));
    EXPECT_NE(section_group_key("fonts"), section_group_key("callout-fonts"));
    // A segmented row keyed like a section's derived key is still another key.
    EXPECT_NE(segmented_group_key(section_group_key("x")), section_group_key("x"));
}

TEST(PanelSection, CentringSpace) {
    EXPECT_FLOAT_EQ(centring_space(1400, 1260), 70);
    EXPECT_FLOAT_EQ(centring_space(1261, 1260), 0.5f);
    EXPECT_FLOAT_EQ(centring_space(1260.1f, 1260), 0.0625f);  // to 1/32
    EXPECT_FLOAT_EQ(centring_space(1000, 1260), 0);
    EXPECT_FLOAT_EQ(centring_space(1260, 1260), 0);
}

class SectionWidget : public testing_support::ImGuiTest {
protected:
    void SetUp() override {
        ImGuiTest::SetUp();
        build_font_atlas();
    }
    // A frame with a section of n 50-point boxes in a 400-point window; returns the section's size.
    ImVec2 frame(int n, float wheel = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(100, 20);
        io.MouseWheel = wheel;
        ImVec2 size;
        window_frame(400, 200, [&] {
            panel_section("chips", [&](std::string_view) {
                for (int i = 0; i < n; ++i) {
                    if (i) ImGui::SameLine(0, 0);
                    ImGui::Dummy(ImVec2(50, 30));
                }
                inner_ = ImGui::GetCurrentWindow();
            });
            size = ImGui::GetItemRectSize();
        });
        return size;
    }
    ImGuiWindow* inner_ = nullptr;
};

TEST_F(SectionWidget, ShrinksToChipsThatFit) {
    frame(3);
    const ImVec2 s = frame(3);
    EXPECT_FLOAT_EQ(s.x, 150);
    EXPECT_FLOAT_EQ(inner_->ScrollMax.x, 0);
}

TEST_F(SectionWidget, OverflowScrollsWithTheWheelAndNoBar) {
    frame(20);
    const ImVec2 s = frame(20);
    EXPECT_FLOAT_EQ(s.x, 400);
    EXPECT_GT(inner_->ScrollMax.x, 0);
    EXPECT_FALSE(inner_->ScrollbarX);
    frame(20, -1.0f);
    frame(20);
    EXPECT_GT(inner_->Scroll.x, 0);
    const float kept = inner_->Scroll.x;
    frame(20);
    EXPECT_FLOAT_EQ(inner_->Scroll.x, kept);
}

}  // namespace
}  // namespace vx
