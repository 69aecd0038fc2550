// The picker's feed: sample entries and albums, the scan hand-over and its rescan, thumbnail
// requests counted once, uploads spread over frames, undecodable sources, and the thumbnail
// geometry (shorter side to 280, centre cut).
#include "app/screens/picker.hpp"

#include "app/tools/collage.hpp"

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/screens/samples.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/picture_scan.hpp"
#include "engine/io/project.hpp"
#include "tests/app/shell/shell_env.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A texture backend that draws nothing and only keeps count. Each create hands out a new id and
// raises live, each destroy lowers it, so live is the number of textures currently held, whatever
// their pixels were. Both replace calls are ignored because they neither make nor free a texture.
class CountingTextures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t*, bool) override {
        ++live;
        sizes.push_back({w, h});
        // The counter is raised before it is used, so the first id is 1 and no id equals the null
        // TextureId that means "no texture".
        return reinterpret_cast<TextureId>(std::intptr_t(++next));
    }
    void replace(TextureId, std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
    void replace_region(TextureId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        const std::uint8_t*) override {}
    void destroy(TextureId) override { --live; }
    int live = 0;
    int next = 0;
    std::vector<std::array<std::uint32_t, 2>> sizes;
};

// Runs the loader without a window: the test body calls sample_loader_step itself, in the place of
// the frame, and textures go to the counting backend. A loader is a local of the test body, so it
// is gone before TearDown takes the backend away.
class Picker : public test::TempFolderTest {
protected:
    void SetUp() override {
        // The backend is a global pointer to a member of this fixture, so it must be set before a
        // test uploads anything and cleared again before the fixture is destroyed.
        set_texture_backend(&textures_);
        TempFolderTest::SetUp();
    }
    void TearDown() override {
        set_texture_backend(nullptr);
        TempFolderTest::TearDown();
    }
    // Steps like the frame does until cond holds (bounded).
    template <class F>
    static bool step_until(SampleLoader& l, F cond) {
        // With a sleep of 1 ms after each failed try, this waits at least three seconds before
        // giving up. The condition is checked right after each step, so a test sees the state that
        // the step left.
        for (int i = 0; i < 3000; ++i) {
            sample_loader_step(l);
            if (cond()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    CountingTextures textures_;
    JobRunner runner_;  // outlives every loader of a test
};

// Turns the albums into "name count" strings in the loader's order, so one comparison checks
// names, counts and order together.
std::vector<std::string> album_list(const SampleLoader& l) {
    std::vector<std::string> out;
    for (const Album& a : l.albums) out.push_back(a.name + " " + std::to_string(a.count));
    return out;
}

TEST_F(Picker, StartsWithTheEightSamples) {
    // The decoder here always fails, which does not matter: the sample entries exist as soon as
    // the loader is built, before any scan or decode.
    SampleLoader loader(runner_, [](const ImageSource&) { return std::nullopt; });
    ASSERT_EQ(loader.photos.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(loader.photos[i].album, "Velunatrix samples");
        EXPECT_EQ(loader.photos[i].source, sample_source(i));
        EXPECT_EQ(loader.photos[i].modified, 0u);
    }
    EXPECT_EQ(album_list(loader), (std::vector<std::string>{"Velunatrix samples 8"}));
    EXPECT_FALSE(loader.scanned);
    EXPECT_TRUE(sample_loader_idle(loader));
}

TEST_F(Picker, SourcesAndTheirTextureNames) {
    EXPECT_EQ(image_source_text(sample_source(3)), "Sample(3)");
    EXPECT_EQ(image_source_text(file_source("/p/a \"b\".png")), "File(\"/p/a \\\"b\\\".png\")");
    EXPECT_EQ(file_source("/a.png"), file_source("/a.png"));
    EXPECT_FALSE(file_source("/a.png") == file_source("/b.png"));
    // The kind of a source takes part in the comparison, not only its number or path.
    EXPECT_FALSE(sample_source(1) == file_source(""));
    // Equal sources must hash alike, or a lookup by source in a hashed container would miss an
    // entry that is there.
    EXPECT_EQ(ImageSourceHash()(file_source("/a.png")), ImageSourceHash()(file_source("/a.png")));
}

// The second argument of file() is the modification time, and the feed puts the newest first:
// new.jpg with 900 leads although its folder is the second one given to the scan.
TEST_F(Picker, ScanResultBecomesEntriesAndAlbumsWithTheSamplesLast) {
    file("Shots/old.png", 100);
    file("Photos/new.jpg", 900);
    file("Photos/mid.jpg", 500);
    file("Holiday/Velunatrix samples/x.png", 50);  // a folder named like the sample album merges into it
    SampleLoader loader(runner_, [](const ImageSource&) { return std::nullopt; });
    start_photo_scan(loader, std::vector<std::string>{path("Shots"), path("Photos"), path("Holiday")});
    ASSERT_TRUE(loader.scan);
    EXPECT_FALSE(sample_loader_idle(loader));
    ASSERT_TRUE(step_until(loader, [&] { return loader.scanned; }));
    EXPECT_FALSE(loader.scan);
    // The sample album counts 9: the eight samples plus x.png, whose folder has the same name. It
    // stays last in the list.
    EXPECT_EQ(album_list(loader), (std::vector<std::string>{"Photos 2", "Shots 1", "Velunatrix samples 9"}));
    // Four files from the three folders and the eight samples.
    ASSERT_EQ(loader.photos.size(), 12u);
    EXPECT_EQ(loader.photos[0].source, file_source(path("Photos/new.jpg")));
    EXPECT_EQ(loader.photos[0].modified, 900u);
    EXPECT_EQ(loader.photos.back().source, sample_source(7));
    // A finished scan is not run again until asked.
    start_photo_scan(loader, std::vector<std::string>{path("Shots")});
    EXPECT_FALSE(loader.scan);
}

TEST_F(Picker, RescanDropsTheRunningScan) {
    file("A/a.png", 10);
    file("B/b.png", 20);
    SampleLoader loader(runner_, [](const ImageSource&) { return std::nullopt; });
    start_photo_scan(loader, std::vector<std::string>{path("A")});
    // Called while the scan of A may still be running. The new scan takes its place, so the result
    // holds B alone and not the two folders together.
    rescan_photos(loader, std::vector<std::string>{path("B")});
    ASSERT_TRUE(step_until(loader, [&] { return loader.scanned; }));
    EXPECT_EQ(album_list(loader), (std::vector<std::string>{"B 1", "Velunatrix samples 8"}));
    // Nothing of the first scan arrives later.
    std::this_thread::sleep_for(20ms);
    // A late answer would be taken over by a step, so one more step after the pause is needed to
    // show that there is none: the feed still has B's file and the eight samples.
    sample_loader_step(loader);
    EXPECT_EQ(loader.photos.size(), 9u);
}

TEST_F(Picker, ThumbnailsAreRequestedOnceAndUploadedTwentyFiveAFrame) {
    // Atomic because the decoder adds to it from the loader's threads while the test reads it. It
    // is declared before the loader, and so outlives it.
    std::atomic<int> decoded{0};
    SampleLoader loader(runner_, [&](const ImageSource& s) -> std::optional<RgbaBitmap> {
        ++decoded;
        if (s.kind == ImageSource::Kind::File && s.path == "broken") return std::nullopt;
        return RgbaBitmap::filled(280, 280, Rgba{1, 2, 3, 255});
    });
    ASSERT_EQ(loader.thumbnail_threads(), 3);
    // Twice before the answer: one request.
    EXPECT_FALSE(request_thumbnail(loader, file_source("broken")));
    // The first request is still pending, since only a step takes answers over and none has run.
    // The second call therefore finds it and adds nothing.
    EXPECT_FALSE(request_thumbnail(loader, file_source("broken")));
    EXPECT_EQ(loader.pending, 1u);
    ASSERT_TRUE(step_until(loader, [&] { return loader.pending == 0; }));
    // A failed decode leaves the pending count like a finished one but adds no thumbnail.
    EXPECT_TRUE(loader.thumbs.empty());
    EXPECT_FALSE(request_thumbnail(loader, file_source("broken")));  // never asked again
    EXPECT_EQ(loader.pending, 0u);
    // Three requests for the same broken source led to one decode: the second met the pending
    // request and the third the remembered failure.
    EXPECT_EQ(decoded.load(), 1);

    for (int i = 0; i < 30; ++i) request_thumbnail(loader, file_source("p" + std::to_string(i)));
    EXPECT_EQ(loader.pending, 30u);
    // Waits without stepping, because a step would already upload some of them. With all 30
    // answers queued, the next step shows the limit for one frame and not the speed of the
    // decoders.
    for (int i = 0; i < 10000 && loader.finished_thumbnails() < 30; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loader.finished_thumbnails(), 30u);
    sample_loader_step(loader);
    // The first step uploads 25 of the 30 and leaves 5 pending, and the second takes those 5.
    EXPECT_EQ(loader.thumbs.size(), 25u);
    EXPECT_EQ(loader.pending, 5u);
    sample_loader_step(loader);
    EXPECT_EQ(loader.thumbs.size(), 30u);
    EXPECT_EQ(loader.pending, 0u);
    // One texture for each good picture, and none was made for the broken one.
    EXPECT_EQ(textures_.live, 30);
    // Once uploaded, the same call that started the request returns the texture.
    auto t = request_thumbnail(loader, file_source("p7"));
    ASSERT_TRUE(t);
    EXPECT_NE(*t, TextureId{});
}

TEST_F(Picker, ThumbnailGeometry) {
    // Three vertical bands; the centre cut must show only the middle band.
    struct Case {
        // Band 0 ends at band0 and band 2 starts at band1. For 4000 x 3000 the centre square
        // covers columns 500 to 3500, inside the green band of 400 to 3600. For 100 x 50 it covers
        // 25 to 75, inside 20 to 80. The last two cases are green all over and check a tall
        // picture and the enlarging of a single pixel.
        std::uint32_t w, h, band0, band1;
    } cases[] = {{4000, 3000, 400, 3600}, {100, 50, 20, 80}, {30, 90, 0, 30}, {1, 1, 0, 1}};
    for (const Case& c : cases) {
        RgbaBitmap pic(c.w, c.h);
        for (std::uint32_t y = 0; y < c.h; ++y)
            for (std::uint32_t x = 0; x < c.w; ++x)
                pic.set_pixel(x, y,
                              x < c.band0   ? Rgba{255, 0, 0, 255}
                              : x < c.band1 ? Rgba{0, 255, 0, 255}
                                            : Rgba{0, 0, 255, 255});
        RgbaBitmap t = thumbnail_image(pic);
        ASSERT_EQ(t.width, 280u);
        ASSERT_EQ(t.height, 280u);
        // Both edges and their neighbours are looked at, since a cut that is off centre or too
        // wide would show red or blue there first. The limits of 8 and 247 leave room for small
        // resampling differences.
        for (std::uint32_t x : {0u, 1u, 140u, 278u, 279u}) {
            Rgba p = t.pixel(x, 140);
            EXPECT_LT(p[0], 8) << c.w << "x" << c.h << " at " << x;
            EXPECT_GT(p[1], 247) << c.w << "x" << c.h << " at " << x;
            EXPECT_LT(p[2], 8) << c.w << "x" << c.h << " at " << x;
        }
    }
    // An empty bitmap still gives a thumbnail of the usual width.
    EXPECT_EQ(thumbnail_image(RgbaBitmap()).width, 280u);
}

TEST_F(Picker, RealDecodesOfSamplesFilesAndBrokenFiles) {
    file("bad/broken.jpg", 1);
    EXPECT_FALSE(thumbnail_for(file_source(path("bad/broken.jpg"))));
    // A file that is not there gives no thumbnail, just like one that does not decode.
    EXPECT_FALSE(thumbnail_for(file_source(path("bad/missing.png"))));
    // Index 9 wraps round to sample 1, so an index past the last sample still gives a picture.
    auto sample = thumbnail_for(sample_source(9));  // taken modulo 8
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->width, 280u);
}

// The App's frame: the first picker frame starts the scan of VELUNATRIX_PICTURES and a later
// frame takes its list over.
class PickerFrame : public test::ShellTest {
protected:
    // The picker over a pictures folder "Shots" holding one file "one.png" of these bytes.
    std::unique_ptr<HeadlessHarness> picker_over(const std::string& bytes) {
        // The folder, the file and the variable must all be in place before the harness runs a
        // frame, because the first picker frame starts the scan.
        shots_ = root() / "Shots";
        fs::create_directories(shots_);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before anything can scan it.
        std::ofstream(shots_ / "one.png") << bytes;
        env_.emplace("VELUNATRIX_PICTURES", shots_.c_str());
        LaunchOptions options;
        options.screen = "picker";
        return std::make_unique<HeadlessHarness>(options);
    }
    fs::path shots_;
    // Kept in the fixture and not in picker_over, because the variable has to stay set while the
    // test runs its frames. It is optional because its value is known only once the folder has
    // been made.
    std::optional<test::ScopedEnv> env_;
};

TEST_F(PickerFrame, ThePickerScreenScansOnceAndTheFrameTakesTheList) {
    // One byte is no picture, yet the file is counted in its album below: the scan lists it
    // without needing it to decode.
    auto harness = picker_over("x");
    HeadlessHarness& h = *harness;
    SampleLoader& loader = *h.app().sample_loader;
    // Building the harness starts no scan; that waits for the first frame.
    EXPECT_FALSE(loader.scan);
    for (int i = 0; i < 500 && !loader.scanned; ++i) {
        h.run_frames(1);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(loader.scanned);
    EXPECT_EQ(album_list(loader), (std::vector<std::string>{"Shots 1", "Velunatrix samples 8"}));
    h.run_frames(2);
    EXPECT_FALSE(loader.scan);  // done: no second scan
}

// A file that does not decode ends as the broken-picture mark: its tile stops pulsing, and once
// everything is in, the picker asks for no more frames.
TEST_F(PickerFrame, ABrokenPictureShowsItsMarkAndTheScreenComesToRest) {
    auto harness = picker_over("not a picture");
    HeadlessHarness& h = *harness;
    SampleLoader& loader = *h.app().sample_loader;
    const ImageSource broken = file_source((shots_ / "one.png").string());
    // Several things must happen over the frames: the scan ends, the tile asks for its thumbnail,
    // the decode fails and a step records the failure. The pause gives the worker threads time
    // between frames.
    for (int i = 0; i < 2000 && !loader.failed.contains(broken); ++i) {
        h.run_frames(1);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(loader.failed.contains(broken));
    const TileThumbnail tile = tile_thumbnail(loader, broken);
    EXPECT_TRUE(tile.broken);
    EXPECT_EQ(tile.texture, nullptr);
    EXPECT_FALSE(tile_thumbnail(loader, file_source("waiting.png")).broken);  // on its way, not broken
    h.run_frames(60);                                                         // the screen's own entrance settles
    (void)take_repaint_request();
    (void)take_runner_repaint();
    // The two takes above empty whatever the earlier frames had asked for, so the checks below see
    // only the requests of this one frame.
    h.run_frames(1);
    EXPECT_FALSE(take_repaint_request()) << "nothing on the picker animates any more";
    EXPECT_FALSE(take_runner_repaint().now);
}

// ---- the picker's rules

TEST(PickerRules, ColumnsAndTileSides) {
    // The sides fit gaps of 3 between the columns, rounded down: 500 wide with 3 columns is (500 -
    // 6) / 3 = 164.67, so 164. The counts in these cases agree with width / 128 rounded down and
    // kept from 3 to 8: 1000 gives 7, 1200 would give 9 but stays at 8, and 100 still gets 3.
    struct Case {
        float width;
        std::size_t columns;
        float side;
    } cases[] = {
        {500, 3, 164}, {1000, 7, 140}, {1200, 8, 147}, {100, 3, 31}, {383, 3, 125}, {384, 3, 126}, {1024, 8, 125},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picker_columns(c.width), c.columns) << c.width;
        EXPECT_EQ(picker_tile_side(c.width, c.columns), c.side) << c.width;
    }
}

TEST(PickerRules, PicksAreNumberedInPickOrderUpToNine) {
    std::vector<ImageSource> picked;
    // toggle_pick returns true when it changed the list, for adding as well as for removing, and
    // false when the list is full.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_TRUE(toggle_pick(picked, file_source("/p/" + std::to_string(i))));
    EXPECT_FALSE(toggle_pick(picked, file_source("/p/tenth")));  // a tenth tap does nothing
    EXPECT_EQ(picked.size(), 9u);
    // Numbers start at 1, so 0 can mean "not picked".
    EXPECT_EQ(pick_number(picked, file_source("/p/tenth")), 0u);
    EXPECT_EQ(pick_number(picked, file_source("/p/0")), 1u);
    EXPECT_EQ(pick_number(picked, file_source("/p/8")), 9u);
    // Unpicking the third moves the later ones down by one.
    EXPECT_TRUE(toggle_pick(picked, file_source("/p/2")));
    EXPECT_EQ(pick_number(picked, file_source("/p/2")), 0u);
    EXPECT_EQ(pick_number(picked, file_source("/p/3")), 3u);
    EXPECT_EQ(pick_number(picked, file_source("/p/8")), 8u);
    // A sample and a file never match each other.
    EXPECT_TRUE(toggle_pick(picked, sample_source(2)));
    // The sample takes the place freed by the unpicked file and joins at the end as number 9.
    EXPECT_EQ(pick_number(picked, sample_source(2)), 9u);
    EXPECT_EQ(pick_number(picked, file_source("/p/2")), 0u);
}

TEST(PickerRules, ChosenFilesAreAddedOnceAndNeverBeyondNine) {
    std::vector<ImageSource> picked{sample_source(0), file_source("/a"), file_source("/b"), file_source("/c"),
                                    file_source("/d")};
    // Five are picked already, so four places are left. "/a" is a duplicate, "/e" becomes 6 and
    // its repeat is skipped, "/f" is 7, "/x0" 8 and "/x1" 9. From "/x2" on, nothing fits.
    std::vector<std::string> chosen{"/a", "/e", "/e", "/f"};
    for (int i = 0; i < 8; ++i) chosen.push_back("/x" + std::to_string(i));
    add_chosen_files(picked, chosen);
    ASSERT_EQ(picked.size(), 9u);
    EXPECT_EQ(pick_number(picked, file_source("/e")), 6u);
    EXPECT_EQ(pick_number(picked, file_source("/f")), 7u);
    EXPECT_EQ(pick_number(picked, file_source("/x1")), 9u);
    EXPECT_EQ(pick_number(picked, file_source("/x2")), 0u);
}

TEST(PickerRules, WhatEachAlbumShows) {
    // Two pictures and two project files. The capitals in ".JPG" and ".VXPROJ" check that the case
    // of an extension does not matter.
    const std::vector<PhotoEntry> scanned{
        {"Trip", file_source("/t/a.jpg"), 30},
        {"Pictures", file_source("/p/plan.vnp"), 20},
        {"Trip", file_source("/t/b.JPG"), 10},
        {"Pictures", file_source("/p/old.VXPROJ"), 5},
    };
    std::vector<PhotoEntry> with_samples = scanned;
    for (PhotoEntry& e : sample_loader_slots()) with_samples.push_back(e);
    // The folder has files but no pictures. Recents must then stay empty, since the samples stand
    // in only when the scan found no file at all.
    std::vector<PhotoEntry> projects_only{scanned[1], scanned[3]};
    for (PhotoEntry& e : sample_loader_slots()) projects_only.push_back(e);
    const std::vector<PhotoEntry> samples_only = sample_loader_slots();
    using Items = std::vector<std::size_t>;
    // The items are positions in the photos list, not copies. In with_samples the four scanned
    // files take 0 to 3, so the samples are 4 to 11.
    struct Case {
        const std::vector<PhotoEntry>* photos;
        std::optional<std::string> album;
        Items items;
    } cases[] = {
        {&with_samples, std::nullopt, {0, 2}},  // files only, projects left out
        {&with_samples, "Trip", {0, 2}},
        {&with_samples, "Pictures", {}},  // only projects
        {&with_samples, kSampleAlbum, {4, 5, 6, 7, 8, 9, 10, 11}},
        {&with_samples, "Gone", {}},         // an album a rescan no longer finds
        {&projects_only, std::nullopt, {}},  // files exist, so no samples
        {&samples_only, std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(picker_items(*c.photos, c.album), c.items) << c.album.value_or("Recents");

    const std::vector<AlbumRow> rows = album_rows(with_samples, build_albums(with_samples));
    // Recents comes first and has no filter, followed by one row for each of the three albums.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0].filter);
    EXPECT_EQ(rows[0].name, "Recents");
    // The count covers the four scanned files and leaves out the eight samples, though the Recents
    // grid shows only the two pictures among them.
    EXPECT_EQ(rows[0].count, 4u);  // project files count
    EXPECT_EQ(rows[0].cover, file_source("/t/a.jpg"));
    EXPECT_EQ(rows[1].filter, std::optional<std::string>("Trip"));
    EXPECT_EQ(rows[2].name, "Pictures");
    EXPECT_EQ(rows[2].count, 2u);
    // The cover is the album's first entry, even when that is a project.
    EXPECT_EQ(rows[2].cover, file_source("/p/plan.vnp"));
    EXPECT_EQ(rows[3].name, kSampleAlbum);
    EXPECT_EQ(rows[3].cover, sample_source(0));
    // The Recents row is there even with no photos and no albums, only without a cover.
    EXPECT_EQ(album_rows({}, {})[0].cover, std::nullopt);
}

TEST(PickerRules, BackAndBadge) {
    EXPECT_EQ(picker_back_screen(Screen::Home), Screen::Home);
    EXPECT_EQ(picker_back_screen(Screen::Editor), Screen::Editor);
    // Going back to the picker from the picker would lead nowhere, so Home takes its place.
    EXPECT_EQ(picker_back_screen(Screen::Picker), Screen::Home);
    // The badge grows from 0.3 of its full radius, 11 x 0.3 = 3.3, to the full 11.
    EXPECT_FLOAT_EQ(pick_badge_radius(0.0f), 3.3f);
    EXPECT_FLOAT_EQ(pick_badge_radius(1.0f), 11.0f);
}

// ---- opening what was picked, in the running App

class PickerOpen : public test::ShellTest {
protected:
    static LaunchOptions screen(const char* word) {
        LaunchOptions o;
        o.screen = word;
        return o;
    }
};

TEST_F(PickerOpen, EachModeOpensAsItShould) {
    const std::string a = picture("beach day.png"), b = picture("b.png", 20, 20);
    {  // Open with a sample: a document under its title, then the tool waiting for a photo
        HeadlessHarness h(screen("picker"));
        App& app = h.app();
        app.picker_then_tool = Tool::Effects;
        open_picked_photos(app, {sample_source(2)});
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.document_name, kSamplePhotos[2].title);
        ASSERT_EQ(app.document.layers.size(), 1u);
        EXPECT_EQ(app.document.layers[0].name, kSamplePhotos[2].title);
        EXPECT_EQ(app.tool, Tool::Effects);
        // The waiting tool is used up by the opening, so it does not come back with the next
        // photo.
        EXPECT_FALSE(app.picker_then_tool);
        EXPECT_TRUE(app.recent_files.empty());
    }
    {  // Open with a file: its stem names it and it goes to the front of the recent files
        HeadlessHarness h(screen("picker"));
        App& app = h.app();
        // Set beforehand to show that opening a photo drops it: the new document must not stay
        // tied to the project that was open before.
        app.project_path = "/old.vnp";
        open_picked_photos(app, {file_source(a)});
        EXPECT_EQ(app.document_name, "beach day");
        EXPECT_EQ(app.tool, Tool::None);
        EXPECT_FALSE(app.project_path);
        ASSERT_FALSE(app.recent_files.empty());
        EXPECT_EQ(app.recent_files.front(), a);
    }
    {  // Add photo: every loaded picture becomes a layer of the open document
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        app.screen = Screen::Editor;
        open_picker(app, PickerMode::AddPhoto);
        // The missing file in the middle is skipped without stopping the others. The two that load
        // go above the one layer already there, in the order they were picked.
        open_picked_photos(app, {file_source(a), file_source((root() / "missing.png").string()), file_source(b)});
        EXPECT_EQ(app.screen, Screen::Editor);
        ASSERT_EQ(app.document.layers.size(), 3u);
        EXPECT_EQ(app.document.layers[1].name, "beach day");
        EXPECT_EQ(app.document.layers[2].name, "b");
        EXPECT_EQ(app.tool, Tool::LayerEdit);
    }
    {  // Collage: the collage tool over the loaded pictures
        HeadlessHarness h(screen("picker-collage"));
        App& app = h.app();
        open_picked_photos(app, {sample_source(0), file_source(a), sample_source(5)});
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.tool, Tool::Collage);
        // Stops the test when the collage tool has no working state, since the next line
        // dereferences it.
        ASSERT_TRUE(app.tools.working<CollageWorking>());
        EXPECT_EQ(app.tools.working<CollageWorking>()->photos.size(), 3u);
    }
    {  // Nothing loads: a message, and the picker stays
        HeadlessHarness h(screen("picker"));
        App& app = h.app();
        open_picked_photos(app, {file_source((root() / "missing.png").string())});
        EXPECT_EQ(app.screen, Screen::Picker);
        EXPECT_EQ(app.status_text, "Could not open that photo");
    }
}

TEST_F(PickerOpen, DialogAnswers) {
    const std::string a = picture("a.png");
    {  // Collage: chosen files join the picks; nothing opens
        HeadlessHarness h(screen("picker-collage"));
        App& app = h.app();
        app.picked = {file_source(a)};
        // The first file is already picked and is not added twice, so the answer brings the picks
        // to two, not three.
        apply_picker_dialog_answer(app, {a, picture("b.png")});
        EXPECT_EQ(app.picked.size(), 2u);
        EXPECT_EQ(app.screen, Screen::Picker);
    }
    {  // Open photo: a picture is a one-photo pick; a cancelled dialog does nothing
        HeadlessHarness h(screen("picker"));
        App& app = h.app();
        apply_picker_dialog_answer(app, {});
        EXPECT_EQ(app.screen, Screen::Picker);
        apply_picker_dialog_answer(app, {a});
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.document_name, "a");
    }
}

// A project chosen while the open document has unsaved changes or an open tool replaces it only
// after the discard dialog's Discard, or after a successful save; keep editing forgets it.
TEST_F(PickerOpen, AProjectWaitsForTheDiscardDialog) {
    const std::string project = (root() / "plan.vnp").string();
    // The project is 64 wide and the harness's starting document 1080, so the width alone tells
    // below which of the two is open.
    ASSERT_TRUE(save_project(Document::new_filled(64, 48, Rgba{1, 2, 3, 255}), project).ok());
    // Leaves the app as it is when the user adds a photo to a document with unsaved changes.
    auto prepare = [](HeadlessHarness& h) -> App& {
        App& app = h.app();
        app.unsaved = true;
        app.screen = Screen::Editor;
        open_picker(app, PickerMode::AddPhoto);
        return app;
    };
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = prepare(h);
        apply_picker_dialog_answer(app, {project});
        EXPECT_EQ(app.sheet, Sheet::Discard);
        EXPECT_EQ(app.document.width, 1080u);  // not yet replaced
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::Discard);
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.document.width, 64u);
        EXPECT_EQ(app.project_path, project);
        EXPECT_FALSE(app.unsaved);
    }
    {
        HeadlessHarness h(LaunchOptions{});
        App& app = prepare(h);
        app.tool = Tool::Adjust;
        // Nothing is unsaved here, so the open Adjust tool alone must bring up the dialog.
        app.unsaved = false;
        request_open_path(app, project);
        EXPECT_EQ(app.sheet, Sheet::Discard);
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::KeepEditing);  // keep editing
        // Opening could also happen in a later frame, so frames are run before checking that the
        // document is still the old one.
        h.run_frames(30);
        EXPECT_EQ(app.document.width, 1080u);
        EXPECT_FALSE(app.open_pending);
    }
    {  // Save first: a failed save keeps the dialog and the document; a saved one opens the project
        HeadlessHarness h(LaunchOptions{});
        App& app = prepare(h);
        request_open_path(app, project);
        {
            // The folder in this path does not exist, so the write must fail. The inner block ends
            // this setting before the second try names a path that works.
            test::ScopedEnv out("VELUNATRIX_PROJECT_OUT", (root() / "missing-folder" / "p").c_str());
            Frame f;
            app.apply_discard_answer(f, DiscardAnswer::SaveProject);
            // The save goes on after the answer returns, and this waits for its end. It is true
            // for the failed save as well: it says that the save is over, not that it went well.
            ASSERT_TRUE(h.finish_save());
            EXPECT_EQ(app.sheet, Sheet::Discard);
            EXPECT_EQ(app.status_text.rfind("Save failed: ", 0), 0u) << app.status_text;
            EXPECT_EQ(app.document.width, 1080u);
        }
        test::ScopedEnv out("VELUNATRIX_PROJECT_OUT", (root() / "saved").c_str());
        Frame f;
        // The project chosen before the failed save is still waiting, so the same answer is given
        // again without choosing it a second time.
        app.apply_discard_answer(f, DiscardAnswer::SaveProject);
        EXPECT_EQ(app.document.width, 1080u);  // replaced only once the project is written
        ASSERT_TRUE(h.finish_save());
        // The path was given without an extension, and the save adds ".vnp".
        EXPECT_TRUE(fs::exists(root() / "saved.vnp"));
        EXPECT_EQ(app.document.width, 64u);
    }
    {  // With nothing to lose it opens at once
        HeadlessHarness h(screen("picker"));
        apply_picker_dialog_answer(h.app(), {project});
        EXPECT_EQ(h.app().screen, Screen::Editor);
        EXPECT_EQ(h.app().document.width, 64u);
    }
}

