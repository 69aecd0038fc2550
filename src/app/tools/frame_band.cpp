// The band Border and Frame add around the picture: its preview, sheet and scripted run.
#include "app/tools/frame_band.hpp"

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/layout_preview.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/frames.hpp"

namespace vx {
namespace {

// Red lands in the lowest byte and alpha in the highest: {250, 248, 242, 255} gives 0xFFF2F8FA.
// Each channel is widened to unsigned first, so an alpha of 255 is not shifted into a sign bit.
std::uint32_t packed(Rgba c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

}  // namespace

void refresh_frame_preview(EditorContext& app) {
    const FrameChoices& f = app.tools.kept<FrameChoices>();
    // A style past the last one is drawn as style 0, which keeps the cast to FrameStyle in range;
    // the kept record itself is left as it is.
    const std::uint8_t style = f.style < kFrameStyleCount ? f.style : 0;
    layout_preview(app, kFrameJobLabel,
                   [style, thickness = f.thickness, c1 = packed(f.colour1), c2 = packed(f.colour2)](Document& doc) {
                       (void)render_frame(doc, FrameStyle(style), thickness, c1, c2);
                   });
}

void frame_band_sheet(EditorContext& app) {
    FrameChoices& f = app.tools.kept<FrameChoices>();
    bool changed = false;
    frame_style_row(app.tool == Tool::Border, f.style, changed);
    ImGui::Dummy(ImVec2(1, 4));
    // `|=` calls both rows every frame; a short-circuiting `||` would leave the colour row undrawn
    // while the slider moves.
    changed |= param_slider("Size", f.thickness, 0.005f, 0.25f, SliderDisplay::OneDecimalX100);
    changed |= option_row_changed(f.colour1);
    if (changed) refresh_frame_preview(app);
}

void frame_band_run(EditorContext& app) {
    FrameChoices& f = app.tools.kept<FrameChoices>();
    // Written before the refresh, which reads the record; size and second colour stay as kept.
    f.style = app.tool == Tool::Border ? 0 : 2;
    f.colour1 = Rgba{250, 248, 242, 255};
    refresh_frame_preview(app);
}

}  // namespace vx
