// Settings files, folders and small services. See settings.hpp.
#include "app/shell/settings.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "app/shell/cli.hpp"
#include "app/shell/utf8_text.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/codec.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/json.hpp"

namespace vx {
namespace fs = std::filesystem;

namespace {

// Tells an unset variable (nothing) from one set to an empty string; env_nonempty folds the two
// together for the folder lookups.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> env_nonempty(const char* name) {
    auto v = env(name);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

constexpr std::string_view kSettingsTooLarge = "larger than 1 MiB, so not a settings file of this program";

// The whole settings file as text, or nothing (no folder, no file, not a regular file, not
// UTF-8, or larger than kMaxSettingsFileBytes, which alone is reported on standard error).
std::optional<std::string> read_settings_file(const char* name) {
    auto dir = config_dir();
    if (!dir) return std::nullopt;
    const std::string path = (fs::path(*dir) / name).string();
    auto bytes = read_regular_file(path, kMaxSettingsFileBytes, kSettingsTooLarge);
    if (!bytes.ok()) {
        // The refusal text handed to the reader doubles as the error to look for, so the call
        // above and this test must use the same constant. Other failures, such as a missing file,
        // are ordinary and stay silent.
        if (bytes.error() == kSettingsTooLarge || bytes.error() == kDataTooLarge)
            std::fprintf(stderr, "Ignoring %s: %s\n", path.c_str(), std::string(kSettingsTooLarge).c_str());
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    if (!valid_utf8(text)) return std::nullopt;
    return text;
}

void write_settings_file(const char* name, const std::string& text) {
    auto dir = config_dir();
    if (!dir) return;
    std::error_code ec;
    // The error code form keeps a failure from throwing. Its result needs no check, because
    // without the folder the write below fails too and that is ignored.
    fs::create_directories(*dir, ec);
    auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    (void)write_file_atomic((fs::path(*dir) / name).string(), bytes);
}

// Lines split at line feeds, a carriage return before the feed removed.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The <= lets a text that ends in a feed yield one last empty line: "a\r\nb\n" gives "a", "b"
    // and "", and an empty text gives a single empty line. Callers therefore have to skip empty
    // lines. The views point into text, which must outlive them.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Only a carriage return that belongs to a line ending goes; one at the end of an
        // unterminated last line stays.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Runs of white space count as one separator and those at either end vanish, so no word is ever
// empty: "  w   900 " gives "w" and "900". The views share the line's storage.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && space(line[i])) ++i;
        std::size_t s = i;
        while (i < line.size() && !space(line[i])) ++i;
        if (i > s) out.push_back(line.substr(s, i - s));
    }
    return out;
}

// Splits by text alone, without asking the file system. The leading slash is a component of its
// own, which keeps "/a" and "a" different, while doubled and trailing slashes disappear: "/a//b/"
// gives "/", "a", "b". A ".." is kept, so "a/../b" does not equal "b".
std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    if (!p.empty() && p[0] == '/') out.push_back("/");
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t slash = p.find('/', i);
        std::string_view c = p.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        // "." is dropped except as the very first component, as path libraries do.
        if (!c.empty() && !(c == "." && (!out.empty() || i > 0))) out.push_back(c);
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    return out;
}

// Works for a path that does not exist and leaves symbolic links unresolved. When the current
// folder cannot be found out, the path is kept as given.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    return ec ? path : abs.string();
}

}  // namespace

bool window_geometry_eq(const WindowGeometry& a, const WindowGeometry& b) { return a == b; }

std::optional<std::string> config_dir() {
    std::optional<std::string> base = env_nonempty("APPDATA");
    if (!base) base = env_nonempty("XDG_CONFIG_HOME");
    if (!base) {
        if (auto home = env_nonempty("HOME")) base = (fs::path(*home) / ".config").string();
    }
    if (!base) return std::nullopt;
    return (fs::path(*base) / "Velunatrix").string();
}

