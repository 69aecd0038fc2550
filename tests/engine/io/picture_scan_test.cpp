// The picture-folder scan over real folder trees built under the temporary folder: what is taken
// and skipped, album names by level, depth and entry limits, links, order by time.
#include "engine/io/picture_scan.hpp"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>

#include <gtest/gtest.h>

#include "engine/io/codec.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "engine/io/zip_archive.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Gives the disk tests a suite name of their own. The base class supplies dir_, path() and file(),
// whose number becomes the file's modification time.
class PictureScan : public test::TempFolderTest {};

// Joins album and file name into one string, so a single comparison checks selection, album naming
// and order together.
std::vector<std::string> names(const std::vector<ScannedPicture>& v) {
    std::vector<std::string> out;
    for (const ScannedPicture& e : v) out.push_back(e.album + ":" + fs::path(e.path).filename().string());
    return out;
}

// The last extension decides, in either letter case. A name that is nothing but an extension
// (".png") has no stem and is refused, and a trailing dot leaves an empty extension, so
// "archive.jpg." is refused too.
TEST(PictureScanText, FileNamesAndExtensions) {
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {{"IMG.JPG", true}, {"photo.Webp", true}, {"old.TIFF", true},   {"a.jpeg", true},
                 {"b.png", true},   {"c.bmp", true},      {"d.gif", true},      {"e.tif", true},
                 {"p.vnp", true},   {"q.VXPROJ", true},   {"notes.txt", false}, {"png", false},
                 {".png", false},   {"x.png.txt", false}, {"x.", false},        {"archive.jpg.", false}};
    for (const Case& c : cases) EXPECT_EQ(is_picture_file_name(c.name), c.taken) << c.name;
}

TEST(PictureScanText, PathListsAndAlbumNames) {
    using L = std::vector<std::string>;
    // Semicolons separate the paths, and quotes protect a semicolon inside one and are then
    // removed. Empty pieces are kept, so even an empty text yields one empty path.
    EXPECT_EQ(split_path_list("D:\\Photos;E:\\Shots"), (L{"D:\\Photos", "E:\\Shots"}));
    EXPECT_EQ(split_path_list(""), (L{""}));
    EXPECT_EQ(split_path_list("a;;b"), (L{"a", "", "b"}));
    EXPECT_EQ(split_path_list("\"x;y\";z"), (L{"x;y", "z"}));

    // The album is the last path component, with either slash as separator and a trailing one
    // ignored. When no component is left, the name falls back to "Photos".
    EXPECT_EQ(folder_album_name("D:\\Photos"), "Photos");
    EXPECT_EQ(folder_album_name("E:\\Shots"), "Shots");
    EXPECT_EQ(folder_album_name("/home/u/Pictures/"), "Pictures");
    EXPECT_EQ(folder_album_name("/home/u/OneDrive/Pictures"), "Pictures");
    EXPECT_EQ(folder_album_name("/"), "Photos");
    EXPECT_EQ(folder_album_name(""), "Photos");
}

TEST_F(PictureScan, FolderListFromTheVariableOrTheHomeFolder) {
    using L = std::vector<std::string>;
    // A list from the variable is taken as it stands: neither folder has to exist. The home
    // folder's subfolders, below, are listed only when they are there.
    EXPECT_EQ(picture_folders_from("/a;/b", "/nowhere", "/nowhere"), (L{"/a", "/b"}));
    EXPECT_EQ(picture_folders_from("", path("").c_str(), nullptr), (L{""}));  // set but empty: one empty path

    fs::create_directories(dir_ / "home" / "Pictures");
    fs::create_directories(dir_ / "home" / "Videos" / "Captures");
    // Desktop exists here as a regular file, which shows that a candidate must be a folder and not
    // just a name that exists.
    std::ofstream(dir_ / "home" / "Desktop") << "not a folder";
    const std::string home = path("home");
    EXPECT_EQ(picture_folders_from(nullptr, nullptr, home.c_str()), (L{home + "/Pictures", home + "/Videos/Captures"}));
    // USERPROFILE wins over HOME.
    EXPECT_EQ(picture_folders_from(nullptr, "/no/such/profile", home.c_str()), L{});
    EXPECT_EQ(picture_folders_from(nullptr, nullptr, nullptr), L{});
}

