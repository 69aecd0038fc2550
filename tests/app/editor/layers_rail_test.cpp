// The layers rail in real frames through the headless harness: a quick pull of a tile (its
// moves came with its release) reorders, the tiles scroll by the wheel and while a dragged tile
// nears an end, so every layer can be reached, and the dragged tile is painted above the others.
#include "app/editor/layers_rail.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/shell/theme.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class RailFrames : public test::ShellTest {
protected:
    // A photo and `stickers` stickers above it, the rail slid in; the layer ids top first.
    std::vector<std::uint64_t> open_rail(HeadlessHarness& h, int stickers) {
        App& app = h.app();
        start_document(app, Document::from_image(RgbaBitmap::filled(64, 48, Rgba{90, 120, 150, 255}), "Photo"),
                       "Photo");
        for (int i = 0; i < stickers; ++i)
            app.document.layers.push_back(new_layer_from_image(
                "s" + std::to_string(i), LayerKind::Sticker, RgbaBitmap::filled(8, 8, Rgba{200, 0, 0, 255}), 4, 4));
        app.history.clear();
        h.run_frames(2);
        h.click_at(14, 92);  // the rail's tab
        h.run_frames(30);
        EXPECT_TRUE(app.layers_rail_open);
        return rail_row_ids(app.document);
    }
    // The rail's top is 56 and its tiles' slots 84 high from 66; the tile's middle is x 46.
    static float slot_middle(std::size_t row, float scroll = 0.0f) { return 66.0f + 84.0f * float(row) + 39.0f - scroll; }
};

TEST_F(RailFrames, AQuickPullOfATileReordersWhereTheButtonWentUp) {
    HeadlessHarness h({});
    App& app = h.app();
    const std::vector<std::uint64_t> rows = open_rail(h, 3);
    h.flick(46, slot_middle(0), 46, slot_middle(2) - 10.0f);
    h.run_frames(3);
    EXPECT_EQ(rail_row_ids(app.document), (std::vector<std::uint64_t>{rows[1], rows[2], rows[0], rows[3]}));
    EXPECT_EQ(app.history.undo_label().value_or(""), "Reorder layers");
    EXPECT_FALSE(app.rail_drag);
}

// Eleven layers in a 1000-point window: eight tiles fit. The wheel over the tiles brings the
// lowest ones into view, and their eye and tile answer where they are drawn.
TEST_F(RailFrames, TheWheelScrollsTheTilesToTheLowestLayers) {
    HeadlessHarness h({}, 560.0f, 1000.0f);
    App& app = h.app();
    const std::vector<std::uint64_t> rows = open_rail(h, 10);
    ASSERT_EQ(rows.size(), 11u);
    const std::uint64_t hidden = rows[9];
    app.document.layer_by_id(hidden)->visible = false;
    h.move_pointer(46, 400);
    h.run_frames(1);
    ImGuiIO& io = ImGui::GetIO();
    const float zoom = app.zoom;
    io.MouseWheel = -10.0f;  // towards the user: the lower rows
    h.run_frames(1);
    EXPECT_EQ(app.zoom, zoom);  // the canvas under the rail did not zoom
    // At the end: the last tile's bottom sits on the region's end (766), so it scrolled by
    // 66 + 84 * 10 + 78 - 766 = 218.
    const float scroll = 218.0f;
    h.click_at(46 - 29, slot_middle(9, scroll) + 28);  // the hidden layer's eye
    h.run_frames(3);
    EXPECT_TRUE(app.document.layer_by_id(hidden)->visible);
    h.click_at(46, slot_middle(10, scroll) - 20);  // the bottom layer's tile
    h.run_frames(3);
    EXPECT_EQ(app.selected_layer, rows[10]);
    io.MouseWheel = 10.0f;  // and back to the top
    h.run_frames(1);
    h.click_at(46, slot_middle(0) - 20);
    h.run_frames(3);
    EXPECT_EQ(app.selected_layer, rows[0]);
}

// A tile held near the foot of the tiles scrolls them, and drops on a row that was out of view.
TEST_F(RailFrames, ADraggedTileNearTheEndScrollsTheRowsAndDropsBelow) {
    HeadlessHarness h({}, 560.0f, 1000.0f);
    App& app = h.app();
    const std::vector<std::uint64_t> rows = open_rail(h, 10);
    h.press_at(46, slot_middle(0));
    h.run_frames(1);
    for (const float y : {120.0f, 300.0f, 600.0f, 760.0f}) {
        h.move_pointer(46, y);
        h.run_frames(1);
    }
    h.run_frames(60);  // a second held near the end
    ASSERT_TRUE(app.rail_drag);
    h.release_at(46, 760);
    h.run_frames(3);
    // Scrolled to the end, the pointer at 760 lies over row 10's slot (688 to 766).
    const std::vector<std::uint64_t> now = rail_row_ids(app.document);
    EXPECT_EQ(now.back(), rows[0]);
}

// The tile dragged over the rows below is painted after them: the rows it passes do not cover it.
TEST_F(RailFrames, TheDraggedTileIsPaintedAboveTheOthers) {
    HeadlessHarness h({});
    App& app = h.app();
    open_rail(h, 3);
    h.press_at(46, slot_middle(0));
    h.run_frames(1);
    for (const float y : {120.0f, 160.0f, slot_middle(2)}) {
        h.move_pointer(46, y);
        h.run_frames(1);
    }
    h.run_frames(30);  // lifted
    ASSERT_TRUE(app.rail_drag);
    // The lifted tile's fill is the hover colour, 5 % larger than a tile at rest (whose left
    // edge is at 8); the others are in the tile colour, or the hover colour under the pointer.
    const ImU32 lifted = im_color(surface_hover_color()), resting = im_color(surface_color());
    std::optional<int> last_other, first_lifted;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList* dl = dd->CmdLists[l];
        if (std::string_view(dl->_OwnerName) != "layers-rail") continue;
        for (int i = 0; i < dl->IdxBuffer.Size; ++i) {  // in the order the triangles are drawn
            const ImDrawVert& v = dl->VtxBuffer[dl->IdxBuffer[i]];
            if (v.pos.x < 0 || v.pos.x > 92 || v.pos.y < 66 || v.pos.y > 400) continue;  // the tiles
            if (v.col == lifted && v.pos.x < 8.0f && !first_lifted) first_lifted = i;
            if ((v.col == lifted || v.col == resting) && v.pos.x >= 8.0f && v.pos.x < 9.0f) last_other = i;
        }
    }
    ASSERT_TRUE(last_other && first_lifted);
    EXPECT_GT(*first_lifted, *last_other);
    h.release_at(46, slot_middle(2));
    h.run_frames(2);
}

}  // namespace
}  // namespace vx
