// Tests of the option sheet's logic on a headless App: the slide-in progress and rectangle, the
// sheet heights, the Adjust row's follow-up (a picked row, Reset back to the identity with a
// refresh), the Effects thumbnails' follow-up (toggle, new choice at setting 0.5, at once), the
// categories the grid shows, and the option record's renewal when a tool is prepared.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <string_view>
#include <vector>

#include "app/framework/option_sheet.hpp"
#include "app/framework/tool_settings.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/adjust.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/tools/curves.hpp"
#include "app/tools/effects.hpp"
#include "app/widgets/choosers.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/pixel/filters.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

TEST(OptionSheet, SlideAndRectangle) {
    EXPECT_FLOAT_EQ(sheet_progress(5.0, 5.0, false), 0.0f);
    EXPECT_FLOAT_EQ(sheet_progress(5.24, 5.0, false), 1.0f);
    EXPECT_FLOAT_EQ(sheet_progress(5.0, 5.0, true), 1.0f);
    const ImRect wide = sheet_rect(ImRect(0, 600, 1000, 850), 1.0f);
    EXPECT_FLOAT_EQ(wide.Min.x, 140);
    EXPECT_FLOAT_EQ(wide.Max.x, 860);
    EXPECT_FLOAT_EQ(wide.Min.y, 600);
    const ImRect narrow = sheet_rect(ImRect(0, 600, 600, 850), 0.0f);
    EXPECT_FLOAT_EQ(narrow.Min.x, 0);
    EXPECT_FLOAT_EQ(narrow.Max.x, 600);
    EXPECT_FLOAT_EQ(narrow.Min.y, 614);
    EXPECT_FLOAT_EQ(narrow.GetHeight(), 250);
}

TEST(ToolSettingsRecord, RenewalCarriesChoices) {
    ToolSettings s;
    s.flare_hue = 200;
    s.flare_opacity = 0.5f;
    s.seed = 1;
    ToolSettings a = renewed_tool_settings(s, Tool::LensFlare, 4000, 3000);
    EXPECT_FLOAT_EQ(a.flare_hue, 200);
    EXPECT_FLOAT_EQ(a.flare_opacity, 1.0f);
    EXPECT_EQ(a.seed, 2u);
    EXPECT_EQ(renewed_tool_settings(a, Tool::Brushes, 4000, 3000).seed + 7, 10u);
    struct Case {
        Tool tool;
        std::uint32_t w, h;
        float brush;
    };
    for (const Case& c : {Case{Tool::Clone, 4000, 3000, 160}, Case{Tool::FreeCrop, 4000, 3000, 200},
                          Case{Tool::Brushes, 4000, 3000, 140}, Case{Tool::Clone, 100, 100, 8},
                          Case{Tool::FreeCrop, 100, 100, 8}, Case{Tool::Brushes, 100, 100, 10}})
        EXPECT_FLOAT_EQ(renewed_tool_settings(s, c.tool, c.w, c.h).brush_size, c.brush);
    const ToolSettings shape = renewed_tool_settings(s, Tool::ShapeCrop, 1080, 1350);
    EXPECT_FLOAT_EQ(shape.shape_frame[0], 162);
    EXPECT_FLOAT_EQ(shape.shape_frame[1], 297);
    EXPECT_FLOAT_EQ(shape.shape_frame[2], 756);
    EXPECT_FLOAT_EQ(shape.shape_frame[3], 756);
}

TEST(OptionRows, Rules) {
    struct Case {
        float curve;
        int selected;  // index into the curve chips, -1 for none
    };
    for (const Case& c :
         {Case{0.009f, 0}, Case{0.011f, -1}, Case{-0.35f, 2}, Case{0.355f, 1}, Case{0.5f, -1}, Case{1.0f, 3}}) {
        int shown = -1, count = 0;
        for (int i = 0; i < 4; ++i)
            if (curve_chip_selected(c.curve, kTextCurveChips[i].value)) shown = i, ++count;
        EXPECT_EQ(shown, c.selected) << c.curve;
        EXPECT_LE(count, 1);
    }
    EXPECT_EQ(ratio_partner(1000, 4000, 3000), 750u);
    EXPECT_EQ(ratio_partner(1, 3000, 4000), 1u);  // round(1.333) = 1
    EXPECT_EQ(ratio_partner(1, 4000, 3000), 1u);  // never below 1
    EXPECT_EQ(ratio_partner(3, 2, 1), 2u);        // 1.5 rounds away from zero
    // The partner stays in the fields' range: 16000 typed on a 16000 x 1 canvas gives 1, and a
    // partner that would pass 16000 stops there.
    EXPECT_EQ(ratio_partner(16000, 1, 4000000), 16000u);
    EXPECT_EQ(ratio_partner(16000, 1, 16000), 16000u);
    EXPECT_EQ(ratio_partner(16000, 16000, 1), 1u);
    EXPECT_EQ(layer_crop_hint(640.4f, 480.6f), "640 \xC3\x97 481 px \xC2\xB7 drag the corners");
    EXPECT_EQ(blend_mode_label(BlendMode::ColorDodge), "Color Dodge");
    EXPECT_EQ(blend_mode_label(BlendMode::Luminosity), "Luminosity");
    EXPECT_EQ(blend_mode_label(BlendMode(99)), "Normal");
}