std::optional<std::string> data_dir() {
    // Relative values are invalid by the desktop's rules and are ignored, as its tools do.
    if (auto xdg = env_nonempty("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return *xdg;
    if (auto home = env_nonempty("HOME")) return (fs::path(*home) / ".local" / "share").string();
    return std::nullopt;
}

ThemeMode parse_appearance(std::string_view text) {
    // Text that is no number counts as 0 and a number above 2 as 2, so "7" gives mode 2 and the
    // cast never sees a value beyond the last one accepted here.
    auto v = parse_u8(trim_white_space(text)).value_or(0);
    return ThemeMode(std::min<std::uint8_t>(v, 2));
}

ThemeMode read_appearance() {
    auto text = read_settings_file("appearance.txt");
    return text ? parse_appearance(*text) : ThemeMode::Dark;
}

std::vector<std::string> parse_recent(std::string_view text, const PathExists& exists) {
    std::vector<std::string> out;
    for (std::string_view line : split_lines(text)) {
        if (line.empty()) continue;
        std::string p(line);
        // Tested before the limit counts, so vanished files take up no slot: with ten lines of
        // which three are gone, the other seven are all returned, in file order.
        if (!exists(p)) continue;
        out.push_back(std::move(p));
        if (out.size() == kRecentLimit) break;
    }
    return out;
}

std::vector<std::string> read_recent() {
    auto text = read_settings_file("recent.txt");
    if (!text) return {};
    return parse_recent(*text, [](const std::string& p) {
        // A folder passes as well as a file, and a link counts only when its target exists.
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0;
    });
}

// Starts from the struct's defaults and lets each recognised line override one field, a later line
// winning over an earlier one. Unknown keys are skipped, yet a line of two words still makes the
// result a geometry rather than nothing.
std::optional<WindowGeometry> parse_window_geometry(std::string_view text) {
    WindowGeometry g;
    bool any = false;
    for (std::string_view line : split_lines(text)) {
        auto w = words(line);
        if (w.size() < 2) continue;
        any = true;
        std::string_view key = w[0], val = w[1];
        auto num = parse_f32(val);
        if (key == "maximized") {
            // Anything but exactly "0" means maximized, including words such as "false".
            g.maximized = val != "0";
        } else if (key == "w") {
            // NaN needs its own branch because std::max(NaN, 800) compares false and would return
            // the NaN. So "w 500" gives 800, while a value that does not parse leaves the width as
            // it was.
            if (num) g.w = std::isnan(*num) ? 800.0f : std::max(*num, 800.0f);
        } else if (key == "h") {
            if (num) g.h = std::isnan(*num) ? 600.0f : std::max(*num, 600.0f);
        } else if (key == "x") {
            // Unlike the sizes, a value that does not parse clears the coordinate.
            g.x = num;
        } else if (key == "y") {
            g.y = num;
        }
    }
    if (!any) return std::nullopt;
    return g;
}

std::optional<WindowGeometry> read_window_geometry() {
    auto text = read_settings_file("window.txt");
    if (!text) return std::nullopt;
    return parse_window_geometry(*text);
}

// Writes the key and value lines that parse_window_geometry reads; a key changed here must change
// there too.
std::string format_window_geometry(const WindowGeometry& g) {
    std::string s;
    s += "maximized ";
    s += g.maximized ? "1" : "0";
    s += "\nw " + json::format_f32_plain(g.w) + "\nh " + json::format_f32_plain(g.h) + "\n";
    // A position is written only when both coordinates are known, so half a position is never
    // stored.
    if (g.x && g.y) s += "x " + json::format_f32_plain(*g.x) + "\ny " + json::format_f32_plain(*g.y) + "\n";
    return s;
}

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

// The path must not refer to an element of recent, since erasing shifts the elements while path is
// still being compared.
void save_recent(std::vector<std::string>& recent, const std::string& path) {
    std::string abs = absolute_path(path);
    // Both spellings are compared, so an entry stored in the relative form given goes as well as
    // the absolute one. Erasing before inserting keeps the path from appearing twice.
    std::erase_if(recent, [&](const std::string& e) { return same_path(e, abs) || same_path(e, path); });
    recent.insert(recent.begin(), abs);
    // With 8 entries a new path makes 9 and the oldest drops off; a path already listed leaves the
    // count at 8.
    if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
    if (!config_dir()) return;
    std::string text;
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (i) text += '\n';
        text += recent[i];
    }
    write_settings_file("recent.txt", text);
}

// Written as a decimal number without clamping; parse_appearance limits it when it is read back.
void save_appearance(std::uint8_t mode) { write_settings_file("appearance.txt", std::to_string(unsigned(mode))); }

void save_window_geometry(const WindowGeometry& g) { write_settings_file("window.txt", format_window_geometry(g)); }

std::string save_dir_in(const UserFolderLookup& lookup) {
    // A value that is not UTF-8 is passed over and the Pictures folder is used instead.
    if (auto v = env("VELUNATRIX_SAVE_DIR"); v && valid_utf8(*v)) return *v;
    std::string base = ".";
    if (auto u = env("USERPROFILE")) base = *u;
    else if (auto h = env("HOME")) base = *h;
    return (fs::path(user_folder_in(UserFolder::Pictures, base, lookup)) / "Velunatrix").string();
}

std::string save_dir() { return save_dir_in(desktop_user_folder); }

// Takes the lowest digit first and puts each next one in front: 1296 gives 0, 0, then 1, so "100",
// and 1295 gives "zz". Zero is handled apart because the loop would leave the text empty.
std::string to_base36(std::uint64_t value) {
    if (value == 0) return "0";
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    while (value) {
        out.insert(out.begin(), kDigits[value % 36]);
        value /= 36;
    }
    return out;
}

std::string timestamp_base36() {
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The count is signed, so a clock set before 1970 has to be caught before the unsigned cast
    // turns it into a huge number. Calls within the same second return the same text.
    if (secs < 1) return "";
    return to_base36(std::uint64_t(secs));
}

std::optional<RgbaBitmap> decode_image_bytes(std::span<const std::uint8_t> bytes) {
    codec::HeaderGate gate = [](const codec::Header& h) -> Status {
        if (h.decoded_bytes > codec::kDecoderMemory) return make_error("Image is too large");
        // The RGBA result takes four bytes a pixel whatever decoded_bytes says, so it is checked
        // separately. Widening to 64 bits first matters: 65536 x 65536 x 4 would wrap to 0 in 32
        // bits and pass.
        if (std::uint64_t(h.width) * h.height * 4 > codec::kDecoderMemory) return make_error("Image is too large");
        return ok_status();
    };
    Result<codec::Decoded> r = decode_format(bytes, sniff_image_format(bytes), gate);
    if (!r.ok() || r->bitmap.empty()) return std::nullopt;
    return std::move(r->bitmap);
}

Texture load_brand_texture(std::string_view name, std::span<const std::uint8_t> png) {
    auto decoded = decode_image_bytes(png);
    // The substitute must have a pixel, since create_texture returns an empty handle for an empty
    // bitmap.
    RgbaBitmap pixels = decoded ? std::move(*decoded) : RgbaBitmap(1, 1);
    return create_texture(name, pixels, AlphaMode::Straight, true);
}

std::string path_stem_label(std::string_view path) {
    // The last component, trailing separators ignored; none for "..", "." or a bare root.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == ".." || name == "." || name == "/") return "Untitled";
    std::string_view stem = name;
    std::size_t dot = name.rfind('.');
    // A dot in first place starts a hidden file's name rather than an extension, so ".profile"
    // stays whole, while "a.tar.gz" becomes "a.tar".
    if (dot != std::string_view::npos && dot > 0) stem = name.substr(0, dot);
    return replace_malformed_utf8(stem);
}

GrayImage inverted_mask_copy(const GrayImage& mask) {
    GrayImage out = mask;
    // Bounded by both the buffer and the stated size, so a buffer shorter than width x height is
    // not overrun. The product is taken in size_t to avoid 32-bit overflow.
    std::size_t n = std::min(out.data.size(), std::size_t(mask.width) * mask.height);
    for (std::size_t i = 0; i < n; ++i) out.data[i] = std::uint8_t(255 - out.data[i]);
    return out;
}

}  // namespace vx
