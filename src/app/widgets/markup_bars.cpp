// The Markup sheet's rows.
#include "app/widgets/markup_bars.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/text/embedded_fonts.hpp"

namespace vx {
namespace {

// Draws the rows of controls for pens, shapes, palette, text and stickers, and reports what the
// user picked. State stays with the caller: a row either changes the values passed by reference or
// returns the pick, and an empty optional means nothing was clicked in this frame. The row helpers
// run their callbacks before returning, so results captured by reference are ready at the return.
// The small functions near the top hold the rules for contrast, background, font and alignment
// that the text editor's buttons step through.
ImU32 straight(Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

// The tone flips once, when the theme blend passes one half, so during a theme fade the icons
// switch in one step.
TextureId themed(IconCache& icons, std::string_view name, float size) {
    return icon(icons, name, size, size, theme_blend() > 0.5f ? IconTone::Light : IconTone::Dark);
}

}  // namespace

bool shape_allows_fill(ShapeKind kind) { return kind == ShapeKind::Rect || kind == ShapeKind::Ellipse; }

// Weighs the channels by how bright they look and ignores alpha. Yellow (255, 255, 0) gives about
// 237 and gets dark text; pure red gives about 54 and gets white.
Rgba contrast_text_colour(Rgba c) {
    const float lum = 0.2126f * float(c[0]) + 0.7152f * float(c[1]) + 0.0722f * float(c[2]);
    return lum > 150.0f ? Rgba{20, 16, 24, 255} : Rgba{255, 255, 255, 255};
}

// Steps from none to solid to soft and back to none. With red as the markup colour: an opaque red
// box with white text, the same box at alpha 150, then no box and red text. Each step takes the
// markup colour of that moment, not the box's former one.
void cycle_text_background(std::optional<Rgba>& background, Rgba& text_colour, Rgba m) {
    if (!background) {
        background = Rgba{m[0], m[1], m[2], 255};
        text_colour = contrast_text_colour(m);
    } else if ((*background)[3] == 255) {
        background = Rgba{m[0], m[1], m[2], 150};
        text_colour = contrast_text_colour(m);
    } else {
        // Reached for any alpha other than 255, so a box with some other transparency counts as
        // soft and is removed.
        background.reset();
        text_colour = m;
    }
}

// Runs through the indices 0 to 5 and wraps; an index beyond 5 also goes back to 0.
std::uint64_t next_markup_font(std::uint64_t index) { return index >= 5 ? 0 : index + 1; }

TextAlign next_alignment(TextAlign a) {
    switch (a) {
        case TextAlign::Left: return TextAlign::Center;
        case TextAlign::Center: return TextAlign::Right;
        default: return TextAlign::Left;
    }
}

// The position in kModes is the tab number that is returned, so reordering the entries changes
// what each number means to the caller. A click on the current tab is reported too.
std::optional<std::uint8_t> markup_mode_bar(std::uint8_t tab, IconCache& icons) {
    constexpr std::pair<std::string_view, std::string_view> kModes[] = {
        {"pen", "Pen"}, {"shapes", "Shapes"}, {"text", "Text"}, {"emoji", "Stickers"}};
    std::optional<std::uint8_t> picked;
    segmented_row("mk-modes", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::uint8_t i = 0; i < 4; ++i) {
            if (i) ImGui::SameLine(0, 4);
            if (option_tile(themed(icons, kModes[i].first, 22), kModes[i].second, tab == i).clicked) picked = i;
        }
        selection_indicator_end();
    });
    return picked;
}