// The unwanted files get late times on purpose: notes.txt and the hidden ones at 999 and the too
// deep y.jpg at 400 would head the list if the scan let them in.
TEST_F(PictureScan, WalkTakesPicturesAndNamesAlbumsByTheirFolder) {
    file("Pictures/b.png", 100);
    file("Pictures/2024/Trip/a.jpg", 300);
    file("Pictures/1/2/3/x.jpg", 200);
    file("Pictures/1/2/3/4/y.jpg", 400);  // level 4: too deep
    file("Pictures/IMG.JPG", 50);
    file("Pictures/photo.Webp", 50);
    file("Pictures/old.TIFF", 50);
    file("Pictures/p.vnp", 10);
    file("Pictures/notes.txt", 999);
    file("Pictures/.hidden.jpg", 999);
    file("Pictures/.thumbnails/t.jpg", 999);
    fs::create_directories(dir_ / "Pictures" / "folder.jpg");  // a folder with a picture's name
    file("OneDrive/Pictures/c.png", 250);

    auto entries = scan_picture_folders({path("Pictures"), path("OneDrive/Pictures")});
    // The newest comes first across both roots, so c.png (250) from the second folder lands
    // between a.jpg (300) and x.jpg (200). The three files at 50 follow in name order. An album is
    // named after the folder directly holding the file, hence "Trip" and "3" and not "2024" or
    // "1".
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{"Trip:a.jpg", "Pictures:c.png", "3:x.jpg", "Pictures:b.png", "Pictures:IMG.JPG",
                                        "Pictures:old.TIFF", "Pictures:photo.Webp", "Pictures:p.vnp"}));
    EXPECT_EQ(entries[0].modified, 300u);
    EXPECT_EQ(entries[0].path, path("Pictures/2024/Trip/a.jpg"));
}

TEST_F(PictureScan, LinksToFoldersAreNotFollowedAndOnlyRegularFilesCount) {
    file("Pictures/real.png", 5);
    file("Elsewhere/far.png", 6);
    // This link points at its own parent, so a walk that followed it would meet real.png again
    // under loop. The next one leads out of the scanned tree, where far.png would betray it.
    fs::create_directory_symlink(dir_ / "Pictures", dir_ / "Pictures" / "loop");
    fs::create_directory_symlink(dir_ / "Elsewhere", dir_ / "Pictures" / "away");
    // A link to a regular file does count and keeps its own name. The dangling link after it has a
    // picture's name but no file behind it.
    fs::create_symlink(dir_ / "Pictures" / "real.png", dir_ / "Pictures" / "alias.png");
    fs::create_symlink(dir_ / "missing.png", dir_ / "Pictures" / "dangling.png");
    // A pipe with a picture's name must be passed over by its type, as opening one for reading can
    // block until a writer appears.
    ASSERT_EQ(::mkfifo((dir_ / "Pictures" / "pipe.png").c_str(), 0600), 0);
    auto entries = scan_picture_folders({path("Pictures")});
    EXPECT_EQ(names(entries), (std::vector<std::string>{"Pictures:alias.png", "Pictures:real.png"}));
}

// Files are created with b before a, so finding a first shows that ties follow the walk's name
// order and not creation order. Across folders, ties follow the order of the list, which puts Q
// after P.
TEST_F(PictureScan, EqualTimesKeepTheWalkOrderAndEarlyTimesAreZero) {
    file("P/b.png", 1000);
    file("P/a.png", 1000);
    file("P/c.png", 2000);
    file("P/old.png", -5000);
    file("Q/d.png", 1000);
    auto entries = scan_picture_folders({path("P"), path("Q")});
    EXPECT_EQ(names(entries), (std::vector<std::string>{"P:c.png", "P:a.png", "P:b.png", "Q:d.png", "P:old.png"}));
    // A time before the epoch (-5000) becomes 0 instead of wrapping to a huge unsigned value,
    // which would have sorted this file first.
    EXPECT_EQ(entries.back().modified, 0u);
}

TEST_F(PictureScan, ScanStopsAtTheEntryLimit) {
    fs::create_directories(dir_ / "Many");
    // Each stream is a temporary that closes at the end of its statement, so thousands of files do
    // not hold thousands of handles. One byte is enough, because the scan does not decode what it
    // finds.
    for (int i = 0; i < 5003; ++i) std::ofstream(dir_ / "Many" / ("f" + std::to_string(i) + ".jpg")) << "x";
    file("More/late.png");
    auto entries = scan_picture_folders({path("Many"), path("More")});
    // The first folder alone exceeds the limit. That late.png is absent as well shows the limit
    // covers the whole scan and does not start again for each folder.
    EXPECT_EQ(entries.size(), 5001u);
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [](const ScannedPicture& e) { return e.path.find("late") != std::string::npos; }));
    // A missing folder adds nothing and ends nothing.
    EXPECT_TRUE(scan_picture_folders({path("absent")}).empty());
}

// ---- thumbnails of found files

