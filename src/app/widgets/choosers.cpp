// The Adjust, effect and curve choosers.
#include "app/widgets/choosers.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// Draws the pickers of the colour tools and holds the tables behind them: slider ranges, curve
// presets and the mapping from channel number to curve. The widgets are immediate-mode, so each
// call draws one frame and reports a tap at once, either in its return value or through a
// reference from the caller; applying the result to the picture is left to the caller. The chip
// rows and the thumbnail grid draw inside a panel_section, between selection_indicator_begin and
// selection_indicator_end, and those two calls must stay paired.
const std::array<AdjustSlider, kAdjustSliderCount> kAdjustSliderTable{{
    {"Brightness", &AdjustParams::brightness, -1, 1},
    {"Contrast", &AdjustParams::contrast, -1, 1},
    {"Saturation", &AdjustParams::saturation, -1, 1},
    {"Exposure", &AdjustParams::exposure, -2, 2},
    {"Warmth", &AdjustParams::warmth, -1, 1},
    {"Tint", &AdjustParams::tint, -1, 1},
    {"Highlights", &AdjustParams::highlights, -1, 1},
    {"Shadows", &AdjustParams::shadows, -1, 1},
    {"Hue", &AdjustParams::hue, -180, 180},
    {"Clarity", &AdjustParams::clarity, -1, 1},
    {"Sharpen", &AdjustParams::sharpen, 0, 1},
    {"Vignette", &AdjustParams::vignette, -1, 1},
    {"Fade", &AdjustParams::fade, 0, 1},
    {"Grain", &AdjustParams::grain, 0, 1},
}};

const AdjustSlider& adjust_slider_row(std::uint32_t index) {
    // Index 20, for example, becomes 13 and shows Grain, so a stale index cannot read past the
    // table.
    return kAdjustSliderTable[std::min<std::uint32_t>(index, kAdjustSliderCount - 1)];
}

namespace {
constexpr CurvePoint kLinear[] = {{0, 0}, {1, 1}};
constexpr CurvePoint kSCurve[] = {{0, 0}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1, 1}};
// Lifts black to 0.12 and lowers white to 0.92, which flattens the contrast at both ends.
constexpr CurvePoint kFade[] = {{0, 0.12f}, {0.5f, 0.52f}, {1, 0.92f}};
constexpr CurvePoint kBrighten[] = {{0, 0}, {0.45f, 0.6f}, {1, 1}};
constexpr CurvePoint kDarken[] = {{0, 0}, {0.55f, 0.4f}, {1, 1}};
constexpr CurvePoint kInvert[] = {{0, 1}, {1, 0}};

const Color kChangedDot = rgb(0xD9, 0xA4, 0x41);
Color primary_text() { return lerp_color(rgb(244, 242, 245), rgb(30, 22, 34)); }
Color muted_text() { return lerp_color(rgb(164, 159, 168), rgb(92, 83, 97)); }
}  // namespace

// The entries hold spans over the arrays above and own no points, so those arrays must keep static
// storage.
const std::array<CurvePreset, 6> kCurvePresets{{
    {"Linear", kLinear},
    {"S-curve", kSCurve},
    {"Fade", kFade},
    {"Brighten", kBrighten},
    {"Darken", kDarken},
    {"Invert", kInvert},
}};

Curve& curve_of(ToneCurves& c, std::uint32_t channel) {
    switch (channel) {
        case 0: return c.master;
        case 1: return c.red;
        case 2: return c.green;
        default: return c.blue;
    }
}
const Curve& curve_of(const ToneCurves& c, std::uint32_t channel) {
    // The cast lets both overloads share one channel mapping. Nothing is written: the other
    // overload only selects a member, and the result is const again on return.
    return curve_of(const_cast<ToneCurves&>(c), channel);
}

bool effect_shown_in(std::uint8_t effect, std::uint8_t category) {
    // Code 0 is accepted before the lookup, so its own filter category has no influence.
    return effect == 0 || std::uint8_t(filter_category(FilterKind(effect))) == category;
}

AdjustChoice adjust_chooser(const AdjustParams& params, std::uint32_t adjust_index) {
    AdjustChoice out;
    panel_section("adj-items", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::uint32_t i = 0; i < kAdjustSliderCount; ++i) {
            if (i) ImGui::SameLine();
            const AdjustSlider& row = kAdjustSliderTable[i];
            const Response r = option_chip(row.label, i == adjust_index);
            // Zero counts as unchanged for each slider. The test is exact, so a value of 0.001
            // already draws the dot.
            if (params.*row.member != 0.0f) {
                ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(r.rect.Max.x - 6, r.rect.Min.y + 6), 3,
                                                            im_color(kChangedDot), 12);
            }
            if (r.clicked) out.picked = i;
        }
        // No check for a first chip is needed, since the loop above has drawn fourteen.
        ImGui::SameLine();
        if (option_chip("Reset", false).clicked) out.reset = true;
        selection_indicator_end();
    });
    return out;
}

void effect_category_row(std::uint8_t& category) {
    panel_section("fx-cats", [&](std::string_view) {
        ImGui::PushID("fx-cat-row");
        selection_indicator_begin("cats");
        bool first = true;
        for (EffectCategory c : kEffectCategoryChipOrder) {
            if (!first) ImGui::SameLine();
            first = false;
            if (option_chip(effect_category_label(c), std::uint8_t(c) == category).clicked) category = std::uint8_t(c);
        }
        selection_indicator_end();
        ImGui::PopID();
    });
}

