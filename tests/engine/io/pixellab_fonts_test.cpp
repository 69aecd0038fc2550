// PixelLab font references: archive fonts, the user fonts folder, fonts already known, the
// cache and the three warnings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/assets.hpp"
#include "engine/io/pixellab_fonts.hpp"
#include "engine/text/font_registry.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes asset_bytes(std::string_view path) {
    auto a = asset(path);
    return Bytes(a.begin(), a.end());
}

// Each test gets its own font folder: APPDATA points below a temporary directory, and ctx_ reads
// archive members through a pointer to entries_, so members a test adds after SetUp are seen by
// the next lookup.
class PixellabFonts : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders;
        // the removal that follows clears what an earlier process with the same id left.
        root_ = fs::temp_directory_path() / ("vx-plab-fonts-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        setenv("APPDATA", root_.string().c_str(), 1);
        folder_ = root_ / "Velunatrix" / "fonts";
        ctx_.entries = &entries_;
    }
    void TearDown() override {
        unsetenv("APPDATA");
        fs::remove_all(root_);
    }
    // Creates the folder on first use, so a test that doesn't call this runs without one. The
    // temporary stream closes at the end of its statement, which puts the bytes on disk before the
    // next lookup.
    void user_file(const std::string& name, const Bytes& bytes) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The name is the reference without its last extension; the advice says .ttf even where the
    // reference ended in .otf.
    std::string missing_app_font(std::string_view name) const {
        return "font \"" + std::string(name) +
               "\" is a PixelLab app font that isn't stored in the project \u2014 using a fallback (put " +
               std::string(name) + ".ttf in " + folder_.string() + " to use it)";
    }

    fs::path root_, folder_;
    PixellabEntries entries_;
    PixelLabImportContext ctx_;
};

TEST_F(PixellabFonts, FullNameComesFromTheNameTable) {
    EXPECT_EQ(font_full_name(asset_bytes("fonts/DejaVuSans-Bold.ttf")), "DejaVu Sans Bold");
    EXPECT_EQ(font_full_name(asset_bytes("fonts/Roboto-Regular.ttf")), "Roboto Regular");
    EXPECT_EQ(font_full_name(Bytes{1, 2, 3}), std::nullopt);
    EXPECT_EQ(user_fonts_dir(), folder_.string());
}

TEST_F(PixellabFonts, ArchiveFontsAreKeptOnceUnderTheirFullName) {
    entries_.bytes["res/fonts/abc.ttf"] = asset_bytes("fonts/DejaVuSans-Bold.ttf");
    entries_.bytes["res/junk.ttf"] = Bytes(100, 7);
    // A font that parses sits in the user folder under the missing member's name, so the nullopt
    // for x/res/nope.ttf shows that the lookup stays inside the archive.
    user_file("nope.ttf", asset_bytes("fonts/Roboto-Regular.ttf"));
    EXPECT_EQ(resolve_pixellab_font(ctx_, "res/fonts/abc.ttf"), "pixellab:DejaVu Sans Bold");
    EXPECT_EQ(resolve_pixellab_font(ctx_, "res/fonts/abc.ttf"), "pixellab:DejaVu Sans Bold");
    // The part from res/ on names the archive member, so a device path in front of it leads to the
    // same font.
    EXPECT_EQ(resolve_pixellab_font(ctx_, "/sdcard/app/res/fonts/abc.ttf"), "pixellab:DejaVu Sans Bold");
    EXPECT_EQ(resolve_pixellab_font(ctx_, "x/res/nope.ttf"), std::nullopt) << "never looked for in the user folder";
    EXPECT_EQ(resolve_pixellab_font(ctx_, "res/junk.ttf"), std::nullopt);
    EXPECT_EQ(resolve_pixellab_font(ctx_, ""), std::nullopt);
    ASSERT_EQ(ctx_.fonts.size(), 1u);
    EXPECT_EQ(ctx_.fonts[0].name, "pixellab:DejaVu Sans Bold");
    EXPECT_EQ(ctx_.warnings, (std::vector<std::string>{
                                 "embedded font res/nope.ttf missing from the file \u2014 using a fallback",
                                 "embedded font res/junk.ttf doesn't parse \u2014 using a fallback",
                             }));
    EXPECT_EQ(ctx_.font_cache.count(""), 0u);
}

