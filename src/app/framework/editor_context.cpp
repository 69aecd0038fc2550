// The status line of the editor context.
#include "app/framework/editor_context.hpp"

#include <utility>

namespace vx {

void EditorContext::set_status(std::string text, std::vector<std::string> details) {
    status_text = std::move(text);
    status_details = std::move(details);
    status_details_open = false;
    status_time = now();
}

}  // namespace vx
