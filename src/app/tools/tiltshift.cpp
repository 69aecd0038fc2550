// Tilt Shift: a miniature-style focus band over the target layer (look_hooks.hpp), its centre
// placed with a tap or a drag.
#include "app/framework/editor_context.hpp"
#include "app/framework/markers.hpp"
#include "app/tools/creative_run.hpp"
#include "app/tools/effect_point.hpp"
#include "app/tools/finite_values.hpp"
#include "app/tools/look_hooks.hpp"
#include "app/widgets/creative_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/creative/tilt_shift.hpp"
#include "engine/document/document.hpp"

namespace vx {
namespace {

PointerAnswer focus_pointer(EditorContext& app, const CanvasFrame& f) {
    TiltShiftParams& t = app.tool_settings.tilt_shift;
    return effect_point(app, f, t.centre_x, t.centre_y);
}

RgbaBitmap tilt_shifted(const RgbaBitmap& b, const LookSettings& s) {
    TiltShiftParams p = s.tilt_shift;
    p.centre_x = finite_in(p.centre_x, 0, 1, 0.5f);
    p.centre_y = finite_in(p.centre_y, 0, 1, 0.55f);
    p.band = finite_in(p.band, 0, 1, 0.25f);
    p.blur = finite_in(p.blur, 0, 1, 0.5f);
    p.angle = std::isfinite(p.angle) ? p.angle : 0.0f;
    return tilt_shift(b, p);
}

void tilt_shift_sheet(EditorContext& app) {
    TiltShiftParams& t = app.tool_settings.tilt_shift;
    bool changed = false;
    tiltshift_kind_row(t.radial, changed);
    changed |= param_slider("Focus size", t.band, 0.02f, 0.9f, SliderDisplay::Hundredths);
    changed |= param_slider("Blur", t.blur, 0, 1, SliderDisplay::Hundredths);
    if (changed) apply_creative_tool_or_defer(app);
}

void tilt_shift_run(EditorContext& app) {
    TiltShiftParams& t = app.tool_settings.tilt_shift;
    t.centre_y = 0.7f;
    t.band = 0.18f;
    t.blur = 0.8f;
    creative_run(app);
}

// The Home card: the photo with a linear miniature focus band a little below the middle.
Document tilt_shift_card(const RgbaBitmap& photo) {
    // centre x, centre y, band, blur, angle, radial
    const TiltShiftParams params{0.5f, 0.62f, 0.29f, 0.42f, 0.0f, false};
    return Document::from_image(tilt_shift(photo, params), "Photo");
}

}  // namespace

constinit const ToolHooks kTiltShiftHooks = [] {
    ToolHooks hooks = look_tool_hooks<tilt_shifted>(ToolFlags{.bakes_layers = true}, tilt_shift_sheet, 150,
                                                    {.pointer = focus_pointer, .overlay = tilt_shift_overlay},
                                                    {.run = tilt_shift_run});
    hooks.card = tilt_shift_card;
    return hooks;
}();

}  // namespace vx
