// Draw and Eraser on a headless App: strokes and shapes go into the picked layer's pixels as one
// in-tool step each, the shape drag's 4-point threshold, drawn-over text becoming pixels, the
// brush each stroke takes, and the overlay rules (preview widths, cursor rings, tooltips).
#include <cmath>

#include <gtest/gtest.h>

#include "app/framework/brush_cursor.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/shape_preview.hpp"
#include "app/widgets/draw_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/text/plain_text.hpp"
#include "tests/app/tools/pen_tool_fixture.hpp"

namespace vx {
namespace {

using test::PenToolTest;

const Layer& top(const App& app) { return app.document.layers.back(); }

// A selected text layer of that text and size, centred.
std::uint64_t add_text_layer_of(App& app, std::string text, float size) {
    TextSpec spec = default_text_spec();
    spec.text = std::move(text);
    spec.size = size;
    const std::uint64_t id = app.document.add_image_layer("Text", LayerKind::Text, render_text_layer(spec), 10.0f);
    app.document.layer_by_id(id)->text = spec;
    app.selected_layer = id;
    return id;
}

std::size_t painted(const RgbaBitmap& b) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < b.byte_size(); i += 4) n += b.pixels[i] != 0;
    return n;
}

TEST_F(PenToolTest, ADrawStrokePaintsTheNewDrawingLayerAsOneStepOfItsOwn) {
    open_tool(app(), Tool::Draw);
    ASSERT_EQ(app().document.layers.size(), 2u);
    EXPECT_EQ(top(app()).name, "Drawing");
    EXPECT_EQ(app().selected_layer, top(app()).id);
    stroke({40, 50}, {160, 50});
    EXPECT_FALSE(app().tools.active_stroke);  // the release ended it
    EXPECT_GT(painted(*top(app()).bitmap), 1000u);
    EXPECT_EQ(top(app()).bitmap->pixel(100, 50), (Rgba{229, 57, 53, 255}));
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    undo(app());
    EXPECT_EQ(painted(*top(app()).bitmap), 0u);
    redo(app());
    EXPECT_GT(painted(*top(app()).bitmap), 1000u);
    // The second stroke is a second step; apply makes one History step of the tool.
    stroke({40, 80}, {160, 80});
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    const std::size_t before = app().history.undo_count();
    apply_tool(app());
    EXPECT_EQ(app().history.undo_count(), before + 1);
}

TEST_F(PenToolTest, TheEraserLowersAlphaAndTurnsATextLayerIntoPixelsUntilUndone) {
    const std::uint64_t id = add_text_layer_of(app(), "Hello", 40);
    open_tool(app(), Tool::Eraser);
    const Layer* l = app().document.layer_by_id(id);
    ASSERT_TRUE(l);
    const std::size_t before = painted(*l->bitmap);
    const float cy = float(l->y) + float(l->height()) / 2;
    stroke({float(l->x) - 5, cy}, {float(l->x + std::int32_t(l->width())) + 5, cy});
    l = app().document.layer_by_id(id);
    EXPECT_LT(painted(*l->bitmap), before);
    EXPECT_FALSE(l->text);
    undo(app());
    l = app().document.layer_by_id(id);
    EXPECT_TRUE(l->text);
    EXPECT_EQ(painted(*l->bitmap), before);
}

TEST_F(PenToolTest, EachStrokeTakesTheBrushOfItsToolAndMode) {
    DrawChoices c;
    c.pen.size = 12;
    c.eraser_size = 70;
    c.eraser_hardness = 0.3f;
    EXPECT_EQ(stroke_brush(c, false).size, 12.0f);
    EXPECT_EQ(stroke_brush(c, false).mode, BrushMode::Paint);
    for (const bool eraser_tool : {true, false}) {
        c.eraser = !eraser_tool;  // the Eraser tool erases whatever Draw's flag says
        const BrushParams b = stroke_brush(c, eraser_tool);
        EXPECT_EQ(b.mode, BrushMode::Erase);
        EXPECT_EQ(b.size, 70.0f);
        EXPECT_EQ(b.hardness, 0.3f);
        EXPECT_EQ(b.flow, 1.0f);
        EXPECT_EQ(b.color, (Rgba{0, 0, 0, 0}));
    }
}

