// PixelLab archive reading: detection, entry keys, the size caps and the zip reader's refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/io/pixellab_archive.hpp"
#include "tests/engine/io/pixellab_fixture.hpp"

namespace vx {
namespace {

using test::Bytes;
using test::PlabArchive;

// One matching name anywhere in the list is enough. The file name must be exactly data.plab, in
// that letter case, at the start or after a slash, which is why "mydata.plab" fails.
TEST(PixellabArchive, TellsPixellabArchivesByTheirManifestName) {
    const struct {
        std::vector<std::string> names;
        bool pixellab;
    } cases[] = {
        {{"data.plab"}, true},
        {{"/data.plab"}, true},
        {{"//data.plab"}, true},
        {{"project/data.plab"}, true},
        {{"mydata.plab"}, false},
        {{"Data.plab"}, false},
        {{"data.plab.bak"}, false},
        {{"res/a.png"}, false},
        {{}, false},
        {{"x.png", "a/data.plab"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_pixellab_archive(c.names), c.pixellab) << testing::PrintToString(c.names);
}

TEST(PixellabArchive, KeysDropLeadingSlashesAndLaterEntriesWin) {
    PlabArchive a;
    a.add("/data.plab", "{}").add("res/", Bytes{}).add("res/a.png", "first").add("/res/a.png", "second");
    a.add("Res\\b.PNG", "kept as written").add("dir\\", Bytes{});
    auto entries = read_pixellab_archive(a.zip());
    ASSERT_TRUE(entries.ok()) << entries.error();
    // Six entries leave three keys: both folder entries are dropped, whichever slash they end in,
    // and the two spellings of res/a.png fall together once the leading slash is gone.
    EXPECT_EQ(entries->bytes.size(), 3u);
    ASSERT_NE(entries->find("data.plab"), nullptr);
    EXPECT_EQ(*entries->find("res/a.png"), Bytes({'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_NE(entries->find("Res\\b.PNG"), nullptr);
    EXPECT_EQ(entries->find("res/"), nullptr);
    // A replaced entry is listed once in the order, while backslashes and letter case stay as
    // written.
    EXPECT_EQ(entries->order, (std::vector<std::string>{"data.plab", "res/a.png", "Res\\b.PNG"}));
}

// The smaller cap goes by the ending of the name, so "mydata.plab" is held to it although
// detection does not take it for a manifest.
TEST(PixellabArchive, ManifestEntriesHaveTheSmallerCap) {
    const std::size_t cap = 16u << 20;
    for (const char* name : {"data.plab", "project/data.plab", "mydata.plab"}) {
        PlabArchive ok;
        // A run of spaces deflates to very little, so it is the unpacked size that meets the cap:
        // exactly 16 MiB passes and one more byte fails.
        ok.add(name, Bytes(cap, ' '));
        EXPECT_TRUE(read_pixellab_archive(ok.zip()).ok()) << name;
        PlabArchive over;
        over.add(name, Bytes(cap + 1, ' '));
        auto r = read_pixellab_archive(over.zip());
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error(), "A PixelLab resource exceeds the supported import size");
    }
    PlabArchive picture;
    picture.add("data.plab", "{}").add("res/big.png", Bytes(cap + 1, 0));
    EXPECT_TRUE(read_pixellab_archive(picture.zip()).ok());
}

TEST(PixellabArchive, AnEntryTheZipReaderCannotOpenFailsTheWholeRead) {
    PlabArchive a;
    a.add("data.plab", "{}").add("res/odd.bin", "xyz");
    Bytes zip = a.zip();
    // Mark the second entry as compressed with a method the reader lacks (bzip2), in both the
    // local and the central header.
    std::size_t found = 0;
    for (std::size_t i = 0; i + 30 < zip.size(); ++i) {
        const bool local = std::memcmp(&zip[i], "PK\3\4", 4) == 0, central = std::memcmp(&zip[i], "PK\1\2", 4) == 0;
        if (!local && !central) continue;
        // The fixed part is 30 bytes in a local header and 46 in a central one. The name follows
        // it, and the method field sits at offset 8 or 10.
        const std::size_t name_at = i + (local ? 30 : 46), method_at = i + (local ? 8 : 10);
        if (name_at + 11 <= zip.size() && std::memcmp(&zip[name_at], "res/odd.bin", 11) == 0) {
            // The method is a little-endian 16-bit field whose high byte is already zero, so
            // writing the low byte is enough.
            zip[method_at] = 12;
            ++found;
        }
    }
    // Exactly one local and one central header must have been patched, or the refusal below might
    // come from headers that disagree.
    ASSERT_EQ(found, 2u);
    auto r = read_pixellab_archive(zip);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("compression method 12"), std::string::npos) << r.error();
    EXPECT_FALSE(read_pixellab_archive(Bytes{'n', 'o', 't', 'z', 'i', 'p'}).ok());
}

// The key runs from the last "res/" to the end, so a device path and a short path lead to the same
// entry. Without "res/" there is no key, and a bare "res/" is returned as it is.
TEST(PixellabArchive, ResourcePathStartsAtTheLastRes) {
    const struct {
        const char* reference;
        std::optional<std::string> key;
    } cases[] = {
        {"file:///storage/emulated/0/x/res/img.png", "res/img.png"},
        {"res/a/res/b.png", "res/b.png"},
        {"image.png", std::nullopt},
        {"", std::nullopt},
        {"res/", "res/"},
    };
    for (const auto& c : cases) EXPECT_EQ(pixellab_resource_path(c.reference), c.key) << c.reference;
}

}  // namespace
}  // namespace vx
