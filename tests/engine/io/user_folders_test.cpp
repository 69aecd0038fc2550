// The desktop's user folders: which answer of the desktop is taken, and the picture folders and
// their album names on a desktop whose folders are not the English ones.
#include "engine/io/user_folders.hpp"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/io/picture_scan.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

UserFolderLookup answers(std::map<UserFolder, std::string> set) {
    return [set](UserFolder f) -> std::optional<std::string> {
        auto it = set.find(f);
        if (it == set.end()) return std::nullopt;
        return it->second;
    };
}

TEST(UserFolders, TheDesktopsAnswerElseTheEnglishFolder) {
    struct Case {
        std::optional<std::string> answer;
        const char* folder;
    } cases[] = {
        {"/home/u/Bilder", "/home/u/Bilder"}, {"/media/photos", "/media/photos"}, {std::nullopt, "/home/u/Pictures"},
        {"Bilder", "/home/u/Pictures"},   // not absolute: not a folder the desktop can mean
        {"/home/u", "/home/u/Pictures"},  // the home folder itself: switched off
        {"/home/u/", "/home/u/Pictures"},     {"/home/u/./", "/home/u/Pictures"},
    };
    for (const Case& c : cases) {
        const UserFolderLookup lookup = [&](UserFolder) { return c.answer; };
        EXPECT_EQ(user_folder_in(UserFolder::Pictures, "/home/u", lookup), c.folder) << c.answer.value_or("(none)");
    }
    EXPECT_EQ(user_folder_in(UserFolder::Desktop, "/home/u", {}), "/home/u/Desktop");
    EXPECT_EQ(user_folder_in(UserFolder::Downloads, "/home/u", {}), "/home/u/Downloads");
    EXPECT_EQ(user_folder_in(UserFolder::Videos, "/home/u", {}), "/home/u/Videos");
}

class LocalisedHome : public test::TempFolderTest {};

TEST_F(LocalisedHome, PictureFoldersFollowTheDesktopsFolders) {
    using L = std::vector<std::string>;
    const std::string home = path("home");
    for (const char* d : {"home/Bilder", "home/Pictures", "home/Schreibtisch", "home/Videos/Captures",
                          "home/Filme/Captures", "home/OneDrive/Pictures"})
        fs::create_directories(dir_ / d);
    // Downloads land on the desktop: that folder is walked once.
    const auto german = answers({{UserFolder::Pictures, home + "/Bilder"},
                                 {UserFolder::Desktop, home + "/Schreibtisch"},
                                 {UserFolder::Downloads, home + "/Schreibtisch/"},
                                 {UserFolder::Videos, home + "/Filme"}});
    EXPECT_EQ(picture_folders_from(nullptr, nullptr, home.c_str(), german),
              (L{home + "/Bilder", home + "/OneDrive/Pictures", home + "/Schreibtisch", home + "/Filme/Captures"}));
    // A folder the desktop names but that does not exist is not replaced by the English one.
    const auto missing = answers({{UserFolder::Pictures, home + "/Fotos"}});
    EXPECT_EQ(picture_folders_from(nullptr, nullptr, home.c_str(), missing),
              (L{home + "/OneDrive/Pictures", home + "/Videos/Captures"}));
    // VELUNATRIX_PICTURES still replaces them all.
    EXPECT_EQ(picture_folders_from("/a", nullptr, home.c_str(), german), L{"/a"});

    file("home/Bilder/Urlaub/a.jpg", 200);
    file("home/Bilder/b.png", 100);
    std::vector<std::string> albums;
    for (const ScannedPicture& p : scan_picture_folders(picture_folders_from(nullptr, nullptr, home.c_str(), german)))
        albums.push_back(p.album + ":" + fs::path(p.path).filename().string());
    EXPECT_EQ(albums, (L{"Urlaub:a.jpg", "Bilder:b.png"}));
}

}  // namespace
}  // namespace vx
