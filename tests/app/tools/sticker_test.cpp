// The Sticker tool: the side a sticker is rendered at, each pick one layer and one in-tool step,
// a broken file changing nothing, and which thumbnails a category shows.
#include "app/tools/sticker.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/framework/picture_files.hpp"
#include "app/room/document_actions.hpp"
#include "app/widgets/draw_rows.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/image_io.hpp"
#include "tests/app/tools/pen_tool_fixture.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

using test::PenToolTest;

TEST(StickerSide, ShareOfTheShorterSideTruncatedAndHeld) {
    EXPECT_EQ(sticker_side(1080, 1350, 0.3f), 324u);
    EXPECT_EQ(sticker_side(1080, 1350, 0.28f), 302u);
    EXPECT_EQ(sticker_side(1080, 1350, std::nanf("")), 0u);
    EXPECT_EQ(sticker_side(4'000'000'000u, 4'000'000'000u, 2.0f), 4'294'967'295u);
}

TEST_F(PenToolTest, EachPickedStickerIsALayerAndAStepOfItsOwn) {
    open_tool(app(), Tool::Sticker);
    EXPECT_EQ(app().tools.kept<StickerChoices>().thumbs.size(), sticker_names().size());
    const std::string name(sticker_names().front());
    add_catalogue_sticker(app(), name);
    add_catalogue_sticker(app(), name);
    ASSERT_EQ(app().document.layers.size(), 3u);
    const Layer& top = app().document.layers.back();
    EXPECT_EQ(top.name, name);
    EXPECT_EQ(top.kind, LayerKind::Sticker);
    EXPECT_EQ(app().selected_layer, top.id);
    EXPECT_LE(top.width(), 30u);  // rendered at 0.3 x 100, trimmed
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    undo(app());
    EXPECT_EQ(app().document.layers.size(), 2u);
}

TEST_F(PenToolTest, AStickerFromAFileIsNamedAfterItAndABrokenOneChangesNothing) {
    open_tool(app(), Tool::Sticker);
    const std::string good = path("My badge.png");
    RgbaBitmap picture(400, 100);
    for (std::size_t i = 3; i < picture.byte_size(); i += 4) picture.pixels[i] = 255;
    Result<std::vector<std::uint8_t>> png = encode_png(picture);
    ASSERT_TRUE(png);
    ASSERT_TRUE(write_file_atomic(good, *png));
    add_sticker_file(app(), good);
    ASSERT_EQ(app().document.layers.size(), 2u);
    EXPECT_EQ(app().document.layers.back().name, "My badge");
    const std::string bad = path("broken.png");
    std::ofstream(bad) << "not a picture";
    add_sticker_file(app(), bad);
    add_sticker_file(app(), path("missing.png"));
    EXPECT_EQ(app().document.layers.size(), 2u);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
}

// "From file" tells what is wrong with the chosen file as opening it would: a file that does not
// load is named with the reason in the status toast and adds nothing; a damaged JPEG whose data
// ends early is added with the damaged-file note.
TEST_F(PenToolTest, AStickerFileThatIsBrokenOrDamagedSaysSo) {
    app().screen = Screen::Editor;
    open_tool(app(), Tool::Sticker);
    const std::string bad = path("broken.png"), missing = path("missing.png");
    std::ofstream(bad) << "not a picture";
    // The reasons come from the picture loader, as on the command line and the other routes.
    auto reason = [](const std::string& file) {
        Result<RgbaBitmap> r = load_image_file(file);
        return r.ok() ? std::string("(it loads)") : r.error();
    };
    struct Case {
        std::string file;
        std::string status;  // "before" when nothing is said
        std::size_t layers;  // after the pick
    } cases[] = {
        {bad, "Could not open: " + reason(bad), 1},
        {missing, "Could not open: " + reason(missing), 1},
        {jpeg("cut.jpg", 128, 0.75), std::string(kPartlyReadPicture), 2},
        {picture("whole.png"), "before", 3},
    };
    for (const Case& c : cases) {
        app().set_status("before");
        add_sticker_file(app(), c.file);
        EXPECT_EQ(app().status_text, c.status) << c.file;
        EXPECT_EQ(app().document.layers.size(), c.layers) << c.file;
        harness_->run_frames(20);
        EXPECT_FALSE(testing_support::painted_shapes(im_color(kToastFill)).empty()) << c.file;
    }
    EXPECT_EQ(app().document.layers[1].name, "cut");
}

TEST(StickerGrid, ACategoryShowsItsStickersInThumbnailOrder) {
    std::vector<std::pair<std::string, Texture>> thumbs;
    for (const char* n : {"a", "b", "c", "d"}) thumbs.emplace_back(n, Texture{});
    const std::vector<std::string_view> names{"d", "b", "zz"};
    EXPECT_EQ(stickers_shown(thumbs, names), (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(stickers_shown(thumbs, {}).empty());
}

}  // namespace
}  // namespace vx
