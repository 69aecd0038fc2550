// Every interface test runs with its settings and save folders in a private temporary folder,
// so no test reads or writes the user's real settings, recent files or pictures. Fixtures that
// need other values still set their own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateFolders : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vx-app-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "config");
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "save");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("VELUNATRIX_SAVE_DIR", (root_ / "save").c_str(), 1);
        unsetenv("APPDATA");
        unsetenv("USERPROFILE");
        unsetenv("VELUNATRIX_PICTURES");
        unsetenv("VELUNATRIX_PROJECT_OUT");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::filesystem::path root_;
};

const auto* const g_private_folders = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

}  // namespace
