// Look-ups over the tool catalogue table.
#include "app/framework/tool_catalogue.hpp"

namespace vx {

static_assert([] {
    for (std::size_t i = 0; i < kToolCatalogue.size(); ++i)
        if (std::size_t(kToolCatalogue[i].tool) != i) return false;
    return true;
}(), "catalogue rows must follow the Tool codes");

Tool tool_from_name(std::string_view name, bool* found) {
    for (const ToolInfo& t : kToolCatalogue)
        if (t.name == name) {
            if (found) *found = true;
            return t.tool;
        }
    if (found) *found = false;
    return Tool::None;
}

}  // namespace vx
