// Resolution of PixelLab font references.
#include "engine/io/pixellab_fonts.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "engine/io/atomic_file.hpp"
#include "engine/io/pixellab_archive.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/font_registry.hpp"

namespace vx {

namespace {

// Reads a big-endian number byte by byte, so the pointer needs no alignment. The caller must have
// checked that the bytes are there.
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The name table of face 0, or empty.
std::span<const std::uint8_t> name_table(std::span<const std::uint8_t> b) {
    // A plain font starts its table directory at byte 0; a collection stores the offset of face 0
    // at byte 12 of its header.
    std::size_t face = 0;
    if (b.size() >= 16 && be32(b.data()) == 0x74746366u) face = be32(b.data() + 12);  // 'ttcf'
    // The size is compared by subtraction, after the offset itself is known to lie inside, so a
    // huge offset can't wrap the sum around.
    if (face > b.size() || b.size() - face < 12) return {};
    const std::size_t tables = be16(b.data() + face + 4);
    for (std::size_t i = 0; i < tables; ++i) {
        // Table records are 16 bytes each and follow a 12-byte header: record 2 of a face at
        // offset 0 starts at 12 + 32 = 44.
        const std::size_t rec = face + 12 + i * 16;
        if (rec > b.size() || b.size() - rec < 16) return {};
        if (be32(b.data() + rec) != 0x6E616D65u) continue;  // 'name'
        // Table offsets count from the start of the whole buffer, not from the face, so face isn't
        // added here.
        const std::size_t off = be32(b.data() + rec + 8), len = be32(b.data() + rec + 12);
        if (off > b.size() || b.size() - off < len) return {};
        return b.subspan(off, len);
    }
    return {};
}

// Decodes unit by unit and gives up on an unpaired surrogate instead of replacing it. An odd last
// byte is ignored, and empty input gives an empty string, not none.
std::optional<std::string> utf16be_to_utf8(std::span<const std::uint8_t> s) {
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        char32_t cp = be16(s.data() + i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 3 >= s.size()) return std::nullopt;
            const char32_t lo = be16(s.data() + i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i below skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        icu::UnicodeString(UChar32(cp)).toUTF8String(out);
    }
    return out;
}

// The first decodable record of name id `id` on the Unicode or Windows platform; a record of
// an unknown platform or one pointing outside the string storage ends the search.
std::optional<std::string> find_name(std::span<const std::uint8_t> table, std::uint16_t id) {
    if (table.size() < 6) return std::nullopt;
    // Record offsets are relative to the string storage, whose own start is relative to the table.
    const std::size_t count = be16(table.data() + 2), storage = be16(table.data() + 4);
    if (storage > table.size()) return std::nullopt;
    const std::span<const std::uint8_t> strings = table.subspan(storage);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rec = 6 + i * 12;
        // If rec lies past the end, the unsigned difference wraps to a large value and the second
        // test catches it; both tests are needed.
        if (table.size() - rec < 12 || rec > table.size()) return std::nullopt;
        const std::uint8_t* r = table.data() + rec;
        const std::uint16_t platform = be16(r), encoding = be16(r + 2), name_id = be16(r + 6);
        const std::size_t len = be16(r + 8), off = be16(r + 10);
        // This runs before the name id is compared, so a bad record of some other name also ends
        // the search.
        if (platform > 4 || off > strings.size() || strings.size() - off < len) return std::nullopt;
        if (name_id != id || !(platform == 0 || (platform == 3 && encoding <= 1))) continue;
        // The first matching record decides: if its text can't be decoded the result is none, and
        // later records aren't tried.
        return utf16be_to_utf8(strings.subspan(off, len));
    }
    return std::nullopt;
}

// The root locale keeps the result independent of the user's language; under Turkish rules "I"
// would not become "i" and font names would stop matching.
std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// The name before its last '.'; a name whose only '.' is its first character is its own stem.
std::string_view stem(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// Holds a font found by this import for registration after the open, unless the name is
// taken (the first font of a name wins). False when the bytes are no font or the import's
// font allowance is spent.
bool keep_font(PixelLabImportContext& ctx, const std::string& name, std::vector<std::uint8_t> bytes) {
    // Parsing comes first, so unreadable bytes are refused even when a font of that name is
    // already held.
    if (!font_bytes_parse(bytes)) return false;
    // A name already held counts as success and costs nothing from the allowance; the new bytes
    // are dropped.
    for (const FontEntry& f : ctx.fonts)
        if (f.name == name) return true;
    // Subtracting can't wrap, because this test is also what keeps ctx.font_bytes at or below
    // kMaxOpenFontBytes.
    if (bytes.size() > kMaxOpenFontBytes - ctx.font_bytes) return false;
    ctx.font_bytes += bytes.size();
    ctx.fonts.push_back({name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))});
    return true;
}

// Candidates: the font name in lower case, then the Latin names of the three Bengali fonts.
std::vector<std::string> candidates(std::string_view font_name) {
    // The Bengali names are compared with the reference as written, and the lower-cased name stays
    // a candidate beside the Latin one.
    std::vector<std::string> out{lower_case(font_name)};
    if (font_name == "\u0995\u09BE\u09B2\u09AA\u09C1\u09B0\u09C1\u09B7") {
        out.push_back("kalpurush");  // Kalpurush and kalpurush, both lower-cased
    } else if (font_name == "\u09B8\u09CB\u09B2\u09BE\u09AF\u09BC\u09AE\u09BE\u09A8 \u09B2\u09BF\u09AA\u09BF") {
        out.push_back("solaimanlipi");
    } else if (font_name == "\u09A8\u09BF\u0995\u09B8") {
        out.push_back("nikosh");
    }
    return out;
}

