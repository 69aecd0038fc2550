// Reading a PixelLab archive into memory.
#include "engine/io/pixellab_archive.hpp"

#include <algorithm>

#include "engine/io/project.hpp"
#include "engine/io/zip_archive.hpp"

namespace vx {

namespace {

// Drops every leading slash, so "//res/a.png" becomes "res/a.png" and a name of slashes alone
// becomes empty. The result points into the argument's storage.
std::string_view without_leading_slashes(std::string_view name) {
    std::size_t n = name.find_first_not_of('/');
    return n == std::string_view::npos ? std::string_view() : name.substr(n);
}

}  // namespace

// The pointer leads into the map and lasts only as long as the entry it points to.
const std::vector<std::uint8_t>* PixellabEntries::find(std::string_view key) const {
    auto it = bytes.find(std::string(key));
    return it == bytes.end() ? nullptr : &it->second;
}

bool is_pixellab_archive(std::span<const std::string> names) {
    return std::any_of(names.begin(), names.end(), [](const std::string& n) {
        return without_leading_slashes(n) == "data.plab" || n.ends_with("/data.plab");
    });
}

Result<PixellabEntries> read_pixellab_archive(std::span<const std::uint8_t> file) {
    if (file.size() > kMaxPixellabFileBytes) return make_error("PixelLab project exceeds the supported import size");
    auto opened = ZipReader::open(file);
    VX_TRY(opened);
    ZipReader& zip = *opened;
    VX_TRY(check_archive_directory(zip));

    PixellabEntries out;
    // Shared by all entries: each read may take no more than its own cap or what the earlier
    // entries left.
    std::uint64_t remaining = kMaxPixellabFileBytes;
    for (std::size_t i = 0; i < zip.entries().size(); ++i) {
        VX_TRY(zip.check_method(i));
        const ZipEntry& e = zip.entries()[i];
        // Directory entries are skipped only after check_method, so one with a refused method
        // still fails the archive.
        if (e.name.ends_with("/") || e.name.ends_with("\\")) continue;
        std::string key(without_leading_slashes(e.name));
        std::uint64_t cap = key.ends_with("data.plab") ? kMaxPixellabManifestBytes : kMaxPixellabResourceBytes;
        if (e.size > cap) return make_error("A PixelLab resource exceeds the supported import size");
        auto data = zip.read(i, std::min(cap, remaining));
        VX_TRY(data);
        remaining -= data->size();
        // For a repeated key the later bytes win but the first place in the order stays. The map
        // copies the key, which leaves it free to be moved below.
        auto [it, fresh] = out.bytes.insert_or_assign(key, std::move(*data));
        if (fresh) out.order.push_back(std::move(key));
    }
    return out;
}

std::optional<std::string> pixellab_resource_path(std::string_view reference) {
    // The last match counts: "a/res/b/res/c.png" gives "res/c.png".
    std::size_t at = reference.rfind("res/");
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(reference.substr(at));
}

}  // namespace vx
