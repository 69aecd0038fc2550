// The picker's feed: sample entries and albums, the scan hand-over and its rescan, thumbnail
// requests counted once, uploads spread over frames, undecodable sources, and the thumbnail
// geometry (shorter side to 280, centre cut).
#include "app/screens/picker.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/shell/headless.hpp"
#include "engine/io/picture_scan.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CountingTextures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t*, bool) override {
        ++live;
        sizes.push_back({w, h});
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

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        set_texture_backend(&textures_);
        root_ = fs::temp_directory_path() / ("vx-picker-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
    }
    void TearDown() override {
        set_texture_backend(nullptr);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void file(const std::string& rel, std::int64_t seconds) {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(std::chrono::seconds(seconds))));
    }
    std::string path(const std::string& rel) const { return (root_ / rel).string(); }
    // Steps like the frame does until cond holds (bounded).
    template <class F>
    static bool step_until(SampleLoader& l, F cond) {
        for (int i = 0; i < 3000; ++i) {
            sample_loader_step(l);
            if (cond()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    CountingTextures textures_;
    fs::path root_;
};

std::vector<std::string> album_list(const SampleLoader& l) {
    std::vector<std::string> out;
    for (const Album& a : l.albums) out.push_back(a.name + " " + std::to_string(a.count));
    return out;
}

TEST_F(Picker, StartsWithTheEightSamples) {
    SampleLoader loader([](const ImageSource&) { return std::nullopt; });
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
    EXPECT_FALSE(sample_source(1) == file_source(""));
    EXPECT_EQ(ImageSourceHash()(file_source("/a.png")), ImageSourceHash()(file_source("/a.png")));
}

TEST_F(Picker, ScanResultBecomesEntriesAndAlbumsWithTheSamplesLast) {
    file("Shots/old.png", 100);
    file("Photos/new.jpg", 900);
    file("Photos/mid.jpg", 500);
    file("Holiday/Velunatrix samples/x.png", 50);  // a folder named like the sample album merges into it
    SampleLoader loader([](const ImageSource&) { return std::nullopt; });
    start_photo_scan(loader, std::vector<std::string>{path("Shots"), path("Photos"), path("Holiday")});
    ASSERT_TRUE(loader.scan);
    EXPECT_FALSE(sample_loader_idle(loader));
    ASSERT_TRUE(step_until(loader, [&] { return loader.scanned; }));
    EXPECT_FALSE(loader.scan);
    EXPECT_EQ(album_list(loader), (std::vector<std::string>{"Photos 2", "Shots 1", "Velunatrix samples 9"}));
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
    SampleLoader loader([](const ImageSource&) { return std::nullopt; });
    start_photo_scan(loader, std::vector<std::string>{path("A")});
    rescan_photos(loader, std::vector<std::string>{path("B")});
    ASSERT_TRUE(step_until(loader, [&] { return loader.scanned; }));
    EXPECT_EQ(album_list(loader), (std::vector<std::string>{"B 1", "Velunatrix samples 8"}));
    // Nothing of the first scan arrives later.
    std::this_thread::sleep_for(20ms);
    sample_loader_step(loader);
    EXPECT_EQ(loader.photos.size(), 9u);
}

TEST_F(Picker, ThumbnailsAreRequestedOnceAndUploadedTwentyFiveAFrame) {
    std::atomic<int> decoded{0};
    SampleLoader loader([&](const ImageSource& s) -> std::optional<RgbaBitmap> {
        ++decoded;
        if (s.kind == ImageSource::Kind::File && s.path == "broken") return std::nullopt;
        return RgbaBitmap::filled(280, 280, Rgba{1, 2, 3, 255});
    });
    ASSERT_EQ(loader.thumbnail_threads(), 3);
    // Twice before the answer: one request.
    EXPECT_FALSE(request_thumbnail(loader, file_source("broken")));
    EXPECT_FALSE(request_thumbnail(loader, file_source("broken")));
    EXPECT_EQ(loader.pending, 1u);
    ASSERT_TRUE(step_until(loader, [&] { return loader.pending == 0; }));
    EXPECT_TRUE(loader.thumbs.empty());
    EXPECT_FALSE(request_thumbnail(loader, file_source("broken")));  // never asked again
    EXPECT_EQ(loader.pending, 0u);
    EXPECT_EQ(decoded.load(), 1);

    for (int i = 0; i < 30; ++i) request_thumbnail(loader, file_source("p" + std::to_string(i)));
    EXPECT_EQ(loader.pending, 30u);
    for (int i = 0; i < 10000 && loader.finished_thumbnails() < 30; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loader.finished_thumbnails(), 30u);
    sample_loader_step(loader);
    EXPECT_EQ(loader.thumbs.size(), 25u);
    EXPECT_EQ(loader.pending, 5u);
    sample_loader_step(loader);
    EXPECT_EQ(loader.thumbs.size(), 30u);
    EXPECT_EQ(loader.pending, 0u);
    EXPECT_EQ(textures_.live, 30);
    auto t = request_thumbnail(loader, file_source("p7"));
    ASSERT_TRUE(t);
    EXPECT_NE(*t, TextureId{});
}

TEST_F(Picker, ThumbnailGeometry) {
    // Three vertical bands; the centre cut must show only the middle band.
    struct Case {
        std::uint32_t w, h, band0, band1;
    } cases[] = {{4000, 3000, 400, 3600}, {100, 50, 20, 80}, {30, 90, 0, 30}, {1, 1, 0, 1}};
    for (const Case& c : cases) {
        RgbaBitmap pic(c.w, c.h);
        for (std::uint32_t y = 0; y < c.h; ++y)
            for (std::uint32_t x = 0; x < c.w; ++x)
                pic.set_pixel(x, y, x < c.band0 ? Rgba{255, 0, 0, 255} : x < c.band1 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 255, 255});
        RgbaBitmap t = thumbnail_image(pic);
        ASSERT_EQ(t.width, 280u);
        ASSERT_EQ(t.height, 280u);
        for (std::uint32_t x : {0u, 1u, 140u, 278u, 279u}) {
            Rgba p = t.pixel(x, 140);
            EXPECT_LT(p[0], 8) << c.w << "x" << c.h << " at " << x;
            EXPECT_GT(p[1], 247) << c.w << "x" << c.h << " at " << x;
            EXPECT_LT(p[2], 8) << c.w << "x" << c.h << " at " << x;
        }
    }
    EXPECT_EQ(thumbnail_image(RgbaBitmap()).width, 280u);
}

TEST_F(Picker, RealDecodesOfSamplesFilesAndBrokenFiles) {
    file("bad/broken.jpg", 1);
    EXPECT_FALSE(thumbnail_for(file_source(path("bad/broken.jpg"))));
    EXPECT_FALSE(thumbnail_for(file_source(path("bad/missing.png"))));
    auto sample = thumbnail_for(sample_source(9));  // taken modulo 8
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->width, 280u);
}

// The App's frame: the first picker frame starts the scan of VELUNATRIX_PICTURES and a later
// frame takes its list over.
class PickerFrame : public test::ShellTest {};

TEST_F(PickerFrame, ThePickerScreenScansOnceAndTheFrameTakesTheList) {
    const fs::path pictures = root() / "Shots";
    fs::create_directories(pictures);
    std::ofstream(pictures / "one.png") << "x";
    test::ScopedEnv env("VELUNATRIX_PICTURES", pictures.c_str());
    LaunchOptions options;
    options.screen = "picker";
    HeadlessHarness h(options);
    SampleLoader& loader = *h.app().sample_loader;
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

}  // namespace
}  // namespace vx
