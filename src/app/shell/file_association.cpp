// The desktop association of project files: the two files, the Exec quoting and the waited-for
// tool runs.
#include "app/shell/file_association.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <system_error>
#include <thread>

#include "app/shell/open_external.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/utf8_text.hpp"
#include "engine/core/assets.hpp"
#include "engine/io/atomic_file.hpp"

extern char** environ;

namespace vx {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIconAsset = "brand/window-icon-dark.png";
// The same files the install rules fill in and install.
constexpr std::string_view kEntryAsset = "desktop/velunatrix.desktop.in";
constexpr std::string_view kMimeAsset = "desktop/velunatrix-mime.xml";
constexpr std::string_view kExecSlot = "@VELUNATRIX_EXEC@";

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string asset_text(std::string_view name) {
    const auto bytes = asset(name);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Result<std::string> running_executable_path() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return make_error(ec.message());
    return p.string();
}

// Builds the quoted first word of an Exec line. A desktop entry's string level is read before its
// quoting level, so each escape is written for both: /opt/a b$c becomes "/opt/a b\\$c", and a
// single backslash becomes four. Bytes of non-ASCII characters pass unchanged.
Result<std::string> desktop_exec_argument(std::string_view program) {
    if (program.empty()) return make_error("the program's path is empty");
    if (!valid_utf8(program)) return make_error("the program's path is not valid text");
    std::string out = "\"";
    for (char c : program) {
        // Where char is signed, a byte of 0x80 or more is negative and would count as a control
        // character; the cast prevents that.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return make_error("the program's path holds a control character");
        switch (c) {
            // Inside quotes these take a backslash, which the string level escapes once more.
            case '"':
            case '`':
            case '$':
                out += "\\\\";
                out += c;
                break;
            case '\\': out += "\\\\\\\\"; break;
            // A lone percent sign would start a field code such as %f.
            case '%': out += "%%"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string mime_package_xml() { return asset_text(kMimeAsset); }

Result<std::string> desktop_entry_text(std::string_view program) {
    auto exec = desktop_exec_argument(program);
    if (!exec.ok()) return make_error(exec.error());
    std::string entry = asset_text(kEntryAsset);
    if (const std::size_t at = entry.find(kExecSlot); at != std::string::npos)
        entry.replace(at, kExecSlot.size(), exec.value());
    return entry;
}

// Only composes the plan; apply_association does the writing and running. The order matters: the
// files come first since the two update commands index the directories they are put in, and
// xdg-mime then makes the entry the default for both project types. A path that can't be quoted
// gives an error and no plan.
Result<AssociationPlan> association_plan(std::string_view program, const std::string& data_home) {
    const fs::path base(data_home);
    const std::string icon = (base / "icons" / "hicolor" / "256x256" / "apps" / "velunatrix.png").string();
    auto entry = desktop_entry_text(program);
    if (!entry.ok()) return make_error(entry.error());
    AssociationPlan plan;
    const auto png = asset(kIconAsset);
    // The length is passed because the picture's bytes can include zeros, which would end a C
    // string.
    plan.files.push_back({icon, std::string(reinterpret_cast<const char*>(png.data()), png.size())});
    plan.files.push_back({(base / "mime" / "packages" / "velunatrix.xml").string(), mime_package_xml()});
    plan.files.push_back({(base / "applications" / std::string(kDesktopEntryName)).string(), entry.value()});
    plan.commands.push_back({"update-mime-database", (base / "mime").string()});
    plan.commands.push_back({"update-desktop-database", (base / "applications").string()});
    plan.commands.push_back({"xdg-mime", "default", std::string(kDesktopEntryName), std::string(kProjectMimeType),
                             std::string(kLegacyProjectMimeType)});
    return plan;
}

CommandOutcome run_command_and_wait(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    if (argv.empty() || argv.front().empty()) return CommandOutcome::Failed;
    std::vector<std::string> args = argv;  // posix_spawn wants writable strings
    std::vector<char*> ptrs;
    ptrs.reserve(args.size() + 1);
    // These pointers refer into args, so args must not be changed until the spawn is done.
    for (std::string& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return CommandOutcome::Failed;
    bool ready = true;
    // Standard input reads as empty and both outputs are dropped, so the tools don't share the
    // program's own streams. After one failed addopen the rest are skipped and nothing is spawned.
    for (int fd : {0, 1, 2})
        ready =
            ready && posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns the error number itself instead of setting errno. The
    // -1 used when the actions weren't ready matches no error number and so ends as Failed.
    const int rc = ready ? posix_spawnp(&pid, ptrs[0], &actions, nullptr, ptrs.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (rc == ENOENT) return CommandOutcome::NotInstalled;
    if (rc != 0) return CommandOutcome::Failed;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs. Asking before the deadline test means a child
        // that has just ended still counts by its own exit status, and even a limit of 0 gets one
        // look.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return CommandOutcome::Failed;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be waited for, or it would stay as a zombie; its
            // status is ignored.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return CommandOutcome::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CommandOutcome::Succeeded : CommandOutcome::Failed;
}

// Goes on after a failed file or command, so one refusal doesn't stop the others. A command that
// isn't installed decides the message, ahead of the done and refused ones.
std::string apply_association(const AssociationPlan& plan, const CommandRunner& run) {
    bool all_done = true;
    for (const AssociationFile& f : plan.files) {
        std::error_code ec;
        fs::create_directories(fs::path(f.path).parent_path(), ec);
        if (!write_file_atomic(f.path, bytes_of(f.contents)).ok()) all_done = false;
    }
    std::vector<std::string> missing;
    for (const auto& command : plan.commands) {
        const CommandOutcome outcome = run(command);
        if (outcome == CommandOutcome::NotInstalled && !command.empty()) missing.push_back(command.front());
        if (outcome != CommandOutcome::Succeeded) all_done = false;
    }
    if (!missing.empty()) return helpers_missing_message(missing);
    return std::string(all_done ? kAssociationDone : kAssociationRefused);
}

std::string associate_project_files(const CommandRunner& run) {
    auto program = running_executable_path();
    if (!program.ok()) return std::string(kExecutableNotFound) + program.error();
    const std::optional<std::string> data_home = data_dir();
    if (!data_home) return std::string(kAssociationRefused);
    auto plan = association_plan(program.value(), *data_home);
    // association_plan fails only when the program's path can't be quoted, so its error gets the
    // same opening words as a path that wasn't found.
    if (!plan.ok()) return std::string(kExecutableNotFound) + plan.error();
    return apply_association(plan.value(), run);
}

}  // namespace vx
