// The Drive tab: which save-folder entries are listed, their order, the recent files after
// them, the grid's columns, and taps on a tile and on the empty state's button.
#include "app/screens/drive.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "engine/core/assets.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {
namespace fs = std::filesystem;

// Fixture whose save folder sits inside the test's own root. Nothing creates it up front, so a
// test that calls neither `file` nor `create_directories` has no folder.
class Drive : public test::ShellTest {
protected:
    fs::path folder() const { return root() / "save"; }
    // A file in the save folder modified at `seconds` since 1970.
    std::string file(const std::string& name, std::int64_t seconds) {
        fs::create_directories(folder());
        const fs::path p = folder() / name;
        // The temporary stream closes at the end of this statement, before the time is set below;
        // a later write would replace that time with the current one.
        std::ofstream(p) << "x";
        const auto t = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
        fs::last_write_time(p, t);
        return p.string();
    }
    static std::vector<std::string> names(const std::vector<DriveEntry>& list) {
        std::vector<std::string> out;
        for (const DriveEntry& e : list) out.push_back(fs::path(e.path).filename().string());
        return out;
    }
};

// Only membership is checked here. `.png` drops out because a name that is just a leading dot and
// letters has no extension, while `a.PNG` shows that case is ignored. Time 0 is still listed, -5
// is not.
TEST_F(Drive, FilterKeepsRegularPictureAndProjectFilesFrom1970) {
    file("a.PNG", 100);
    file("b.vnp", 200);
    file("c.vxproj", 300);
    file(".png", 400);
    file("notes.txt", 500);
    file("noext", 600);
    file("old.jpg", -5);
    file("epoch.webp", 0);
    fs::create_directories(folder() / "album.jpg");  // a folder named like a picture
    // A link counts by what it points to: this one reaches a regular file and is listed, the next
    // has no target and is not.
    fs::create_symlink(folder() / "a.PNG", folder() / "link.gif");
    fs::create_symlink(folder() / "missing.png", folder() / "dangling.png");
    const std::vector<DriveEntry> list = drive_listing(folder().string(), {});
    std::vector<std::string> got = names(list);
    // Sorted by name so the comparison does not depend on listing order, which the next test
    // covers.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a.PNG", "b.vnp", "c.vxproj", "epoch.webp", "link.gif"}));
    for (const DriveEntry& e : list) {
        if (e.path.ends_with("b.vnp")) {
            EXPECT_EQ(e.modified, 200u);
        }
    }
}

TEST_F(Drive, NewestFirstEqualSecondsInFolderOrderThenRecentFiles) {
    file("one.png", 1000);
    file("two.png", 1000);
    file("three.png", 1000);
    const std::string newest = file("new.jpg", 1001);
    const std::string inside = file("old.jpg", 10);
    // The folder's own order among the equal times.
    std::vector<std::string> listed;
    // Directory iteration order is unspecified, so the expected order of the three files at 1000
    // is read from the folder instead of written down.
    for (const auto& e : fs::directory_iterator(folder())) {
        const std::string n = e.path().filename().string();
        if (n != "new.jpg" && n != "old.jpg") listed.push_back(n);
    }
    const std::string elsewhere = (root() / "elsewhere" / "trip.vnp").string();
    // A recent path inside the folder is found again even when spelt with extra separators.
    const std::string inside_spelt = (folder().string() + "//old.jpg");
    // `old.jpg` must appear once, at its place by time (10, after the 1000s), and not again among
    // the recent files.
    const std::vector<DriveEntry> list = drive_listing(folder().string(), {elsewhere, inside_spelt});
    std::vector<std::string> expected{"new.jpg"};
    expected.insert(expected.end(), listed.begin(), listed.end());
    expected.push_back("old.jpg");
    expected.push_back("trip.vnp");
    EXPECT_EQ(names(list), expected);
    // `trip.vnp` was never created, yet it is listed with its path unchanged and a time of 0.
    EXPECT_EQ(list.back(), (DriveEntry{elsewhere, 0}));
    EXPECT_EQ(list.front().path, newest);
}

TEST_F(Drive, UnreadableFolderListsOnlyRecentFiles) {
    EXPECT_TRUE(drive_listing((root() / "nope").string(), {}).empty());
    EXPECT_EQ(drive_listing((root() / "nope").string(), {"/x/y.png"}), (std::vector<DriveEntry>{{"/x/y.png", 0}}));
}

// The widths fit 8-wide gaps, rounded down: at 480, (480 - 16) / 3 = 154.67 gives 154. At 0 the
// sum would be negative, so the tile stays 1 wide.
TEST(DriveGrid, ColumnsAndTileWidth) {
    struct Case {
        float width;
        int columns;
        float tile;
    } cases[] = {{319, 2, 155}, {320, 2, 156}, {480, 3, 154}, {1600, 8, 193}, {2000, 8, 243}, {0, 2, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(drive_columns(c.width), c.columns) << c.width;
        EXPECT_FLOAT_EQ(drive_tile_width(c.width, c.columns), c.tile) << c.width;
    }
    // A NaN width must still give a usable count, here the same 2 as the narrowest rows.
    EXPECT_EQ(drive_columns(std::nanf("")), 2);
    // The label is the file name with its extension; the byte that is not valid UTF-8 becomes the
    // replacement character.
    EXPECT_EQ(drive_file_label("/a/b/Trip \xff.png"), "Trip \uFFFD.png");
}

TEST_F(Drive, TileOpensItsFileAndTheEmptyStateOpensTheCreateSheet) {
    // Set before either harness starts and kept for both, so each Drive tab lists this test's
    // folder.
    test::ScopedEnv save("VELUNATRIX_SAVE_DIR", folder().c_str());
    {
        fs::create_directories(folder());
        HeadlessHarness h(parse_arguments({"--screen", "drive"}).options, 1280, 800);
        h.run_frames(3);
        h.click_at(640, 351);  // "Start editing" under the empty state
        h.run_frames(3);
        EXPECT_EQ(h.app().sheet, Sheet::Create);
    }
    {
        // Real picture bytes are needed because the tap opens the file in the editor; the
        // one-letter files from `file` only suit listing tests.
        const auto bytes = asset("samples/beach.jpg");
        std::ofstream(folder() / "Sample.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    HeadlessHarness h(parse_arguments({"--screen", "drive"}).options, 1280, 800);
    h.run_frames(3);
    h.click_at(118, 200);  // the first tile
    h.run_frames(3);
    EXPECT_EQ(h.app().screen, Screen::Editor);
    // The document takes the file's name without `.jpg`.
    EXPECT_EQ(h.app().document_name, "Sample");
}

}  // namespace
}  // namespace vx