// Values 0 to 3 choose a dot size and 4 the blur pen. Any other value leaves every cell unmarked.
void markup_pen_bar(std::uint8_t& pen, Rgba colour, IconCache& icons) {
    constexpr float kDot[4] = {2, 4, 7, 11};
    segmented_row("mk-pens", [&](std::string_view group) {
        selection_indicator_begin(group);
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        for (std::uint8_t i = 0; i < 5; ++i) {
            if (i) ImGui::SameLine(0, 4);
            // The cells share the labels "pen" and "hover"; the pushed index keeps their clicks
            // and animations apart.
            ImGui::PushID(i);
            const auto [r, hovered, held, clicked] = tap_cell("pen", 52, 40);
            const float hover = ease_out_quint(animate_value(ImGui::GetID("hover"), hovered, 0.12f, 0.12f));
            const ImRect inner(ImVec2(r.Min.x + 2, r.Min.y + 2), ImVec2(r.Max.x - 2, r.Max.y - 2));
            if (pen == i) selection_indicator_mark(w->DrawList, inner, 12);
            else if (hover > 0.01f)
                w->DrawList->AddRectFilled(inner.Min, inner.Max, im_color(fade_color(surface_hover_color(), hover)),
                                           12);
            const ImVec2 c = r.GetCenter();
            if (i < 4) {
                w->DrawList->AddCircleFilled(c, kDot[i], pen == i ? straight(colour) : im_color(text_color()), 24);
                if (hovered) ImGui::SetTooltip("Pen width");
            } else {
                w->DrawList->AddImage(themed(icons, "blur_pen", 22), ImVec2(c.x - 11, c.y - 11),
                                      ImVec2(c.x + 11, c.y + 11));
                if (hovered) ImGui::SetTooltip("Blur");
            }
            // Set after the cell is drawn, so the mark reaches the new cell in the next frame.
            if (clicked) pen = i;
            ImGui::PopID();
        }
        selection_indicator_end();
    });
}

// Changes the kind in place but returns the fill choice. The fill flag passes through unchanged
// for kinds that cannot be filled, so going from a filled rectangle to a line and back finds it
// still filled.
bool markup_shape_bars(ShapeKind& kind, bool fill, IconCache& icons) {
    segmented_row("mk-shapes", [&](std::string_view group) {
        selection_indicator_begin(group);
        bool first = true;
        for (const ShapeTile& t : kMarkupShapeTiles) {
            if (!first) ImGui::SameLine(0, 4);
            first = false;
            if (option_tile(themed(icons, t.icon, 22), t.label, kind == t.kind).clicked) kind = t.kind;
        }
        selection_indicator_end();
    });
    ImGui::SameLine(0, 8);
    // Read after the first row, so a kind clicked just now already decides whether "Filled" is
    // offered.
    const bool allowed = shape_allows_fill(kind);
    segmented_row("mk-fill", [&](std::string_view group) {
        selection_indicator_begin(group);
        // For a kind without fill, Outline is shown as chosen whatever the flag says; clicking it
        // still clears the flag.
        if (option_tile(themed(icons, "outline_shape", 22), "Outline", !(fill && allowed)).clicked) fill = false;
        if (allowed) {
            ImGui::SameLine(0, 4);
            if (option_tile(themed(icons, "filled_shape", 22), "Filled", fill).clicked) fill = true;
        }
        selection_indicator_end();
    });
    return fill;
}

// Returns the clicked swatch and leaves applying it to the caller. A current colour that matches
// no swatch leaves all of them unselected.
std::optional<Rgba> markup_palette_row(Rgba current) {
    std::optional<Rgba> picked;
    panel_section("mk-palette", [&](std::string_view) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        for (std::size_t i = 0; i < kMarkupPalette.size(); ++i) {
            const Rgba c = kMarkupPalette[i];
            if (i) ImGui::SameLine();
            ImGui::PushID(int(i));
            const auto [r, hovered, held, clicked] = tap_cell("mk-sw", 30, 30);
            const bool current_one = c == current;
            const float press = ease_out_quint(animate_value(ImGui::GetID("press"), held, 0.08f, 0.16f));
            const float sel = ease_out_quint(animate_value(ImGui::GetID("sel"), current_one, 0.14f, 0.14f));
            // The radius grows from 11 to 13 as a swatch becomes selected, and a full press
            // shrinks it by 4 percent, to 12.48 for a selected one.
            const float radius = (11.0f + 2.0f * sel) * (1.0f - 0.04f * press);
            w->DrawList->AddCircleFilled(r.GetCenter(), radius, straight(c), 32);
            w->DrawList->AddCircle(r.GetCenter(), radius,
                                   current_one ? IM_COL32(255, 255, 255, 255) : IM_COL32(255, 255, 255, 60), 32,
                                   1.0f + 1.5f * sel);
            if (clicked) picked = c;
            ImGui::PopID();
        }
        ImGui::PopStyleVar();
    });
    return picked;
}

