// Cutout: the subject cut out by hand from a box and Keep / Erase marks (cutout_subject.hpp).
#include "app/tools/cutout_subject.hpp"

namespace vx {

constinit const ToolHooks kCutoutHooks = cutout_tool_hooks(start_cutout_subject);

}  // namespace vx
