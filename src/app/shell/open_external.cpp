// Folder and web-address hand-over to xdg-open: the target checks, and a child started from an
// argument vector through an intermediate process, so that nothing has to wait for it.
#include "app/shell/open_external.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

extern char** environ;

namespace vx {

namespace fs = std::filesystem;

Result<std::vector<std::string>> external_open_argv(ExternalTarget kind, std::string_view target) {
    if (target.find('\0') != std::string_view::npos) return make_error("That location cannot be opened.");
    if (kind == ExternalTarget::WebAddress) {
        if (std::find(kKnownWebAddresses.begin(), kKnownWebAddresses.end(), target) == kKnownWebAddresses.end())
            return make_error("That web address cannot be opened.");
        return std::vector<std::string>{"xdg-open", std::string(target)};
    }
    const fs::path p{std::string(target)};
    if (!p.is_absolute()) return make_error("Only a folder given by its full path can be opened.");
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return make_error("The folder " + p.string() + " does not exist.");
    return std::vector<std::string>{"xdg-open", p.lexically_normal().string()};
}

std::string helpers_missing_message(const std::vector<std::string>& helpers) {
    std::string names;
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        if (i) names += i + 1 == helpers.size() ? " and " : ", ";
        names += helpers[i];
    }
    return "Could not run " + names + (helpers.size() > 1 ? ": they are not installed" : ": it is not installed");
}

namespace {

// The program's full path: argv[0] itself when it names a path, else the first executable of
// that name on PATH.
std::optional<std::string> find_program(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace

Status spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return make_error("Nothing to start.");
    const std::optional<std::string> program = find_program(argv.front());
    if (!program) return make_error(helpers_missing_message({argv.front()}));
    // Everything the children need is made before forking: after fork they only call
    // async-signal-safe functions.
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    ptrs.reserve(args.size() + 1);
    for (std::string& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return make_error("Could not start " + argv.front() + ": " + std::strerror(errno));
    // The intermediate child starts the program and leaves at once, so the program is handed to
    // init, which reaps it; the intermediate is reaped here right away. No thread waits.
    const pid_t middle = fork();
    if (middle < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return make_error("Could not start " + argv.front() + ": " + std::strerror(e));
    }
    if (middle == 0) {
        close(report[0]);
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            execve(program->c_str(), ptrs.data(), environ);
            const int e = errno;
            (void)!write(report[1], &e, sizeof e);
            _exit(127);
        }
        if (child < 0) {
            const int e = errno;
            (void)!write(report[1], &e, sizeof e);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    // The pipe closes when the program's exec succeeded; an error number arrives when it failed.
    int child_error = 0;
    ssize_t got = 0;
    while ((got = read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {}
    close(report[0]);
    if (got == ssize_t(sizeof child_error)) {
        if (child_error == ENOENT) return make_error(helpers_missing_message({argv.front()}));
        return make_error("Could not start " + argv.front() + ": " + std::strerror(child_error));
    }
    return ok_status();
}

Status open_external(ExternalTarget kind, std::string_view target) {
    auto argv = external_open_argv(kind, target);
    VX_TRY(argv);
    return spawn_detached(argv.value());
}

}  // namespace vx
