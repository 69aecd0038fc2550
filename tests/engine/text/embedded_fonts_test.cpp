// The six embedded text faces: each parses with the metrics and kerning table the text paths
// rely on, and an index past the table means the last face.
#include <gtest/gtest.h>

#include "engine/text/embedded_fonts.hpp"
#include "engine/text/font_face.hpp"

namespace vx {
namespace {

TEST(EmbeddedFonts, SixFacesParseWithTheirMetrics) {
    struct Row {
        const char* label;
        int ascender, descender, units_per_em;
        bool kerned;
    };
    const Row rows[kEmbeddedFontCount] = {
        {"Sans", 1901, -483, 2048, true},  {"Sans Bold", 1901, -483, 2048, true}, {"Serif", 1901, -483, 2048, true},
        {"Mono", 1901, -483, 2048, false}, {"Outfit", 1000, -260, 1000, false},   {"Inter", 1984, -494, 2048, false},
    };
    for (std::size_t i = 0; i < kEmbeddedFontCount; ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(embedded_fonts()[i].label, rows[i].label);
        auto face = FontFace::parse(embedded_fonts()[i].bytes);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->ascender(), rows[i].ascender);
        EXPECT_EQ(face->descender(), rows[i].descender);
        EXPECT_EQ(face->units_per_em(), rows[i].units_per_em);
        EXPECT_EQ(face->has_legacy_kerning(), rows[i].kerned);
        // Tab and carriage return have no glyph in these faces but the Outfit one.
        if (i != 4) {
            EXPECT_EQ(face->glyph_index(U'\t'), 0u);
            EXPECT_EQ(face->glyph_index(U'\r'), 0u);
        }
    }
}

TEST(EmbeddedFonts, LegacyKerningPairs) {
    auto sans = FontFace::parse(embedded_face(0).bytes);
    ASSERT_TRUE(sans);
    const std::uint32_t a = sans->glyph_index(U'A'), v = sans->glyph_index(U'V'), o = sans->glyph_index(U'o');
    EXPECT_EQ(sans->legacy_kerning(a, v), -131);
    EXPECT_EQ(sans->legacy_kerning(o, o), 0);
    EXPECT_EQ(sans->legacy_kerning(0x10000, v), 0);
    auto mono = FontFace::parse(embedded_face(3).bytes);
    EXPECT_EQ(mono->legacy_kerning(mono->glyph_index(U'A'), mono->glyph_index(U'V')), 0);
}

TEST(EmbeddedFonts, IndexPastTheTableIsTheLastFace) {
    EXPECT_EQ(embedded_face(9).label, "Inter");
    EXPECT_EQ(embedded_face(UINT64_MAX).bytes.data(), embedded_fonts()[5].bytes.data());
}

TEST(EmbeddedFonts, BytesThatAreNoFontDoNotParse) {
    const std::vector<std::uint8_t> junk(4096, 0x41);
    EXPECT_FALSE(FontFace::parse(junk));
    EXPECT_FALSE(FontFace::parse({}));
    // A font cut short after its header is refused too.
    std::span<const std::uint8_t> sans = embedded_face(0).bytes;
    EXPECT_FALSE(FontFace::parse(sans.first(64)));
}

}  // namespace
}  // namespace vx