// Three taps in the collage picker number the tiles in tap order and "Next (3)" starts the collage.
TEST_F(PickerOpen, TappingTilesPicksAndNextStartsTheCollage) {
    // An empty pictures folder leaves only the eight samples in the feed, so the tile at position
    // n is sample n.
    fs::create_directories(root() / "empty");
    test::ScopedEnv env("VELUNATRIX_PICTURES", (root() / "empty").c_str());
    HeadlessHarness h(screen("picker-collage"), 560, 940);
    App& app = h.app();
    for (int i = 0; i < 500 && !app.sample_loader->scanned; ++i) {
        h.run_frames(1);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(app.sample_loader->scanned);
    h.run_frames(2);
    // 552 px of grid: 4 columns of 135 px from x = 4, y = 56.
    const float side = 135, step = side + 3;
    // The pointer is moved and a frame drawn before the click, so the tile is already under the
    // pointer when the press arrives. The frames after it let the press and release take effect.
    auto tap = [&](float x, float y) {
        h.move_pointer(x, y);
        h.run_frames(1);
        h.click_at(x, y);
        h.run_frames(3);
    };
    tap(4 + side / 2, 56 + side / 2);
    tap(4 + 2 * step + side / 2, 56 + side / 2);
    // Second row, second column: with 4 columns that is position 4 + 1 = 5.
    tap(4 + step + side / 2, 56 + step + side / 2);
    ASSERT_EQ(app.picked, (std::vector<ImageSource>{sample_source(0), sample_source(2), sample_source(5)}));
    tap(4 + 2 * step + side / 2, 56 + side / 2);  // unpicks the second
    EXPECT_EQ(app.picked, (std::vector<ImageSource>{sample_source(0), sample_source(5)}));
    // First row, fourth column, which is sample 3. It brings the picks back to three.
    tap(4 + 3 * step + side / 2, 56 + side / 2);
    ASSERT_EQ(app.picked.size(), 3u);
    // At y = 28 this is above the grid, which starts at 56, so the click cannot land on a tile.
    tap(500, 28);  // "Next (3)"
    EXPECT_EQ(app.screen, Screen::Editor);
    EXPECT_EQ(app.tool, Tool::Collage);
    ASSERT_TRUE(app.tools.working<CollageWorking>());
    EXPECT_EQ(app.tools.working<CollageWorking>()->photos.size(), 3u);
}

}  // namespace
}  // namespace vx
