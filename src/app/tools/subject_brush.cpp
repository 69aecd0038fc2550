// The subject brush and direction drag Dispersion and Motion share.
#include "app/tools/subject_brush.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/framework/brush_cursor.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/overlays.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/repaint.hpp"
#include "app/tools/freecrop.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/core/parallel.hpp"
#include "engine/creative/motion_trail.hpp"

namespace vx {
namespace {

// Pointer, overlay, cursor and sheet behaviour for a tool that works in two steps, switched by
// `tool_step`. While it is unset, pointer input goes to the free-crop brush and the mask is
// painted over the layer; once it is set, a drag writes an angle in degrees and applies the tool
// again. subject_for_job follows the same switch: it copies the mask before the step and moves it
// into the shared frozen subject after it.
constexpr float kLeastDirectionDrag = 4.0f;  // canvas pixels

}  // namespace

PointerAnswer subject_pointer(EditorContext& app, const CanvasFrame& f, float& angle) {
    const PointerSample& in = f.sample;
    if (!app.tool_settings.tool_step) return free_crop_pointer(app, f);
    if (in.drag && f.input.interact_pos) {
        const std::array<float, 2> total = drag_delta_total(f.input).value_or(std::array<float, 2>{0, 0});
        // Taking the whole drag off the current position gives back the press point, so the angle
        // is measured from there and not from the last frame's position.
        const ScreenPoint start = screen_to_image(app, f.area, {in.p[0] - total[0], in.p[1] - total[1]});
        const float vx = in.q[0] - start[0], vy = in.q[1] - start[1];
        // A short drag has no dependable direction, so the angle stays as it was until the pointer
        // has moved far enough.
        if (std::hypot(vx, vy) > kLeastDirectionDrag) {
            // Radians to degrees: a vector of (0, 10) gives 90 and (-10, 0) gives 180.
            angle = std::atan2(vy, vx) * 57.29578f;
            apply_creative_tool_or_defer(app);
        }
    }
    return PointerAnswer::Taken;
}

void subject_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tool_settings.tool_step) paint_subject_mask_overlay(app, painter, view);
}
std::optional<float> subject_cursor(const EditorContext& app) {
    if (app.tool_settings.tool_step) return std::nullopt;
    return brush_size_cursor(app);
}

bool subject_ready(const ToolSettings& s, const EditorContext& app) {
    return s.source_copy && subject_mask(s) && tool_target(app);
}

std::shared_ptr<const FloatMask> subject_for_job(ToolSettings& s) {
    // This has to come first: once the subject is frozen, selection_mask is reset and must not be
    // dereferenced below.
    if (s.frozen_subject) return s.frozen_subject;
    if (!s.tool_step) return std::make_shared<const FloatMask>(*s.selection_mask);
    s.frozen_subject = std::make_shared<const FloatMask>(std::move(*s.selection_mask));
    // The moved-from mask would still count as present, so it is cleared explicitly.
    s.selection_mask.reset();
    return s.frozen_subject;
}

void subject_brush_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    subject_brush_row(s.brush_erases, app.icons);
    param_slider("Brush size", s.brush_size, 2, 400, SliderDisplay::Whole);
}

}  // namespace vx
