// The layers rail: its geometry (bounds, slide, tiles shown, drop rows and line, footer) and the
// meaning of its results (reorder, eye, lock, merge, delete, select, duplicate) with their undo
// steps and statuses.
#include "app/editor/layers_rail_logic.hpp"

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class LayersRail : public test::ShellTest {
protected:
    // A white background and stickers a, b, c above it (c on top).
    static std::vector<std::uint64_t> four_layers(App& app) {
        app.document = Document::new_filled(400, 300, Rgba{255, 255, 255, 255});
        std::vector<std::uint64_t> ids{app.document.layers[0].id};
        for (int i = 0; i < 3; ++i) {
            Layer l = new_layer_from_image("s", LayerKind::Sticker, RgbaBitmap::filled(40, 40, Rgba{200, 0, 0, 255}),
                                           10 * i, 10 * i);
            ids.push_back(l.id);
            app.document.layers.push_back(std::move(l));
        }
        app.history.clear();
        return ids;
    }
    static RailResult action(const char* id, std::uint64_t layer) {
        RailResult r;
        r.action = RailAction{id, layer};
        return r;
    }
};

TEST_F(LayersRail, Geometry) {
    EXPECT_EQ(rail_bounds(0.0f, 800.0f, false, 0.0f).top, 56.0f);
    EXPECT_EQ(rail_bounds(0.0f, 800.0f, false, 0.0f).bottom, 716.0f);
    EXPECT_EQ(rail_bounds(0.0f, 800.0f, true, 206.0f).bottom, 594.0f);
    EXPECT_EQ(rail_left(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(rail_left(0.0f, 0.0f), -92.0f);
    // Three slots fit when 10 + 3 x 84 <= height - 150; the fourth does not.
    EXPECT_EQ(rail_tiles_shown(56.0f, 56.0f + 10.0f + 252.0f + 150.0f), 3u);
    EXPECT_EQ(rail_tiles_shown(56.0f, 56.0f + 10.0f + 252.0f + 149.0f), 2u);
    EXPECT_EQ(rail_tiles_shown(56.0f, 100.0f), 0u);
    EXPECT_EQ(rail_footer_centre_y(700.0f, 0), 568.0f);
    EXPECT_EQ(rail_footer_centre_y(700.0f, 3), 676.0f);
}

TEST_F(LayersRail, DropRowsClampAndTheLineMarksTheGap) {
    const float top = 56.0f;
    EXPECT_EQ(rail_drop_index(top, 0.0f), 0u);  // above the top
    EXPECT_EQ(rail_drop_index(top, top + 10.0f + 84.0f * 1.4f), 1u);
    EXPECT_EQ(rail_drop_index(top, top + 10.0f + 84.0f * 1.6f), 2u);
    EXPECT_EQ(rail_target_row(rail_drop_index(top, 5000.0f), 4), 3u);  // far below: the last row
    EXPECT_EQ(rail_target_row(7, 0), 0u);
    // The top tile dragged below the last of four: the line under the last slot.
    EXPECT_EQ(rail_drop_line_y(top, 3, 0), top + 10.0f + 84.0f * 3.0f + 84.0f - 3.0f);
    EXPECT_EQ(rail_drop_line_y(top, 0, 2), top + 10.0f - 3.0f);
    EXPECT_EQ(rail_row_to_index(0, 4), 3u);
    EXPECT_EQ(rail_row_to_index(3, 4), 0u);
    EXPECT_EQ(rail_row_to_index(9, 4), 0u);
}

// The tiles' region runs from top + 10 to 150 above the bottom; the rows scroll by what they
// reach past it, the wheel stays within that, and a dragged tile scrolls near either end.
TEST_F(LayersRail, ScrollLimitsWheelAndEdges) {
    // A 1000-point window: the rail from 56 to 916, the region 66..766 (700 points).
    EXPECT_FLOAT_EQ(rail_scroll_limit(56, 916, 8), 0.0f);
    EXPECT_FLOAT_EQ(rail_scroll_limit(56, 916, 11), 84.0f * 10 + 78 - 700);
    EXPECT_FLOAT_EQ(rail_scroll_limit(56, 916, 0), 0.0f);
    EXPECT_FLOAT_EQ(rail_scroll_limit(56, 100, 1), 78.0f + 116.0f);  // a region that does not even open
    EXPECT_FLOAT_EQ(rail_wheel_scroll(0, -50, 218), 50.0f);
    EXPECT_FLOAT_EQ(rail_wheel_scroll(200, -50, 218), 218.0f);
    EXPECT_FLOAT_EQ(rail_wheel_scroll(20, 50, 218), 0.0f);
    EXPECT_FLOAT_EQ(rail_wheel_scroll(20, 50, -5), 0.0f);
    EXPECT_FLOAT_EQ(rail_edge_scroll_speed(56, 916, 400), 0.0f);
    EXPECT_FLOAT_EQ(rail_edge_scroll_speed(56, 916, 766), kRailEdgeSpeed);
    EXPECT_FLOAT_EQ(rail_edge_scroll_speed(56, 916, 766 - kRailEdgeZone / 2), kRailEdgeSpeed / 2);
    EXPECT_FLOAT_EQ(rail_edge_scroll_speed(56, 916, 20), -kRailEdgeSpeed);
    EXPECT_FLOAT_EQ(rail_edge_scroll_speed(56, 100, 80), 0.0f);
}

TEST_F(LayersRail, RowsListTheStackTopFirst) {
    HeadlessHarness h({});
    App& app = h.app();
    const auto ids = four_layers(app);
    EXPECT_EQ(rail_row_ids(app.document), (std::vector<std::uint64_t>{ids[3], ids[2], ids[1], ids[0]}));
}

TEST_F(LayersRail, ReorderMovesTheLayerAsOneStepAndADropOnItsOwnSlotRecordsNothing) {
    HeadlessHarness h({});
    App& app = h.app();
    const auto ids = four_layers(app);
    app.rail_drag = RailDrag{ids[3], 12.0f};
    RailResult own;
    own.reorder = RailReorder{ids[3], 0};
    apply_rail_result(app, own);
    EXPECT_EQ(app.history.undo_count(), 0u);
    EXPECT_FALSE(app.rail_drag);
    RailResult down;
    down.reorder = RailReorder{ids[3], 3};  // the top tile below the last
    apply_rail_result(app, down);
    EXPECT_EQ(app.document.layers[0].id, ids[3]);
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.history.undo_label(), "Reorder layers");
}

TEST_F(LayersRail, EyeLockMergeDuplicateAndTheirLabels) {
    HeadlessHarness h({});
    App& app = h.app();
    const auto ids = four_layers(app);
    apply_rail_result(app, action("eye", ids[2]));
    EXPECT_FALSE(app.document.layer_by_id(ids[2])->visible);
    EXPECT_EQ(app.history.undo_label(), "Toggle visibility");
    apply_rail_result(app, action("lock", ids[2]));
    EXPECT_TRUE(app.document.layer_by_id(ids[2])->locked);
    EXPECT_EQ(app.status_text, "Layer locked");
    EXPECT_EQ(app.history.undo_label(), "Lock layer");
    apply_rail_result(app, action("lock", ids[2]));
    EXPECT_EQ(app.status_text, "Layer unlocked");
    apply_rail_result(app, action("duplicate", ids[1]));
    EXPECT_EQ(app.history.undo_label(), "Duplicate");
    ASSERT_TRUE(app.selected_layer);
    EXPECT_EQ(*app.document.layer_index(*app.selected_layer), 2u);  // just above the copied layer
    apply_rail_result(app, action("merge", ids[3]));
    EXPECT_EQ(app.history.undo_label(), "Merge down");
    EXPECT_EQ(app.document.layers.size(), 4u);
    EXPECT_EQ(app.selected_layer, app.document.layers.back().id);
    // Merge down on the bottom layer changes nothing but records its step.
    const std::size_t steps = app.history.undo_count();
    apply_rail_result(app, action("merge", ids[0]));
    EXPECT_EQ(app.history.undo_count(), steps + 1);
    EXPECT_EQ(app.document.layers.size(), 4u);
}

TEST_F(LayersRail, DeleteNeverRemovesTheLastOrALockedLayer) {
    HeadlessHarness h({});
    App& app = h.app();
    const auto ids = four_layers(app);
    app.document.layer_by_id(ids[1])->locked = true;
    apply_rail_result(app, action("trash", ids[1]));
    EXPECT_TRUE(app.document.layer_by_id(ids[1]));
    EXPECT_EQ(app.history.undo_count(), 0u);
    app.selected_layer = ids[3];
    apply_rail_result(app, action("trash", ids[3]));
    EXPECT_FALSE(app.document.layer_by_id(ids[3]));
    EXPECT_EQ(app.history.undo_label(), "Delete layer");
    EXPECT_EQ(app.selected_layer, app.document.layers.back().id);  // moved to the top layer
    app.document = Document::new_filled(10, 10, Rgba{0, 0, 0, 255});
    app.history.clear();
    apply_rail_result(app, action("trash", app.document.layers[0].id));
    EXPECT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.history.undo_count(), 0u);
}

