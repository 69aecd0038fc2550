// Brush steps kept as tiles on a headless App: a stroke's step holds only the tiles it changed,
// undo and redo move the layer across it exactly, and a stroke cut short by an undo still
// leaves a whole step.
#include <gtest/gtest.h>

#include "app/framework/document_steps.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/pen.hpp"
#include "tests/app/tools/pen_tool_fixture.hpp"

namespace vx {
namespace {

class TiledSteps : public test::PenToolTest {
protected:
    void SetUp() override {
        PenToolTest::SetUp();
        // A 300 x 200 photo with a pattern, so a wrong tile shows.
        RgbaBitmap photo(300, 200);
        for (std::uint32_t y = 0; y < 200; ++y)
            for (std::uint32_t x = 0; x < 300; ++x)
                photo.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255});
        app().document = Document::from_image(std::move(photo), "Photo");
        app().selected_layer.reset();
        app().pan = {0, 0};
        app().zoom = 1.0f;
    }
    const RgbaBitmap& pixels() { return *app().document.layers.back().bitmap; }
    // Screen point of a canvas point at zoom 1 in the fixture's area (centre 200, 206).
    ScreenPoint image(float x, float y) { return {x, y}; }
};

bool same(const RgbaBitmap& a, const RgbaBitmap& b) {
    return a.width == b.width && a.height == b.height && std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin());
}

TEST_F(TiledSteps, AStrokeStepHoldsItsTilesAndUndoAndRedoCrossItExactly) {
    app().zoom = 2.0f;  // the fixture maps canvas points at zoom 2
    open_tool(app(), Tool::Eraser);
    app().tools.kept<DrawChoices>().eraser_size = 10;
    const RgbaBitmap before = pixels();
    stroke({20, 20}, {60, 20});
    const RgbaBitmap after1 = pixels();
    stroke({20, 150}, {280, 150});
    const RgbaBitmap after2 = pixels();
    ASSERT_FALSE(same(before, after1));
    ASSERT_EQ(app().tools.tool_undo.size(), 2u);
    for (const ToolStep& s : app().tools.tool_undo) {
        ASSERT_TRUE(s.patch);
        EXPECT_TRUE(s.patch->complete);
        EXPECT_FALSE(s.layers.back().bitmap);   // the step holds tiles, not the layer
        EXPECT_LT(s.patch->tiles.size(), 12u);  // of 5 x 4 tiles
        EXPECT_EQ(s.patch->pixels.size(), s.patch->tiles.size() * 64 * 64 * 4);
    }
    undo(app());
    EXPECT_TRUE(same(pixels(), after1));
    undo(app());
    EXPECT_TRUE(same(pixels(), before));
    redo(app());
    EXPECT_TRUE(same(pixels(), after1));
    redo(app());
    EXPECT_TRUE(same(pixels(), after2));
    undo(app());
    undo(app());
    // A new stroke after the undos: the redo side goes, the stroke is a step of its own.
    stroke({100, 100}, {120, 120});
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    EXPECT_TRUE(app().tools.tool_redo.empty());
    undo(app());
    EXPECT_TRUE(same(pixels(), before));
    // Cancel puts back the opening picture.
    cancel_tool(app());
    EXPECT_TRUE(same(pixels(), before));
}

TEST_F(TiledSteps, AnUndoInTheMiddleOfAStrokeEndsItFirst) {
    app().zoom = 2.0f;
    open_tool(app(), Tool::Eraser);
    const RgbaBitmap before = pixels();
    press({20, 20});
    drag({80, 40});
    undo(app());
    EXPECT_FALSE(app().tools.active_stroke);
    EXPECT_TRUE(same(pixels(), before));
    redo(app());
    EXPECT_FALSE(same(pixels(), before));
}

TEST(TilePatches, SwappingTwiceGivesBackTheBitmapAndEdgeTilesStayInside) {
    RgbaBitmap b(70, 65);  // a partial tile on each edge
    for (std::size_t i = 0; i < b.byte_size(); ++i) b.pixels[i] = std::uint8_t(i * 7);
    const RgbaBitmap original = b;
    TilePatch p{1, 70, 65, {0, 3}, std::vector<std::uint8_t>(2 * 64 * 64 * 4, 9), true};
    swap_tiles(b, p);
    EXPECT_EQ(b.pixel(0, 0), (Rgba{9, 9, 9, 9}));
    EXPECT_EQ(b.pixel(69, 64), (Rgba{9, 9, 9, 9}));
    EXPECT_EQ(b.pixel(64, 0), original.pixel(64, 0));  // tile 1 untouched
    swap_tiles(b, p);
    EXPECT_TRUE(std::equal(b.pixels.begin(), b.pixels.end(), original.pixels.begin()));
    RgbaBitmap other(10, 10);
    swap_tiles(other, p);  // another size: nothing
    EXPECT_EQ(other.pixel(0, 0), (Rgba{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vx
