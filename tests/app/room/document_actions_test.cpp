// Document actions on a real App (headless): undo and redo on the in-tool stacks and the
// History, the selection rules, leaving the editor, collage start layouts, and the save-path
// rules of the project dialog (filters, extensions). No dialog is ever opened.
#include "app/room/document_actions.hpp"

#include "app/tools/collage.hpp"
#include "app/tools/pen.hpp"

#include <gtest/gtest.h>

#include "app/framework/document_steps.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/document/document.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class DocumentActions : public test::ShellTest {
protected:
    static Layer layer(const char* name, LayerKind kind) {
        return new_layer_from_image(name, kind, RgbaBitmap::filled(4, 4, Rgba{1, 2, 3, 255}), 0, 0);
    }
};

TEST_F(DocumentActions, UndoAndRedoStepTheHistoryOutsideATool) {
    HeadlessHarness h({});
    App& app = h.app();
    const std::uint64_t base = app.document.layers[0].id;
    commit_step(app, "Add", [&] {
        app.document.layers.push_back(layer("a", LayerKind::Photo));
        app.selected_layer = app.document.layers.back().id;
    });
    app.unsaved = false;
    app.needs_render = false;

    undo(app);
    EXPECT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.selected_layer, base);  // the deleted layer is gone: the top layer is selected
    EXPECT_TRUE(app.unsaved);
    EXPECT_TRUE(app.needs_render);
    EXPECT_EQ(app.status_text, "Undo");

    app.status_text.clear();
    undo(app);  // nothing left: nothing changes, no message
    EXPECT_EQ(app.status_text, "");
    redo(app);
    EXPECT_EQ(app.document.layers.size(), 2u);
    EXPECT_EQ(app.status_text, "Redo");
    EXPECT_EQ(app.selected_layer, base);  // still in the document: stays selected
}

TEST_F(DocumentActions, UndoInsideAToolUsesItsOwnStacksSilently) {
    HeadlessHarness h({});
    App& app = h.app();
    app.tool = Tool::Draw;
    app.tools.tool_opening_snapshot = app.document;
    undo(app);  // empty: nothing at all
    EXPECT_TRUE(app.tools.tool_redo.empty());

    for (int i = 0; i < 31; ++i) {
        commit_step(app, "ignored while a tool is open",
                    [&] { app.document.layers.push_back(layer("s", LayerKind::Drawing)); });
    }
    ASSERT_EQ(app.tools.tool_undo.size(), 30u);
    EXPECT_EQ(app.tools.tool_undo.front().layers.size(), 2u);  // the first snapshot (1 layer) is gone
    EXPECT_EQ(app.history.undo_count(), 0u);
    app.unsaved = false;
    app.status_text.clear();

    undo(app);
    EXPECT_EQ(app.document.layers.size(), 31u);
    EXPECT_EQ(app.tools.tool_undo.size(), 29u);
    EXPECT_EQ(app.tools.tool_redo.size(), 1u);
    redo(app);
    EXPECT_EQ(app.document.layers.size(), 32u);
    EXPECT_EQ(app.tools.tool_undo.size(), 30u);
    EXPECT_FALSE(app.unsaved);
    EXPECT_EQ(app.status_text, "");
}

TEST_F(DocumentActions, SelectionRules) {
    HeadlessHarness h({});
    App& app = h.app();
    // Background and Text, nothing selected: the Text layer (the top).
    app.document.layers.push_back(layer("t", LayerKind::Text));
    app.selected_layer.reset();
    EXPECT_EQ(ensure_selected_layer(app), app.document.layers[1].id);
    // A Photo below a Text layer is preferred.
    app.document.layers.insert(app.document.layers.begin() + 1, layer("p", LayerKind::Photo));
    app.selected_layer = 424242;  // names no layer
    EXPECT_EQ(ensure_selected_layer(app), app.document.layers[1].id);
    EXPECT_EQ(app.selected_layer, app.document.layers[1].id);

    app.selected_layer = 424242;
    validate_selected_layer(app);
    EXPECT_EQ(app.selected_layer, app.document.layers.back().id);
    app.document.layers.clear();
    validate_selected_layer(app);
    EXPECT_FALSE(app.selected_layer);
    EXPECT_FALSE(ensure_selected_layer(app));
}

