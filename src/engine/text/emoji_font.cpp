/*
 * Finds a colour emoji font through fontconfig and picks out the parts of a text that should be
 * drawn with it. The font file is read and test-parsed once for the process, then each thread
 * parses its own face over those shared bytes. Separately, text is split into grapheme clusters
 * with ICU, and each cluster is judged by its first character and the selectors or joiners in it.
 * A null font or an empty cluster list are ordinary results.
 */
#include "engine/text/emoji_font.hpp"

#include <fontconfig/fontconfig.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <string>

#include "engine/text/font_face.hpp"

namespace vx {

namespace {

// The file fontconfig gives for a colour emoji face, or "" when it gives none.
std::string emoji_font_path() {
    if (!FcInit()) return {};
    std::string out;
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>("emoji:color=true"));
    if (!want) return {};
    // Fontconfig expects both substitutions on a pattern before it is matched.
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, want, &result);
    FcChar8* file = nullptr;
    FcBool color = FcFalse;
    // A match is the closest font, which need not be a colour one: only a colour font serves.
    if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetBool(found, FC_COLOR, 0, &color) == FcResultMatch && color)
        out = reinterpret_cast<const char*>(file);
    // The path string belongs to this pattern; out already holds its own copy.
    if (found) FcPatternDestroy(found);
    FcPatternDestroy(want);
    return out;
}

// Returns null unless the whole file was read and parses as a colour bitmap font.
FontBytes read_font_file(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // No emoji font is this large; a file that is cannot be one.
        if (bytes.size() > (std::size_t(64) << 20)) break;
    }
    // Leaving the loop early, through a read error or at the cap before the end, does not count as
    // complete: a truncated font is refused.
    const bool complete = std::feof(f) && !std::ferror(f);
    std::fclose(f);
    if (!complete) return nullptr;
    auto out = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Parsed only as a test and dropped on return, since a face is tied to this thread's font
    // library.
    const std::unique_ptr<FontFace> face = FontFace::parse(*out);
    if (!face || !face->color_bitmaps()) return nullptr;
    return out;
}

// A character that may start an emoji cluster, or the selectors that make one.
bool maybe_emoji(char32_t c) {
    // ASCII digits, # and * carry the Emoji property too; without this cut, any text with a number
    // would go through the break iterator. Keycaps are still noticed by their U+FE0F or U+20E3.
    if (c < 0x00A9) return false;
    return c == 0xFE0F || c == 0x20E3 || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI);
}

// The cluster must not be empty.
bool emoji_presentation(std::u32string_view cluster) {
    const char32_t first = cluster.front();
    bool selector = false, keycap = false, joined = false;
    for (char32_t c : cluster) {
        // The text selector overrides everything else, wherever it stands in the cluster.
        if (c == 0xFE0E) return false;
        selector = selector || c == 0xFE0F;
        keycap = keycap || c == 0x20E3;
        joined = joined || c == 0x200D;
    }
    if (u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_PRESENTATION)) return true;
    // Covers characters that are text by default: a lone © fails here, © with U+FE0F passes, and
    // so does the digit 1 with U+20E3.
    if ((selector || keycap) && u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI)) return true;
    return joined && u_hasBinaryProperty(UChar32(first), UCHAR_EXTENDED_PICTOGRAPHIC);
}

}  // namespace

const FontBytes& system_emoji_font() {
    // A failed search is remembered as well, so a missing font is not looked for again.
    static const FontBytes bytes = read_font_file(emoji_font_path());
    return bytes;
}

std::shared_ptr<FontFace> thread_emoji_face() {
    const FontBytes& bytes = system_emoji_font();
    // Asking for the library first also makes it outlive the thread's face: thread-local objects
    // are destroyed in reverse order of construction, and a face must go before its library.
    if (!bytes || !thread_font_library()) return nullptr;
    thread_local std::shared_ptr<FontFace> face = FontFace::parse(*bytes, bytes);
    return face;
}

std::vector<CharRange> emoji_clusters(std::u32string_view chars) {
    std::vector<CharRange> out;
    bool any = false;
    for (char32_t c : chars)
        if (maybe_emoji(c)) {
            any = true;
            break;
        }
    if (!any) return out;
    // The break iterator works on UTF-16: each character's first unit, and the character of
    // every unit boundary.
    std::u16string units;
    units.reserve(chars.size() + chars.size() / 2);
    std::vector<std::size_t> char_of_unit;
    char_of_unit.reserve(chars.size() + chars.size() / 2 + 1);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Values that are not valid characters become U+FFFD, a single unit, so the unit and
        // character indices stay in step.
        const char32_t c = chars[i] > 0x10FFFF || (chars[i] >= 0xD800 && chars[i] <= 0xDFFF) ? 0xFFFD : chars[i];
        if (c >= 0x10000) {
            // A surrogate pair: U+1F600 becomes D83D DE00, and both units point back to the same
            // character.
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            char_of_unit.push_back(i);
            char_of_unit.push_back(i);
        } else {
            units.push_back(char16_t(c));
            char_of_unit.push_back(i);
        }
    }
    // The last boundary lies one past the final unit and needs an entry too.
    char_of_unit.push_back(chars.size());
    UErrorCode err = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                                   std::int32_t(units.size()), &err);
    if (U_FAILURE(err) || !it) {
        if (it) ubrk_close(it);
        return out;
    }
    // Consecutive boundaries enclose one cluster; both are translated from units to character
    // indices before the text is examined.
    std::int32_t from = ubrk_first(it);
    for (std::int32_t to = ubrk_next(it); to != UBRK_DONE; from = to, to = ubrk_next(it)) {
        const CharRange r{char_of_unit[std::size_t(from)], char_of_unit[std::size_t(to)]};
        if (r.start >= r.end || !u_hasBinaryProperty(UChar32(chars[r.start]), UCHAR_EMOJI)) continue;
        if (emoji_presentation(chars.substr(r.start, r.end - r.start))) out.push_back(r);
    }
    ubrk_close(it);
    return out;
}

// Glyph 0 stands for a missing character, so it does not count as mapped.
bool face_has_cluster(const FontFace& face, std::u32string_view chars, const CharRange& cluster) {
    return cluster.start < cluster.end && cluster.end <= chars.size() && face.glyph_index(chars[cluster.start]) != 0;
}

}  // namespace vx
