// Renewal of the option record when a tool is prepared.
#include "app/editor/tool_settings.hpp"

#include <algorithm>

#include "app/editor/tool_hooks.hpp"

namespace vx {

// Builds the option record for a tool about to be used: it starts from a default `ToolSettings`
// and copies across the listed choices, so a field that is not copied here falls back to its
// default. The seed, the shape's rectangle and the brush size are worked out afresh, the last from
// the tool's own hooks row.
ToolSettings renewed_tool_settings(const ToolSettings& previous, Tool tool, std::uint32_t canvas_w,
                                   std::uint32_t canvas_h) {
    ToolSettings s;
    // The user's choices that outlive one use of a tool.
    s.sel_mode = previous.sel_mode;
    s.fill_color = previous.fill_color;
    s.as_sticker = previous.as_sticker;
    s.shape = previous.shape;
    s.shape_border = previous.shape_border;
    s.shape_border_color = previous.shape_border_color;
    s.shape_mask_fill = previous.shape_mask_fill;
    s.shape_mask_color = previous.shape_mask_color;
    s.shape_mask_opacity = previous.shape_mask_opacity;
    s.dispersion = previous.dispersion;
    s.motion_distance = previous.motion_distance;
    s.motion_direction = previous.motion_direction;
    s.motion_fade = previous.motion_fade;
    s.stretch_mode = previous.stretch_mode;
    s.stretch_power = previous.stretch_power;
    s.retouch_mode = previous.retouch_mode;
    s.retouch_amount = previous.retouch_amount;
    s.retouch_color = previous.retouch_color;
    s.brush_kind = previous.brush_kind;
    s.brush_color = previous.brush_color;
    // Moves on by one instead of being copied, so the seed differs from the previous record's.
    s.seed = previous.seed + 1;
    s.overlay_kind = previous.overlay_kind;
    s.overlay_opacity = previous.overlay_opacity;
    s.flare_kind = previous.flare_kind;
    s.flare_size = previous.flare_size;
    s.flare_hue = previous.flare_hue;
    s.callout = previous.callout;

    const float w = float(canvas_w), h = float(canvas_h);
    const float shorter = std::min(w, h), longer = std::max(w, h);
    // A centred square of 70% of the shorter side: a 1000 x 500 canvas gives side 350 at (325,
    // 75).
    const float side = 0.7f * shorter;
    s.shape_rect = {(w - side) / 2, (h - side) / 2, side, side};
    const BrushStart& brush = tool_hooks(tool).brush_start;
    // Scales with the longer side but has a floor: share 0.02 with least 12 gives 20 on 1000
    // pixels, while on 400 the 8 is raised to 12.
    s.brush_size = std::max(brush.share * longer, brush.least);
    return s;
}

void PanelChoices::drop_effect_thumbs() {
    effect_thumbs.clear();
    effect_thumbs_session.reset();
}

}  // namespace vx
