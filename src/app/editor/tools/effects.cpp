// Effects: its start (the thumbnail picture), sheet, preview, full-resolution job and record.
#include "app/editor/tools/effects.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/editor/document_actions.hpp"
#include "app/editor/tool_hooks.hpp"
#include "app/shell/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/jobs.hpp"
#include "app/widgets/choosers.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {
namespace {

// The picture the effect thumbnails are made from: the target reduced by area averaging to
// about 84 on its shorter side, then cover-fitted to 84 x 84.
RgbaBitmap effect_thumbnail_picture(const RgbaBitmap& src) {
    const std::uint32_t w = src.width, h = src.height;
    // The inner max keeps the division away from zero when a side is 0. A 4000 x 3000 picture
    // gives s = 0.028, so the reduced size is about 112 x 84; a 42 x 42 one gives s = 2 and is
    // enlarged.
    const float s = 84.0f / float(std::max(std::min(w, h), 1u));
    // The lower bound of 1 matters for a side of 0, where the product is 0 too.
    const auto rw = std::max<std::uint32_t>(std::uint32_t(std::floor(float(w) * s)), 1);
    const auto rh = std::max<std::uint32_t>(std::uint32_t(std::floor(float(h) * s)), 1);
    return fit_cover(resize_area(src, rw, rh), 84, 84);
}

// Clears the old thumbnail picture first, so with no layer or no bitmap it stays empty and
// ensure_effect_thumbs makes nothing. The setting is left as it was, because effect_picked sets it
// with each new choice.
void start_effects(App& app) {
    ToolState& ts = app.tools;
    ts.effect_index = 0;
    ts.effect_strength = 1.0f;
    ts.effect_thumb_picture.reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id); l && l->bitmap)
            ts.effect_thumb_picture = effect_thumbnail_picture(*l->bitmap);
}

void effects_sheet(App& app) {
    ensure_effect_thumbs(app);
    ToolState& ts = app.tools;
    if (app.panel.effect_sliders_open && ts.effect_index != 0) {
        const FilterKind kind = FilterKind(ts.effect_index);
        bool changed = param_slider(filter_label(kind), ts.effect_strength, 0, 1, SliderDisplay::Hundredths);
        // Kinds without a label get no second slider. The |= evaluates its right side even when
        // changed is already true, so this slider is drawn in the same frame as a move of the
        // first.
        if (const auto setting = effect_slider_label(kind))
            changed |= param_slider(*setting, ts.effect_setting, 0, 1, SliderDisplay::Hundredths);
        if (changed) schedule_preview_refresh(app);
    }
    effect_category_row(app.panel.effect_category);
    ImGui::Dummy(ImVec2(1, 6));
    // The grid comes last, so a tap that opens or closes the sliders shows from the next frame on.
    effect_picked(app, effect_thumb_grid(app.panel.effect_thumbs, app.panel.effect_category, ts.effect_index));
}

// Must agree with the rows effects_sheet draws: none for index 0, one slider below
// kFirstSettingKind, two from there on. With a row of 40 and a spacing of 8, two sliders would
// give 160 + 2 * 48 = 256.
float effects_sheet_height(const App& app) {
    if (!app.panel.effect_sliders_open || app.tools.effect_index == 0) return 160;
    // The slider rows stack above the category row and the grid, which fill 160 points.
    const float sliders = app.tools.effect_index < kFirstSettingKind ? 1 : 2;
    return 160 + sliders * (kSliderRowHeight + interface_metrics().item_spacing_y);
}

void start_effect_full_resolution_job(App& app, const Layer& source) {
    ToolState& ts = app.tools;
    AdjustJobInput input;
    input.source = source.bitmap;
    input.layer_id = source.id;
    input.is_effect = true;
    input.effect = ts.effect_index;
    input.strength = ts.effect_strength;
    input.setting = ts.effect_setting;
    // Keeps the values the job started with, so effect_record describes that job even if the
    // sliders move meanwhile. The index fits in a byte, which a float holds exactly, so the cast
    // back loses nothing.
    ts.job_effect = std::array<float, 3>{float(ts.effect_index), ts.effect_strength, ts.effect_setting};
    ts.job_adjust.reset();
    start_adjust_job(app, std::move(input));
}

std::string effect_record(const App& app) {
    const ToolState& ts = app.tools;
    if (ts.job_effect)
        return effect_edit_record(std::uint8_t((*ts.job_effect)[0]), (*ts.job_effect)[1], (*ts.job_effect)[2]);
    return effect_edit_record(ts.effect_index, ts.effect_strength, ts.effect_setting);
}

}  // namespace

void refresh_effect_preview(App& app) {
    const ToolState& ts = app.tools;
    const FilterKind kind = ts.effect_index;
    const float strength = ts.effect_strength, setting = ts.effect_setting;
    // The lambda refers to this function's locals, so it may be called only until this function
    // returns.
    refresh_layer_preview(app, [&](const RgbaBitmap& b) { return apply_filter_mixed(b, kind, strength, setting); });
}

void effect_picked(App& app, std::optional<std::uint8_t> effect) {
    if (!effect || *effect >= kFilterCount) return;
    ToolState& ts = app.tools;
    if (*effect == ts.effect_index) {
        app.panel.effect_sliders_open = !app.panel.effect_sliders_open;
        return;
    }
    ts.effect_index = *effect;
    // Set before the refresh, which reads it from ts. The strength is not reset and carries over
    // to the new effect.
    ts.effect_setting = 0.5f;
    app.panel.effect_sliders_open = false;
    refresh_effect_preview(app);
}

void ensure_effect_thumbs(App& app) {
    PanelChoices& p = app.panel;
    // The thumbnails are kept for one session; a different session number or an empty list has
    // them made again.
    if (p.effect_thumbs_session == app.tools.session && !p.effect_thumbs.empty()) return;
    if (!app.tools.effect_thumb_picture) return;
    p.drop_effect_thumbs();
    p.effect_thumbs = effect_thumbnails(effect_thumbnail_order(), *app.tools.effect_thumb_picture);
    p.effect_thumbs_session = app.tools.session;
}

const ToolHooks kEffectsHooks{
    .start = start_effects,
    .sheet = effects_sheet,
    .sheet_height_now = effects_sheet_height,
    .refresh_preview = refresh_effect_preview,
    .start_full_resolution_job = start_effect_full_resolution_job,
    .edit_record = effect_record,
    .take_job_result = take_full_resolution_result,
};

}  // namespace vx
