// Settings files and folders, their exact formats and fallbacks, and the small services that
// live beside them.
#include "app/shell/settings.hpp"

#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "engine/io/image_io.hpp"
#include "engine/io/json.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Pins down where settings live, what their text files hold and what bad input turns into, then
// checks small helpers for save folders, labels, time stamps, masks and pictures. The base fixture
// gives each test a fresh folder, so nothing is stored until the test stores it. Reading is tested
// by putting raw text in place with write_setting and calling the read functions; writing is
// tested by calling the save functions and looking at the raw text with read_setting. Pure parsers
// and formatters are called directly, mostly over tables of cases.
class Settings : public test::ShellTest {
protected:
    // The content is not a picture. The recent list tests need a path that exists, because
    // read_recent drops entries whose file is gone.
    std::string make_file(const std::string& name) {
        fs::path p = root() / name;
        std::ofstream(p) << "x";
        return p.string();
    }
};

TEST_F(Settings, FolderFollowsTheEnvironmentInOrder) {
    {
        // The fixture has already set XDG_CONFIG_HOME, so this answer also proves that APPDATA
        // comes first.
        test::ScopedEnv a("APPDATA", "/tmp/appdata");
        EXPECT_EQ(config_dir(), "/tmp/appdata/Velunatrix");
    }
    {
        test::ScopedEnv x("XDG_CONFIG_HOME", "/tmp/xdg");
        EXPECT_EQ(config_dir(), "/tmp/xdg/Velunatrix");
    }
    {
        test::ScopedEnv x("XDG_CONFIG_HOME", nullptr);
        test::ScopedEnv h("HOME", "/tmp/home");
        EXPECT_EQ(config_dir(), "/tmp/home/.config/Velunatrix");
    }
    {
        // An empty value would put settings into whatever folder the program started in.
        test::ScopedEnv x("XDG_CONFIG_HOME", "");
        test::ScopedEnv h("HOME", "/tmp/home");
        EXPECT_EQ(config_dir(), "/tmp/home/.config/Velunatrix");
    }
    {
        // With APPDATA already unset by the fixture, no source for a folder is left. Readers must
        // then give their defaults and savers must do nothing, without failing.
        test::ScopedEnv x("XDG_CONFIG_HOME", nullptr);
        test::ScopedEnv h("HOME", nullptr);
        EXPECT_EQ(config_dir(), std::nullopt);
        EXPECT_EQ(read_appearance(), ThemeMode::Dark);
        EXPECT_TRUE(read_recent().empty());
        EXPECT_EQ(read_window_geometry(), std::nullopt);
        save_appearance(1);  // nowhere to write: ignored
    }
    // The overrides have ended here, so this looks in the fixture's own folder: the save made
    // without a folder must not have landed there either.
    EXPECT_FALSE(fs::exists(settings_folder() / "appearance.txt"));
}

TEST_F(Settings, AppearanceText) {
    struct Case {
        const char* text;
        ThemeMode mode;
    };
    // Surrounding blanks and a plus sign are accepted. A number a little past the last mode, 7,
    // becomes System, while 300 falls back to Dark just as text without a number does.
    const Case cases[] = {{"0", ThemeMode::Dark},     {"1", ThemeMode::Light},  {"1\n", ThemeMode::Light},
                          {" 2 ", ThemeMode::System}, {"7", ThemeMode::System}, {"300", ThemeMode::Dark},
                          {"abc", ThemeMode::Dark},   {"", ThemeMode::Dark},    {"+1", ThemeMode::Light}};
    for (const Case& c : cases) EXPECT_EQ(parse_appearance(c.text), c.mode) << c.text;
}

TEST_F(Settings, AppearanceRoundTripAndBrokenFile) {
    EXPECT_EQ(read_appearance(), ThemeMode::Dark);
    save_appearance(2);
    EXPECT_EQ(read_setting("appearance.txt"), "2");
    EXPECT_EQ(read_appearance(), ThemeMode::System);
    // The leading 1 alone would mean Light, so Dark shows that one invalid byte rejects the whole
    // file instead of being skipped.
    write_setting("appearance.txt", "1\xFF");  // not UTF-8
    EXPECT_EQ(read_appearance(), ThemeMode::Dark);
}

