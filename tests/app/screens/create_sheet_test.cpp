// The create sheet: its presets and outline sizes, tile and swatch sides, grid rows, the photos
// it shows, the background picture and swatch colours, the new documents, and what a tapped
// photo opens.
#include "app/screens/create_sheet.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/screens/samples.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Checks the create sheet on two levels: the rules for sizes, rows, photo sources and colours are
// called directly with fixed inputs, while the CreateSheetApp tests act on a headless App and read
// the screen, sheet, tool and document it ends up with. Presets are looked up by label, so their
// order in the table does not matter here. Tiles and background choices are taken by index, so
// reordering those tables changes what these tests check.
const CanvasPreset& preset(std::string_view label) {
    for (const CanvasPreset& p : kCanvasPresets)
        if (p.label == label) return p;
    // Marks the test as failed but lets it go on, so a valid reference must still be returned: the
    // first preset stands in.
    ADD_FAILURE() << label;
    return kCanvasPresets[0];
}

// The longer side becomes 36 and the other is scaled by the same factor: A4 gives 36 * 1654 / 2339
// = 25.457. An exact 4:5 would give 28.8, so the expected 28.793 reflects a preset whose
// whole-pixel sides come only close to that ratio.
TEST(CreateSheet, PresetOutlinesKeepTheAspectWithTheLongerSideAt36) {
    struct Case {
        std::string_view label;
        float w, h;
    } cases[] = {
        {"Square", 36, 36},  {"Portrait 4:5", 28.793f, 36}, {"Story 9:16", 20.25f, 36}, {"Landscape 16:9", 36, 20.25f},
        {"A4", 25.457f, 36},
    };
    for (const Case& c : cases) {
        const auto [w, h] = preset_outline_size(preset(c.label));
        EXPECT_NEAR(w, c.w, 0.001f) << c.label;
        EXPECT_NEAR(h, c.h, 0.001f) << c.label;
    }
    EXPECT_EQ(preset("A4").width, 1654u);
    EXPECT_EQ(preset("A4").height, 2339u);
}

TEST(CreateSheet, SidesCountsAndRows) {
    // The expected widths match a sixth of the content, rounded down and never below 64: 468 / 6 =
    // 78, 608 / 6 = 101.3 gives 101, and 300 / 6 = 50 is raised to 64.
    EXPECT_EQ(create_tile_width(468), 78.0f);  // a 500 px window: content 468
    EXPECT_EQ(create_tile_width(608), 101.0f);
    EXPECT_EQ(create_tile_width(300), 64.0f);
    EXPECT_EQ(create_photo_side(608), 149.0f);
    EXPECT_EQ(background_swatch_side(608), 144.0f);
    EXPECT_EQ(create_tile_count(7, 7), 6u);  // seven tiles: only six drawn
    EXPECT_EQ(create_tile_count(5, 4), 4u);  // one texture short: four
    EXPECT_EQ(create_tile_count(6, 6), 6u);
    using Rows = std::vector<std::size_t>;
    // Full rows come first and the remainder makes a shorter last row, so the slices add up to the
    // photo count. The parentheses around the braced lists keep the macro from splitting them at
    // their commas.
    EXPECT_EQ(photo_grid_slices(7, 3), (Rows{3, 3, 1}));
    EXPECT_EQ(photo_grid_slices(8, 4), (Rows{4, 4}));
    EXPECT_EQ(photo_grid_slices(0, 4), Rows{});
    EXPECT_EQ(photo_grid_slices(2, 0), (Rows{1, 1}));  // at least one column
    EXPECT_EQ(kCreateTiles[3].label, "Backgrounds");
    EXPECT_FALSE(kCreateTiles[4].available);
    EXPECT_FALSE(kCreateTiles[5].available);
}

TEST(CreateSheet, ThePhotosAreTheFirstSixtyEntries) {
    std::vector<PhotoEntry> scanned;
    for (int i = 0; i < 70; ++i)
        scanned.push_back({"A", file_source("/p/" + std::to_string(i)), std::uint64_t(100 - i)});
    // The samples follow the 70 files, so the cut at sixty must drop all of them along with the
    // last ten files.
    for (PhotoEntry& e : sample_loader_slots()) scanned.push_back(e);
    const std::vector<ImageSource> many = create_sheet_sources(scanned);
    ASSERT_EQ(many.size(), 60u);
    EXPECT_EQ(many.front(), file_source("/p/0"));
    EXPECT_EQ(many.back(), file_source("/p/59"));
    // Skipping 66 entries leaves four files and the eight samples, twelve in all, which is under
    // the limit and so kept whole and in order.
    std::vector<PhotoEntry> few(scanned.begin() + 66, scanned.end());
    const std::vector<ImageSource> all = create_sheet_sources(few);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.back(), sample_source(7));
}

