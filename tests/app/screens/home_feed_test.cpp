// The Home feed: grid columns and tile rectangles, the entrance opacity, the hero crop, what each
// kind of tap does, and taps on the quick tools, the samples, "Browse photos" and the cards
// driven through the headless frame.
#include "app/screens/home_feed.hpp"

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/shell/motion.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

TEST(HomeFeedGeometry, TryNewColumnsAndTileWidth) {
    struct Case {
        float width;
        std::size_t columns;
        float tile;
    } cases[] = {
        {1100, 3, 358},  // floor((1100 - 24) / 3)
        {1099, 2, 543},  // floor((1099 - 12) / 2)
        {1208, 3, 394},  // a 1280 window's content
        {528, 2, 258},   // a 560 window's content
        {11, 2, 0},      // narrower than the gap: no negative tiles
    };
    for (const Case& c : cases) {
        const TryNewGrid g = try_new_grid(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(g.tile_width, c.tile) << c.width;
    }
    struct Rows {
        std::size_t count, columns, rows;
    } rows[] = {{6, 3, 2}, {6, 2, 3}, {7, 3, 3}, {0, 3, 0}, {1, 2, 1}, {5, 0, 0}};
    for (const Rows& r : rows) EXPECT_EQ(try_new_row_count(r.count, r.columns), r.rows) << r.count << "/" << r.columns;
}

TEST(HomeFeedGeometry, TryNewTileShrinksWhenPressedAndLiftsWhenHovered) {
    const TryNewTileLayout rest = try_new_tile_layout(10, 20, 300, 0, 0);
    EXPECT_FLOAT_EQ(rest.hit.GetHeight(), 0.66f * 300 + 54);
    EXPECT_FLOAT_EQ(rest.card.Min.x, 10);
    EXPECT_FLOAT_EQ(rest.card.Min.y, 20);
    EXPECT_FLOAT_EQ(rest.picture.GetHeight(), 198);
    EXPECT_FLOAT_EQ(rest.label.x, 22);
    EXPECT_FLOAT_EQ(rest.label.y, 20 + 198 + 10);
    EXPECT_FLOAT_EQ(rest.description.y, 20 + 198 + 31);

    const TryNewTileLayout pressed = try_new_tile_layout(10, 20, 300, 1, 0);
    EXPECT_FLOAT_EQ(pressed.card.GetWidth(), 300 * 0.98f);
    EXPECT_NEAR(pressed.card.GetCenter().y, rest.card.GetCenter().y, 1e-3);
    EXPECT_FLOAT_EQ(pressed.picture.GetHeight(), 0.66f * 300 * 0.98f);  // follows the drawn width
    EXPECT_EQ(pressed.hit.Min.x, rest.hit.Min.x);                       // the hit area stays put

    const TryNewTileLayout hovered = try_new_tile_layout(10, 20, 300, 0, 1);
    EXPECT_FLOAT_EQ(hovered.card.Min.y, 18);
    EXPECT_FLOAT_EQ(hovered.label.y, rest.label.y - 2);
}

TEST(HomeFeedGeometry, QuickTileBackingIconAndLabel) {
    const QuickTileLayout rest = quick_tile_layout(100, 50, 0);
    EXPECT_FLOAT_EQ(rest.hit.GetWidth(), 78);
    EXPECT_FLOAT_EQ(rest.hit.GetHeight(), 92);
    EXPECT_FLOAT_EQ(rest.backing.GetWidth(), 60);
    EXPECT_FLOAT_EQ(rest.backing.GetCenter().x, 139);
    EXPECT_FLOAT_EQ(rest.backing.GetCenter().y, 82);
    EXPECT_FLOAT_EQ(rest.icon.GetWidth(), 28);
    EXPECT_FLOAT_EQ(rest.label_centre.x, 139);
    EXPECT_FLOAT_EQ(rest.label_centre.y, 132);
    const QuickTileLayout pressed = quick_tile_layout(100, 50, 1);
    EXPECT_FLOAT_EQ(pressed.backing.GetWidth(), 57.6f);
    EXPECT_FLOAT_EQ(pressed.icon.GetWidth(), 28 * 0.96f);
    EXPECT_FLOAT_EQ(pressed.backing.GetCenter().y, 82);
}

TEST(HomeFeedGeometry, QuickToolsInOrder) {
    const Tool want[] = {Tool::RemoveBg,  Tool::Effects,    Tool::Retouch, Tool::LensFlare,
                         Tool::ShapeCrop, Tool::Dispersion, Tool::Enhance, Tool::Callout};
    ASSERT_EQ(std::size(want), kQuickTools.size());
    for (std::size_t i = 0; i < kQuickTools.size(); ++i) EXPECT_EQ(kQuickTools[i], want[i]);
    EXPECT_EQ(tool_label(kQuickTools[0]), "Remove BG");
    EXPECT_EQ(tool_label(kQuickTools[3]), "Lens Flare");
}

TEST(HomeFeedGeometry, EntranceIsStaggeredAndReducedMotionSkipsIt) {
    struct Case {
        double elapsed;
        float delay;
        float opacity;
    } cases[] = {{0, 0, 0}, {0.3, 0, 1}, {0.1, 0.12f, 0}, {0.48, 0.18f, 1}, {5, 0.18f, 1}, {-1, 0, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(feed_group_opacity(c.elapsed, c.delay, false), c.opacity) << c.elapsed << " " << c.delay;
    const float mid = feed_group_opacity(0.15, 0.06f, false);
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 1.0f);
    EXPECT_GT(feed_group_opacity(0.15, 0.0f, false), mid);  // the earlier group is further on
    for (float delay : kFeedGroupDelays) EXPECT_FLOAT_EQ(feed_group_opacity(0, delay, true), 1.0f);
}

TEST(HomeFeedGeometry, HeroCropKeepsTheCentre) {
    // Wider than 1.5: the full width, cropped top and bottom.
    auto wide = hero_crop_uv(300, 100);
    EXPECT_FLOAT_EQ(wide[0], 0.0f);
    EXPECT_FLOAT_EQ(wide[2], 1.0f);
    EXPECT_FLOAT_EQ(wide[1], 0.25f);
    EXPECT_FLOAT_EQ(wide[3], 0.75f);
    // Exactly 1.5 is the picture's own ratio: nothing is cropped.
    auto exact = hero_crop_uv(150, 100);
    EXPECT_FLOAT_EQ(exact[1], 0.0f);
    EXPECT_FLOAT_EQ(exact[3], 1.0f);
    // Narrower: cropped left and right about the middle.
    auto square = hero_crop_uv(100, 100);
    EXPECT_FLOAT_EQ(square[0], 0.5f - 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(square[2], 0.5f + 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(square[1], 0.0f);
    // A card of no height is treated as 1 high instead of dividing by zero.
    auto flat = hero_crop_uv(10, 0);
    EXPECT_TRUE(std::isfinite(flat[1]) && std::isfinite(flat[3]));
}

class HomeFeed : public test::ShellTest {
protected:
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
    // In the 560 x 940 harness window the feed spans x 16..544 from y 92: the hero card to 260,
    // "Quick tools" (16 high) from 278, its tiles 298..390 (78 wide, 8 apart), "Try a sample
    // photo" from 404 with "Browse photos" at its right end, the samples 424..520 (96 wide, 8
    // apart), "Try something new" from 536 and the cards from 556 (two columns of 258).
    static float quick_x(std::size_t i) { return 16 + float(i) * 86 + 39; }
    static constexpr float kQuickY = 330;
    static float sample_x(std::size_t i) { return 16 + float(i) * 104 + 48; }
    static constexpr float kSampleY = 472;
};

TEST_F(HomeFeed, ActionsOpenThePickerOrTheSample) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    struct Case {
        FeedAction action;
        Screen screen;
        Sheet sheet;
        std::optional<Tool> then_tool;
    } cases[] = {
        {{FeedAction::Kind::Create}, Screen::Home, Sheet::Create, std::nullopt},
        {{FeedAction::Kind::BrowsePhotos}, Screen::Picker, Sheet::None, std::nullopt},
        {{FeedAction::Kind::QuickTool, Tool::Effects}, Screen::Picker, Sheet::None, Tool::Effects},
        {{FeedAction::Kind::Sample, Tool::None, 1}, Screen::Editor, Sheet::None, std::nullopt},
    };
    for (const Case& c : cases) {
        app.screen = Screen::Home;
        app.sheet = Sheet::None;
        app.picker_mode = PickerMode::Collage;
        app.picker_then_tool = Tool::Collage;
        app.picked = {ImageSource{}, ImageSource{}};
        apply_feed_action(app, c.action);
        EXPECT_EQ(app.screen, c.screen) << int(c.action.kind);
        EXPECT_EQ(app.sheet, c.sheet) << int(c.action.kind);
        if (c.action.kind == FeedAction::Kind::Create) continue;
        EXPECT_EQ(app.picker_mode, PickerMode::Open) << int(c.action.kind);
        EXPECT_EQ(app.picker_then_tool, c.then_tool) << int(c.action.kind);
        if (c.screen == Screen::Picker) {
            EXPECT_TRUE(app.picked.empty()) << int(c.action.kind);  // whatever was picked before
            EXPECT_EQ(app.picker_return, Screen::Home);
        }
    }
    // The sample opened directly as the new document, under its title, with no tool open.
    EXPECT_EQ(app.document_name, "Valley Railway");
    EXPECT_EQ(app.document.width, 1200u);
    EXPECT_EQ(app.document.height, 800u);
    ASSERT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.document.layers[0].kind, LayerKind::Photo);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_FALSE(app.unsaved);
}

TEST_F(HomeFeed, TapsThroughTheFrame) {
    struct Case {
        const char* what;
        float x, y;
        Screen screen;
        std::optional<Tool> then_tool;
    } cases[] = {
        {"Effects quick tool", quick_x(1), kQuickY, Screen::Picker, Tool::Effects},
        {"Dispersion quick tool", quick_x(5), kQuickY, Screen::Picker, Tool::Dispersion},
        {"Browse photos", 520, 412, Screen::Picker, std::nullopt},
        {"Effects card", 145, 650, Screen::Picker, Tool::Effects},
        {"Lens Flare card", 415, 650, Screen::Picker, Tool::LensFlare},
        {"forest sample", sample_x(3), kSampleY, Screen::Editor, std::nullopt},
    };
    for (const Case& c : cases) {
        HeadlessHarness h(args({}));
        App& app = h.app();
        h.run_frames(30);
        h.click_at(c.x, c.y);
        h.run_frames(3);
        EXPECT_EQ(app.screen, c.screen) << c.what;
        EXPECT_EQ(app.picker_then_tool, c.then_tool) << c.what;
        EXPECT_EQ(app.sheet, Sheet::None) << c.what;
        if (c.screen == Screen::Editor) EXPECT_EQ(app.document_name, "Forest Path");
        else EXPECT_EQ(app.picker_return, Screen::Home) << c.what;
    }
}

// The most opaque vertex of the hero picture in the feed's draw list of the last frame.
unsigned hero_alpha(HeadlessHarness& h) {
    unsigned alpha = 0;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(w->Name).find("home-feed") == std::string_view::npos) continue;
        for (const ImDrawCmd& cmd : w->DrawList->CmdBuffer) {
            if (cmd.TextureId != h.app().home_hero_texture.id()) continue;
            for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
                const ImDrawVert& v = w->DrawList->VtxBuffer[int(cmd.VtxOffset + w->DrawList->IdxBuffer[int(i)])];
                alpha = std::max(alpha, unsigned(v.col >> IM_COL32_A_SHIFT));
            }
        }
    }
    return alpha;
}

TEST_F(HomeFeed, EntranceRunsOnceAndReducedMotionShowsAtOnce) {
    {
        HeadlessHarness h(args({}));
        App& app = h.app();
        h.run_frames(1);
        ASSERT_TRUE(app.home_feed_shown_at);
        EXPECT_EQ(hero_alpha(h), 0u);  // the first frame starts the fade from nothing
        const double shown = *app.home_feed_shown_at;
        (void)take_animation_flag();
        h.run_frames(1);
        EXPECT_TRUE(take_animation_flag());  // still fading in
        h.run_frames(40);
        EXPECT_EQ(hero_alpha(h), 255u);
        app.home_tab = HomeTab::Me;
        h.run_frames(2);
        app.home_tab = HomeTab::Home;
        h.run_frames(2);
        EXPECT_EQ(*app.home_feed_shown_at, shown);  // the entrance plays once per run
    }
    set_reduced_motion(true);
    HeadlessHarness h(args({}));
    h.run_frames(1);
    EXPECT_EQ(hero_alpha(h), 255u);
}

}  // namespace
}  // namespace vx
