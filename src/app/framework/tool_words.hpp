// The command line's --tool word checked against the tool catalogue: the shell parses the
// command line without knowing the tools, and the program's entry reports a word that names
// none before the run goes on with no tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shell/cli.hpp"

namespace vx {

// The warning for a --tool word that names no tool: "Unknown tool: WORD", the usage text and
// the tools' words; nothing when the word names a tool or none was given.
std::optional<std::string> unknown_tool_message(const LaunchOptions& options);

// parse_command_line, then the warning above on standard error; parsing goes on.
LaunchOptions parse_command_line_with_tools(const std::vector<std::string>& args);

}  // namespace vx