TEST_F(Settings, OversizedFilesAreIgnoredBeforeTheyAreRead) {
    // "1" padded with spaces would read as Light; past 1 MiB it is not read at all. A sparse
    // file of 600 MB costs no disk, and shows that nothing of it is loaded.
    write_setting("appearance.txt", "1" + std::string(kMaxSettingsFileBytes, ' '));
    // Capturing has to start before the read, since the read itself prints the warning that is
    // checked below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_appearance(), ThemeMode::Dark);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("appearance.txt"), std::string::npos) << said;
    EXPECT_NE(said.find("larger than 1 MiB"), std::string::npos) << said;
    // The file was one byte over the limit: the digit plus kMaxSettingsFileBytes spaces. Cutting
    // off the last space leaves exactly the limit, with the digit still in front.
    fs::resize_file(settings_folder() / "appearance.txt", kMaxSettingsFileBytes);
    EXPECT_EQ(read_appearance(), ThemeMode::Light);  // exactly 1 MiB is still read
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the file is stretched. The text is valid geometry, so the missing result below can come
        // only from the size.
        std::ofstream(settings_folder() / "window.txt") << "maximized 0\nw 900\nh 700\n";
        fs::resize_file(settings_folder() / "window.txt", 600u << 20);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_window_geometry(), std::nullopt);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("window.txt"), std::string::npos);
    }
}

TEST_F(Settings, RecentListReading) {
    std::vector<std::string> existing;
    for (int i = 0; i < 10; ++i) existing.push_back(make_file("f" + std::to_string(i) + ".png"));
    std::string text;
    // The entry at index 2 ends in a carriage return and is followed by a blank line. Neither may
    // spoil a path or use up one of the eight places.
    for (std::size_t i = 0; i < existing.size(); ++i) text += existing[i] + (i == 2 ? "\r\n\n" : "\n");
    write_setting("recent.txt", text);
    std::vector<std::string> got = read_recent();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front(), existing[0]);
    EXPECT_EQ(got.back(), existing[7]);

    // A deleted file in the middle is skipped and the next one moves up.
    fs::remove(existing[1]);
    // Ten entries are stored, so after f1 is gone the result is f0 and f2 to f8. The limit of
    // eight therefore counts files that exist, not lines read.
    got = read_recent();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[1], existing[2]);
    EXPECT_EQ(got[7], existing[8]);
}

TEST_F(Settings, SaveRecentMovesToFrontKeepsEightAndStoresAbsolutePaths) {
    std::vector<std::string> list;
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        files.push_back(make_file("p" + std::to_string(i) + ".jpg"));
        save_recent(list, files.back());
    }
    // Nine saves with room for eight leave p8 down to p1, newest first; p0 has dropped off the
    // end.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front(), files[8]);
    // The entry at position 5 moves to the front, given with a doubled separator.
    std::string again = list[5];
    std::string spelled = again;
    // The last separator is doubled, so the string differs from the stored one while naming the
    // same file. Comparing plain strings would add a second entry and push out the oldest.
    spelled.insert(spelled.rfind('/'), "/");
    save_recent(list, spelled);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const std::string& e) { return same_path(e, again); }), 1);
    EXPECT_TRUE(same_path(list.front(), again));

    std::string joined;
    // Newlines stand between entries, with none after the last, and the file has the same order as
    // the list in memory.
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? "\n" : "") + list[i];
    EXPECT_EQ(read_setting("recent.txt"), joined);

    // A relative path is stored as an absolute one, so it still opens from another folder.
    std::vector<std::string> rel;
    // This file is never created, so saving does not depend on the path existing.
    save_recent(rel, "some/relative.png");
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_EQ(rel[0].front(), '/');
    EXPECT_TRUE(rel[0].ends_with("some/relative.png"));
}

