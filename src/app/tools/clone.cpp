// Clone: copy from a tapped source, heal, or paint back the layer as the tool found it.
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

// A value that is not finite becomes 0. The limit is 2.0e9 and not INT32_MAX because a float
// cannot hold INT32_MAX exactly: it rounds up to 2147483648, and casting that to a 32-bit integer
// is undefined.
std::int32_t rounded_offset(float v) {
    if (!std::isfinite(v)) return 0;
    return std::int32_t(std::clamp(round_half_away(v), -2.0e9f, 2.0e9f));
}

// Picking a source, starting a stroke, painting and ending it are all handled here, with the state
// between calls kept in the tool settings and active_stroke. Every path ends the frame's handling,
// even when nothing was painted.
PointerAnswer clone_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const PointerSample& in = f.sample;
    if (s.clone_mode == CloneMode::PickSource) {
        if (in.press_wide()) {
            s.clone_source = in.q;
            // Dropping the old offset makes the next stroke measure a new one from this source.
            // The mode moves on to Clone by itself, so the next press paints.
            s.clone_offset.reset();
            s.clone_mode = CloneMode::Clone;
            app.set_status("Source set — now paint where you want the copy");
        }
        return PointerAnswer::TakenEndsFrame;
    }
    Layer* layer = tool_target(app);
    if (!layer || !layer->bitmap) return PointerAnswer::TakenEndsFrame;
    // A tap as well as a drag is told what is missing.
    if (in.press_wide() && s.clone_mode != CloneMode::Restore && !s.clone_source) {
        app.set_status("Tap Source, then tap the area to copy from");
        return PointerAnswer::TakenEndsFrame;
    }
    // The brush is built once per press, so slider changes made later apply from the next stroke.
    if (in.press) {
        tiled_stroke_step(app, layer->id);
        layer = tool_target(app);
        // The offset is source minus press point and is kept until a new source is picked. With
        // the source at (100, 50) and a press at (300, 80) it is (-200, -30); a later stroke
        // pressed at (400, 80) then pairs with (200, 50), so separate strokes continue the same
        // copy.
        if (!s.clone_offset && s.clone_source)
            s.clone_offset = std::array<float, 2>{(*s.clone_source)[0] - in.q[0], (*s.clone_source)[1] - in.q[1]};
        BrushParams brush;
        brush.size = usable_size(s.brush_size);
        // Hardness is held to 0 to 1, and a value that is not finite falls back to 0.6, since the
        // brush takes it as given.
        brush.hardness = std::isfinite(s.clone_hardness) ? std::clamp(s.clone_hardness, 0.0f, 1.0f) : 0.6f;
        brush.flow = 1.0f;
        brush.color = {0, 0, 0, 0};
        SharedBitmap source;
        if (s.clone_mode == CloneMode::Restore) {
            brush.mode = BrushMode::Restore;
            source = s.source_copy;
        } else {
            // No source: the stroke reads the layer's pixels from before it (its saved blocks), so
            // the layer is not shared with the stroke and its first dab copies nothing.
            brush.mode = s.clone_mode == CloneMode::Heal ? BrushMode::Heal : BrushMode::Clone;
        }
        BrushStroke stroke(*layer->bitmap, brush, source);
        if (s.clone_offset)
            stroke.offset = {rounded_offset((*s.clone_offset)[0]), rounded_offset((*s.clone_offset)[1])};
        // The grid is built from the layer before the first dab lands, so it describes the pixels
        // as they were. Its second argument is 0.6 of the brush size but at least 4: size 40 gives
        // 24, size 5 gives 3 and so 4.
        if (brush.mode == BrushMode::Heal)
            stroke.heal = build_heal_grid(*layer->bitmap, std::max(0.6f * brush.size, 4.0f));
        app.tools.active_stroke.emplace(std::move(stroke));
    }
    // The press that made the stroke also reaches this line, so a tap leaves a dab. A drag with no
    // active stroke paints nothing.
    if ((in.press_wide() || in.drag) && app.tools.active_stroke) paint_stroke_to(app, *layer, in.q);
    // Ending comes after painting, so the last point of a drag is still drawn when the drag stops
    // in the same call.
    if (f.input.drag_stopped && app.tools.active_stroke) end_brush_stroke(app);
    return PointerAnswer::TakenEndsFrame;
}

// The mode row edits a plain byte, so the mode is copied out and back around it. Choosing the
// source mode here is what sends the next press to the picking branch of clone_pointer.
void clone_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    std::uint8_t mode = std::uint8_t(s.clone_mode);
    clone_mode_row(mode, s.clone_source, app.icons);
    s.clone_mode = CloneMode(mode);
    param_slider("Brush size", s.brush_size, 2, 400, SliderDisplay::Whole);
    param_slider("Hardness", s.clone_hardness, 0, 1, SliderDisplay::Hundredths);
}

// --run: a source under the middle and a copy (or, with --step, a heal) painted along the bottom.
void clone_run(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    const ScriptCanvas k = script_canvas(app);
    // Source and offset are set directly instead of by taps. They agree with a press at 0.20 W on
    // the same height, since 0.45 - 0.25 = 0.20.
    s.clone_source = std::array<float, 2>{0.45f * k.W, 0.85f * k.H};
    s.clone_offset = std::array<float, 2>{0.25f * k.W, 0.0f};
    s.clone_mode = CloneMode::Clone;
    Layer* layer = tool_target(app);
    if (s.source_copy && layer && layer->bitmap) {
        const bool heal = app.launch.step != 0;
        BrushParams brush;
        // The scripted brush is twice the size in the settings. The heal grid below uses 1.2 times
        // that setting, which is the same 0.6 of the brush size as in clone_pointer.
        brush.size = 2.0f * usable_size(s.brush_size);
        brush.hardness = 0.6f;
        brush.flow = 1.0f;
        brush.color = {0, 0, 0, 0};
        brush.mode = heal ? BrushMode::Heal : BrushMode::Clone;
        BrushStroke stroke(*layer->bitmap, brush, s.source_copy);  // read only: the opening pixels stay
        // The width share is saturated and capped before the cast, so the offset stays positive: a
        // canvas 1000 wide gives 250.
        stroke.offset = {std::int32_t(std::min<std::uint32_t>(saturating_u32(0.25f * k.W), INT32_MAX)), 0};
        if (heal) {
            stroke.heal = build_heal_grid(*s.source_copy, 1.2f * usable_size(s.brush_size));
            s.clone_mode = CloneMode::Heal;
        }
        // The path is level at 0.85 H and starts at 0.12 W. With i = 20 it reaches 0.24 W, and
        // adding the offset places the matching source points from 0.37 W to 0.49 W.
        script_stroke(app, *layer, stroke, 21, [&](int i) {
            return std::array<float, 2>{(0.12f + 0.006f * float(i)) * k.W, 0.85f * k.H};
        });
    }
    // Asked for even when the block above was skipped, because the source, offset and mode have
    // changed by then.
    app.needs_render = true;
}

}  // namespace

// The stop hook ends the active stroke the same way as a finished drag does in clone_pointer.
constinit const ToolHooks kCloneHooks{.flags = kBakingOwnUndo,
                                      .start = prepare_open_tool,
                                      .prepare = {.picture = StartPicture::Target},
                                      .sheet = {.draw = clone_sheet, .height = 150},
                                      .canvas = {.pointer = clone_pointer,
                                                 .stop = end_brush_stroke,
                                                 .overlay = clone_overlay,
                                                 .cursor_size = clone_cursor},
                                      .scripted = {.run = clone_run}};

}  // namespace vx