class SheetOnApp : public test::ShellTest {
protected:
    static LaunchOptions options() { return parse_arguments(std::vector<std::string>{}).options; }
    // A 560 x 940 harness on the editor with the tool open and its sheet slid into place.
    static std::unique_ptr<HeadlessHarness> editor_with(Tool tool) {
        auto h = std::make_unique<HeadlessHarness>(options(), 560, 940);
        h->app().screen = Screen::Editor;
        h->run_frames(3);
        open_tool(h->app(), tool);
        h->run_frames(20);
        return h;
    }
};

TEST_F(SheetOnApp, AdjustRowFollowUp) {
    HeadlessHarness h(options());
    App& app = h.app();
    open_tool(app, Tool::Adjust);
    ASSERT_EQ(app.tool, Tool::Adjust);
    adjust_follow_up(app, AdjustChoice{3, false}, false);
    EXPECT_EQ(app.tools.kept<AdjustChoices>().row, 3u);
    EXPECT_EQ(adjust_slider_row(99).label, "Grain");

    app.tools.working<ColourWorking>().params.exposure = 0.3f;
    app.tools.working<ColourWorking>().params.curves.red = {{0, 0.2f}, {1, 1}};
    app.tools.last_preview_ms = 71;  // slow: the refresh is marked, not run
    adjust_follow_up(app, AdjustChoice{std::nullopt, true}, false);
    EXPECT_EQ(app.tools.working<ColourWorking>().params, AdjustParams{});
    EXPECT_TRUE(app.tools.refresh_pending_since.has_value());
    EXPECT_EQ(app.tools.kept<AdjustChoices>().row, 3u);  // Reset keeps the row shown
}

TEST_F(SheetOnApp, EffectThumbnailFollowUp) {
    HeadlessHarness h(options());
    App& app = h.app();
    open_tool(app, Tool::Effects);
    ASSERT_EQ(app.tool, Tool::Effects);
    ensure_effect_thumbs(app);
    ASSERT_EQ(app.tools.working<EffectsWorking>().thumbs.size(), 68u);

    app.tools.working<EffectsWorking>().strength = 0.7f;
    app.tools.kept<EffectsChoices>().setting = 0.9f;
    app.tools.last_preview_ms = 500;  // a new effect refreshes at once regardless
    effect_picked(app, 35);
    EXPECT_EQ(app.tools.working<EffectsWorking>().index, 35);
    EXPECT_FLOAT_EQ(app.tools.kept<EffectsChoices>().setting, 0.5f);
    EXPECT_FLOAT_EQ(app.tools.working<EffectsWorking>().strength, 0.7f);
    EXPECT_FALSE(app.tools.kept<EffectsChoices>().sliders_open);
    EXPECT_FALSE(app.tools.refresh_pending_since.has_value());
    effect_picked(app, 35);
    EXPECT_TRUE(app.tools.kept<EffectsChoices>().sliders_open);
    EXPECT_FLOAT_EQ(tool_sheet_height(app), 240);
    app.tools.working<EffectsWorking>().index = 3;
    EXPECT_FLOAT_EQ(tool_sheet_height(app), 200);
    effect_picked(app, 3);
    EXPECT_FALSE(app.tools.kept<EffectsChoices>().sliders_open);
    effect_picked(app, std::nullopt);  // no tap
    EXPECT_EQ(app.tools.working<EffectsWorking>().index, 3);
}

TEST_F(SheetOnApp, GridShowsTheCategoryWithOriginalFirst) {
    std::vector<std::string_view> lens;
    for (std::uint8_t e : effect_thumbnail_order())
        if (effect_shown_in(e, std::uint8_t(EffectCategory::Lens))) lens.push_back(filter_label(e));
    EXPECT_EQ(lens, (std::vector<std::string_view>{"Original", "Fisheye", "Defocus", "Zoom Blur", "Prism"}));
}

