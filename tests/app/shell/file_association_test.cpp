// The desktop association of project files: the Exec quoting, the files written under the data
// folder, and the three tool runs against faked tools (succeeding, failing, missing).
#include "app/shell/file_association.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/shell/settings.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {
namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing file
// shows up as a failed comparison in the caller.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(FileAssociation, ExecArgumentQuoting) {
    // The raw strings show the argument exactly as it stands in the desktop entry. A reader undoes
    // two layers of escaping there, the entry's string escapes and then the Exec quoting, so a
    // dollar sign, backtick or quote gets two backslashes and a single backslash becomes four. A
    // percent sign is doubled because it would otherwise start a field code.
    struct Case {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/velunatrix", R"("/usr/bin/velunatrix")"},
        {"/opt/My Apps/velunatrix", R"("/opt/My Apps/velunatrix")"},
        {"/a/$HOME/`x`/\"q\"", R"("/a/\\$HOME/\\`x\\`/\\"q\\"")"},
        {"/a\\b/100%/v", R"("/a\\\\b/100%%/v")"},
    };
    for (const Case& c : cases) {
        auto r = desktop_exec_argument(c.path);
        ASSERT_TRUE(r.ok()) << c.path;
        EXPECT_EQ(r.value(), c.quoted) << c.path;
    }
    // Line breaks, tabs and bytes that are not UTF-8 are refused, not escaped.
    for (const char* bad : {"", "/a\nb", "/a\tb", "/a\xff"}) EXPECT_FALSE(desktop_exec_argument(bad).ok()) << bad;
    auto entry = desktop_entry_text("/opt/My Apps/velunatrix");
    ASSERT_TRUE(entry.ok());
    // The line breaks at both ends pin the whole line. %F stands outside the quotes, where the
    // desktop replaces it with the list of opened files.
    EXPECT_NE(entry.value().find("\nExec=\"/opt/My Apps/velunatrix\" %F\n"), std::string::npos);
    EXPECT_NE(entry.value().find("\nIcon=velunatrix\n"), std::string::npos);
    EXPECT_NE(entry.value().find("\nMimeType=application/x-velunatrix-project;application/x-velunatrix-legacy-project;"
                                 "image/png;image/jpeg;image/webp;image/gif;image/bmp;image/tiff;\n"),
              std::string::npos);
}

TEST(FileAssociation, DataFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        // No value means that neither variable gives a folder.
        std::optional<std::string> dir;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {"relative/data", "/home/u", "/home/u/.local/share"},  // not absolute: ignored
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        test::ScopedEnv home("HOME", c.home);
        // A null pointer must not be streamed as text, so the label replaces it.
        EXPECT_EQ(data_dir(), c.dir) << (c.xdg ? c.xdg : "(unset)");
    }
}

// Runs the real association code against a private data folder and a folder of fake tools, both
// under the test's root. PATH names only the fake folder, so the desktop's own tools are out of
// reach and a tool that was not faked counts as not installed.
class Association : public test::ShellTest {
protected:
    fs::path data() const { return root() / "data"; }
    fs::path bin() const { return root() / "bin"; }
    // Created by the first fake tool that runs; its absence therefore means that none did.
    fs::path log() const { return root() / "runs.log"; }
    // A stand-in for a desktop tool: it logs its name and arguments and exits with `status`.
    void fake_tool(const std::string& name, int status) {
        fs::create_directories(bin());
        const fs::path p = bin() / name;
        // The script cuts the folder off its own path and appends one line per run, so the log
        // keeps the order of the runs. It needs only shell built-ins, since PATH holds nothing
        // else. The temporary stream closes at the end of this statement, so the script is
        // complete before it is made executable.
        std::ofstream(p) << "#!/bin/sh\necho \"${0##*/} $*\" >> '" << log().string() << "'\nexit " << status << "\n";
        ::chmod(p.c_str(), 0755);
    }
    std::string associate() {
        // Both variables stay set until the call below has returned its message.
        test::ScopedEnv xdg("XDG_DATA_HOME", data().c_str());
        test::ScopedEnv path("PATH", bin().c_str());
        return associate_project_files();
    }
};

