// The settings the program keeps between runs (appearance.txt, recent.txt, window.txt in the
// settings folder) and the small services that sit beside them: the save folder for exports,
// base-36 time stamps, opening a folder in the file manager, decoding an embedded picture,
// uploading a brand picture as a texture, the display name of a path and an inverted mask.
//
// Missing or unreadable settings fall back to defaults without a message (a file too large to
// be ours is named on standard error); writes that fail are ignored. Every settings file is replaced through an atomic temporary-file write, so a
// crash mid-write leaves the previous file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/texture.hpp"
#include "app/shell/theme.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/io/user_folders.hpp"

namespace vx {

inline constexpr std::size_t kRecentLimit = 8;
// A settings file larger than this is no file of ours: it is ignored (with a line on standard
// error) before anything of it is read.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1u << 20;

struct WindowGeometry {
    std::optional<float> x;
    std::optional<float> y;
    float w = 1200.0f;  // inner width, at least 800
    float h = 800.0f;   // inner height, at least 600
    bool maximized = true;
    bool operator==(const WindowGeometry&) const = default;
};

bool window_geometry_eq(const WindowGeometry& a, const WindowGeometry& b);

// "Velunatrix" inside APPDATA, else XDG_CONFIG_HOME, else HOME/.config; nothing when none is
// set. Empty values count as unset, so settings never land in the current folder.
std::optional<std::string> config_dir();

// The user's data folder of the desktop (where program entries and file types are registered):
// XDG_DATA_HOME when it is an absolute path, else HOME/.local/share; nothing without either.
std::optional<std::string> data_dir();

// ---- reading (the parse functions take the file's text; the read functions find the file)
ThemeMode parse_appearance(std::string_view text);
ThemeMode read_appearance();

using PathExists = std::function<bool(const std::string&)>;
std::vector<std::string> parse_recent(std::string_view text, const PathExists& exists);
std::vector<std::string> read_recent();

std::optional<WindowGeometry> parse_window_geometry(std::string_view text);
std::optional<WindowGeometry> read_window_geometry();
std::string format_window_geometry(const WindowGeometry& g);

// ---- writing
// Moves path to the front of the list (stored absolute; equal paths compared component by
// component), keeps 8, and writes recent.txt. The list changes even when nothing is written.
void save_recent(std::vector<std::string>& recent, const std::string& path);
void save_appearance(std::uint8_t mode);
void save_window_geometry(const WindowGeometry& g);

// Whether two paths name the same components ("a//b/" equals "a/b").
bool same_path(std::string_view a, std::string_view b);

// ---- small services
// VELUNATRIX_SAVE_DIR, else Velunatrix in the Pictures folder (user_folder_in, `lookup` asked
// about the home folder USERPROFILE, HOME or "."). Not created.
std::string save_dir_in(const UserFolderLookup& lookup);
// The same with the desktop's user folders.
std::string save_dir();
// Seconds since 1970 in base 36 ("" before one second past the epoch).
std::string timestamp_base36();
std::string to_base36(std::uint64_t value);

// One encoded picture in memory (format from the content) as RGBA, or nothing.
std::optional<RgbaBitmap> decode_image_bytes(std::span<const std::uint8_t> bytes);
// An embedded PNG as a linear-filtered texture; a transparent pixel when it does not decode.
Texture load_brand_texture(std::string_view name, std::span<const std::uint8_t> png);

// The file name without its last extension; "Untitled" when the path names no file.
std::string path_stem_label(std::string_view path);

// A one-channel 8-bit mask, row-major.
struct GrayImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> data;
};
// Every value v of the first width x height bytes becomes 255 - v; bytes beyond are copied.
GrayImage inverted_mask_copy(const GrayImage& mask);

}  // namespace vx
