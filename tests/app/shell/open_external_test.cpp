// Handing folders and web addresses to the desktop: which targets are refused before anything
// starts, and that a started program gets its arguments verbatim, with no shell in between.
#include "app/shell/open_external.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/app/shell/shell_env.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

class OpenExternal : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir_ / "a folder; with $(odd) name");
        std::ofstream(dir_ / "file.txt") << "x";
    }
};

TEST_F(OpenExternal, TargetsThatMayBeOpened) {
    const std::string odd = (dir_ / "a folder; with $(odd) name").string();
    struct Case {
        ExternalTarget kind;
        std::string target;
        bool allowed;
    } cases[] = {
        {ExternalTarget::Folder, dir_.string(), true},
        {ExternalTarget::Folder, odd, true},
        {ExternalTarget::Folder, (dir_ / "missing").string(), false},
        {ExternalTarget::Folder, (dir_ / "file.txt").string(), false},
        {ExternalTarget::Folder, "relative/folder", false},
        {ExternalTarget::Folder, ".", false},
        {ExternalTarget::Folder, "", false},
        {ExternalTarget::Folder, std::string("/tmp\0/x", 7), false},
        {ExternalTarget::WebAddress, std::string(kWebsiteAddress), true},
        {ExternalTarget::WebAddress, std::string(kPrivacyAddress), true},
        {ExternalTarget::WebAddress, std::string(kCreditAddress), true},
        {ExternalTarget::WebAddress, "https://example.com", false},
        {ExternalTarget::WebAddress, "file:///etc/passwd", false},
        {ExternalTarget::WebAddress, std::string(kWebsiteAddress) + " --help", false},
        {ExternalTarget::WebAddress, dir_.string(), false},
    };
    for (const Case& c : cases) {
        auto argv = external_open_argv(c.kind, c.target);
        ASSERT_EQ(argv.ok(), c.allowed) << c.target;
        if (!c.allowed) {
            EXPECT_FALSE(argv.error().empty());
            continue;
        }
        ASSERT_EQ(argv->size(), 2u);
        EXPECT_EQ((*argv)[0], "xdg-open");
        EXPECT_EQ(fs::path((*argv)[1]), fs::path(c.target).lexically_normal());
    }
    EXPECT_TRUE(kWebsiteAddress.starts_with("https://"));
    EXPECT_TRUE(kPrivacyAddress.ends_with("/privacy"));
}

TEST_F(OpenExternal, ArgumentsReachTheProgramVerbatim) {
    // cp with a source whose name a shell would split and expand: only an argument list keeps
    // it one argument.
    const fs::path src = dir_ / "a b; touch pwned $(echo x).txt";
    const fs::path dst = dir_ / "copy.txt";
    std::ofstream(src) << "hello";
    ASSERT_TRUE(spawn_detached({"cp", src.string(), dst.string()}).ok());
    for (int i = 0; i < 200 && !fs::exists(dst); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(dst));
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

// The started program belongs to the system at once: no thread of ours waits for it and it never
// lingers as our child.
TEST_F(OpenExternal, NothingWaitsForTheStartedProgram) {
    auto threads = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    const std::size_t before = threads();
    ASSERT_TRUE(spawn_detached({"sleep", "2"}).ok());
    EXPECT_EQ(threads(), before);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenExternal, ProgramsThatCannotStart) {
    EXPECT_FALSE(spawn_detached({}).ok());
    EXPECT_FALSE(spawn_detached({""}).ok());
    auto missing = spawn_detached({"velunatrix-no-such-program-here"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Could not run velunatrix-no-such-program-here: it is not installed");
    // Without xdg-utils on PATH the user is told which helper to install.
    fs::create_directories(dir_ / "empty-bin");
    test::ScopedEnv path("PATH", (dir_ / "empty-bin").c_str());
    auto folder = open_external(ExternalTarget::Folder, dir_.string());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Could not run xdg-open: it is not installed");
    // A refused target starts nothing and says why.
    EXPECT_FALSE(open_external(ExternalTarget::Folder, "not/absolute").ok());
}

}  // namespace
}  // namespace vx