// Tries the sources in a fixed order: a "res/" reference is looked up in the archive alone, while
// other names go to the user folder and then to the known fonts. Each failing path adds exactly
// one warning.
std::optional<std::string> resolve_uncached(PixelLabImportContext& ctx, std::string_view reference) {
    if (std::optional<std::string> resource = pixellab_resource_path(reference)) {
        const std::vector<std::uint8_t>* bytes = ctx.entries ? ctx.entries->find(*resource) : nullptr;
        if (!bytes) {
            ctx.warnings.push_back("embedded font " + *resource + " missing from the file \u2014 using a fallback");
            return std::nullopt;
        }
        // The prefix keeps archive fonts apart from the "user:" ones. A font without a usable name
        // is called by its resource path.
        const std::string name = "pixellab:" + font_full_name(*bytes).value_or(*resource);
        // keep_font gets a copy of the bytes, since the archive's entries are const and may serve
        // other references.
        if (bytes->size() > kMaxPixellabFontBytes || !keep_font(ctx, name, *bytes)) {
            ctx.warnings.push_back("embedded font " + *resource + " doesn't parse \u2014 using a fallback");
            return std::nullopt;
        }
        return name;
    }

    // Reduces a path to the bare font name: "fonts/Roboto.ttf" gives "Roboto".
    std::size_t slash = reference.rfind('/');
    std::string_view file = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    const std::string_view font_name = dot == std::string_view::npos ? file : file.substr(0, dot);
    const std::vector<std::string> wanted = candidates(font_name);
    auto is_wanted = [&](const std::string& s) { return std::find(wanted.begin(), wanted.end(), s) != wanted.end(); };
    const std::string folder = user_fonts_dir();
    // The text must go on starting with "font ", because pixellab_import_status counts these
    // warnings by that prefix.
    auto not_found = [&]() -> std::optional<std::string> {
        ctx.warnings.push_back(
            "font \"" + std::string(font_name) +
            "\" is a PixelLab app font that isn't stored in the project \u2014 using a fallback (put " +
            std::string(font_name) + ".ttf in " + folder + " to use it)");
        return std::nullopt;
    };

    std::error_code ec;
    // With the error code overloads a missing or unreadable folder just ends the loop, and the
    // search goes on among the known fonts. Directory order is unspecified, so of two matching
    // files either may be met first.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!is_wanted(lower_case(stem(entry)))) continue;
        auto bytes = read_regular_file(it->path().string(), kMaxPixellabFontBytes, kDataTooLarge);
        // A file that can't be read is passed over, but one that is read and then refused by
        // keep_font ends the whole search with the warning.
        if (!bytes.ok()) continue;
        const std::string name = "user:" + entry;
        if (!keep_font(ctx, name, std::move(*bytes))) return not_found();
        return name;
    }

    std::vector<std::string> names = registered_font_names();
    // Fonts found earlier in this import aren't registered yet, so they are added to the
    // candidates after the registered ones.
    for (const FontEntry& f : ctx.fonts) names.push_back(f.name);
    for (const std::string& registered : names) {
        std::size_t colon = registered.find(':');
        // Compares without the source prefix and without a trailing " regular": "pixellab:Roboto
        // Regular" is matched as "roboto". The name returned is still the full registered one.
        std::string key = lower_case(colon == std::string::npos ? registered : registered.substr(colon + 1));
        while (key.ends_with(" regular")) key.resize(key.size() - 8);
        if (is_wanted(key)) return registered;
    }
    return not_found();
}

}  // namespace

bool font_bytes_parse(std::span<const std::uint8_t> bytes) { return FontFace::parse(bytes) != nullptr; }

std::optional<std::string> font_full_name(std::span<const std::uint8_t> bytes) {
    // The raw table walk below is only done on bytes the font parser accepts.
    if (!font_bytes_parse(bytes)) return std::nullopt;
    const std::span<const std::uint8_t> table = name_table(bytes);
    if (std::optional<std::string> full = find_name(table, 4)) return full;
    return find_name(table, 1);
}

// Only builds the path and creates nothing. The same path is shown in the missing-font warning and
// in the import status.
std::string user_fonts_dir() {
    std::filesystem::path base;
    if (const char* appdata = std::getenv("APPDATA")) base = appdata;
    else if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) base = xdg;
    else if (const char* home = std::getenv("HOME")) base = std::filesystem::path(home) / ".config";
    else base = ".";
    return (base / "Velunatrix" / "fonts").string();
}

std::optional<std::string> resolve_pixellab_font(PixelLabImportContext& context, std::string_view reference) {
    if (reference.empty()) return std::nullopt;
    // The cache holds failures too, so a missing font used by ten texts is searched for and warned
    // about once.
    if (auto it = context.font_cache.find(reference); it != context.font_cache.end()) return it->second;
    std::optional<std::string> result = resolve_uncached(context, reference);
    context.font_cache.emplace(std::string(reference), result);
    return result;
}

}  // namespace vx