TEST_F(DocumentActions, LeavingTheEditor) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    app.home_tab = HomeTab::Me;
    leave_editor(app);
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_EQ(app.home_tab, HomeTab::Home);

    app.screen = Screen::Editor;
    app.unsaved = true;
    app.close_pending = true;
    leave_editor(app);
    EXPECT_EQ(app.screen, Screen::Editor);
    EXPECT_EQ(app.sheet, Sheet::Discard);
    EXPECT_FALSE(app.close_pending);  // leaving never closes the window
}

TEST_F(DocumentActions, StartingACollageOpensTheCollageTool) {
    HeadlessHarness h({});
    App& app = h.app();
    commit_step(app, "Something", [] {});
    std::vector<SharedBitmap> pictures(5, share_bitmap(RgbaBitmap::filled(30, 20, Rgba{10, 20, 30, 255})));
    start_collage(app, pictures);
    EXPECT_EQ(app.document_name, "Collage");
    EXPECT_EQ(app.document.width, 2048u);
    EXPECT_EQ(app.document.layers.front().bitmap->pixel(0, 0), kCollageStartBackground);
    EXPECT_EQ(app.screen, Screen::Editor);
    EXPECT_EQ(app.tool, Tool::Collage);
    ASSERT_TRUE(app.tools.tool_opening_snapshot);
    EXPECT_EQ(app.tools.tool_opening_snapshot->layers.size(), app.document.layers.size());
    EXPECT_EQ(app.history.undo_count(), 0u);
    EXPECT_FALSE(app.unsaved);
}

// The start layout holds the pictures in turn; Grid's refresh lays the same photos out again
// from the state's layout and canvas preset.
TEST_F(DocumentActions, CollageStateAndItsRefresh) {
    HeadlessHarness h({});
    App& app = h.app();
    std::vector<SharedBitmap> pictures;
    for (std::uint8_t i = 0; i < 5; ++i)
        pictures.push_back(share_bitmap(RgbaBitmap::filled(30, 20, Rgba{i, 20, 30, 255})));
    start_collage(app, pictures);
    ASSERT_TRUE(app.tools.working<CollageWorking>());
    ASSERT_EQ(app.tools.working<CollageWorking>()->photos.size(), 5u);
    // Grid holds the very pictures it was handed: none of them copied.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(app.tools.working<CollageWorking>()->photos[i], pictures[i]) << i;
    EXPECT_EQ(app.tools.working<CollageWorking>()->layout, 7);  // "2x2"
    EXPECT_EQ(app.tools.working<CollageWorking>()->canvas_preset, 0);
    ASSERT_EQ(app.document.layers.size(), 5u);
    for (std::size_t j = 1; j < 5; ++j) {
        const Layer& cell = app.document.layers[j];
        EXPECT_EQ(cell.name, "Cell " + std::to_string(j));
        EXPECT_EQ(cell.bitmap->pixel(cell.width() / 2, cell.height() / 2)[0], j - 1);
    }
    EXPECT_EQ(app.document.layers[1].x, 31);
    EXPECT_EQ(app.document.layers[1].width(), 978u);

    app.tools.working<CollageWorking>()->layout = 11;
    app.tools.working<CollageWorking>()->canvas_preset = 3;
    app.fit_view = false;
    refresh_collage_preview(app);
    EXPECT_EQ(app.document.width, 2560u);
    EXPECT_EQ(app.document.height, 1440u);
    ASSERT_EQ(app.document.layers.size(), 10u);
    EXPECT_EQ(app.document.layers[9].bitmap->pixel(0, 0)[0], 8 % 5);  // the ninth cell: the fourth photo again
    EXPECT_EQ(app.selected_layer, app.document.layers.back().id);
    EXPECT_TRUE(app.fit_view);
    EXPECT_EQ(app.document_name, "Collage");

    app.tools.working<CollageWorking>().reset();
    refresh_collage_preview(app);  // nothing without a state
    EXPECT_EQ(app.document.layers.size(), 10u);
}

// Undo and redo while a drag is held: the drag ends first as its own step, which the undo takes
// back; the rest of the drag moves nothing, and redo brings back where the drag had got to.
class UndoMidDrag : public test::ToolCanvasTest {};

