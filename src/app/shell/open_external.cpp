// Folder and web-address hand-over to xdg-open: the target checks, and a detached child started
// with posix_spawnp from an argument vector.
#include "app/shell/open_external.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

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

Status spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return make_error("Nothing to start.");
    std::vector<std::string> args = argv;  // posix_spawn wants writable strings
    std::vector<char*> ptrs;
    ptrs.reserve(args.size() + 1);
    for (std::string& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, ptrs[0], nullptr, nullptr, ptrs.data(), environ);
    if (rc != 0) return make_error("Could not start " + argv.front() + ": " + std::strerror(rc));
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper thread the child stays a zombie until exit; it still runs.
    }
    return ok_status();
}

Status open_external(ExternalTarget kind, std::string_view target) {
    auto argv = external_open_argv(kind, target);
    VX_TRY(argv);
    return spawn_detached(argv.value());
}

}  // namespace vx