// Edits the text, font, background and alignment in place and returns true if any of them changed
// in this frame. The markup colour is used only when the background button is clicked.
bool markup_text_editor(TextSpec& spec, TextFieldKey key, Rgba markup_colour, bool& focus_request, IconCache& icons) {
    bool changed = false;
    // Focus goes to the next widget, so this must stay directly ahead of the text field. Clearing
    // the request stops it from taking the focus back in every frame.
    if (focus_request) {
        ImGui::SetKeyboardFocusHere();
        focus_request = false;
    }
    // Leaves 190 units for the three buttons on the same line, but keeps the field at least 40
    // wide in a narrow panel.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 190.0f, 40.0f));
    // Makes the field 34 high at any smaller font size: a 14 unit font gets 10 above and 10 below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, (34.0f - ImGui::GetFontSize()) / 2));
    {
        const TextFieldScope field(key, spec.text);
        changed |= ImGui::InputTextWithHint("##mk-text", "Type here", &spec.text);
    }
    ImGui::PopStyleVar();
    ImGui::SameLine();
    const Response font_b = icon_button(themed(icons, "font", 20), 20, true);
    char tip[48];
    std::snprintf(tip, sizeof tip, "Font: %s", embedded_font_label(spec.font).data());
    hover_tooltip(font_b, tip);
    if (font_b.clicked) spec.font = next_markup_font(spec.font), changed = true;
    ImGui::SameLine();
    const Response bg_b = icon_button(themed(icons, "text_bg", 20), 20, true);
    hover_tooltip(bg_b, "Background: none / solid / soft");
    if (bg_b.clicked) cycle_text_background(spec.background, spec.color, markup_colour), changed = true;
    ImGui::SameLine();
    constexpr std::string_view kAlignIcons[3] = {"align_left", "align_center", "align_right"};
    // The clamp keeps an alignment value beyond the last icon from reading past the array.
    const Response al_b =
        icon_button(themed(icons, kAlignIcons[std::min<std::size_t>(std::size_t(spec.align), 2)], 20), 20, true);
    hover_tooltip(al_b, "Alignment");
    if (al_b.clicked) spec.align = next_alignment(spec.align), changed = true;
    return changed;
}

// Lays the cells out in rows that wrap at the available width, and returns the name of the clicked
// one.
std::optional<std::string> emoji_grid(std::span<const std::pair<std::string, Texture>> thumbs) {
    std::optional<std::string> picked;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < thumbs.size(); ++i) {
        if (i) {
            ImGui::SameLine();
            // The right edge is fixed before the first cell. With 200 units and a spacing of 8,
            // cells start at 0, 66 and 132; a fourth would end at 256, so it opens a new row.
            if (ImGui::GetCursorScreenPos().x + 58 > right) ImGui::NewLine();
        }
        ImGui::PushID(int(i));
        const auto [r, hovered, held, clicked] = tap_cell("cell", 58, 58);
        const float press = ease_out_quint(animate_value(ImGui::GetID("press"), held, 0.08f, 0.08f));
        const float hover = ease_out_quint(animate_value(ImGui::GetID("hover"), hovered, 0.12f, 0.12f));
        if (hover > 0.01f)
            w->DrawList->AddRectFilled(r.Min, r.Max, im_color(fade_color(surface_hover_color(), std::min(hover, 1.0f))),
                                       10);
        const float half = 23.0f * (1.0f - 0.04f * press);
        const ImVec2 c = r.GetCenter();
        // A cell without a texture draws no picture but keeps its place, tooltip and click.
        if (const Texture& t = thumbs[i].second)
            w->DrawList->AddImage(t.id(), ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half));
        if (hovered) ImGui::SetTooltip("%s", thumbs[i].first.c_str());
        if (clicked) picked = thumbs[i].first;
        ImGui::PopID();
    }
    return picked;
}

}  // namespace vx
