// The picture-folder scan: folder list, the bounded walk and the newest-first order.
#include "engine/io/picture_scan.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/core/ascii_case.hpp"
#include "engine/creative/collage.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/layer_cache.hpp"
#include "engine/document/live.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {
namespace fs = std::filesystem;

namespace {

// Seconds since 1970 of a file time, rounded down; 0 before 1970.
std::uint64_t unix_seconds(fs::file_time_type t) {
    // The epoch of file_clock is left to the implementation, so the time goes to the system clock,
    // which counts from 1970, before it is measured. Flooring takes 3.9 s to 3 and half a second
    // before 1970 to -1; the test below turns that -1 into 0 instead of letting the unsigned cast
    // wrap.
    const auto sys = std::chrono::file_clock::to_sys(t);
    const auto secs = std::chrono::floor<std::chrono::seconds>(sys.time_since_epoch()).count();
    return secs > 0 ? std::uint64_t(secs) : 0;
}

// Path text that shows even when the file system's bytes are not valid UTF-8 in places.
std::string display_text(const fs::path& p) { return p.string(); }

}  // namespace

bool is_picture_file_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // "trip.old.png" is judged by "png" alone, while ".png" has its dot at 0 and is refused.
    // "photo." passes this test with an empty extension, which matches no known one.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    for (std::string_view known : kPictureExtensions)
        if (equal_ignoring_ascii_case(ext, known)) return true;
    return false;
}

std::vector<std::string> split_path_list(std::string_view list) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    for (char c : list) {
        // A quote only toggles the state and is never copied, so `"a;b";c` gives `a;b` and `c`. A
        // quote left open makes the rest of the list one entry.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            out.push_back(std::move(current));
            // A moved-from string has unspecified contents, so it is emptied before the next entry
            // is collected.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last entry has no semicolon after it and is added here: "a;" gives "a" and an empty
    // entry, and an empty list gives one empty entry.
    out.push_back(std::move(current));
    return out;
}

std::vector<std::string> picture_folders_from(const char* pictures_variable, const char* user_profile, const char* home,
                                              const UserFolderLookup& lookup) {
    // Only a null pointer counts as not given: a variable set to empty text yields one empty path
    // and no fallback to the home folder.
    if (pictures_variable) return split_path_list(pictures_variable);
    const char* base = user_profile ? user_profile : home;
    std::vector<std::string> out;
    if (!base) return out;
    const std::string h(base);
    const fs::path candidates[] = {
        user_folder_in(UserFolder::Pictures, h, lookup),
        fs::path(h) / "OneDrive" / "Pictures",
        user_folder_in(UserFolder::Desktop, h, lookup),
        user_folder_in(UserFolder::Downloads, h, lookup),
        fs::path(user_folder_in(UserFolder::Videos, h, lookup)) / "Captures",
    };
    for (const fs::path& p : candidates) {
        std::error_code ec;
        // With an error code the test returns false instead of throwing, so a missing or
        // unreachable candidate just drops out.
        if (!fs::is_directory(p, ec)) continue;
        // A desktop may name one folder for two uses (downloads landing on the desktop): it is
        // walked once, so its pictures are not listed twice.
        const auto same = [&](const std::string& seen) { return same_folder_path(seen, p.string()); };
        if (std::none_of(out.begin(), out.end(), same)) out.push_back(p.string());
    }
    return out;
}

std::vector<std::string> picture_folders() {
    return picture_folders_from(std::getenv("VELUNATRIX_PICTURES"), std::getenv("USERPROFILE"), std::getenv("HOME"),
                                desktop_user_folder);
}

std::string folder_album_name(std::string_view folder) {
    std::string_view s = folder;
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
    // "/home/me/Trip/" has lost its trailing slash by now and is cut at index 8, giving "Trip".
    // The trimming leaves at least one character, so "/" gets here whole, has nothing after its
    // cut and becomes "Photos".
    const std::size_t cut = s.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? s : s.substr(cut + 1);
    if (last.empty() || last == "/" || last == "." || last == "..") return "Photos";
    return std::string(last);
}

bool walk_pictures(const std::string& folder, const std::string& album, std::uint32_t level,
                   std::vector<ScannedPicture>& entries) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    // False is reserved for the entry limit and would end the whole scan, so a folder that cannot
    // be opened returns true and its siblings are still walked.
    if (ec) return true;
    // Listing order differs between file systems; name order keeps the result repeatable.
    std::vector<fs::directory_entry> listing;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        // A listing that fails partway keeps the entries gathered so far.
        if (ec) break;
        listing.push_back(*it);
    }
    std::sort(listing.begin(), listing.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename() < b.path().filename();
    });

    const std::string here = level == 0 ? album : folder_album_name(folder);
    for (const fs::directory_entry& entry : listing) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code sec;
        // The status of the entry itself, with a link not followed, is kept apart from that of its
        // target: a link to a picture file is taken, a link to a folder is recognised and skipped
        // below.
        const fs::file_status own = entry.symlink_status(sec);
        if (sec) continue;
        const fs::file_status target = fs::is_symlink(own) ? entry.status(sec) : own;
        if (sec) continue;
        if (fs::is_directory(target)) {
            // Links to folders are never followed: they can loop or lead anywhere.
            if (fs::is_symlink(own) || level >= kScanMaxLevel) continue;
            // A folder at level 2 still opens its subfolders as level 3, and those open none. A
            // false result is passed straight up, so the limit unwinds every level at once.
            if (!walk_pictures(entry.path().string(), album, level + 1, entries)) return false;
            continue;
        }
        if (!fs::is_regular_file(target) || !is_picture_file_name(name)) continue;
        const fs::file_time_type written = entry.last_write_time(sec);
        // A file whose time cannot be read stays in the list with time 0, which sorts it to the
        // end.
        const std::uint64_t modified = sec ? 0 : unix_seconds(written);
        // Measured before the push: with 5000 entries held, this file becomes number 5001 and the
        // walk stops. The list is shared by all folders, so the limit covers the whole scan.
        const bool full = entries.size() >= kScanEntryLimit - 1;
        entries.push_back(ScannedPicture{here.empty() ? album : here, display_text(entry.path()), modified});
        if (full) return false;
    }
    return true;
}

