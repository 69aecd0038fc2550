// The font registry: registration rules (parse check, first name wins, the byte cap), lookups,
// the base list at its fixed positions, and how resolve_font reaches base, registered and
// embedded fonts. The registry is process-wide and only grows, so every test uses names of
// its own, and the cap is filled in a child process.
#include <gtest/gtest.h>

#include "engine/text/embedded_fonts.hpp"
#include "engine/text/font_registry.hpp"

namespace vx {
namespace {

// Copies an embedded face into a vector of its own, so that it can be registered and compared by
// value. embedded_face answers an index past the table with the last face, so a wrong index here
// would quietly give that face.
std::vector<std::uint8_t> face_bytes(std::size_t i) {
    std::span<const std::uint8_t> b = embedded_face(i).bytes;
    return {b.begin(), b.end()};
}

TEST(FontRegistry, FirstRegistrationOfANameWins) {
    EXPECT_TRUE(register_font("Registry Serif", face_bytes(2)));
    // True means the name is held, not that these bytes were stored. Faces 2 and 3 differ, so the
    // comparison below tells which registration was kept.
    EXPECT_TRUE(register_font("Registry Serif", face_bytes(3)));
    ASSERT_TRUE(find_font("Registry Serif"));
    EXPECT_EQ(*find_font("Registry Serif"), face_bytes(2));
    // Names are compared byte for byte.
    EXPECT_FALSE(find_font("registry serif"));
    EXPECT_FALSE(find_font("Registry Serif "));

    const std::vector<std::string> names = registered_font_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Registry Serif"), 1);
}

TEST(FontRegistry, BytesThatAreNoFontAreRefused) {
    EXPECT_FALSE(register_font("Registry Junk", std::vector<std::uint8_t>(5000, 7)));
    EXPECT_FALSE(register_font("Registry Empty", std::vector<std::uint8_t>{}));
    EXPECT_FALSE(register_font("Registry Null", FontBytes{}));
    // A refusal leaves no trace, neither in the lookup nor in the list of names.
    EXPECT_FALSE(find_font("Registry Junk"));
    const std::vector<std::string> names = registered_font_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Registry Junk"), 0);
}

TEST(FontRegistry, FindSharesTheRegisteredBytes) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(face_bytes(4));
    ASSERT_TRUE(register_font("Registry Shared", bytes));
    // Comparing pointers rather than contents shows that the registry keeps the caller's buffer
    // and makes no copy.
    EXPECT_EQ(find_font("Registry Shared").get(), bytes.get());
}

TEST(FontRegistry, TotalBytesAreCapped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the parent what happened: 1 is a refusal while there was still room, 2 a
    // wrong answer once full, 0 success.
    EXPECT_EXIT(
        {
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(face_bytes(0));
            std::uint64_t held = 0;
            for (const std::string& name : registered_font_names()) held += find_font(name)->size();
            int n = 0;
            while (held + bytes->size() <= kMaxRegisteredFontBytes) {
                // All these names share one buffer, yet each counts with its full size towards the
                // cap. With a cap of 10 and a face of 3, three names fit (9) and the fourth is
                // refused.
                if (!register_font("Cap " + std::to_string(n++), bytes)) std::exit(1);
                held += bytes->size();
            }
            // Past the cap a new name is refused; a name already held still answers true.
            const bool refused = !register_font("Cap over", bytes) && !find_font("Cap over");
            const bool kept = register_font("Cap 0", bytes);
            std::exit(refused && kept ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FontRegistry, BaseListHoldsItsFontsInOrder) {
    const std::vector<FontEntry>& base = rich_text_fonts();
    // Stops the test here if the size is wrong, since the lines below index the list by fixed
    // positions.
    ASSERT_EQ(base.size(), kBaseFontCount);
    EXPECT_EQ(base[kBaseRoboto].name, "Roboto");
    EXPECT_EQ(base[kBaseBengali].name, "Noto Sans Bengali");
    EXPECT_EQ(base[kBaseArabic].name, "Noto Naskh Arabic");
    EXPECT_EQ(base[kBaseDejaVu].name, "DejaVu Sans");
    EXPECT_EQ(*base[kBaseDejaVu].bytes, face_bytes(0));
    EXPECT_EQ(base[kBaseDevanagari].name, "Noto Sans Devanagari");
    EXPECT_EQ(base[kBaseThai].name, "Noto Sans Thai");
    EXPECT_EQ(base[kBaseTamil].name, "Noto Sans Tamil");

    const std::vector<FontEntry> list = list_fonts();
    ASSERT_GE(list.size(), kBaseFontCount);
    for (std::size_t i = 0; i < kBaseFontCount; ++i) EXPECT_EQ(list[i].bytes.get(), base[i].bytes.get());
    // Past the base fonts there is one entry for each registered name, so the check holds
    // whichever tests ran earlier in the process.
    EXPECT_EQ(list.size() - kBaseFontCount, registered_font_names().size());
}

TEST(FontRegistry, RegisteredNamesComeBeforeTheAppRule) {
    // In a child process: registering "app:3" here would change every later render of face 3.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // "Roboto" still resolves to its base position although another face was registered under that
    // name. "app:3" must land inside the list as first built and hold face 1, with nothing
    // appended.
    EXPECT_EXIT(
        {
            if (!register_font("app:3", face_bytes(1)) || !register_font("Roboto", face_bytes(2))) std::exit(1);
            std::vector<FontEntry> fonts = list_fonts();
            const std::size_t fresh = fonts.size();
            const bool roboto_is_base = resolve_font(fonts, "Roboto") == kBaseRoboto;
            const std::optional<std::size_t> app3 = resolve_font(fonts, "app:3");
            const bool app3_registered = app3 && *app3 < fresh && *fonts[*app3].bytes == face_bytes(1);
            std::exit(roboto_is_base && app3_registered && fonts.size() == fresh ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FontRegistry, ResolveFontByName) {
    std::vector<FontEntry> fonts = list_fonts();
    struct Case {
        const char* name;
        std::optional<std::size_t> face;  // the embedded face appended, or nothing resolved
    };
    // The number may have a plus sign or leading zeros, but a minus, trailing characters, no
    // digits or overflow resolve to nothing. "app:6" is refused although embedded_face would clamp
    // it to the last face.
    const Case cases[] = {
        {"app:5", 5},
        {"app:3", 3},
        {"app:+2", 2},
        {"app:02", 2},
        {"app:0", 0},
        {"app:6", std::nullopt},
        {"app:", std::nullopt},
        {"app:+", std::nullopt},
        {"app:-1", std::nullopt},
        {"app:2x", std::nullopt},
        {"app:99999999999999999999", std::nullopt},
        {"roboto", std::nullopt},
        {"Nobody Registered This", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by the cases and grows with each success: from n entries, "app:5"
        // lands at n and "app:3" at n + 1. "app:+2" and "app:02" mean the same face but get
        // separate entries, because entries are found by their exact name.
        const std::size_t before = fonts.size();
        const std::optional<std::size_t> got = resolve_font(fonts, c.name);
        if (!c.face) {
            EXPECT_FALSE(got);
            EXPECT_EQ(fonts.size(), before);
            continue;
        }
        ASSERT_EQ(got, before);
        EXPECT_EQ(fonts[*got].name, c.name);
        EXPECT_EQ(*fonts[*got].bytes, face_bytes(*c.face));
        // Resolved once, the name is found again at the same position.
        EXPECT_EQ(resolve_font(fonts, c.name), got);
        EXPECT_EQ(fonts.size(), before + 1);
    }
}

TEST(FontRegistry, AppFontNumbers) {
    // The largest 64-bit value is still a number, and one more gives nothing instead of wrapping
    // to 0. Whether such a face exists is not decided here.
    EXPECT_EQ(app_font_number("app:18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(app_font_number("app:18446744073709551616"), std::nullopt);
    EXPECT_EQ(app_font_number("app:007"), 7u);
    EXPECT_EQ(app_font_number("App:1"), std::nullopt);
    EXPECT_EQ(app_font_number("app: 1"), std::nullopt);
}

}  // namespace
}  // namespace vx