TEST_F(Settings, SettingsWritesLeaveNoTemporaryFiles) {
    save_appearance(1);
    save_window_geometry(WindowGeometry{});
    std::vector<std::string> list;
    // The picture goes to the test's root, outside the settings folder, and so does not add to the
    // count below.
    save_recent(list, make_file("a.png"));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(settings_folder())) {
        ++files;
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    // One file each for appearance, window geometry and the recent list. The exact count also
    // catches a leftover whose name lacks the .tmp mark.
    EXPECT_EQ(files, 3u);
}

TEST_F(Settings, WindowGeometryParsing) {
    struct Case {
        const char* text;
        std::optional<WindowGeometry> geometry;
    };
    // Builds an expected geometry; a coordinate left out stays absent, which is not the same as 0.
    auto g = [](float w, float h, bool max, std::optional<float> x = {}, std::optional<float> y = {}) {
        WindowGeometry r;
        r.w = w;
        r.h = h;
        r.maximized = max;
        r.x = x;
        r.y = y;
        return r;
    };
    // Missing or unreadable values fall back to 1200 x 800, maximized. Sizes are raised to at
    // least 800 x 600, so "w 500" gives 800, and so do nan and -inf for their minimums. A later
    // bad line clears an earlier good one, as the second x does. An unknown key with a value still
    // yields a geometry, but a lone word yields none.
    const Case cases[] = {
        {"maximized 0\nw 1000\nh 700\nx 50\ny 60\n", g(1000, 700, false, 50.0f, 60.0f)},
        {"w 500\n", g(800, 800, true)},
        {"h abc\n", g(1200, 800, true)},
        {"x 10\n", g(1200, 800, true, 10.0f)},
        {"maximized yes\n", g(1200, 800, true)},
        {"x 10\nx what\n", g(1200, 800, true)},
        {"w  1300.5   extra words\r\n", g(1300.5f, 800, true)},
        {"hello\n", std::nullopt},
        {"", std::nullopt},
        {"w nan\nh -inf\n", g(800, 600, true)},
        {"colour red\n", g(1200, 800, true)},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_window_geometry(c.text), c.geometry) << c.text;
}

TEST_F(Settings, WindowGeometryWriting) {
    WindowGeometry g;
    g.w = 1200;
    g.h = 812.5f;
    g.maximized = false;
    g.x = 100.0f;
    // With x set and y absent, neither is written: a position is stored as a pair or not at all.
    EXPECT_EQ(format_window_geometry(g), "maximized 0\nw 1200\nh 812.5\n");
    g.y = -8.0f;
    EXPECT_EQ(format_window_geometry(g), "maximized 0\nw 1200\nh 812.5\nx 100\ny -8\n");
    save_window_geometry(g);
    // The values lie within the parser's limits, so they come back unchanged, including the
    // negative y.
    EXPECT_EQ(read_window_geometry(), g);
    // The short form 0.1 is expected, not the longer decimal expansion of the nearest float, and
    // large values appear without an exponent.
    EXPECT_EQ(json::format_f32_plain(0.1f), "0.1");
    EXPECT_EQ(json::format_f32_plain(16777216.0f), "16777216");
}

TEST_F(Settings, GeometryEqualityTreatsAbsentCoordinates) {
    WindowGeometry a, b;
    EXPECT_TRUE(window_geometry_eq(a, b));
    // A coordinate of 0 is a real position and must differ from an absent one.
    a.x = 0.0f;
    EXPECT_FALSE(window_geometry_eq(a, b));
    b.x = 0.0f;
    // Both x values are now equal, so the width, one more than the default 1200, is the sole
    // difference.
    b.w = 1201;
    EXPECT_FALSE(window_geometry_eq(a, b));
}

