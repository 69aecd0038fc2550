// Markup on a headless App: the Markup layer and its strokes (the Blur pen's blurred copy made
// once), shapes dragged or tapped out as re-renderable layers, text placed with a tap, layers
// picked, the colour strip's press never painting, recolouring, the text editor's and the bars'
// rules, and the strip's layout and pick.
#include "app/tools/markup.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/colour_strip.hpp"
#include "app/tools/shape_preview.hpp"
#include "app/widgets/markup_bars.hpp"
#include "engine/draw/shape.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"
#include "tests/app/tools/pen_tool_fixture.hpp"

namespace vx {
namespace {

using test::PenToolTest;

std::size_t painted(const RgbaBitmap& b) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < b.byte_size(); i += 4) n += b.pixels[i] != 0;
    return n;
}

class MarkupTest : public PenToolTest {
protected:
    void SetUp() override {
        PenToolTest::SetUp();
        open_tool(app(), Tool::Markup);
    }
    MarkupChoices& k() { return app().tools.kept<MarkupChoices>(); }
    MarkupWorking& w() { return app().tools.working<MarkupWorking>(); }
    const Layer* markup_layer() { return w().layer ? app().document.layer_by_id(*w().layer) : nullptr; }
};

TEST_F(MarkupTest, PenStrokesShareOneMarkupLayerPerOpeningEachAStep) {
    stroke({20, 20}, {180, 20});
    stroke({20, 80}, {180, 80});
    ASSERT_TRUE(markup_layer());
    EXPECT_EQ(markup_layer()->name, "Markup");
    EXPECT_GT(painted(*markup_layer()->bitmap), 500u);
    EXPECT_EQ(app().document.layers.size(), 2u);
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    apply_tool(app());
    open_tool(app(), Tool::Markup);
    stroke({20, 50}, {180, 50});
    EXPECT_EQ(app().document.layers.size(), 3u);  // a second "Markup" layer
}

TEST_F(MarkupTest, ApplyingWithNothingDrawnDropsTheEmptyLayer) {
    ensure_markup_layer(app());
    EXPECT_EQ(app().document.layers.size(), 2u);
    apply_tool(app());
    EXPECT_EQ(app().document.layers.size(), 1u);
}

TEST_F(MarkupTest, TheBlurPenPaintsTheBlurredPictureMadeOnce) {
    // A photo with a hard edge: the blurred copy softens it.
    RgbaBitmap& base = bitmap_make_mut(app().document.layers.front().bitmap);
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 100; ++x) base.set_pixel(x, y, {0, 0, 0, 255});
    k().pen = 4;
    stroke({60, 50}, {140, 50});
    ASSERT_TRUE(w().blur_source);
    const SharedBitmap first = w().blur_source;
    const Rgba at_edge = markup_layer()->bitmap->pixel(100, 50);
    EXPECT_EQ(at_edge[3], 255);
    EXPECT_GT(at_edge[0], 10);
    EXPECT_LT(at_edge[0], 245);
    stroke({60, 60}, {140, 60});
    EXPECT_EQ(w().blur_source, first);  // reused
    apply_tool(app());
    EXPECT_FALSE(app().tools.working<MarkupWorking>().blur_source);
}

