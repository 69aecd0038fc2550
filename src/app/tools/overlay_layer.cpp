// The settings an overlay layer is painted from, read from the option record.
#include "app/tools/overlay_layer.hpp"

#include <algorithm>
#include <cmath>

#include "app/tools/finite_values.hpp"

namespace vx {

OverlaySettings overlay_settings(const EditorContext& app) {
    const ToolSettings& s = app.tool_settings;
    const Document& snapshot = *app.tools.tool_opening_snapshot;
    return {snapshot.width,
            snapshot.height,
            std::min<std::uint8_t>(s.overlay_kind, 7),
            s.seed,
            finite_in(s.flare_pos.first, 0, 1, 0.72f),
            finite_in(s.flare_pos.second, 0, 1, 0.3f),
            finite_in(s.flare_size, 0, 1, 0.08f),
            std::isfinite(s.flare_hue) ? s.flare_hue : 30.0f,
            std::min<std::uint8_t>(s.flare_kind, 5)};
}

}  // namespace vx