TEST_F(Settings, SaveFolder) {
    {
        test::ScopedEnv s("VELUNATRIX_SAVE_DIR", "/data/out");
        EXPECT_EQ(save_dir(), "/data/out");
    }
    // Held until the test ends, because the variable would win over the sources tried below.
    // USERPROFILE and then HOME are removed the same way, one step down the order at a time.
    test::ScopedEnv s("VELUNATRIX_SAVE_DIR", nullptr);
    {
        test::ScopedEnv u("USERPROFILE", "/users/me");
        EXPECT_EQ(save_dir(), "/users/me/Pictures/Velunatrix");
    }
    test::ScopedEnv u("USERPROFILE", nullptr);
    {
        test::ScopedEnv h("HOME", "/home/me");
        EXPECT_EQ(save_dir(), "/home/me/Pictures/Velunatrix");
    }
    test::ScopedEnv h("HOME", nullptr);
    EXPECT_EQ(save_dir(), "./Pictures/Velunatrix");
    {
        // A desktop whose pictures live elsewhere: the product folder goes there, and
        // VELUNATRIX_SAVE_DIR still wins over it.
        test::ScopedEnv home("HOME", "/home/me");
        test::ScopedEnv xdg("XDG_PICTURES_DIR", "/home/me/Bilder");
        EXPECT_EQ(save_dir(), "/home/me/Bilder/Velunatrix");
        // With an empty argument the result comes from HOME, although XDG_PICTURES_DIR is set at
        // this moment.
        EXPECT_EQ(save_dir_in({}), "/home/me/Pictures/Velunatrix");
        test::ScopedEnv s2("VELUNATRIX_SAVE_DIR", "/data/out");
        EXPECT_EQ(save_dir(), "/data/out");
    }
}

TEST_F(Settings, Base36) {
    EXPECT_EQ(to_base36(0), "0");
    EXPECT_EQ(to_base36(35), "z");
    EXPECT_EQ(to_base36(36), "10");
    // The leading digit is s, 28, because 28 x 36^5 = 1693052928 is the largest such multiple that
    // fits.
    EXPECT_EQ(to_base36(1700000000), "s44we8");
    std::string now = timestamp_base36();
    // Six digits begin at 36^5 = 60466176.
    EXPECT_GE(now.size(), 6u);
    EXPECT_EQ(now.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

TEST_F(Settings, PathStemLabel) {
    struct Case {
        const char* path;
        const char* label;
    };
    // Just the last extension is removed, a leading dot is part of the name, and a trailing slash
    // is ignored. Paths without a usable last name become Untitled. An invalid byte is replaced by
    // U+FFFD, written here as its three UTF-8 bytes.
    const Case cases[] = {
        {"/photos/beach.final.jpg", "beach.final"},
        {"holiday.jpg", "holiday"},
        {"/home/u/.profile", ".profile"},
        {"/a/b/", "b"},
        {"/", "Untitled"},
        {"/a/..", "Untitled"},
        {"", "Untitled"},
        {"noext", "noext"},
        {"/x/bad\xFF.png", "bad\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(path_stem_label(c.path), c.label) << c.path;
}

TEST_F(Settings, InvertedMaskCopy) {
    // The image has two pixels but three bytes of data. The pixels become 255 - 0 = 255 and 255 -
    // 200 = 55.
    GrayImage m{2, 1, {0, 200, 77}};
    GrayImage inv = inverted_mask_copy(m);
    EXPECT_EQ(inv.width, 2u);
    EXPECT_EQ(inv.data, (std::vector<std::uint8_t>{255, 55, 77}));  // the byte past the image is copied
}

TEST_F(Settings, DecodeImageBytes) {
    RgbaBitmap pic = RgbaBitmap::filled(3, 2, Rgba{10, 20, 30, 128});
    auto png = encode_png(pic);
    ASSERT_TRUE(png.ok());
    auto back = decode_image_bytes(png.value());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, pic);
    std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
    EXPECT_FALSE(decode_image_bytes(junk).has_value());
    // Twenty bytes keep the PNG signature but end inside the header chunk, so a check of the
    // signature alone would not be enough to refuse this input.
    std::vector<std::uint8_t> cut(png->begin(), png->begin() + 20);
    EXPECT_FALSE(decode_image_bytes(cut).has_value());
}

}  // namespace
}  // namespace vx