TEST_F(MarkupTest, ShapesAreDraggedOrTappedOutAsLayersThatKeepTheirSpec) {
    k().tab = MarkupTab::Shapes;
    k().shape_kind = ShapeKind::Rect;
    k().fill = true;
    // A drag of 3 canvas pixels is 6 points: a tap, the default box 0.28 m x 0.196 m (m = 100).
    stroke({100, 50}, {103, 50});
    ASSERT_EQ(app().document.layers.size(), 2u);
    const Layer& tapped = app().document.layers.back();
    ASSERT_TRUE(tapped.shape);
    EXPECT_EQ(tapped.kind, LayerKind::Shape);
    EXPECT_EQ(tapped.name, "Rectangle");
    EXPECT_TRUE(tapped.shape->fill);
    EXPECT_NEAR(std::fabs(tapped.shape->b[0] - tapped.shape->a[0]), 28.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(tapped.shape->b[1] - tapped.shape->a[1]), 19.6f, 1e-3f);
    const float wpx = markup_pen_width(200, 100, k().pen);
    const float margin = std::ceil(3 * wpx + 4);
    EXPECT_FLOAT_EQ(tapped.shape->a[0], margin);
    EXPECT_EQ(tapped.bitmap->width, render_shape_layer(*tapped.shape).width);
    // A longer drag between the press and the release; lines are never filled.
    k().shape_kind = ShapeKind::Line;
    stroke({10, 10}, {60, 40});
    const Layer& line = app().document.layers.back();
    EXPECT_EQ(line.name, "Line");
    EXPECT_FALSE(line.shape->fill);
    EXPECT_NEAR(line.shape->b[0] - line.shape->a[0], 50.0f, 1e-3f);
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    // A tap without a drag makes no shape.
    tap({150, 80});
    EXPECT_EQ(app().document.layers.size(), 3u);
}

TEST_F(MarkupTest, UndoingTheSelectedShapeLeavesNothingSelected) {
    k().tab = MarkupTab::Shapes;
    k().shape_kind = ShapeKind::Rect;
    stroke({20, 20}, {60, 40});
    ASSERT_EQ(app().selected_layer, app().document.layers.back().id);  // the new shape
    undo(app());
    EXPECT_EQ(app().document.layers.size(), 1u);
    EXPECT_FALSE(app().selected_layer);  // not the photo under it
    redo(app());
    EXPECT_EQ(app().document.layers.size(), 2u);
}

TEST_F(MarkupTest, ATextTabTapAddsTextCentredUnlessItHitsAnotherLayer) {
    k().tab = MarkupTab::Text;
    tap({60, 40});  // on the background photo
    ASSERT_EQ(app().document.layers.size(), 2u);
    const Layer text = app().document.layers.back();
    ASSERT_TRUE(text.text);
    EXPECT_EQ(text.text->text, "Type here");
    EXPECT_EQ(text.text->size, 14.0f);  // the floor: 0.06 x 100 is less
    EXPECT_EQ(text.x, std::int32_t(std::round(60.0f - float(text.width()) / 2)));
    EXPECT_TRUE(w().focus_request);
    // A tap on that text (made opaque to be hit anywhere) selects it and adds nothing.
    RgbaBitmap& px = bitmap_make_mut(app().document.layers.back().bitmap);
    for (std::size_t i = 3; i < px.byte_size(); i += 4) px.pixels[i] = 255;
    app().selected_layer.reset();
    tap({60, 40});
    EXPECT_EQ(app().document.layers.size(), 2u);
    EXPECT_EQ(app().selected_layer, text.id);
}

// The move itself is the layer gestures' (they run first and move the selected layer).
TEST_F(MarkupTest, APressOnAnotherLayerPicksItForAMoveInsteadOfAShape) {
    k().tab = MarkupTab::Shapes;
    Layer sticker = new_layer_from_image("S", LayerKind::Sticker, RgbaBitmap(20, 20), 10, 10);
    for (std::size_t i = 3; i < sticker.bitmap->byte_size(); i += 4) bitmap_make_mut(sticker.bitmap).pixels[i] = 255;
    const std::uint64_t id = sticker.id;
    app().document.layers.push_back(std::move(sticker));
    stroke({15, 15}, {55, 35});
    EXPECT_EQ(app().selected_layer, id);
    EXPECT_EQ(app().document.layer_by_id(id)->x, 50);
    EXPECT_EQ(app().document.layer_by_id(id)->y, 30);
    EXPECT_EQ(app().document.layers.size(), 2u);  // no shape was drawn
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);  // the "Move"
}

