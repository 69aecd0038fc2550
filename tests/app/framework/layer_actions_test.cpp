// Shared layer operations: coalesced undo steps, the layer edit rule, the background-layer
// test and the thumbnails' size and cache.
#include "app/framework/layer_actions.hpp"

#include "app/tools/layeredit.hpp"
#include "app/tools/markup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/editor/layers_rail_logic.hpp"
#include "app/editor/shortcuts.hpp"
#include "app/framework/document_steps.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class LayerActions : public test::ShellTest {};

// The steps carry an empty change, so the undo count here depends only on the label, the rule and
// the clock, which the test moves through clock_shift instead of sleeping.
TEST_F(LayerActions, CoalescedStepsMakeOneUndoPerGesture) {
    HeadlessHarness h({});
    App& app = h.app();
    app.history.clear();
    // 180 rounds of 16 ms add up to 2880 ms, well past the 1300 ms pause tested below. One step
    // can only result if the merge window restarts with each merged change instead of running from
    // the first one.
    for (int i = 0; i < 180; ++i) {  // three seconds of changes every frame
        commit_step(
            app, "recolor7", [] {}, StepRule::MergeSameLabel);
        app.clock_shift += std::chrono::milliseconds(16);
    }
    EXPECT_EQ(app.history.undo_count(), 1u);
    // The loop has already added 16 ms after its last step, so the gap comes to at least 1316 ms,
    // long enough for the same label to open a second step.
    app.clock_shift += std::chrono::milliseconds(1300);
    commit_step(
        app, "recolor7", [] {}, StepRule::MergeSameLabel);
    EXPECT_EQ(app.history.undo_count(), 2u);
    commit_step(
        app, "recolor8", [] {}, StepRule::MergeSameLabel);  // another layer
    EXPECT_EQ(app.history.undo_count(), 3u);
    commit_step(app, "Toggle visibility", [] {});  // an ordinary step ends the run
    // Same label as two steps back and no time shift, yet it gives a fifth step: merging looks
    // only at the newest entry, which is now the visibility step.
    commit_step(
        app, "recolor8", [] {}, StepRule::MergeSameLabel);
    EXPECT_EQ(app.history.undo_count(), 5u);
}

// The rail's trash and the Delete key (the gizmo is not shown on a locked layer).
TEST_F(LayerActions, EveryDeleteOfALockedLayerSaysToUnlockIt) {
    // Both routes share one signature, but the key route ignores the id and acts on the selected
    // layer, so the loop has to select the layer before calling either.
    const std::function<void(App&, std::uint64_t)> deletes[] = {
        [](App& app, std::uint64_t id) {
            RailResult r;
            r.action = RailAction{"trash", id};
            apply_rail_result(app, r);
        },
        [](App& app, std::uint64_t) {
            Frame frame;
            frame.keys.push_back(KeyPress{Key::Delete, {}, false});
            editor_shortcuts(app, frame, false, {});
        },
    };
    for (std::size_t i = 0; i < std::size(deletes); ++i) {
        SCOPED_TRACE(i);
        // A fresh harness for each route keeps the status text of the first from satisfying the
        // check on the second.
        HeadlessHarness h({});
        App& app = h.app();
        app.screen = Screen::Editor;
        app.document = Document::new_filled(100, 100, Rgba{255, 255, 255, 255});
        app.document.layers.push_back(new_layer_from_image("Sticker", LayerKind::Sticker,
                                                           RgbaBitmap::filled(40, 40, Rgba{200, 0, 0, 255}), 30, 30));
        const std::uint64_t id = app.document.layers.back().id;
        app.document.layers.back().locked = true;
        app.selected_layer = id;
        deletes[i](app, id);
        EXPECT_TRUE(app.document.layer_by_id(id));
        EXPECT_EQ(app.status_text, "Unlock the layer to delete it");
    }
}

TEST_F(LayerActions, CoversCanvasOnlyForAnUntransformedBottomLayer) {
    Document d;
    d.width = 100;
    d.height = 80;
    // The 110 x 90 bitmap at (-5, -5) spans -5 to 105 across and -5 to 85 down, so it overhangs
    // the 100 x 80 canvas by 5 pixels on every side. The second layer has the same geometry and
    // differs only in its place in the stack.
    d.layers.push_back(new_layer_from_image("bg", LayerKind::Photo, RgbaBitmap(110, 90), -5, -5));
    d.layers.push_back(new_layer_from_image("top", LayerKind::Photo, RgbaBitmap(110, 90), -5, -5));
    EXPECT_TRUE(layer_covers_canvas(d, 0));
    EXPECT_FALSE(layer_covers_canvas(d, 1));
    d.layers[0].rotation = 0.01f;
    EXPECT_FALSE(layer_covers_canvas(d, 0));
    d.layers[0].rotation = 0.0f;
    // With the rotation back at zero only the offset counts: the bitmap now starts at x = 1 and
    // leaves canvas column 0 bare.
    d.layers[0].x = 1;
    EXPECT_FALSE(layer_covers_canvas(d, 0));
}

