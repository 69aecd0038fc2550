/*
 * Looks fonts up by name across three sources: base fonts built from assets, embedded faces
 * reached as "app:N", and a mutex-guarded registry filled at run time. A render takes a snapshot
 * with `list_fonts`, then turns names into indices with `resolve_font`, which may append to that
 * snapshot but leaves the registry alone. Font files travel as shared pointers, so lists and
 * registry share one buffer, and a buffer's address can serve as its identity.
 */
#include "engine/text/font_registry.hpp"

#include <mutex>

#include "engine/core/assets.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/font_face.hpp"

namespace vx {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<FontEntry> entries;
    std::uint64_t bytes = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

FontBytes copy_bytes(std::span<const std::uint8_t> b) {
    return std::make_shared<const std::vector<std::uint8_t>>(b.begin(), b.end());
}

// The embedded faces as shared buffers, made once: font lists share them like any font.
const FontBytes& embedded_face_bytes(std::uint64_t n) {
    static const std::vector<FontBytes> faces = [] {
        std::vector<FontBytes> out;
        for (const EmbeddedFace& f : embedded_fonts()) out.push_back(copy_bytes(f.bytes));
        return out;
    }();
    return faces[n];
}

}  // namespace

const std::vector<FontEntry>& rich_text_fonts() {
    static const std::vector<FontEntry> base = [] {
        // The order must match the `kBase...` index constants, since an entry's position here
        // becomes its font index.
        const std::pair<std::string_view, std::string_view> files[kBaseFontCount] = {
            {"Roboto", "fonts/Roboto-Regular.ttf"},
            {"Noto Sans Bengali", "fonts/NotoSansBengali-Regular.ttf"},
            {"Noto Naskh Arabic", "fonts/NotoNaskhArabic-Regular.ttf"},
            {"DejaVu Sans", "fonts/DejaVuSans.ttf"},
            {"Noto Sans Devanagari", "fonts/NotoSansDevanagari-Regular.ttf"},
            {"Noto Sans Thai", "fonts/NotoSansThai-Regular.ttf"},
            {"Noto Sans Tamil", "fonts/NotoSansTamil-Regular.ttf"},
        };
        std::vector<FontEntry> out;
        for (const auto& [name, path] : files) {
            std::span<const std::uint8_t> b = asset(path);
            if (b.empty()) bundled_font_fault();
            out.push_back({std::string(name), copy_bytes(b)});
        }
        return out;
    }();
    return base;
}

bool register_font(std::string_view name, std::vector<std::uint8_t> bytes) {
    return register_font(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

bool register_font(std::string_view name, FontBytes bytes) {
    // Parsing comes before the name check, so bad bytes give false even under a taken name, and it
    // runs outside the lock so other threads need not wait for it.
    if (!bytes || !FontFace::parse(*bytes)) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const FontEntry& e : r.entries)
        if (e.name == name) return true;
    // `r.bytes` never exceeds the limit, so the subtraction cannot wrap. With 200 MiB held, a 56
    // MiB font still fits and one byte more is refused.
    if (bytes->size() > kMaxRegisteredFontBytes - r.bytes) return false;
    // Must precede the push, which moves `bytes` away.
    r.bytes += bytes->size();
    r.entries.push_back({std::string(name), std::move(bytes)});
    return true;
}

FontBytes find_font(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const FontEntry& e : r.entries)
        if (e.name == name) return e.bytes;
    return nullptr;
}

std::vector<std::string> registered_font_names() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<std::string> out;
    out.reserve(r.entries.size());
    for (const FontEntry& e : r.entries) out.push_back(e.name);
    return out;
}

std::vector<FontEntry> list_fonts() {
    std::vector<FontEntry> out = rich_text_fonts();
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    out.insert(out.end(), r.entries.begin(), r.entries.end());
    return out;
}

bool is_embedded_face(const FontBytes& bytes) {
    // Compares buffer addresses, not contents: an equal copy of an embedded font gives false.
    for (std::uint64_t n = 0; n < kEmbeddedFontCount; ++n)
        if (bytes == embedded_face_bytes(n)) return true;
    return false;
}

std::optional<std::uint64_t> app_font_number(std::string_view name) {
    constexpr std::string_view prefix = "app:";
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        // Tests before multiplying so that `n` cannot wrap: at n = 1844674407370955161 a next
        // digit 5 gives exactly UINT64_MAX, while 6 is refused.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::optional<std::size_t> resolve_font(std::vector<FontEntry>& fonts, std::string_view name) {
    // The first match wins, so a base font hides a registered font of the same name.
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].name == name) return i;
    if (std::optional<std::uint64_t> n = app_font_number(name)) {
        // An "app:" number out of range fails here without a registry lookup.
        if (*n >= kEmbeddedFontCount) return std::nullopt;
        fonts.push_back({std::string(name), embedded_face_bytes(*n)});
        return fonts.size() - 1;
    }
    FontBytes found = find_font(name);
    if (!found) return std::nullopt;
    fonts.push_back({std::string(name), std::move(found)});
    return fonts.size() - 1;
}

}  // namespace vx