TEST_F(LayersRail, SelectOpensEditLayerOnlyOnALayerItMayEdit) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    const auto ids = four_layers(app);
    apply_rail_result(app, action("select", ids[0]));  // the background covering the canvas
    EXPECT_EQ(app.selected_layer, ids[0]);
    EXPECT_EQ(app.tool, Tool::None);
    app.document.layer_by_id(ids[2])->visible = false;
    apply_rail_result(app, action("select", ids[2]));
    EXPECT_EQ(app.tool, Tool::None);
    apply_rail_result(app, action("select", ids[3]));
    EXPECT_EQ(app.selected_layer, ids[3]);
    EXPECT_EQ(app.tool, Tool::LayerEdit);
}

TEST_F(LayersRail, TabFlipsTheRailAndAddPhotoOpensThePickerToAdd) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    RailResult tab;
    tab.tab_clicked = true;
    apply_rail_result(app, tab);
    EXPECT_TRUE(app.layers_rail_open);
    RailResult add;
    add.add_photo = true;
    apply_rail_result(app, add);
    EXPECT_EQ(app.screen, Screen::Picker);
    EXPECT_EQ(app.picker_mode, PickerMode::AddPhoto);
    EXPECT_EQ(app.picker_return, Screen::Editor);
}

}  // namespace
}  // namespace vx
