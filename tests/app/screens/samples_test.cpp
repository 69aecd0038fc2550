// The sample photos: the table against the embedded files, lookups by name and number, the
// fallback for undecodable bytes, sizing with Lanczos3, and decoding from several threads.
#include "app/screens/samples.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/assets.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/pixel/raster_fixture.hpp"

namespace vx {
namespace {

using fixture::fully_opaque;

// Checks every byte of each pixel, not just alpha, so leftover colour under zero alpha fails too.
// A bitmap with no pixels passes, so callers must check the size separately.
bool fully_transparent(const RgbaBitmap& b) {
    for (std::uint8_t v : b.pixels)
        if (v != 0) return false;
    return true;
}

TEST(SamplePhotos, TableMatchesTheEmbeddedPhotos) {
    struct Row {
        std::string_view name, title;
        std::uint32_t w, h;
    };
    const Row want[] = {
        {"hero", "Coastal Twilight", 1536, 1024}, {"mountains", "Valley Railway", 1200, 800},
        {"dog", "Park Walk", 1200, 800},          {"forest", "Forest Path", 1200, 800},
        {"beach", "Coastline", 1200, 800},        {"city", "City Corner", 1200, 800},
        {"desert", "Desert Dunes", 1280, 853},    {"flower", "Window Flowers", 1200, 800},
    };
    // Must stop the test on a mismatch, because the loop below reads both tables with the same
    // index.
    ASSERT_EQ(std::size(want), kSamplePhotos.size());
    std::set<std::string_view> assets;
    for (std::size_t i = 0; i < kSampleCount; ++i) {
        const SamplePhoto& row = kSamplePhotos[i];
        EXPECT_EQ(row.name, want[i].name);
        EXPECT_EQ(row.title, want[i].title);
        const auto bytes = asset(row.asset);
        // Asserted rather than expected, since the JPEG check below reads the first two bytes and
        // an empty asset has none.
        ASSERT_GE(bytes.size(), 140'000u) << row.name;
        EXPECT_LE(bytes.size(), 430'000u) << row.name;
        EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8) << row.name << " is not a JPEG";
        assets.insert(row.asset);

        const RgbaBitmap photo = sample_image(row.name);
        EXPECT_EQ(photo.width, want[i].w) << row.name;
        EXPECT_EQ(photo.height, want[i].h) << row.name;
        EXPECT_TRUE(fully_opaque(photo)) << row.name;
        // Compares addresses: the lookup must return the table's own row, not an equal copy.
        EXPECT_EQ(&sample_photo(row.name), &row);
    }
    EXPECT_EQ(assets.size(), kSampleCount);  // eight different photos
    // Both are 1200x800, so only their pixels can tell them apart.
    EXPECT_NE(sample_image("dog"), sample_image("city"));
}

TEST(SamplePhotos, NumbersWrapAndUnknownNamesGiveTheHero) {
    struct ByNumber {
        std::size_t number;
        std::string_view name;
    };
    // Numbers wrap modulo the eight photos: 9 gives 1, mountains, and 15 gives 7, flower. The
    // largest size_t leaves 7, so one less leaves 6, desert.
    for (const ByNumber c : {ByNumber{0, "hero"}, ByNumber{7, "flower"}, ByNumber{9, "mountains"},
                             ByNumber{15, "flower"}, ByNumber{std::numeric_limits<std::size_t>::max() - 1, "desert"}}) {
        EXPECT_EQ(sample_by_index(c.number), sample_image(c.name)) << c.number;
    }
    const RgbaBitmap hero = sample_image("hero");
    // Names match exactly: a change of case or a trailing space already counts as unknown and
    // falls back to row 0.
    for (std::string_view name : {"Hero", "", "HERO", "hero ", "volcano"}) {
        EXPECT_EQ(&sample_photo(name), &kSamplePhotos[0]) << name;
        EXPECT_EQ(sample_image(name), hero) << name;
    }
}

TEST(SamplePhotos, UndecodableBytesGiveASmallTransparentPicture) {
    const auto hero = asset("samples/hero.jpg");
    const std::vector<std::uint8_t> garbage(4096, 0x5A);
    std::vector<std::uint8_t> broken(hero.begin(), hero.begin() + 200);  // header cut short
    // The first two bytes still announce a JPEG, but no marker follows them, so a check of the
    // signature alone would not catch this case.
    broken[2] = 0x00;
    // The spans only view garbage and broken, so both vectors must outlive the loop. The first
    // case is an empty span.
    const std::vector<std::span<const std::uint8_t>> cases = {{}, garbage, broken};
    for (auto bytes : cases) {
        const RgbaBitmap b = decode_sample(bytes);
        EXPECT_EQ(b.width, 8u);
        EXPECT_EQ(b.height, 8u);
        EXPECT_TRUE(fully_transparent(b));
    }
    EXPECT_EQ(decode_sample(hero), sample_image("hero"));
}

TEST(SamplePlaceholder, SizesAreExactAndZeroCountsAsOne) {
    const RgbaBitmap hero = sample_image("hero");
    struct Case {
        std::uint32_t w, h, want_w, want_h;
    };
    // Each side is raised from zero on its own, so 0x7 becomes 1x7. 1600x1067 enlarges the
    // 1536x1024 hero, and 300x900 turns a landscape photo into a portrait that must have no
    // transparent bars.
    for (const Case c : {Case{0, 0, 1, 1}, Case{0, 7, 1, 7}, Case{480, 320, 480, 320}, Case{1600, 1067, 1600, 1067},
                         Case{300, 900, 300, 900}}) {
        const RgbaBitmap p = placeholder_image("hero", c.w, c.h);
        EXPECT_EQ(p.width, c.want_w);
        EXPECT_EQ(p.height, c.want_h);
        EXPECT_TRUE(fully_opaque(p)) << c.w << "x" << c.h;
    }
    EXPECT_EQ(placeholder_image("hero", 1536, 1024), hero);  // already that size: unchanged
    // Both sizes are 3:2, so the result must equal a plain resize of the whole photo.
    EXPECT_EQ(placeholder_image("hero", 1200, 800), resize_image(hero, 1200, 800, ResizeFilter::Lanczos3));
    EXPECT_EQ(placeholder_image("nope", 120, 80), placeholder_image("hero", 120, 80));
    const RgbaBitmap flower = sample_image("flower");
    EXPECT_EQ(placeholder_image("flower", 1200, 800), flower);
}

TEST(SamplePlaceholder, OversizedRequestsStayWithinThePictureLimits) {
    struct Case {
        std::uint32_t w, h;
        PixelSize want;
    };
    // Two limits apply: 32768 per side and 120 million pixels in all. 32768x3662 is 119,996,416
    // pixels and just fits. 20000x20000 shrinks to 10954 a side, as 10955 squared is 120,012,025.
    // Scaling 4,000,000,000x2 takes the short side below one pixel, so it is held at 1.
    for (const Case c : {Case{0, 0, {1, 1}}, Case{32768, 3662, {32768, 3662}}, Case{4'000'000'000u, 2, {32768, 1}},
                         Case{2, 4'000'000'000u, {1, 32768}}, Case{20000, 20000, {10954, 10954}}}) {
        const PixelSize got = placeholder_size(c.w, c.h);
        EXPECT_EQ(got, c.want) << c.w << "x" << c.h;
        // Widened first, because a 32-bit product of too large sides could wrap to a small number
        // and pass.
        EXPECT_LE(std::uint64_t(got.width) * got.height, 120'000'000u);
    }
}

TEST(SamplePhotos, DecodeFromSeveralThreadsAtOnce) {
    const RgbaBitmap want = sample_image("forest");
    const RgbaBitmap want_small = placeholder_image("beach", 240, 160);
    std::vector<std::thread> threads;
    // int rather than bool, because vector<bool> packs elements into shared words and threads
    // writing neighbours would race. Sized up front so no write moves the storage.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t] { ok[t] = sample_image("forest") == want && placeholder_image("beach", 240, 160) == want_small; });
    // Joining comes before reading ok: it makes each thread's write visible and ends their use of
    // the locals captured by reference.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(ok[t]) << t;
}

}  // namespace
}  // namespace vx
