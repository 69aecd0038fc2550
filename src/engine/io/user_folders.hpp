// The desktop's user folders (Pictures, Desktop, Downloads, Videos) as the user's session names
// them: a German desktop keeps pictures in ~/Bilder, a French one in ~/Images. The save folder
// and the picture-folder scan both start here.
//
// A folder is the desktop's own answer (user-dirs.dirs, read through GLib), else the folder's
// XDG_*_DIR variable when it holds an absolute path, else the English folder under the home
// folder. An answer that is the home folder itself is how a user switches a folder off, and
// counts as no answer.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vx {

enum class UserFolder : unsigned char { Pictures, Desktop, Downloads, Videos };

// The desktop's own setting for the folder, or nothing when it names none.
using UserFolderLookup = std::function<std::optional<std::string>(UserFolder)>;

// The folder under `home`: lookup's answer when it is an absolute path other than `home`, else
// home joined with the English name ("Pictures", "Desktop", "Downloads", "Videos"). An empty
// lookup asks nothing.
std::string user_folder_in(UserFolder folder, const std::string& home, const UserFolderLookup& lookup);

// Whether two paths name the same folder as written ("/a/b/" and "/a/./b" are "/a/b").
bool same_folder_path(const std::string& a, const std::string& b);

// The session's setting: GLib's reading of user-dirs.dirs (made once per run), else the
// XDG_PICTURES_DIR, XDG_DESKTOP_DIR, XDG_DOWNLOAD_DIR or XDG_VIDEOS_DIR variable.
std::optional<std::string> desktop_user_folder(UserFolder folder);

}  // namespace vx
