// The --tool word's check. See tool_words.hpp.
#include "app/framework/tool_words.hpp"

#include <cstdio>

#include "app/framework/tool_catalogue.hpp"

namespace vx {

// Builds the warning for an unmatched --tool word from the usage text and the catalogue's names,
// and prints it after parsing while leaving the parsed options as they are.
std::optional<std::string> unknown_tool_message(const LaunchOptions& options) {
    if (!options.tool || tool_from_word(*options.tool)) return std::nullopt;
    std::string out = "Unknown tool: " + *options.tool + "\n" + usage_text() + "Tools:";
    // The Tool::None entry is skipped, so the list does not offer it as a word.
    for (const ToolInfo& t : kToolCatalogue)
        if (t.tool != Tool::None) out += " " + std::string(t.name);
    return out + "\n";
}

LaunchOptions parse_command_line_with_tools(const std::vector<std::string>& args) {
    LaunchOptions options = parse_command_line(args);
    if (auto unknown = unknown_tool_message(options)) std::fputs(unknown->c_str(), stderr);
    return options;
}

}  // namespace vx