TEST_F(PenToolTest, AShapeDragOfMoreThanFourScreenPointsDrawsTheShape) {
    // At zoom 2, 2 canvas pixels are 4 points: nothing; 2.05 pixels are 4.1 points: a shape.
    struct Case {
        float length;
        bool drawn;
    } cases[] = {{2.0f, false}, {2.05f, true}, {60.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        open_tool(app(), Tool::Draw);
        app().tools.kept<DrawChoices>().shape = ShapeKind::Rect;
        app().tools.kept<DrawChoices>().pen.size = 4;
        stroke({50, 50}, {50 + c.length, 50});
        EXPECT_EQ(app().tools.tool_undo.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(painted(*top(app()).bitmap) > 0, c.drawn);
        EXPECT_FALSE(app().tools.working<DrawWorking>().shape_drag.active);
        cancel_tool(app());
    }
}

TEST_F(PenToolTest, AShapeOverATextLayerDropsItsTextButKeepsItsPlace) {
    const std::uint64_t id = add_text_layer_of(app(), "Hi", 30);
    open_tool(app(), Tool::Draw);
    // Draw adds a layer of its own over a text layer; pick the text layer again.
    app().selected_layer = id;
    app().tools.kept<DrawChoices>().shape = ShapeKind::Ellipse;
    const Layer before = *app().document.layer_by_id(id);
    stroke({float(before.x), float(before.y)}, {float(before.x) + 20, float(before.y) + 10});
    const Layer* l = app().document.layer_by_id(id);
    EXPECT_FALSE(l->text);
    EXPECT_EQ(l->x, before.x);
    EXPECT_EQ(l->y, before.y);
}

TEST_F(PenToolTest, ClosingTheToolInTheMiddleOfAShapeDragEndsIt) {
    open_tool(app(), Tool::Draw);
    app().tools.kept<DrawChoices>().shape = ShapeKind::Star;
    press({20, 20});
    drag({80, 80});
    EXPECT_TRUE(app().tools.working<DrawWorking>().shape_drag.active);
    apply_tool(app());
    open_tool(app(), Tool::Draw);
    EXPECT_FALSE(app().tools.working<DrawWorking>().shape_drag.active);
}

TEST(ShapePreview, WidthsFollowTheZoomWithinTheirBounds) {
    EXPECT_FLOAT_EQ(draw_preview_width(1.0f, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(draw_preview_width(16.0f, 10.0f), 40.0f);  // never thicker than 40 points
    EXPECT_FLOAT_EQ(draw_preview_width(0.01f, 10.0f), 1.5f);
    EXPECT_FLOAT_EQ(markup_preview_width(16.0f, 10.0f), 160.0f);
    EXPECT_FLOAT_EQ(markup_preview_width(0.1f, 10.0f), 1.5f);
    // Pen widths of a 1000 x 400 canvas; the Blur pen counts as the widest, tiny canvases get 2.
    EXPECT_FLOAT_EQ(markup_pen_width(1000, 400, 0), 4.0f);
    EXPECT_FLOAT_EQ(markup_pen_width(400, 1000, 2), 18.0f);
    EXPECT_FLOAT_EQ(markup_pen_width(1000, 400, 4), 34.0f);
    EXPECT_FLOAT_EQ(markup_pen_width(100, 100, 0), 2.0f);
}

TEST(BrushCursor, RingsOfABrushOfOnePixel) {
    const BrushRings r = brush_rings(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.inner, 0.5f);
    EXPECT_FLOAT_EQ(r.outer, 2.0f);
    EXPECT_FLOAT_EQ(brush_rings(3.0f, 40.0f).inner, 60.0f);
}

TEST_F(PenToolTest, TheCursorShowsTheBrushOfTheModeAndNoRingForShapes) {
    open_tool(app(), Tool::Draw);
    DrawChoices& c = app().tools.kept<DrawChoices>();
    c.pen.size = 11;
    c.eraser_size = 33;
    const auto size = tool_hooks(Tool::Draw).canvas.cursor_size;
    ASSERT_TRUE(size);
    EXPECT_EQ(size(app()), 11.0f);
    c.eraser = true;
    EXPECT_EQ(size(app()), 33.0f);
    c.eraser = false;
    c.shape = ShapeKind::Heart;
    EXPECT_EQ(size(app()), 0.0f);
    cancel_tool(app());
    open_tool(app(), Tool::Eraser);
    EXPECT_EQ(tool_hooks(Tool::Eraser).canvas.cursor_size(app()), 33.0f);
}

TEST(DrawRows, ShapeTooltipsKeepTheArticle) {
    EXPECT_EQ(draw_shape_tooltip("Ellipse"), "Drag on the photo to draw a ellipse");
    EXPECT_EQ(draw_shape_tooltip("Arrow"), "Drag on the photo to draw a arrow");
}

TEST(ParamSlider, AStartValueOutsideTheRangeIsKeptUntilTheSliderMoves) {
    // A brush sized for a very large canvas: 900 on a 1..400 slider.
    const SliderGeometry g = slider_geometry(0, 400, 0, 34, 900.0f, 1.0f, 400.0f, 0.0f);
    SliderMemory memory{.reset = 900.0f};
    EXPECT_EQ(slider_step(900.0f, 1.0f, 400.0f, g, SliderInput{}, memory), 900.0f);
    SliderInput click;
    click.clicked = true;
    click.click_x = g.x0 + 9;
    EXPECT_LE(slider_step(900.0f, 1.0f, 400.0f, g, click, memory), 400.0f);
}

}  // namespace
}  // namespace vx
