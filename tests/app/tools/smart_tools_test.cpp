// Remove's brush and the cut-out marking of Remove BG and Cutout on a headless App, driven
// through canvas frames: the subject box and when it asks for a run, Keep strokes and their
// hint discs, Restore and Erase on the subject mask (and their refusal without one), the view
// with Invert, Reset, the removal dab that stays in layer pixels, and the marking tools' brush
// rings.
#include <optional>

#include <gtest/gtest.h>

#include "app/tools/cutout_subject.hpp"
#include "app/tools/remove.hpp"

#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/smart/grabcut.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using test::Pointer;

// The photo layer sits at (20, 10).
class SmartTools : public test::ToolCanvasTest {
protected:
    void SetUp() override {
        ToolCanvasTest::SetUp();
        add_photo(RgbaBitmap::filled(100, 60, Rgba{10, 20, 30, 255}), 20, 10);
    }
    CutoutState& cutout() { return *app().tools.working<CutoutWorking>(); }
};

TEST_F(SmartTools, TheOutlineBoxAsksForARunOnlyPastFourPixels) {
    open(Tool::Cutout);
    ASSERT_TRUE(app().tools.working<CutoutWorking>());
    test::pointer_drag(app(), screen(30, 20), screen(34, 40));  // 4 wide
    EXPECT_TRUE(cutout().has_box);
    EXPECT_FLOAT_EQ(cutout().box.width, 4.0f);
    EXPECT_FALSE(app().job);
    test::pointer_drag(app(), screen(30, 20), screen(34.5f, 25));  // 4.5 x 5
    EXPECT_TRUE(app().job);                                        // the run started on the release frame
    EXPECT_EQ(app().job->label, "Finding the subject (GrabCut)");
}

// The marks' plane is made by the first mark; a search finds marks in any row they reach, and a
// reset forgets every one of them.
TEST(CutHints, MarksAreFoundWhereverTheyAreAndResetForgetsThem) {
    CutHints hints(50, 40);
    EXPECT_FALSE(hints.holds(kCutHintKeep));
    EXPECT_EQ(hints.plane(), std::vector<std::uint8_t>(50 * 40, 0));
    hints.paint_disc({10, 3}, 1.0f, kCutHintKeep);
    hints.paint_disc({45, 38}, 2.0f, kCutHintErase);  // clamped at the bottom right
    hints.paint_disc({60, 2}, 0.0f, kCutHintErase);   // outside: ignored
    EXPECT_TRUE(hints.holds(kCutHintKeep));
    EXPECT_TRUE(hints.holds(kCutHintErase));
    const std::vector<std::uint8_t> plane = hints.plane();
    EXPECT_EQ(plane[3 * 50 + 10], kCutHintKeep);
    EXPECT_EQ(plane[39 * 50 + 45], kCutHintErase);
    EXPECT_EQ(std::count(plane.begin(), plane.end(), kCutHintErase), 12);  // r = 2 disc, its bottom row cut off
    hints.clear();
    EXPECT_FALSE(hints.holds(kCutHintKeep));
    EXPECT_FALSE(hints.holds(kCutHintErase));
    EXPECT_EQ(hints.plane(), std::vector<std::uint8_t>(50 * 40, 0));
    hints.paint_disc({0, 0}, 0.0f, kCutHintKeep);
    EXPECT_TRUE(hints.holds(kCutHintKeep));
    EXPECT_FALSE(hints.holds(kCutHintErase));
}

TEST_F(SmartTools, KeepStrokesPaintHintDiscsInLayerPixels) {
    open(Tool::Cutout);
    cutout().mode = 1;
    cutout().brush_size = 4.0f;  // r = 2
    test::pointer_frame(app(), Pointer::Press, screen(40, 30));
    const CutHints& hints = cutout().hints;
    EXPECT_EQ(hints.at(20, 20), kCutHintKeep);  // canvas (40, 30) is layer (20, 20)
    EXPECT_EQ(hints.at(22, 20), kCutHintKeep);
    EXPECT_EQ(hints.at(23, 20), 0);
    EXPECT_EQ(hints.at(22, 22), 0);  // (2, 2) away is outside r = 2
    test::pointer_frame(app(), Pointer::Drag, screen(60, 30), screen(40, 30));
    EXPECT_EQ(hints.at(30, 20), kCutHintKeep);  // the segment is painted continuously
    EXPECT_EQ(cutout().strokes.back().points.size(), 2u);
    EXPECT_FALSE(cutout().run_requested);
    test::pointer_frame(app(), Pointer::Release, screen(60, 30));
    EXPECT_TRUE(app().job);  // a Keep mark alone is enough to run
}