TEST_F(Association, AllToolsSucceed) {
    for (const char* t : {"update-mime-database", "update-desktop-database", "xdg-mime"}) fake_tool(t, 0);
    EXPECT_EQ(associate(), kAssociationDone);
    const std::string d = data().string();
    // Comparing the whole log checks the order, the arguments and that each tool ran once. Both
    // databases are refreshed before the default program is set.
    EXPECT_EQ(read_all(log()), "update-mime-database " + d + "/mime\nupdate-desktop-database " + d +
                                   "/applications\nxdg-mime default velunatrix.desktop "
                                   "application/x-velunatrix-project application/x-velunatrix-legacy-project\n");
    EXPECT_NE(read_all(data() / "mime" / "packages" / "velunatrix.xml").find("<glob pattern=\"*.vnp\"/>"),
              std::string::npos);
    const std::string entry = read_all(data() / "applications" / "velunatrix.desktop");
    // The entry has to start the program that is running, which here is the test itself. Its path
    // is compared without escaping, so this holds for a path with no characters that need it.
    auto program = running_executable_path();
    ASSERT_TRUE(program.ok());
    EXPECT_NE(entry.find("Exec=\"" + program.value() + "\" %F"), std::string::npos);
    EXPECT_GT(fs::file_size(data() / "icons" / "hicolor" / "256x256" / "apps" / "velunatrix.png"), 0u);
}

TEST_F(Association, AFailingOrMissingToolRefusesButEveryRunIsMade) {
    fake_tool("update-mime-database", 0);
    // The tool in the middle fails, so a third line in the log proves that the runs after it were
    // still made.
    fake_tool("update-desktop-database", 3);
    fake_tool("xdg-mime", 0);
    EXPECT_EQ(associate(), kAssociationRefused);
    std::istringstream lines(read_all(log()));
    std::string line;
    int runs = 0;
    while (std::getline(lines, line)) ++runs;
    EXPECT_EQ(runs, 3);

    // A tool that is not installed is named, not blamed on the desktop.
    struct Case {
        // One, two and three missing tools cover the wording: "it is" or "they are", and the comma
        // and "and" between names.
        std::vector<const char*> missing;
        const char* said;
    } cases[] = {
        {{"xdg-mime"}, "Could not run xdg-mime: it is not installed"},
        {{"update-mime-database", "xdg-mime"},
         "Could not run update-mime-database and xdg-mime: they are not installed"},
        {{"update-mime-database", "update-desktop-database", "xdg-mime"},
         "Could not run update-mime-database, update-desktop-database and xdg-mime: they are not installed"},
    };
    for (const Case& c : cases) {
        // All three are written again each time, because the case before removed some and the
        // first part left one that exits with 3.
        for (const char* t : {"update-mime-database", "update-desktop-database", "xdg-mime"}) fake_tool(t, 0);
        for (const char* t : c.missing) fs::remove(bin() / t);
        // Removed so that the check below sees only this case's runs.
        fs::remove(log());
        EXPECT_EQ(associate(), c.said);
        EXPECT_EQ(fs::exists(log()), c.missing.size() < 3);  // the others still ran
    }
}

TEST_F(Association, CommandRunnerLimitsAndFailures) {
    fs::create_directories(bin());
    test::ScopedEnv path("PATH", bin().c_str());
    // A command without even a program name is a failure, kept apart from a program that cannot be
    // found.
    EXPECT_EQ(run_command_and_wait({}), CommandOutcome::Failed);
    EXPECT_EQ(run_command_and_wait({"no-such-tool-anywhere"}), CommandOutcome::NotInstalled);
    fake_tool("slow", 0);
    // Rewriting the file keeps the executable bit that fake_tool set. With exec the sleep takes
    // over the shell's process, so the runner waits on the sleep itself; its full path is needed
    // because PATH holds only the fake folder.
    std::ofstream(bin() / "slow") << "#!/bin/sh\nexec /bin/sleep 5\n";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run_command_and_wait({"slow"}, std::chrono::milliseconds(100)), CommandOutcome::Failed);
    // The limit is 100 ms and the sleep 5 s, so ending within 4 s proves that the runner gave up
    // early, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    // A plan that cannot write its files is refused, while its commands still run.
    std::vector<std::vector<std::string>> ran;
    AssociationPlan plan;
    plan.files.push_back({(root() / "blocked").string() + "/x/y.xml", "x"});
    // A plain file now holds the name that the plan needs as a folder, so y.xml cannot be written
    // below it.
    std::ofstream(root() / "blocked") << "a file where a folder should be";
    plan.commands = {{"a"}, {"b"}};
    EXPECT_EQ(apply_association(plan,
                                [&](const std::vector<std::string>& argv) {
                                    // Commands are recorded and reported as successful, so the
                                    // refusal can only come from the file that was not written.
                                    ran.push_back(argv);
                                    return CommandOutcome::Succeeded;
                                }),
              kAssociationRefused);
    EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
}  // namespace vx