TEST_F(LayerActions, ToolCanEditLayer) {
    HeadlessHarness h({});
    App& app = h.app();
    app.document = Document::new_filled(100, 100, Rgba{255, 255, 255, 255});
    Layer s = new_layer_from_image("s", LayerKind::Sticker, RgbaBitmap(10, 10), 5, 5);
    app.document.layers.push_back(s);
    // The document holds a copy of s with the same id, so later changes must go through the
    // document's layer and not through s.
    app.selected_layer = s.id;
    app.tool = Tool::None;
    EXPECT_TRUE(tool_can_edit_layer(app));
    app.tool = Tool::Markup;
    EXPECT_FALSE(tool_can_edit_layer(app));  // Pen tab
    app.tools.kept<MarkupChoices>().tab = MarkupTab::Shapes;
    EXPECT_TRUE(tool_can_edit_layer(app));
    app.tool = Tool::LayerEdit;
    app.tools.working<LayerEditWorking>().mode = LayerEditMode::Crop;
    EXPECT_FALSE(tool_can_edit_layer(app));
    app.tool = Tool::Crop;
    EXPECT_FALSE(tool_can_edit_layer(app));
    // Back to no tool, which was accepted above, so each refusal that follows comes from the
    // layer's own state.
    app.tool = Tool::None;
    app.document.layers.back().visible = false;
    EXPECT_FALSE(tool_can_edit_layer(app));
    // Visibility is restored first so that the lock alone causes the next refusal.
    app.document.layers.back().visible = true;
    app.document.layers.back().locked = true;
    EXPECT_FALSE(tool_can_edit_layer(app));
    app.selected_layer = app.document.layers[0].id;  // the background
    EXPECT_FALSE(tool_can_edit_layer(app));
}

TEST_F(LayerActions, ThumbnailSizeAndCache) {
    // The longer side becomes 56 and the other follows in proportion, rounded down: 1080 * 56 /
    // 1920 = 31.5 gives 31. Small pictures are scaled up, as 3 x 7 becomes 24 x 56, and an empty
    // one still gets 1 x 1.
    EXPECT_EQ(layer_thumbnail_size(4000, 1000), (std::array<std::uint32_t, 2>{56, 14}));
    EXPECT_EQ(layer_thumbnail_size(1920, 1080), (std::array<std::uint32_t, 2>{56, 31}));
    EXPECT_EQ(layer_thumbnail_size(3, 7), (std::array<std::uint32_t, 2>{24, 56}));
    EXPECT_EQ(layer_thumbnail_size(0, 0), (std::array<std::uint32_t, 2>{1, 1}));

    HeadlessHarness h({});
    App& app = h.app();
    Document d = Document::new_filled(20, 10, Rgba{1, 2, 3, 255});
    const std::uint64_t id = d.layers[0].id;
    LayerThumbCache& cache = app.layer_thumbs;  // the one cache the editor draws from
    // An id that the document doesn't hold yields no thumbnail.
    EXPECT_FALSE(layer_thumbnail(cache, d, 424242, false));
    const auto first = layer_thumbnail(cache, d, id, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(layer_thumbnail(cache, d, id, false), first);
    // Taken while the first thumbnail exists, so this count includes its texture and serves as the
    // baseline for both checks below.
    const std::size_t live = h.live_textures();
    // Same size and same layer id, so only the replaced bitmap can tell the cache that its entry
    // is stale.
    d.layers[0].bitmap = share_bitmap(RgbaBitmap(20, 10));
    EXPECT_EQ(layer_thumbnail(cache, d, id, true), first);  // not remade during a live drag
    const auto second = layer_thumbnail(cache, d, id, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(h.live_textures(), live);  // the old texture was released
    // A new document starts with no thumbnails of the old one's layers.
    start_document(app, Document::new_filled(8, 8, Rgba{0, 0, 0, 255}), "Next");
    EXPECT_TRUE(app.layer_thumbs.entries.empty());
    // One below the baseline: the thumbnail's texture goes along with its cache entry.
    EXPECT_EQ(h.live_textures(), live - 1);
}

}  // namespace
}  // namespace vx