TEST_F(SheetOnApp, SheetHeights) {
    HeadlessHarness h(options());
    App& app = h.app();
    EXPECT_FLOAT_EQ(tool_sheet_height(app), 0);
    struct Case {
        Tool tool;
        float height;
    };
    for (const Case& c : {Case{Tool::Curves, 250}, Case{Tool::Adjust, 128}, Case{Tool::Effects, 160},
                          Case{Tool::Crop, 116}, Case{Tool::Enhance, 96}, Case{Tool::Text, 196}}) {
        app.tool = c.tool;
        EXPECT_FLOAT_EQ(tool_sheet_height(app), c.height) << tool_label(c.tool);
    }
    app.tool = Tool::Selection;
    app.tool_settings.sel_mode = 3;
    app.tool_settings.fill_color = {0, 0, 0, 255};
    EXPECT_FLOAT_EQ(tool_sheet_height(app), 230);
    app.tool = Tool::None;
}

// The Adjust sheet through whole frames: a click on the slider's track sets the value there and
// the preview follows; a click on a chip switches the slider shown.
TEST_F(SheetOnApp, AdjustSliderThroughTheFrame) {
    auto harness = editor_with(Tool::Adjust);
    HeadlessHarness& h = *harness;
    App& app = h.app();
    // Sheet: 12 points in from each side, 128 high, 10 inside its top; the slider row is first.
    const float left = 12, width = 560 - 24, centre = 940 - 128 + 10 + 17;
    const float usable = width - 154;
    h.click_at(left + 95 + 0.75f * usable, centre);
    h.run_frames(3);
    EXPECT_NEAR(app.tools.working<ColourWorking>().params.brightness, 0.5f, 0.01f);
    EXPECT_GT(app.tools.last_preview_ms, 0.0f);
    EXPECT_TRUE(app.tools.reduced_preview.has_value() ||
                app.document.layers.back().bitmap != app.tools.tool_opening_snapshot->layers.back().bitmap);
}

// A quick click, press and release arriving together, reaches Dear ImGui's widgets and our
// own: the press in one frame, the release in the next, and one more frame to show its result
// (the curve is drawn above the chip that changed it).
TEST_F(SheetOnApp, QuickClicksOnTheCurvesSheet) {
    auto harness = editor_with(Tool::Curves);
    HeadlessHarness& h = *harness;
    App& app = h.app();
    struct Case {
        const char* name;
        float x, y;
        bool (*done)(const App&);
    };
    const Case cases[] = {
        {"Invert", 351, 793,
         [](const App& a) {
             return a.tools.working<ColourWorking>().params.curves.master == Curve{{0.0f, 1.0f}, {1.0f, 0.0f}};
         }},
        {"Red", 302, 718, [](const App& a) { return a.tools.kept<CurvesChoices>().channel == 1; }},
    };
    for (const Case& c : cases) {
        h.click_at(c.x, c.y);
        h.run_frames(1);
        EXPECT_FALSE(c.done(app)) << c.name << ": acted on the press";
        EXPECT_TRUE(h.pointer_wants_frame()) << c.name;
        h.run_frames(1);
        EXPECT_TRUE(c.done(app)) << c.name;
        EXPECT_TRUE(h.pointer_wants_frame()) << c.name << ": its result would not be drawn";
        h.run_frames(1);
        EXPECT_FALSE(h.pointer_wants_frame()) << c.name;
    }
}

// With one slider (a classic filter) or two (an effect with a setting), the Effects sheet holds
// its whole content: the thumbnails' labels and selection ring are not cut off.
TEST_F(SheetOnApp, EffectsSheetHoldsItsSliders) {
    auto harness = editor_with(Tool::Effects);
    HeadlessHarness& h = *harness;
    App& app = h.app();
    for (std::uint8_t effect : {std::uint8_t(3), std::uint8_t(35)}) {
        effect_picked(app, effect);
        effect_picked(app, effect);
        ASSERT_TRUE(app.tools.kept<EffectsChoices>().sliders_open);
        h.run_frames(30);
        const ImGuiWindow* sheet = nullptr;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string_view name(w->Name);
            if (name.substr(name.rfind('/') + 1).starts_with("tool-options")) sheet = w;
        }
        ASSERT_NE(sheet, nullptr);
        EXPECT_LE(sheet->ContentSize.y, sheet->Size.y) << int(effect);
    }
}

}  // namespace
}  // namespace vx