std::vector<ScannedPicture> scan_picture_folders(const std::vector<std::string>& folders) {
    std::vector<ScannedPicture> entries;
    // Reaching the limit skips the remaining folders, but what was found is still sorted and
    // returned.
    for (const std::string& folder : folders)
        if (!walk_pictures(folder, folder_album_name(folder), 0, entries)) break;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScannedPicture& a, const ScannedPicture& b) { return a.modified > b.modified; });
    return entries;
}

// ---- thumbnails

namespace {

// One heavy thumbnail at a time, whichever thread makes it.
std::mutex& heavy_thumbnail_mutex() {
    static std::mutex m;
    return m;
}

// The document flattened at the smallest reduction that keeps its shorter side at least a
// thumbnail's, each layer box-reduced first, so no full-size canvas is ever composited.
RgbaBitmap flatten_for_thumbnail(const Document& doc) {
    // A 4000 x 3000 document gives 3000 / 280 = 10 and a 400 x 300 proxy. A shorter side below 280
    // divides to 0, which is raised to 1.
    const std::uint32_t k = std::max<std::uint32_t>(1, std::min(doc.width, doc.height) / kThumbnailSide);
    if (k == 1) return flatten_document(doc);
    ReducedLayerCache cache;
    Document proxy;
    // Rounded up so a partial last block keeps its pixel: 4001 at k = 10 gives 401. The sum is
    // taken in 64 bits so it cannot overflow.
    proxy.width = std::uint32_t((std::uint64_t(doc.width) + k - 1) / k);
    proxy.height = std::uint32_t((std::uint64_t(doc.height) + k - 1) / k);
    for (const Layer& layer : doc.layers)
        proxy.layers.push_back(live_proxy_layer(layer, k, downsize_layer(cache, layer, k)));
    return flatten_document(proxy);
}

}  // namespace

std::optional<RgbaBitmap> load_thumbnail_source(const std::string& path, const ThumbnailAdmission& heavy) {
    if (is_project_path(path)) {
        std::error_code ec;
        const std::uint64_t size = fs::file_size(path, ec);
        if (!ec && size > kLightThumbnailBytes) heavy();
        {
            // This inner scope frees the file's bytes before open_project loads the project.
            auto bytes =
                read_regular_file(path, kMaxProjectFileBytes, "Project file exceeds the supported import size");
            if (!bytes.ok()) return std::nullopt;
            if (auto preview = read_project_preview(*bytes)) return preview;
        }
        // No stored preview (a legacy project, another app's archive): the whole project.
        heavy();
        auto opened = open_project(path, OpenPurpose::Thumbnail);
        if (!opened.ok()) return std::nullopt;
        return flatten_for_thumbnail(opened->document);
    }
    const codec::HeaderGate admit = [&heavy](const codec::Header& h) {
        // Without a stated working size, four bytes a pixel are assumed: 4096 x 4096 comes to
        // exactly 64 MiB and is still light. The gate only waits for its turn and never refuses a
        // picture.
        const std::uint64_t held = h.working_bytes ? h.working_bytes : std::uint64_t(h.width) * h.height * 4;
        if (held > kLightThumbnailBytes) heavy();
        return ok_status();
    };
    auto picture = load_image_file_reduced(path, kThumbnailSide, admit);
    if (!picture.ok()) return std::nullopt;
    return std::move(picture.value());
}

std::optional<RgbaBitmap> load_thumbnail(const std::string& path) {
    // The lock starts open, so light pictures never wait. heavy may be called twice for one
    // project, and locking an owned lock again would throw, hence the check. Declared before the
    // picture, the lock is released after it, so the next large decode starts once this one's
    // pixels are freed.
    std::unique_lock<std::mutex> lock(heavy_thumbnail_mutex(), std::defer_lock);
    std::optional<RgbaBitmap> picture = load_thumbnail_source(path, [&lock] {
        if (!lock.owns_lock()) lock.lock();
    });
    if (!picture || picture->empty()) return std::nullopt;
    return thumbnail_image(*picture);
}

RgbaBitmap thumbnail_image(const RgbaBitmap& picture) {
    if (picture.empty()) return RgbaBitmap(kThumbnailSide, kThumbnailSide);
    // A 4000 x 3000 picture is scaled by about 0.093 to roughly 373 x 280; smaller pictures are
    // enlarged the same way. The casts below truncate, so the shorter side may land a pixel short,
    // and fit_cover settles the exact size.
    const float s = float(kThumbnailSide) / float(std::max<std::uint32_t>(std::min(picture.width, picture.height), 1));
    const auto w = std::max<std::uint32_t>(1, std::uint32_t(float(picture.width) * s));
    const auto h = std::max<std::uint32_t>(1, std::uint32_t(float(picture.height) * s));
    return fit_cover(resize_area(picture, w, h), kThumbnailSide, kThumbnailSide);
}

}  // namespace vx
