// Effects: its start (the thumbnail picture), sheet, preview, full-resolution job and record.
#include "app/tools/effects.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/shell/fonts.hpp"
#include "app/widgets/choosers.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/creative/collage.hpp"
#include "engine/document/document.hpp"
#include "engine/document/preview_region.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {
namespace {

// The picture the effect thumbnails are made from: the target reduced by area averaging to
// about 84 on its shorter side, then cover-fitted to 84 x 84.
RgbaBitmap effect_thumbnail_picture(const RgbaBitmap& src) {
    const std::uint32_t w = src.width, h = src.height;
    // The scale comes from the shorter side, the max keeping an empty picture from dividing by
    // zero. For 2688 x 1344 it is 84 / 1344 = 0.0625, giving 168 x 84, which fit_cover then brings
    // to 84 x 84. Rounding down may leave a side at 83; the final fit still gives the exact size.
    const float s = 84.0f / float(std::max(std::min(w, h), 1u));
    const auto rw = std::max<std::uint32_t>(std::uint32_t(std::floor(float(w) * s)), 1);
    const auto rh = std::max<std::uint32_t>(std::uint32_t(std::floor(float(h) * s)), 1);
    return fit_cover(resize_area(src, rw, rh), 84, 84);
}

void start_effects(EditorContext& app) {
    ToolState& ts = app.tools;
    // The whole record is reset first, so no effect, thumbnail or job values of an earlier use
    // remain. With no layer or no bitmap thumb_picture stays empty, and ensure_effect_thumbs then
    // makes nothing.
    ts.working<EffectsWorking>() = {};
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id); l && l->bitmap)
            ts.working<EffectsWorking>().thumb_picture = effect_thumbnail_picture(*l->bitmap);
}

void effects_sheet(EditorContext& app) {
    // Must come before the grid below, which draws from the thumbnails this fills.
    ensure_effect_thumbs(app);
    ToolState& ts = app.tools;
    // Index 0 is no effect, so there is nothing to set even when sliders_open was kept from an
    // earlier use.
    if (app.tools.kept<EffectsChoices>().sliders_open && ts.working<EffectsWorking>().index != 0) {
        const FilterKind kind = FilterKind(ts.working<EffectsWorking>().index);
        bool changed =
            param_slider(filter_label(kind), ts.working<EffectsWorking>().strength, 0, 1, SliderDisplay::Hundredths);
        if (const auto setting = effect_slider_label(kind))
            changed |= param_slider(*setting, ts.kept<EffectsChoices>().setting, 0, 1, SliderDisplay::Hundredths);
        // One request covers both sliders, and it is scheduled rather than run at once because a
        // drag changes the value frame after frame.
        if (changed) schedule_preview_refresh(app);
    }
    effect_category_row(app.tools.kept<EffectsChoices>().category);
    ImGui::Dummy(ImVec2(1, 6));
    // The tap is handled after the sliders are drawn, so opening or hiding them shows from the
    // next frame.
    effect_picked(
        app, effect_thumb_grid(app.tools.working<EffectsWorking>().thumbs, app.tools.kept<EffectsChoices>().category,
                               ts.working<EffectsWorking>().index));
}

float effects_sheet_height(const EditorContext& app) {
    // The same condition as in effects_sheet decides whether slider rows count; if the two differ,
    // the sheet's height no longer fits its content.
    if (!app.tools.kept<EffectsChoices>().sliders_open || app.tools.working<EffectsWorking>().index == 0) return 160;
    // The slider rows stack above the category row and the grid, which fill 160 points.
    const float sliders = app.tools.working<EffectsWorking>().index < kFirstSettingKind ? 1 : 2;
    // The row count rests on kinds from kFirstSettingKind on being those effect_slider_label names
    // a setting for: they add two rows, earlier kinds one.
    return 160 + sliders * (kSliderRowHeight + interface_metrics().item_spacing_y);
}

void start_effect_full_resolution_job(EditorContext& app, const Layer& source) {
    ToolState& ts = app.tools;
    AdjustJobInput input;
    input.source = source.bitmap;
    input.layer_id = source.id;
    input.is_effect = true;
    input.effect = ts.working<EffectsWorking>().index;
    input.strength = ts.working<EffectsWorking>().strength;
    input.setting = ts.kept<EffectsChoices>().setting;
    // The values are noted as the job starts, so effect_record describes the pixels the job made
    // even if a slider moves before they land. The index survives the trip through float, as every
    // 8-bit value is exact there.
    ts.working<EffectsWorking>().job =
        std::array<float, 3>{float(ts.working<EffectsWorking>().index), ts.working<EffectsWorking>().strength,
                             ts.kept<EffectsChoices>().setting};
    start_adjust_job(app, std::move(input));
}

std::string effect_record(const EditorContext& app) {
    const ToolState& ts = app.tools;
    // A started job's values win over the current ones; without a job the preview's pixels are the
    // result, and the current choice describes them.
    if (ts.working<EffectsWorking>().job)
        return effect_edit_record(std::uint8_t((*ts.working<EffectsWorking>().job)[0]),
                                  (*ts.working<EffectsWorking>().job)[1], (*ts.working<EffectsWorking>().job)[2]);
    return effect_edit_record(ts.working<EffectsWorking>().index, ts.working<EffectsWorking>().strength,
                              ts.kept<EffectsChoices>().setting);
}

