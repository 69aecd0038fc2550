// The desktop's user folders: GLib's user-dirs.dirs reading, the variables and the fallbacks.
#include "engine/io/user_folders.hpp"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace vx {
namespace fs = std::filesystem;

namespace {

struct FolderNames {
    GUserDirectory glib;
    const char* variable;
    const char* english;
};

FolderNames names_of(UserFolder folder) {
    switch (folder) {
        case UserFolder::Pictures: return {G_USER_DIRECTORY_PICTURES, "XDG_PICTURES_DIR", "Pictures"};
        case UserFolder::Desktop: return {G_USER_DIRECTORY_DESKTOP, "XDG_DESKTOP_DIR", "Desktop"};
        case UserFolder::Downloads: return {G_USER_DIRECTORY_DOWNLOAD, "XDG_DOWNLOAD_DIR", "Downloads"};
        case UserFolder::Videos: return {G_USER_DIRECTORY_VIDEOS, "XDG_VIDEOS_DIR", "Videos"};
    }
    return {G_USER_DIRECTORY_PICTURES, "XDG_PICTURES_DIR", "Pictures"};
}

}  // namespace

bool same_folder_path(const std::string& a, const std::string& b) {
    return fs::path(a).lexically_normal() / "" == fs::path(b).lexically_normal() / "";
}

std::string user_folder_in(UserFolder folder, const std::string& home, const UserFolderLookup& lookup) {
    if (lookup) {
        const std::optional<std::string> set = lookup(folder);
        if (set && fs::path(*set).is_absolute() && !same_folder_path(*set, home)) return *set;
    }
    return (fs::path(home) / names_of(folder).english).string();
}

std::optional<std::string> desktop_user_folder(UserFolder folder) {
    const FolderNames n = names_of(folder);
    // GLib answers for the Desktop even when user-dirs.dirs does not name it (the home folder's
    // Desktop), so its answer comes first and the variable fills the other folders' gaps.
    if (const gchar* dir = g_get_user_special_dir(n.glib)) return std::string(dir);
    const char* v = std::getenv(n.variable);
    if (v && *v) return std::string(v);
    return std::nullopt;
}

}  // namespace vx