TEST_F(MarkupTest, APressThatBeganOnTheColourStripNeverPaints) {
    w().strip_rect = {370, 76, 384, 226};
    const ScreenPoint on_strip_image{(377.0f - 200.0f) / 2 + 100, (150.0f - 206.0f) / 2 + 50};
    stroke(on_strip_image, {20, 20});
    EXPECT_FALSE(markup_layer());
    EXPECT_TRUE(app().tools.tool_undo.empty());
}

TEST_F(MarkupTest, RecolouringFollowsTheTabAndTheHighlight) {
    k().tab = MarkupTab::Text;
    add_text_layer(app());
    const std::uint64_t id = *app().selected_layer;
    app().document.layer_by_id(id)->text->background = Rgba{0, 0, 0, 150};
    set_tool_color(app(), {255, 255, 0, 255});
    const TextSpec& t = *app().document.layer_by_id(id)->text;
    EXPECT_EQ(*t.background, (Rgba{255, 255, 0, 150}));
    EXPECT_EQ(t.color, (Rgba{20, 16, 24, 255}));
    set_tool_color(app(), {0, 0, 128, 255});
    EXPECT_EQ(app().document.layer_by_id(id)->text->color, (Rgba{255, 255, 255, 255}));
    // The two recolours within 1.2 s are one step (after the text's own).
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    // In the Pen tab only the Markup colour changes.
    k().tab = MarkupTab::Pen;
    set_tool_color(app(), {1, 2, 3, 255});
    EXPECT_EQ(k().color, (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(app().document.layer_by_id(id)->text->color, (Rgba{255, 255, 255, 255}));
}

TEST(MarkupRules, ReRenderingKeepsTheCentreRounded) {
    EXPECT_EQ(keep_centre_rounded(100, 10, 200, 40, 260, 40), (std::array<std::int32_t, 2>{70, 10}));
    EXPECT_EQ(keep_centre_rounded(0, 0, 1, 1, 0, 0), (std::array<std::int32_t, 2>{1, 1}));  // 0.5 rounds up
    EXPECT_EQ(keep_centre_rounded(INT32_MAX, 0, 0, 0, 0, 0)[0], INT32_MAX);
}

TEST_F(MarkupTest, OpeningAgainForgetsTheLayerAndLeavesTheTextTab) {
    k().tab = MarkupTab::Text;
    ensure_markup_layer(app());
    cancel_tool(app());
    open_tool(app(), Tool::Markup);
    EXPECT_EQ(k().tab, MarkupTab::Pen);
    EXPECT_FALSE(w().layer);
}

TEST(MarkupBars, TheTextBackgroundCyclesThroughSolidSoftAndNone) {
    const Rgba m{229, 58, 53, 255};
    std::optional<Rgba> bg;
    Rgba text{0, 0, 0, 255};
    cycle_text_background(bg, text, m);
    EXPECT_EQ(*bg, (Rgba{229, 58, 53, 255}));
    EXPECT_EQ(text, (Rgba{255, 255, 255, 255}));  // luminance 94
    cycle_text_background(bg, text, m);
    EXPECT_EQ(*bg, (Rgba{229, 58, 53, 150}));
    cycle_text_background(bg, text, m);
    EXPECT_FALSE(bg);
    EXPECT_EQ(text, m);
    bg = Rgba{1, 1, 1, 200};  // set elsewhere: counts as soft
    cycle_text_background(bg, text, m);
    EXPECT_FALSE(bg);
    EXPECT_EQ(contrast_text_colour({255, 255, 255, 255}), (Rgba{20, 16, 24, 255}));
}

TEST(MarkupBars, CyclesAndFillRules) {
    EXPECT_EQ(next_markup_font(0), 1u);
    EXPECT_EQ(next_markup_font(5), 0u);
    EXPECT_EQ(next_markup_font(9), 0u);  // from a project file: the cycle starts over
    EXPECT_EQ(next_alignment(TextAlign::Right), TextAlign::Left);
    EXPECT_TRUE(shape_allows_fill(ShapeKind::Ellipse));
    EXPECT_FALSE(shape_allows_fill(ShapeKind::Arrow));
    EXPECT_EQ(markup_shape_name(ShapeKind::Ellipse), "Circle");
    EXPECT_EQ(markup_shape_name(ShapeKind(200)), "Rectangle");
}

TEST(ColourStrip, LayoutAndPick) {
    EXPECT_FLOAT_EQ(colour_strip_layout(0, 0, 500, 300).length, 150.0f);
    EXPECT_FLOAT_EQ(colour_strip_layout(0, 0, 500, 1000).length, 300.0f);
    const StripLayout s = colour_strip_layout(0, 100, 500, 600);
    EXPECT_FLOAT_EQ(s.x0, 470.0f);
    EXPECT_FLOAT_EQ(s.x1, 484.0f);
    EXPECT_FLOAT_EQ(s.y0, 120.0f);
    EXPECT_FLOAT_EQ(colour_strip_pick(s, 120.0f), 0.0f);
    EXPECT_FLOAT_EQ(colour_strip_pick(s, 9999.0f), 1.0f);
    const std::array<float, 4> r{s.x0, s.y0, s.x1, s.y1};
    EXPECT_TRUE(on_colour_strip(r, {s.x0 - 8, s.y0 - 8}));
    EXPECT_FALSE(on_colour_strip(r, {s.x0 - 8.5f, s.y0}));
}

// The colour strip in real frames: a pick that is let go after a quick slide takes the colour
// where the button went up, as a tap there does.
class MarkupStrip : public test::ShellTest {};

TEST_F(MarkupStrip, APickEndsWhereTheButtonWentUp) {
    auto colour_after = [](auto&& gesture) {
        const auto harness = test::demo_editor("Markup");
        HeadlessHarness& h = *harness;
        EXPECT_EQ(h.app().tool, Tool::Markup);
        const auto r = h.app().tools.working<MarkupWorking>().strip_rect;
        gesture(h, (r[0] + r[2]) / 2, r[1] + 0.2f * (r[3] - r[1]), r[1] + 0.7f * (r[3] - r[1]));
        h.run_frames(4);
        return h.app().tools.kept<MarkupChoices>().color;
    };
    const Rgba slid = colour_after([](HeadlessHarness& h, float x, float y0, float y1) { h.flick(x, y0, x, y1); });
    const Rgba tapped = colour_after([](HeadlessHarness& h, float x, float, float y1) { h.click_at(x, y1); });
    const Rgba at_press = colour_after([](HeadlessHarness& h, float x, float y0, float) { h.click_at(x, y0); });
    EXPECT_EQ(slid, tapped);
    EXPECT_NE(slid, at_press);
}

// A tap or a quick pull on the strip belongs to the strip on every tab: on Text and Shapes it
// adds no layer and selects nothing under the strip.
TEST_F(MarkupStrip, ATapOrAPullOnTheStripLeavesTheCanvasAlone) {
    for (const MarkupTab tab : {MarkupTab::Text, MarkupTab::Shapes}) {
        for (const bool pull : {false, true}) {
            const auto harness = test::demo_editor("Markup");
            HeadlessHarness& h = *harness;
            App& app = h.app();
            app.tools.kept<MarkupChoices>().tab = tab;
            h.run_frames(30);
            const std::size_t layers = app.document.layers.size();
            const auto selected = app.selected_layer;
            const auto r = app.tools.working<MarkupWorking>().strip_rect;
            const float x = (r[0] + r[2]) / 2, y0 = r[1] + 0.2f * (r[3] - r[1]), y1 = r[1] + 0.7f * (r[3] - r[1]);
            const Rgba before = app.tools.kept<MarkupChoices>().color;
            if (pull) h.flick(x, y0, x, y1);
            else h.click_at(x, y1);
            h.run_frames(4);
            EXPECT_EQ(app.document.layers.size(), layers) << int(tab) << pull;
            EXPECT_EQ(app.selected_layer, selected) << int(tab) << pull;
            EXPECT_NE(app.tools.kept<MarkupChoices>().color, before) << int(tab) << pull;
        }
    }
}

}  // namespace
}  // namespace vx