// The effect and category a scripted run shows for each --step; past the table the first.
struct ScriptedEffect {
    std::uint8_t effect;
    std::uint8_t category;
};
constexpr ScriptedEffect kScriptedEffects[] = {
    {7, 1},    // Cinematic, Color
    {38, 6},   // Light Rays, Light
    {47, 7},   // VHS, Retro & Glitch
    {51, 8},   // Fisheye, Lens
    {55, 9},   // Paper, Texture
    {62, 10},  // Night, Filters
    {35, 6},   // Heart Lights, Light
    {67, 5},   // Twirl, Distort
};

void effects_run(EditorContext& app) {
    const std::uint8_t step = app.launch.step;
    // Steps 0 to 7 pick their own entry; step 8 and above fall back to entry 0.
    const ScriptedEffect e = step < std::size(kScriptedEffects) ? kScriptedEffects[step] : kScriptedEffects[0];
    app.tools.working<EffectsWorking>().index = e.effect;
    app.tools.kept<EffectsChoices>().category = e.category;
    app.tools.working<EffectsWorking>().strength = 0.9f;
    // The fields are set directly because effect_picked would close the sliders. Step 0 shows the
    // grid alone, later steps the sliders too; the setting stays as it was kept.
    app.tools.kept<EffectsChoices>().sliders_open = step != 0;
    refresh_effect_preview(app);
}

}  // namespace

void refresh_effect_preview(EditorContext& app) {
    const ToolState& ts = app.tools;
    const FilterKind kind = ts.working<EffectsWorking>().index;
    const float strength = ts.working<EffectsWorking>().strength, setting = ts.kept<EffectsChoices>().setting;
    // The colour maps make a rectangle of their result from the same rectangle.
    std::function<RgbaBitmap(const RgbaBitmap&, PixelRect)> part;
    // For other filters part stays an empty function, leaving refresh_layer_preview only the
    // whole-picture version.
    if (filter_works_on_parts(kind))
        part = [kind, strength, setting](const RgbaBitmap& b, PixelRect r) {
            // The result is dereferenced without a test, which relies on the filter_works_on_parts
            // check above. Both lambdas must use the same strength and setting, or a part would
            // not match the whole.
            return *filter_mixed_part(b, kind, strength, setting, r);
        };
    refresh_layer_preview(
        app, [kind, strength, setting](const RgbaBitmap& b) { return apply_filter_mixed(b, kind, strength, setting); },
        part);
}

void effect_picked(EditorContext& app, std::optional<std::uint8_t> effect) {
    // Codes from kFilterCount on are dropped here, before they can become the index that the
    // filters and the edit record use.
    if (!effect || *effect >= kFilterCount) return;
    ToolState& ts = app.tools;
    if (*effect == ts.working<EffectsWorking>().index) {
        app.tools.kept<EffectsChoices>().sliders_open = !app.tools.kept<EffectsChoices>().sliders_open;
        return;
    }
    // Strength is not reset, so it carries over from the previous effect while the setting returns
    // to its middle. Taps on 5, 5 and 9 choose 5 with the sliders hidden, open them, then choose 9
    // and hide them again.
    ts.working<EffectsWorking>().index = *effect;
    ts.kept<EffectsChoices>().setting = 0.5f;
    app.tools.kept<EffectsChoices>().sliders_open = false;
    refresh_effect_preview(app);
}

void ensure_effect_thumbs(EditorContext& app) {
    EffectsWorking& e = app.tools.working<EffectsWorking>();
    // The sheet calls this each time it is drawn, so the session number keeps the thumbnails from
    // being remade every frame; a new session makes them again for its own layer.
    if (e.thumbs_session == app.tools.session && !e.thumbs.empty()) return;
    if (!e.thumb_picture) return;
    e.thumbs = effect_thumbnails(effect_thumbnail_order(), *e.thumb_picture);
    e.thumbs_session = app.tools.session;
}

namespace {

// The Home card: the photo mixed 62 % of the way towards its "Cinematic" copy (catalogue
// filter 7 at its middle setting).
Document effects_card(const RgbaBitmap& photo) {
    constexpr FilterKind kCardFilter = 7;
    constexpr float kCardFilterSetting = 0.5f;
    constexpr float kCardFilterMix = 0.62f;
    return Document::from_image(mix_images(photo, apply_filter(photo, kCardFilter, kCardFilterSetting), kCardFilterMix),
                                "Photo");
}

}  // namespace

// There is no commit and no canvas hook: the tool works through its sheet and preview, and a
// full-resolution job's pixels come back through job.take_result.
constinit const ToolHooks kEffectsHooks{
    .start = start_effects,
    .sheet = {.draw = effects_sheet, .height_now = effects_sheet_height},
    .preview = {.refresh = refresh_effect_preview,
                .start_full_resolution_job = start_effect_full_resolution_job,
                .edit_record = effect_record},
    .job = {.take_result = take_full_resolution_result},
    .scripted = {.run = effects_run},
    .card = effects_card,
};

}  // namespace vx