std::optional<std::uint8_t> effect_thumb_grid(std::span<const EffectThumb> thumbs, std::uint8_t category,
                                              std::uint8_t chosen) {
    std::optional<std::uint8_t> picked;
    panel_section("fxthumbs", [&](std::string_view group) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
        selection_indicator_begin(group);
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        bool first = true;
        for (const EffectThumb& t : thumbs) {
            // Skipped before SameLine and before `first` is cleared, so hidden effects leave no
            // gap and the first visible tile starts the row.
            if (!effect_shown_in(t.effect, category)) continue;
            if (!first) ImGui::SameLine();
            first = false;
            // Every tile uses the same "tile" string, so the effect code on the id stack is what
            // keeps their ids apart.
            ImGui::PushID(int(t.effect));
            const ImGuiID id = ImGui::GetID("tile");
            // Read before ItemSize, which moves the cursor on past the tile.
            const ImVec2 pos = w->DC.CursorPos;
            // The picture takes the upper 72 by 72 pixels, which leaves a strip of 18 for the
            // label.
            const ImRect tile(pos, ImVec2(pos.x + 72, pos.y + 90));
            ImGui::ItemSize(tile.GetSize(), 0.0f);
            bool hovered = false, held = false, clicked = false;
            // ItemAdd returns false for a tile scrolled out of view, and then it can be neither
            // hovered nor clicked.
            if (ImGui::ItemAdd(tile, id)) clicked = ImGui::ButtonBehavior(tile, id, &hovered, &held);
            ImDrawList* dl = w->DrawList;
            const ImRect square(tile.Min, ImVec2(tile.Min.x + 72, tile.Min.y + 72));
            if (t.texture)
                dl->AddImageRounded(t.texture.id(), square.Min, square.Max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                                    10);
            else dl->AddRectFilled(square.Min, square.Max, im_color(surface_color()), 10);
            // The chosen tile gets a stronger outline below, so the hover line is left to the
            // others.
            if (hovered && t.effect != chosen)
                dl->AddRect(square.Min, square.Max, im_color(fade_color(primary_text(), 0.35f)), 10, 0, 1.5f);
            const bool selected = t.effect == chosen;
            if (selected) dl->AddRect(square.Min, square.Max, im_color(primary_text()), 10, 0, 2.5f);
            const std::string_view label = filter_label(FilterKind(t.effect));
            ImFont* f = font(FontFamily::Proportional, 10.5f);
            const ImVec2 ts = f->CalcTextSizeA(10.5f, 1e9f, 0, label.data(), label.data() + label.size());
            // The label is centred 6 pixels above the tile's lower edge: at 10.5 high it spans
            // from 11.25 to 0.75 above that edge, inside the strip.
            const ImVec2 anchor(tile.GetCenter().x, tile.Max.y - 6);
            dl->AddText(f, 10.5f, ImVec2(anchor.x - ts.x / 2, anchor.y - ts.y / 2),
                        im_color(selected ? primary_text() : muted_text()), label.data(), label.data() + label.size());
            // Only noted here and returned after the loop, so the remaining tiles are still drawn
            // and the push and pop calls stay balanced.
            if (clicked) picked = t.effect;
            ImGui::PopID();
        }
        selection_indicator_end();
        ImGui::PopStyleVar();
    });
    return picked;
}

bool curve_channel_picker(std::uint32_t& channel) {
    bool changed = false;
    for (std::uint32_t i = 0; i < kCurveChannelLabels.size(); ++i) {
        if (i) ImGui::SameLine();
        const std::string_view l = kCurveChannelLabels[i];
        ImGui::PushID(int(i));
        const ImVec2 ts = ImGui::CalcTextSize(l.data(), l.data() + l.size());
        // Selectable comes first in the condition so that it is drawn for the current channel as
        // well; tapping that one reports no change. The explicit width matters, because a width of
        // 0 would stretch the item over the rest of the line. It reads a C string, so the labels
        // must stay null-terminated literals.
        if (ImGui::Selectable(l.data(), channel == i, 0, ImVec2(ts.x + 8, 0)) && channel != i) {
            channel = i;
            changed = true;
        }
        ImGui::PopID();
    }
    return changed;
}

void curve_presets(ToneCurves& curves, std::uint32_t channel, bool& changed) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text()));
    ImGui::TextUnformatted("Presets");
    ImGui::PopStyleColor();
    // The buttons wrap inside the width they are given.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    bool first = true;
    for (const CurvePreset& p : kCurvePresets) {
        // SmallButton drops only the vertical frame padding, so the horizontal padding counts
        // towards the width.
        const float bw =
            ImGui::CalcTextSize(p.label.data(), p.label.data() + p.label.size()).x + style.FramePadding.x * 2;
        if (!first) {
            ImGui::SameLine();
            // SameLine has put the cursor after the previous button, and NewLine undoes that when
            // the next one would not fit: with the edge at 300, a cursor at 260 and a width of 60
            // end at 320, so the button wraps.
            if (ImGui::GetCursorScreenPos().x + bw > right) ImGui::NewLine();
        }
        first = false;
        if (ImGui::SmallButton(p.label.data())) {
            // The points are copied, so dragging them later leaves the preset as it is. The
            // channel's earlier points are all replaced.
            curve_of(curves, channel).assign(p.points.begin(), p.points.end());
            changed = true;
        }
    }
    ImGui::Dummy(ImVec2(1, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text()));
    ImGui::PushTextWrapPos(right);
    ImGui::TextUnformatted("Drag points \xC2\xB7 click to add \xC2\xB7 double-click to delete");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace vx