TEST_F(SmartTools, RefiningNeedsAMaskAndRaisesOrLowersIt) {
    open(Tool::Cutout);
    cutout().mode = 3;  // Restore
    cutout().brush_size = 10.0f;
    test::pointer_frame(app(), Pointer::Press, screen(70, 40));
    EXPECT_EQ(app().status_text, "Run a box or Keep/Erase selection first, then refine");
    EXPECT_TRUE(cutout().strokes.empty());
    cutout().mask = GrayMask(100, 60, 0);
    test::pointer_frame(app(), Pointer::Press, screen(70, 40));
    const GrayMask& m = *cutout().mask;
    EXPECT_EQ(m.data[30 * 100 + 50], 255);  // full strength inside 0.6 r
    EXPECT_EQ(m.data[30 * 100 + 56], 0);    // past r = 5
    EXPECT_GT(m.data[30 * 100 + 54], 0);
    EXPECT_LT(m.data[30 * 100 + 54], 255);
    // The view shows the source through the mask.
    EXPECT_EQ(app().document.layer_by_id(photo_)->bitmap->pixels[(30 * 100 + 50) * 4 + 3], 255);
    EXPECT_EQ(app().document.layer_by_id(photo_)->bitmap->pixels[(30 * 100 + 10) * 4 + 3], 0);
    // With Invert on, Restore lowers the mask.
    cutout().invert = true;
    test::pointer_frame(app(), Pointer::Press, screen(70, 40));
    EXPECT_EQ(cutout().mask->data[30 * 100 + 50], 0);
    refresh_cutout_view(app());
    EXPECT_EQ(app().document.layer_by_id(photo_)->bitmap->pixels[(30 * 100 + 10) * 4 + 3], 255);
    // Repeating a dab changes nothing.
    GrayMask once = *cutout().mask;
    refine_mask_dab(*cutout().mask, {50, 30}, 5, true);
    EXPECT_EQ(cutout().mask->data, once.data);
}

TEST_F(SmartTools, RemoveBrushesInLayerPixels) {
    open(Tool::Remove);
    ASSERT_TRUE(app().tools.working<RemoveWorking>());
    RemoveState& r = *app().tools.working<RemoveWorking>();
    r.removal_brush_size = 10.0f;
    test::pointer_frame(app(), Pointer::Press, screen(60, 40));
    const FloatMask& m = r.removal_mask;
    EXPECT_FLOAT_EQ(m.data[30 * 100 + 40], 1.0f);  // canvas (60, 40) is layer (40, 30)
    EXPECT_FLOAT_EQ(m.data[30 * 100 + 46], 0.0f);  // beyond the radius of 5
    EXPECT_FALSE(r.overlay.marked().empty());      // the red picture is remade where the dab went
    CanvasInput in = test::pointer_input(Pointer::Drag, screen(80, 40));
    in.pointer_delta = {40, 0};
    canvas_interact(app(), test::kTestArea, in);
    EXPECT_GT(m.data[30 * 100 + 50], 0.9f);  // the segment from the previous position
    EXPECT_GT(m.data[30 * 100 + 59], 0.9f);
    // A plain tap paints nothing.
    open(Tool::Remove);
    test::pointer_frame(app(), Pointer::Tap, screen(60, 40));
    EXPECT_TRUE(app().tools.working<RemoveWorking>()->removal_mask.is_empty());
}

// The sheet's hint follows the mode: Fast says it is for small blemishes.
TEST(RemoveSheet, TheHintSaysWhatTheModeIsFor) {
    EXPECT_NE(remove_sheet_hint(true).find("small blemishes"), std::string_view::npos);
    EXPECT_EQ(remove_sheet_hint(false).find("blemish"), std::string_view::npos);
    EXPECT_NE(remove_sheet_hint(false).find("Patches from around the area"), std::string_view::npos);
}

// The brush ring of each marking tool: its own brush's size, only in the modes that brush.
TEST_F(SmartTools, TheMarkingToolsShowTheirBrushRingOnlyWhileTheyBrush) {
    struct Case {
        Tool tool;
        void (*mode)(App&);  // puts the tool in the mode of the case
        std::optional<float> ring;
    };
    const Case cases[] = {
        {Tool::Remove, [](App& a) { a.tools.working<RemoveWorking>()->removal_brush_size = 17; }, 17.0f},
        {Tool::Remove, [](App& a) { a.tools.working<RemoveWorking>().reset(); }, std::nullopt},
        {Tool::Cutout, [](App& a) { a.tools.working<CutoutWorking>()->mode = 0; }, std::nullopt},  // the box
        {Tool::Cutout,
         [](App& a) { a.tools.working<CutoutWorking>()->mode = 1, a.tools.working<CutoutWorking>()->brush_size = 12; },
         12.0f},
        {Tool::RemoveBg,
         [](App& a) { a.tools.working<CutoutWorking>()->mode = 4, a.tools.working<CutoutWorking>()->brush_size = 9; },
         9.0f},
        {Tool::Selection, [](App& a) { a.tool_settings.sel_mode = 0; }, std::nullopt},  // Rectangle
        {Tool::Selection, [](App& a) { a.tool_settings.sel_mode = 2; }, std::nullopt},  // Lasso
        {Tool::Selection, [](App& a) { a.tool_settings.sel_mode = 3, a.tool_settings.brush_size = 21; }, 21.0f},
        {Tool::Selection, [](App& a) { a.tool_settings.sel_mode = 4, a.tool_settings.brush_size = 22; }, 22.0f},
        {Tool::FreeCrop,
         [](App& a) { a.tool_settings.freecrop_mode = FreeCropMode::Erase, a.tool_settings.brush_size = 23; }, 23.0f},
        {Tool::FreeCrop, [](App& a) { a.tool_settings.freecrop_mode = FreeCropMode::Lasso; }, std::nullopt},  // Lasso
    };
    for (const Case& c : cases) {
        open(c.tool);
        c.mode(app());
        const auto cursor = tool_hooks(c.tool).canvas.cursor_size;
        ASSERT_TRUE(cursor) << tool_label(c.tool);
        EXPECT_EQ(cursor(app()), c.ring) << tool_label(c.tool) << " case " << (&c - cases);
        cancel_tool(app());
    }
}

}  // namespace
}  // namespace vx