namespace thumbs {

// The stream closes on return, so the bytes are flushed before the caller loads the file. Binary
// mode keeps newline bytes from being translated.
void write_bytes(const fs::path& p, std::span<const std::uint8_t> b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The sink writes into out, which must outlive it. EXPECT is used because ASSERT needs a function
// that returns void.
std::vector<std::uint8_t> jpeg_of(const RgbaBitmap& b) {
    std::vector<std::uint8_t> out;
    codec::VectorSink sink(out);
    EXPECT_TRUE(codec::encode_jpeg(b, 90, sink).ok());
    return out;
}

}  // namespace thumbs

class Thumbnails : public test::TempFolderTest {};

// With 280 as the floor, 4000 x 3000 can go down to an eighth (500 x 375). 1200 x 600 stops at a
// half, since a quarter would leave 150. 300 x 200 is already below the floor and stays whole.
TEST_F(Thumbnails, PicturesDecodeNoLargerThanTheThumbnailNeeds) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::uint32_t want_w, want_h;  // what the thumbnail is made from
        bool heavy;
    };
    // A JPEG comes reduced by libjpeg's scaling while its shorter side stays at least 280; the
    // other formats decode whole, and only a large one waits for its turn.
    const Case cases[] = {
        {"big.jpg", 4000, 3000, 500, 375, false},  {"mid.jpg", 1200, 600, 600, 300, false},
        {"small.jpg", 300, 200, 300, 200, false},  {"small.png", 640, 480, 640, 480, false},
        {"big.png", 5000, 4000, 5000, 4000, true},
    };
    for (const Case& c : cases) {
        const RgbaBitmap pic = RgbaBitmap::filled(c.w, c.h, {200, 100, 50, 255});
        const fs::path p = dir_ / c.name;
        if (fs::path(c.name).extension() == ".jpg") thumbs::write_bytes(p, thumbs::jpeg_of(pic));
        else thumbs::write_bytes(p, *encode_png(pic));
        int heavy = 0;
        // The callback marks a heavy decode. The count starts at zero for each case, and only
        // whether it was called at all is compared.
        auto got = load_thumbnail_source(p.string(), [&] { ++heavy; });
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->width, c.want_w) << c.name;
        EXPECT_EQ(got->height, c.want_h) << c.name;
        EXPECT_EQ(heavy > 0, c.heavy) << c.name;
        const auto t = load_thumbnail(p.string());
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->width, kThumbnailSide);
        // The source is one flat colour, so an inner pixel should keep its red of 200. The
        // tolerance of 3 allows for JPEG loss.
        EXPECT_NEAR(t->pixel(140, 140)[0], 200, 3) << c.name;
    }
}

TEST_F(Thumbnails, ProjectsShowTheirStoredPreviewOrAReducedFlattening) {
    // The archive's preview is used without reading any layer: this one's only layer entry is
    // missing, so a whole open would fail.
    Document doc = Document::new_filled(2000, 1000, {10, 20, 30, 255});
    auto archive = write_project_archive(doc);
    ASSERT_TRUE(archive.ok());
    ZipReader original = *ZipReader::open(*archive);
    ZipWriter without_layer;
    for (std::size_t i = 0; i < original.entries().size(); ++i) {
        const ZipEntry& e = original.entries()[i];
        // rfind with position 0 tests for a prefix. All other entries are copied under their own
        // name and method, so the missing layer is the one difference from a good archive.
        if (e.name.rfind("layers/", 0) == 0) continue;
        auto bytes = original.read(i, 64u << 20);
        ASSERT_TRUE(bytes.ok());
        ASSERT_TRUE(without_layer.add(e.name, *bytes, ZipMethod(e.method)).ok());
    }
    thumbs::write_bytes(dir_ / "p.vnp", *without_layer.finish());
    // Confirms the premise: without this failure, the preview below could have come from a full
    // open.
    ASSERT_FALSE(open_project(path("p.vnp")).ok());
    int heavy = 0;
    auto preview = load_thumbnail_source(path("p.vnp"), [&] { ++heavy; });
    ASSERT_TRUE(preview);
    // The stored preview has a longer side of 512, and it is returned at that size although its
    // height is below 280.
    EXPECT_EQ(preview->width, 512u);
    EXPECT_EQ(preview->height, 256u);
    EXPECT_EQ(heavy, 0);

    // A legacy project stores no preview: it is flattened at the reduction that keeps 280 px.
    ASSERT_TRUE(save_project(doc, path("p.vxproj")).ok());
    auto flat = load_thumbnail_source(path("p.vxproj"), [&] { ++heavy; });
    ASSERT_TRUE(flat);
    // 1000 / 280 allows a whole reduction of 3, and a partial last block still yields a pixel:
    // 2000 / 3 rounds up to 667 and 1000 / 3 to 334.
    EXPECT_EQ(flat->width, 667u);  // reduced by 3
    EXPECT_EQ(flat->height, 334u);
    EXPECT_EQ(flat->pixel(300, 100), (Rgba{10, 20, 30, 255}));
    // The counter was still zero after the preview, so this is the flattening's single call.
    EXPECT_EQ(heavy, 1);
}

}  // namespace
}  // namespace vx
