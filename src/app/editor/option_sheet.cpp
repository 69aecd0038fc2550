// The option sheet of the open tool and the bottom-area hosts.
#include "app/editor/option_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/shell/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/widgets/curves_editor.hpp"
#include "app/shell/motion.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/shell/theme.hpp"
#include "app/editor/tool_strip.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// Lays out, fades and draws the editor's bottom area, and applies what the user does there. An
// eased progress t drives both hosts: it sets their opacity and how far the content sits below its
// final place. The tool host opens a child window and dispatches on the active tool; the sheets
// edit the App's state in place and then request a preview refresh. Choices are applied after the
// widgets are drawn, so their effect on the layout shows in the next frame. The sheet height is
// computed apart from drawing and has to be kept in step with it.
float sheet_progress(double now, double opened_at, bool reduced_motion) {
    if (reduced_motion) return 1.0f;
    const double raw = std::clamp((now - opened_at) / kSheetSlideSeconds, 0.0, 1.0);
    return cubic_bezier_ease(0.23f, 1.0f, 0.32f, float(raw));
}

// Only the top moves, and the height is kept, so the rectangle reaches below the panel while
// sliding. For a panel of 1000 x 200 at the origin, t = 0.5 gives x 140..860 and y 7..207.
ImRect sheet_rect(const ImRect& a, float t) {
    const float width = std::min(a.GetWidth(), kSheetMaxWidth);
    const float left = a.GetCenter().x - width / 2;
    const float top = a.Min.y + (1 - t) * kSheetSlide;
    return ImRect(left, top, left + width, top + a.GetHeight());
}

// ---------------------------------------------------------------- follow-ups

void adjust_follow_up(App& app, const AdjustChoice& choice, bool slider_changed) {
    // A pick alone changes which slider is shown, not a value, so it requests no refresh.
    if (choice.picked) app.panel.adjust_index = *choice.picked;
    if (choice.reset) {
        // The curves live in the same struct, so Reset here also discards what the Curves sheet
        // has edited.
        app.adjust = AdjustParams{};
        app.adjust.curves = default_curves();
        schedule_preview_refresh(app);
    } else if (slider_changed) {
        schedule_preview_refresh(app);
    }
}

void effect_picked(App& app, std::uint8_t effect) {
    // The sheet passes the grid's result on in each frame, so the no-tap value has to end here;
    // the bound keeps out codes that are no filter.
    if (effect == kStripNone || effect >= kFilterCount) return;
    ToolState& ts = app.tools;
    if (effect == ts.effect_index) {
        app.panel.effect_sliders_open = !app.panel.effect_sliders_open;
        return;
    }
    ts.effect_index = effect;
    // Only the setting returns to its middle; effect_strength carries over to the new effect.
    ts.effect_setting = 0.5f;
    app.panel.effect_sliders_open = false;
    refresh_effect_preview(app);
}

// Cheap to call on each draw: thumbnails made for the current session are kept, and a new session
// number or an empty list causes a rebuild.
void ensure_effect_thumbs(App& app) {
    PanelChoices& p = app.panel;
    if (p.effect_thumbs_session == app.tools.session && !p.effect_thumbs.empty()) return;
    // Without a source picture nothing is stamped, so the next draw tries again.
    if (!app.tools.effect_thumb_picture) return;
    p.drop_effect_thumbs();
    p.effect_thumbs = effect_thumbnails(effect_thumbnail_order(), *app.tools.effect_thumb_picture);
    p.effect_thumbs_session = app.tools.session;
}

// ---------------------------------------------------------------- sheets

