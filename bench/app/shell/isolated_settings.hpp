// Points the program's settings at a folder of the benchmark's own under the temporary folder,
// so that a run neither reads nor changes the settings of whoever runs it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline void isolate_settings(const std::string& folder_name) {
    const std::string dir = (std::filesystem::temp_directory_path() / folder_name).string();
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    unsetenv("APPDATA");
}

}  // namespace bench
