// Opening project files with the program from the desktop: a shared-mime-info entry that names
// the two project types (.vnp archives and .vxproj legacy projects), a desktop entry that opens
// them with the running executable, both written under the user's data folder, and then the
// desktop's own tools refresh their caches and make the entry the default for both types.
//
// The desktop entry and the file types are the ones the install rules put in the system's data
// folder (assets/desktop/), the entry's Exec naming the running executable by its full path.
//
// Each tool is started from an argument list (never through a shell) and waited for, with a time
// limit. Every step is always made, whatever an earlier one did; the association counts as done
// only when every file was written and every tool started and ended with exit status 0. A tool
// that is not installed is named to the user, who can install it; the desktop is not blamed for
// it. The files and the entries the tools make stay until something else changes them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/channel.hpp"
#include "app/shell/clock.hpp"
#include "engine/core/result.hpp"

namespace vx {

inline constexpr std::string_view kProjectMimeType = "application/x-velunatrix-project";
inline constexpr std::string_view kLegacyProjectMimeType = "application/x-velunatrix-legacy-project";
inline constexpr std::string_view kDesktopEntryName = "velunatrix.desktop";

inline constexpr std::string_view kAssociationDone = "Done \u2014 .vnp files now open in Velunatrix";
inline constexpr std::string_view kAssociationRefused = "The desktop refused the file association";
// Followed by the reason the running program's path could not be found.
inline constexpr std::string_view kExecutableNotFound = "Could not find the Velunatrix program: ";

// Shown on Me from the click until the association answers.
inline constexpr std::string_view kAssociating = "Associating .vnp files\u2026";

// An association started from Me. It runs on a job, so the window answers at once; its answer
// is Me's own and never becomes the App's status (which the editor would show later).
struct AssociationRun {
    std::optional<Channel<std::string>::Receiver> running;
    std::optional<std::string> outcome;  // the last answer, for the run
    MonoTime answered;
};

// The running program's own path, as text.
Result<std::string> running_executable_path();

// The program path as one quoted argument of a desktop entry's Exec line (quotes, dollars,
// backquotes and backslashes escaped for both levels of the format, '%' doubled). Refused when
// the path is not valid UTF-8 or holds a control character, which the line cannot carry.
Result<std::string> desktop_exec_argument(std::string_view program);

// The shared-mime-info package naming both project types.
std::string mime_package_xml();
// The desktop entry that opens files of both project types and the pictures the program reads
// with the program; its icon is the theme's "velunatrix".
Result<std::string> desktop_entry_text(std::string_view program);

// A file the association writes, under the data folder.
struct AssociationFile {
    std::string path;
    std::string contents;
};

// What the association does under `data_home`: the files, then the commands, in order.
struct AssociationPlan {
    std::vector<AssociationFile> files;
    std::vector<std::vector<std::string>> commands;
};
Result<AssociationPlan> association_plan(std::string_view program, const std::string& data_home);

enum class CommandOutcome : unsigned char { Succeeded, Failed, NotInstalled };

// Starts argv[0] (searched on PATH) with exactly these arguments, its standard streams on
// /dev/null, and waits for it: Succeeded when it exited with status 0 within the limit (past it,
// the process is killed and the run fails), NotInstalled when no such program was found.
CommandOutcome run_command_and_wait(const std::vector<std::string>& argv,
                                    std::chrono::milliseconds limit = std::chrono::seconds(30));

using CommandRunner = std::function<CommandOutcome(const std::vector<std::string>&)>;

// Writes the plan's files and runs every command through `run`; kAssociationDone when all of it
// succeeded, helpers_missing_message naming the tools that are not installed when there are
// any, else kAssociationRefused.
std::string apply_association(const AssociationPlan& plan, const CommandRunner& run);

// The whole association for the running program under the user's data folder, as the message
// the user is shown.
std::string associate_project_files(const CommandRunner& run = [](const std::vector<std::string>& argv) {
    return run_command_and_wait(argv);
});

}  // namespace vx