TEST_F(PixellabFonts, OversizedArchiveFontDoesNotParse) {
    Bytes big = asset_bytes("fonts/DejaVuSans.ttf");
    // One byte over 16 MiB, 16,777,217 in all. The zeros follow the font's own data and leave its
    // tables as they were, so the size alone gets it refused.
    big.resize((16u << 20) + 1, 0);
    entries_.bytes["res/big.ttf"] = big;
    EXPECT_EQ(resolve_pixellab_font(ctx_, "res/big.ttf"), std::nullopt);
    EXPECT_EQ(ctx_.warnings,
              std::vector<std::string>{"embedded font res/big.ttf doesn't parse \u2014 using a fallback"});
}

TEST_F(PixellabFonts, AppFontsAreFoundInTheUserFolderByStem) {
    user_file("KALPURUSH.TTF", asset_bytes("fonts/NotoSansBengali-Regular.ttf"));
    user_file(".hidden", Bytes{1});
    EXPECT_EQ(resolve_pixellab_font(ctx_, "Kalpurush.ttf"), "user:KALPURUSH.TTF");
    // The Bengali spelling finds the file with the Latin name. Both references share one entry in
    // ctx_.fonts, named after the file as spelled on disk.
    EXPECT_EQ(resolve_pixellab_font(ctx_, "fonts/\u0995\u09BE\u09B2\u09AA\u09C1\u09B0\u09C1\u09B7.ttf"),
              "user:KALPURUSH.TTF");
    EXPECT_TRUE(ctx_.warnings.empty());
    EXPECT_EQ(ctx_.fonts.size(), 1u);
}

TEST_F(PixellabFonts, FontsKnownAlreadyMatchWithoutTheirRegularSuffix) {
    // Matching goes by name alone, so the entry needs no data. Both Regular words drop off before
    // the comparison with Roboto.
    ctx_.fonts.push_back({"pixellab:Roboto Regular Regular", nullptr});
    EXPECT_EQ(resolve_pixellab_font(ctx_, "Roboto.ttf"), "pixellab:Roboto Regular Regular");
    EXPECT_EQ(resolve_pixellab_font(ctx_, "My.Font.otf"), std::nullopt);
    EXPECT_EQ(ctx_.warnings, std::vector<std::string>{missing_app_font("My.Font")});
}

TEST_F(PixellabFonts, RegisteredFontsAreFoundByName) {
    // The registry belongs to the process and not to the fixture, so this entry outlives TearDown.
    ASSERT_TRUE(register_font("pixellab:SolaimanLipi Regular", asset_bytes("fonts/NotoSansBengali-Regular.ttf")));
    EXPECT_EQ(resolve_pixellab_font(ctx_, "সোলায়মান লিপি.ttf"), "pixellab:SolaimanLipi Regular");
    EXPECT_TRUE(ctx_.fonts.empty()) << "nothing new to register";
    EXPECT_TRUE(ctx_.warnings.empty());
}

TEST_F(PixellabFonts, AUserFileThatIsNoFontEndsTheSearch) {
    ctx_.fonts.push_back({"pixellab:Nikosh", nullptr});
    // The user folder comes before the fonts already known: these 64 bytes match by name but don't
    // parse, and pixellab:Nikosh is then not tried.
    user_file("nikosh.ttf", Bytes(64, 1));
    EXPECT_EQ(resolve_pixellab_font(ctx_, "\u09A8\u09BF\u0995\u09B8"), std::nullopt);
    EXPECT_EQ(ctx_.warnings, std::vector<std::string>{missing_app_font("\u09A8\u09BF\u0995\u09B8")});
}

}  // namespace
}  // namespace vx