TEST(CreateSheet, BackgroundPictureAndSwatchColours) {
    const BackgroundChoice& blue_to_red = kBackgroundChoices[8];
    ASSERT_EQ(blue_to_red.kind, BackgroundChoice::Kind::Gradient);
    const RgbaBitmap g = gradient_preview(1080, 1350, blue_to_red.first, blue_to_red);
    ASSERT_EQ(g.width, 1080u);
    ASSERT_EQ(g.height, 1350u);
    // The top left corner is t = 0, the first colour exactly.
    EXPECT_EQ(g.pixel(0, 0), (Rgba{45, 91, 227, 255}));
    // The last pixel lies just short of t = 1, so red reaches about 223.8 on its way from 45 to
    // 224 and is cut to 223.
    EXPECT_EQ(g.pixel(1079, 1349), (Rgba{223, 80, 58, 255}));  // truncated, never quite the end
    EXPECT_EQ(g.pixel(540, 0), (Rgba{98, 87, 176, 255}));      // t = 0.3
    // Rows come out the same whatever the pool's size.
    RgbaBitmap one;
    // The same picture is made again on a single thread and compared whole with the one from the
    // default pool, so a row that depended on how the work was split would show.
    with_thread_limit(1, [&] { one = gradient_preview(1080, 1350, blue_to_red.first, blue_to_red); });
    EXPECT_TRUE(one == g);

    const BackgroundChoice& ink = kBackgroundChoices[3];
    const RgbaBitmap s = gradient_preview(37, 23, ink.first, ink);
    // ASSERT leaves the test at the first wrong pixel, where EXPECT could report all 851 of them.
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x) ASSERT_EQ(s.pixel(x, y), (Rgba{42, 30, 46, 255}));
    // A zero side yields an empty bitmap.
    EXPECT_TRUE(gradient_preview(0, 5, ink.first, ink).empty());

    EXPECT_EQ(swatch_color(blue_to_red, 0, 0), (Rgba{45, 91, 227, 255}));
    EXPECT_EQ(swatch_color(blue_to_red, 1, 1), (Rgba{224, 80, 58, 255}));
    // Unlike the full picture, the swatch rounds: halfway the channels are 134.5, 85.5 and 142.5,
    // which truncation would turn into 134, 85 and 142.
    EXPECT_EQ(swatch_color(blue_to_red, 0.5f, 0.5f), (Rgba{135, 86, 143, 255}));  // rounded at t = 0.5
    EXPECT_EQ(swatch_color(blue_to_red, 2, 2), (Rgba{224, 80, 58, 255}));         // t clamped
    // A choice with a single colour ignores the position.
    EXPECT_EQ(swatch_color(ink, 0.3f, 0.9f), ink.first);
}

class CreateSheetApp : public test::ShellTest {};

TEST_F(CreateSheetApp, NewDrawingAndNewBackground) {
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        // The last argument decides whether the Draw tool opens with the new document. The second
        // call below passes false while Draw is still open from this one, so it also shows that
        // the tool is left.
        new_drawing(app, 1152, 2048, Rgba{255, 255, 255, 255}, true);
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.document_name, "Drawing");
        EXPECT_EQ(app.document.width, 1152u);
        EXPECT_EQ(app.document.height, 2048u);
        ASSERT_FALSE(app.document.layers.empty());  // Draw may add its own layer above
        EXPECT_EQ(app.document.layers[0].name, "Background");
        EXPECT_EQ(app.document.layers[0].kind, LayerKind::Background);
        EXPECT_EQ(app.tool, Tool::Draw);
        new_drawing(app, 64, 64, Rgba{0, 0, 0, 255}, false);
        EXPECT_EQ(app.tool, Tool::None);
    }
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        // Opened first, so that Sheet::None below proves the call closed it.
        app.sheet = Sheet::Background;
        const BackgroundChoice& c = kBackgroundChoices[11];
        new_background(app, c.first, c);
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.sheet, Sheet::None);
        EXPECT_EQ(app.document_name, "Background");
        EXPECT_EQ(app.document.width, 1080u);
        EXPECT_EQ(app.document.height, 1350u);
        ASSERT_EQ(app.document.layers.size(), 1u);
        EXPECT_EQ(app.document.layers[0].name, "Background");
        EXPECT_EQ(app.document.layers[0].kind, LayerKind::Background);
        ASSERT_TRUE(app.document.layers[0].bitmap);
        // The corner holds the first colour whether the choice is plain or a gradient, since a
        // gradient starts there at t = 0.
        EXPECT_EQ(app.document.layers[0].bitmap->pixel(0, 0), c.first);
        EXPECT_EQ(app.tool, Tool::None);
    }
}

// A photo of the grid opens as a new document; a project file shown there opens as a project,
// as it would from the command line, and over unsaved work only after the discard dialog.
TEST_F(CreateSheetApp, ATappedPhotoOrProjectOpens) {
    const std::string project = (root() / "plan.vnp").string();
    // The file serves both project blocks below. Its width of 64 tells it apart from the 1080 wide
    // document a fresh App starts with.
    ASSERT_TRUE(save_project(Document::new_filled(64, 48, Rgba{1, 2, 3, 255}), project).ok());
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        app.sheet = Sheet::Create;
        // A tool left waiting from an earlier picker must not open with the tapped photo, hence
        // the check for Tool::None.
        app.picker_then_tool = Tool::Effects;
        open_create_sheet_photo(app, sample_source(1));
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.sheet, Sheet::None);
        EXPECT_EQ(app.tool, Tool::None);
        EXPECT_EQ(app.document_name, kSamplePhotos[1].title);
    }
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        app.sheet = Sheet::Create;
        open_create_sheet_photo(app, file_source(project));
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.document.width, 64u);
        EXPECT_EQ(app.project_path, project);
        // The document takes the file's name without folder or extension.
        EXPECT_EQ(app.document_name, "plan");
    }
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        app.unsaved = true;
        open_create_sheet_photo(app, file_source(project));
        EXPECT_EQ(app.sheet, Sheet::Discard);
        // Until the dialog is answered, the old document stays in place and the project only
        // waits.
        EXPECT_EQ(app.document.width, 1080u);
        Frame f;
        // The answer is handed over directly instead of by clicking the dialog's button; Discard
        // then opens the waiting project.
        app.apply_discard_answer(f, DiscardAnswer::Discard);
        EXPECT_EQ(app.document.width, 64u);
    }
}

}  // namespace
}  // namespace vx