TEST_F(UndoMidDrag, TheHeldDragIsAWholeStepFirst) {
    struct Case {
        const char* name;
        Tool tool;
        bool selected;
    } cases[] = {
        {"plain move", Tool::None, false}, {"handle drag", Tool::None, true}, {"Edit Layer", Tool::LayerEdit, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        add_photo(RgbaBitmap::filled(40, 20, Rgba{10, 20, 30, 255}), 60, 30);
        if (c.tool != Tool::None) open(c.tool);
        app().zoom = 2.0f;
        app().fit_view = false;
        if (!c.selected) app().selected_layer.reset();
        const Layer& photo = *app().document.layer_by_id(photo_);
        test::pointer_frame(app(), test::Pointer::Press, screen(80, 40));
        test::pointer_frame(app(), test::Pointer::Drag, screen(95, 40), screen(80, 40));
        ASSERT_EQ(photo.x, 75);
        undo(app());
        EXPECT_EQ(app().document.layer_by_id(photo_)->x, 60);
        test::pointer_frame(app(), test::Pointer::Drag, screen(105, 40), screen(80, 40));
        test::pointer_frame(app(), test::Pointer::Release, screen(110, 40));
        EXPECT_EQ(app().document.layer_by_id(photo_)->x, 60);  // the rest of the drag moved nothing
        redo(app());
        EXPECT_EQ(app().document.layer_by_id(photo_)->x, 75);
        undo(app());
        EXPECT_EQ(app().document.layer_by_id(photo_)->x, 60);
    }
}

TEST_F(UndoMidDrag, AShapeHeldInDrawIsDrawnThenTakenBack) {
    open(Tool::Draw);
    const Layer& drawing = app().document.layers.back();
    test::pointer_drag(app(), screen(20, 20), screen(60, 20));  // a stroke: the first step
    const RgbaBitmap stroke = *drawing.bitmap;
    app().tools.kept<DrawChoices>().shape = ShapeKind::Rect;
    test::pointer_frame(app(), test::Pointer::Press, screen(20, 50));
    test::pointer_frame(app(), test::Pointer::Drag, screen(80, 90), screen(20, 50));
    undo(app());  // the shape is drawn as its step and taken back; the stroke stays
    EXPECT_EQ(app().document.layers.back().bitmap->pixels, stroke.pixels);
    ASSERT_EQ(app().tools.tool_undo.size(), 1u);
    redo(app());
    EXPECT_NE(app().document.layers.back().bitmap->pixels, stroke.pixels);
    test::pointer_frame(app(), test::Pointer::Release, screen(80, 90));
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);  // the release drew no second shape
}

TEST(DocumentActionRules, CollageStartLayouts) {
    struct Case {
        std::size_t pictures;
        const char* layout;
    } cases[] = {{0, "1"}, {1, "1"}, {2, "2 side"}, {3, "1+2"}, {4, "2x2"}, {5, "2x2"}, {7, "2x2"}};
    for (const Case& c : cases) EXPECT_STREQ(collage_start_layout(c.pictures).layout, c.layout) << c.pictures;
}

TEST(DocumentActionRules, SavePathsAndFilters) {
    const std::vector<FileFilter> filters = project_save_filters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "Velunatrix project (.vnp)");
    EXPECT_EQ(filters[1].name, "Legacy project (.vxproj)");

    struct Case {
        const char* chosen;
        int filter;  // -1: none selected
        const char* saved;
    } cases[] = {
        {"/home/u/holiday", 1, "/home/u/holiday.vxproj"},  // the legacy filter's extension
        {"/home/u/holiday", 0, "/home/u/holiday.vnp"},
        {"/home/u/holiday", -1, "/home/u/holiday.vnp"},
        {"/home/u/holiday.vnp", 1, "/home/u/holiday.vnp"},
        {"/home/u/.hidden", -1, "/home/u/.hidden.vnp"},  // a leading dot is no extension
        {"/home/u.d/name", -1, "/home/u.d/name.vnp"},    // a dot in a folder name neither
        {"/home/u/a.b", 1, "/home/u/a.b"},
    };
    for (const Case& c : cases) {
        const FileFilter* f = c.filter < 0 ? nullptr : &filters[std::size_t(c.filter)];
        EXPECT_EQ(project_path_with_extension(with_filter_extension(c.chosen, f)), c.saved) << c.chosen;
    }
    EXPECT_EQ(extension_pattern("vnp"), "*.[vV][nN][pP]");
    EXPECT_EQ(extension_pattern("tif2"), "*.[tT][iI][fF]2");
}

}  // namespace
}  // namespace vx
