// Stretch: push, swirl, squeeze, inflate or restore the target layer under the brush.
#include "app/framework/brush_cursor.hpp"
#include "app/framework/markers.hpp"
#include "app/tools/brush_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <imgui.h>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/layer_strokes.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/creative/stretch.hpp"
#include "engine/draw/brush.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/smart/fast_fill.hpp"
#include "engine/smart/retouch.hpp"

namespace vx {
namespace {

// Deforms the target layer's pixels directly while the brush is held. Each accepted sample is
// turned into layer coordinates and passed to liquify_step together with the current bitmap and
// source_copy, the picture kept from before. Since the bitmap is changed in place, the effect
// builds up from sample to sample. A press or click opens a step before the first pixel changes,
// and the region touched is marked so that the canvas can refresh just that part. Lifting the
// brush ends the live preview through stretch_stop.
PointerAnswer stretch_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    Layer* layer = tool_target(app);
    if (!s.source_copy || !layer || !layer->bitmap) return PointerAnswer::Taken;
    if (in.press || in.click) {
        stroke_step(app);
        // Fetched again because the step may have changed the document, leaving the earlier
        // pointer out of date.
        layer = tool_target(app);
    }
    // Hovering with the button down counts as held, so a brush resting on one spot keeps working
    // without movement.
    const bool held = f.input.primary_down && (f.input.dragging || in.drag || f.input.hovered);
    if (!in.press_wide() && !held) return PointerAnswer::Taken;
    const auto cur = layer_point(*layer, in.q);
    // Both ends of the segment go through the same mapping, so their difference is the push in the
    // layer's own coordinates.
    const auto prev = layer_point(*layer, f.segment_start);
    const float dx = cur[0] - prev[0], dy = cur[1] - prev[1];
    // Numbers above 5 are read as 5 before the cast.
    const auto mode = StretchMode(std::min<std::uint8_t>(std::uint8_t(s.stretch_mode), 5));
    // Warp pushes along the movement and has nothing to do without one. A move of 0.2 across and
    // 0.2 down sums to 0.4 and is skipped; the other modes go on.
    if (mode == StretchMode::Warp && std::fabs(dx) + std::fabs(dy) < 0.5f) return PointerAnswer::Taken;
    const float radius = usable_size(s.brush_size) / 2.0f;
    // A power that is not finite becomes 0.7, since clamping alone would let NaN reach the pixels.
    const float power = std::isfinite(s.stretch_power) ? std::clamp(s.stretch_power, 0.0f, 1.0f) : 0.7f;
    // Writable access is requested before the edit, because the layer's bitmap may be shared with
    // other holders.
    RgbaBitmap& bitmap = bitmap_make_mut(layer->bitmap);
    liquify_step(bitmap, *s.source_copy, mode, cur[0], cur[1], radius, power, dx, dy);
    // The pixels no longer match what the layer's text would draw, so the text data is dropped.
    layer->text.reset();
    // Only the brush disc changed: the canvas patches that rectangle.
    const float r = std::max(radius, 2.0f) + 2.0f;
    // Clamping comes before the cast because converting a negative float to an unsigned type is
    // undefined.
    const auto clampu = [](float v, std::uint32_t hi) { return std::uint32_t(std::clamp(v, 0.0f, float(hi))); };
    mark_dirty_rect(app, layer->id,
                    {clampu(std::floor(cur[0] - r), bitmap.width), clampu(std::floor(cur[1] - r), bitmap.height),
                     clampu(std::ceil(cur[0] + r), bitmap.width), clampu(std::ceil(cur[1] + r), bitmap.height)});
    // These modes go on acting under a still pointer, which sends no new events, so another frame
    // has to be requested. Warp waits for movement.
    if (mode != StretchMode::Warp) request_repaint();
    return PointerAnswer::Taken;
}

void stretch_stop(EditorContext& app) { end_live_preview(app); }

void stretch_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // The row works on a plain number, so the mode is copied out and written back after it.
    std::uint8_t mode = std::uint8_t(s.stretch_mode);
    stretch_mode_row(mode);
    s.stretch_mode = StretchMode(mode);
    ImGui::Dummy(ImVec2(1, 4));
    // The brush settings are read at the next pointer sample, so no preview is applied here. Sizes
    // are diameters: 4 to 600 means radii of 2 to 300.
    param_slider("Size", s.brush_size, 4, 600, SliderDisplay::Whole);
    param_slider("Power", s.stretch_power, 0.05f, 1, SliderDisplay::Hundredths);
}

// --run: a swirl held still for 25 steps right of the middle.
void stretch_run(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    Layer* layer = tool_target(app);
    if (s.source_copy && layer && layer->bitmap) {
        const ScriptCanvas k = script_canvas(app);
        const auto c = layer_point(*layer, {0.68f * k.W, 0.47f * k.H});
        RgbaBitmap& bitmap = bitmap_make_mut(layer->bitmap);
        for (int i = 0; i < 25; ++i)
            liquify_step(bitmap, *s.source_copy, StretchMode::Swirl, c[0], c[1], 0.22f * k.H, 0.8f, 0.0f, 0.0f);
        layer->text.reset();
    }
    // Set even when there was no layer to deform, so the sheet shows Swirl either way.
    s.stretch_mode = StretchMode::Swirl;
    app.needs_render = true;
}

}  // namespace

// Strokes change the layer directly, so there is no creative preview hook. The starting picture is
// the target layer, not the flattened document.
constinit const ToolHooks kStretchHooks{
    .flags = kBakingOwnUndo,
    .start = prepare_open_tool,
    .prepare = {.picture = StartPicture::Target},
    .sheet = {.draw = stretch_sheet, .height = 150},
    .canvas = {.pointer = stretch_pointer, .stop = stretch_stop, .cursor_size = brush_size_cursor},
    .scripted = {.run = stretch_run}};

}  // namespace vx