namespace {

// Passes both ends of the text because a string_view need not end in a zero byte. Wrap position 0
// wraps at the window's content edge.
void hint_line(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void curves_sheet(App& app) {
    bool changed = false;
    curves_editor(app.adjust.curves, app.panel.curve_channel, app.panel.curve_drag, changed);
    if (changed) schedule_preview_refresh(app);
}

// The row's member pointer selects the field, so one slider serves all rows. The row is read
// before the chooser runs, so a newly picked one appears in the next frame.
void adjust_sheet(App& app) {
    const AdjustSlider& row = adjust_slider_row(app.panel.adjust_index);
    float& v = app.adjust.*row.member;
    const bool moved = param_slider(row.label, v, row.min, row.max, SliderDisplay::AdjustRule);
    ImGui::Dummy(ImVec2(1, 6));
    const AdjustChoice choice = adjust_chooser(app.adjust, app.panel.adjust_index);
    adjust_follow_up(app, choice, moved);
}

void effects_sheet(App& app) {
    ensure_effect_thumbs(app);
    ToolState& ts = app.tools;
    // Effect 0 has no sliders. tool_sheet_height tests the same condition, so change both
    // together.
    if (app.panel.effect_sliders_open && ts.effect_index != 0) {
        const FilterKind kind = FilterKind(ts.effect_index);
        bool changed = param_slider(filter_label(kind), ts.effect_strength, 0, 1, SliderDisplay::Hundredths);
        // The second slider is joined with |=, which always calls it; a short-circuiting || would
        // leave it undrawn in frames where the first one moved.
        if (const auto setting = effect_slider_label(kind))
            changed |= param_slider(*setting, ts.effect_setting, 0, 1, SliderDisplay::Hundredths);
        if (changed) schedule_preview_refresh(app);
    }
    effect_category_row(app.panel.effect_category);
    ImGui::Dummy(ImVec2(1, 6));
    const std::uint8_t picked = effect_thumb_grid(app.panel.effect_thumbs, app.panel.effect_category, ts.effect_index);
    effect_picked(app, picked);
}

}  // namespace

// Tools without a case of their own fall to the hint, which is blank for those with an empty
// description.
void tool_options_panel(App& app) {
    switch (app.tool) {
        case Tool::None: return;
        case Tool::Curves: curves_sheet(app); return;
        case Tool::Adjust: adjust_sheet(app); return;
        case Tool::Effects: effects_sheet(app); return;
        default:
            // The sheets of the other tools arrive with those tools; until then the sheet says
            // what the tool does.
            hint_line(tool_description(app.tool));
            return;
    }
}

void tool_options_host(App& app, float t) {
    // Both branches push one Alpha value, matched by the last pop. A t that is not finite keeps
    // the current opacity and counts as 1 for the position.
    if (std::isfinite(t)) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(t, 0.0f, 1.0f));
    else ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 min = w->DC.CursorPos;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImRect area = sheet_rect(ImRect(min, ImVec2(min.x + avail.x, min.y + avail.y)), std::isfinite(t) ? t : 1.0f);
    ImGui::SetCursorScreenPos(area.Min);
    ImGui::PushClipRect(ImVec2(area.Min.x - 2, area.Min.y - 2), ImVec2(area.Max.x + 2, area.Max.y + 2), true);
    // The padding is read when the child begins, so it is popped straight afterwards in both
    // branches and doesn't reach windows opened by the sheet.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("tool-options", area.GetSize(), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
        ImGui::PopStyleVar();
        tool_options_panel(app);
    } else {
        ImGui::PopStyleVar();
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
    ImGui::PopClipRect();
    ImGui::PopStyleVar();
}

std::uint8_t tool_strip_host(App& app, float t) {
    // Kept between frames so the list's storage can be reused.
    thread_local std::vector<StripIcon> icons;
    tool_strip_icons(kStripOrder, app.sheet == Sheet::Tools, app.icons, icons);
    if (std::isfinite(t)) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(t, 0.0f, 1.0f));
    else ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    const float s = (1 - (std::isfinite(t) ? t : 1.0f)) * kSheetSlide;
    // Pushes the strip down with an empty item, rounded to 1/32 point: 4.37 becomes 4.375. At t =
    // 1 or above no item is added.
    if (s > 0) ImGui::Dummy(ImVec2(1, std::round(s * 32) / 32));
    std::uint8_t result = kStripNone;
    const float content = kStripChipWidth * float(icons.size());
    panel_section("strip", [&](std::string_view group) {
        editor_tool_strip(group, content, icons, app.sheet == Sheet::Tools, kStripChipWidth, result);
    });
    ImGui::PopStyleVar();
    return result;
}

}  // namespace vx

namespace vx {

// These heights are fixed by hand, so a sheet that gains or loses a row needs its number changed
// here too.
float tool_sheet_height(const App& app) {
    const ToolSettings& s = app.tool_settings;
    switch (app.tool) {
        case Tool::None: return 0;
        case Tool::Crop: return 116;
        case Tool::FreeCrop: case Tool::Clone: case Tool::Remove: case Tool::Stretch: case Tool::Motion:
        case Tool::TiltShift: case Tool::Resize: case Tool::Transform:
            return 150;
        case Tool::ShapeCrop: return s.stage ? 120 : 150;
        case Tool::Dispersion: return s.stage ? 186 : 150;
        case Tool::Selection: {
            float h = (s.sel_mode == 3 || s.sel_mode == 4) ? 196 : 160;
            // A fill other than opaque white adds 34, so modes 3 and 4 reach 230.
            if (s.fill_color != Rgba{255, 255, 255, 255}) h += 34;
            return h;
        }
        case Tool::Curves: return 250;
        case Tool::Adjust: return 128;
        case Tool::Enhance: return 96;
        case Tool::Perspective: return 120;
        case Tool::Upscale: return 170;
        case Tool::Effects: {
            if (!app.panel.effect_sliders_open || app.tools.effect_index == 0) return 160;
            // The slider rows stack above the category row and the grid, which fill 160 points.
            const float sliders = app.tools.effect_index < kFirstSettingKind ? 1 : 2;
            // Effects below kFirstSettingKind count one slider, the others two. This has to agree
            // with effect_slider_label, which decides whether the second is drawn.
            return 160 + sliders * (kSliderRowHeight + interface_metrics().item_spacing_y);
        }
        case Tool::Border: case Tool::Masks: case Tool::Frame: return 160;
        case Tool::Sticker: return 206;
        case Tool::Fit: return 130;
        case Tool::ShapeMask: case Tool::Collage: return 200;
        case Tool::Markup:
            return app.tools.markup_tab == 2 ? 214 : app.tools.markup_tab == 3 ? 236 : 178;
        default: return 196;
    }
}

}  // namespace vx
