// The themed widgets: layout and behaviour through Dear ImGui's item machinery, feedback from
// motion.hpp, colours from the palette, and the selection pill painted under its row through a
// draw-list splitter (a reserved channel below the items).
#include "app/widgets/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "app/shell/context_state.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/system_theme.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/text_lines.hpp"

namespace vx {

// ---- colour rules

Color mix_colors(Color a, Color b, float t) {
    // std::clamp lets NaN through, and turning NaN into a byte is undefined, so NaN counts as 0
    // and yields `a`.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        // The difference may be negative, so the channel is mixed in floats: 200 towards 100 at t
        // = 0.25 gives 175.
        const float v = std::round(float(x) + (float(y) - float(x)) * t);
        return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
    };
    return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// Colour and alpha are scaled together, which is how a premultiplied colour fades. At 0.5 a
// channel of 200 becomes 100 and an alpha of 255 becomes 128.
Color fade_color(Color c, float f) {
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    auto ch = [f](std::uint8_t x) { return std::uint8_t(std::clamp(float(x) * f + 0.5f, 0.0f, 255.0f)); };
    return Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

float corner_radius(float r) {
    // Written as a negated test so that NaN also gives a square corner, along with zero and
    // negative radii.
    if (!(r > 0.0f)) return 0.0f;
    return std::floor(std::min(r, 255.0f));
}

namespace {

constexpr Color kHighlight{22, 22, 22, 22};
constexpr Color kDisabledTint{107, 107, 107, 107};
constexpr PillColors kDisplayColors{rgb(0x2D, 0x5B, 0xE3), rgb(0x3A, 0x66, 0xEA), rgb(0x24, 0x50, 0xCC)};

// Scales about the centre, so a pressed widget shrinks in place.
ImRect scaled(const ImRect& r, float s) {
    const ImVec2 c = r.GetCenter();
    const ImVec2 h(r.GetWidth() * 0.5f * s, r.GetHeight() * 0.5f * s);
    return ImRect(ImVec2(c.x - h.x, c.y - h.y), ImVec2(c.x + h.x, c.y + h.y));
}

ImRect shrunk(const ImRect& r, float d) { return ImRect(r.Min.x + d, r.Min.y + d, r.Max.x - d, r.Max.y - d); }

ImRect square_at(ImVec2 centre, float side) {
    return ImRect(centre.x - side * 0.5f, centre.y - side * 0.5f, centre.x + side * 0.5f, centre.y + side * 0.5f);
}

ImFont* font_or_default(FontFamily family, float size) {
    ImFont* f = font(family, size);
    return f ? f : ImGui::GetFont();
}

// The visible part of a label: ImGui's "##" suffix only feeds the identifier.
std::string_view visible(std::string_view label) {
    const char* end = ImGui::FindRenderedTextEnd(label.data(), label.data() + label.size());
    return label.substr(0, std::size_t(end - label.data()));
}

ImVec2 text_size(ImFont* f, float size, std::string_view text) {
    // Empty text still has a line's height, so layout that depends on it does not collapse.
    if (text.empty()) return ImVec2(0, size);
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void text_at(ImDrawList* dl, ImFont* f, float size, ImVec2 pos, Color c, std::string_view text) {
    if (text.empty()) return;
    dl->AddText(f, size, pos, im_color(c), text.data(), text.data() + text.size());
}

void text_centred(ImDrawList* dl, ImFont* f, float size, ImVec2 centre, Color c, std::string_view text) {
    const ImVec2 sz = text_size(f, size, text);
    text_at(dl, f, size, ImVec2(centre.x - sz.x * 0.5f, centre.y - sz.y * 0.5f), c, text);
}

// The whole label is hashed, including the part after \"##\" that is not shown. Two widgets with
// the same label under the same ID stack would share their press and hover state, so one of them
// needs a suffix or a pushed ID.
ImGuiID label_id(std::string_view label) {
    // An empty label would hash to the window's own identifier.
    if (label.empty()) label = "##vx-unlabelled";
    return ImGui::GetCurrentWindow()->GetID(label.data(), label.data() + label.size());
}

// Allocates an exactly sized rectangle at the cursor and runs the click behaviour on it. A
// disabled item only tracks hovering. `visible` is false when the item is clipped away.
struct Item {
    Response r;
    bool visible = false;
};

Item allocate(ImGuiID id, ImVec2 size, bool enabled) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    Item it;
    it.r.id = id;
    it.r.enabled = enabled;
    // The rectangle must be taken before ItemSize, which moves the cursor on to the next item.
    it.r.rect = ImRect(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + size.x, w->DC.CursorPos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    // A clipped item has already taken its space in the layout; it returns unhovered and
    // unclicked, and callers skip painting.
    if (!ImGui::ItemAdd(it.r.rect, id)) return it;
    it.visible = true;
    if (enabled) {
        bool hovered = false, held = false;
        it.r.clicked = ImGui::ButtonBehavior(it.r.rect, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
        it.r.hovered = hovered;
        it.r.held = held;
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        // Focus counts only while ImGui shows its navigation highlight, so using the mouse does
        // not leave a focus ring behind.
        it.r.focused = g.NavId == id && !g.NavDisableHighlight;
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
        // A disabled item skips ButtonBehavior and so never reports a click, but hovering is still
        // tracked, which lets it show a tooltip.
        it.r.hovered = ImGui::ItemHoverable(it.r.rect, id);
    }
    return it;
}

ImDrawList* painter() { return ImGui::GetWindowDrawList(); }

}  // namespace

// ---- pill buttons

Response pill_button(std::string_view label, float width, float height, const PillColors& colors, Color label_color,
                     FontId font_id) {
    const ImGuiID id = label_id(label);
    Item it = allocate(id, ImVec2(width, height), true);
    if (!it.visible) return it.r;
    const float s = press_scale(id, it.r.held);
    const float h = hover_amount(id, it.r.hovered);
    // Only the painted shape shrinks. The sensing rectangle keeps its full size, so a press near
    // the edge does not lose the pointer as the button gets smaller.
    const ImRect R = scaled(it.r.rect, s);
    // Pressed shows at once; only the size eases.
    const Color fill = it.r.held ? colors.pressed : mix_colors(colors.rest, colors.hover, h);
    ImDrawList* dl = painter();
    dl->AddRectFilled(R.Min, R.Max, im_color(fill), corner_radius(height / 2));
    // The highlight covers only the straight part of the top edge, between the round ends: a 120
    // by 40 button gets it from 20 to 100.
    dl->AddLine(ImVec2(R.Min.x + height / 2, R.Min.y + 0.5f), ImVec2(R.Max.x - height / 2, R.Min.y + 0.5f),
                im_color(kHighlight), 1.0f);
    // The lettering shrinks by the same factor as the button, while the font itself is looked up
    // at the unscaled size.
    const float size = font_id.size * s;
    text_centred(dl, font_or_default(font_id.family, font_id.size), size, R.GetCenter(), label_color, visible(label));
    return it.r;
}

Response display_button(std::string_view label, float width, float height) {
    return pill_button(label, width, height, kDisplayColors, kWhite, display_font(15));
}

// The pressed colour equals the resting one, so a press shows as the hover colour dropping away at
// once.
Response text_button(std::string_view label, float width, float height) {
    return pill_button(label, width, height, PillColors{surface_color(), surface_hover_color(), surface_color()},
                       text_color(), medium_font(14));
}

bool card_button(std::string_view id, std::string_view label, float width, float height, const PillColors& colours,
                 Color label_colour, FontId f, std::string_view tooltip) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Every card uses the inner name \"button\", so the pushed id is what keeps two cards apart.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("button", ImVec2(width, height));
    Response r;
    // The item queries below refer to the last item submitted, so they must follow the
    // InvisibleButton directly.
    r.id = ImGui::GetItemID();
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.clicked = clicked;
    r.rect = ImRect(pos, ImVec2(pos.x + width, pos.y + height));
    const float s = press_scale(r.id, r.held);
    const float h = hover_amount(r.id, r.hovered);
    ImGui::PopID();
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 c = r.rect.GetCenter();
    const float hw = width * 0.5f * s, hh = height * 0.5f * s;
    const Color fill = r.held ? colours.pressed : mix_colors(colours.rest, colours.hover, h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(c.x - hw, c.y - hh), ImVec2(c.x + hw, c.y + hh), im_color(fill), 14.0f * s);
    const FontId face{f.size * s, f.family};
    const ImVec2 ts = measure_text(face, label);
    // Rounding puts the label on whole points; without it the text would sit between pixels as the
    // size eases.
    paint_text(dl, face, ImVec2(std::round(c.x - ts.x / 2), std::round(c.y - ts.y / 2)), label_colour, label);
    if (!tooltip.empty()) hover_tooltip(r, tooltip);
    // Returns the wider test of tapped, not just the click that InvisibleButton reported.
    return tapped(r);
}

// ---- chips, tabs, icon buttons and tiles

Response option_chip(std::string_view label, bool selected) {
    const std::string_view text = visible(label);
    // The selected chip uses a heavier font, so its width is measured with that font and can
    // change with the selection.
    ImFont* f = font_or_default(selected ? FontFamily::Medium : FontFamily::Proportional, 13);
    const ImVec2 ts = text_size(f, 13, text);
    const ImGuiID id = label_id(label);
    // The width is the text plus 14 points on each side; a chip without visible text is 28 wide.
    Item it = allocate(id, ImVec2((text.empty() ? 0.0f : ts.x) + 28, 32), true);
    if (!it.visible) return it.r;
    const float s = press_scale(id, it.r.held);
    const float h = hover_amount(id, it.r.hovered);
    ImDrawList* dl = painter();
    if (selected) {
        // Nothing is painted here while a group is open: the rectangle is only recorded, and
        // selection_indicator_end paints the pill below the chips. The unscaled rectangle is
        // given, so a press does not make the pill slide.
        selection_indicator_mark(dl, it.r.rect, 16);
    } else {
        const ImRect R = scaled(it.r.rect, s);
        dl->AddRectFilled(R.Min, R.Max, im_color(mix_colors(surface_color(), surface_hover_color(), h)), 16);
    }
    const Color c = selected ? text_color() : mix_colors(muted_text_color(), text_color(), h);
    text_centred(dl, f, 13, it.r.rect.GetCenter(), c, text);
    return it.r;
}

Response tab_button(TextureId texture, std::string_view label, bool selected, float width, float icon_size) {
    const float d = icon_size;
    const ImGuiID id = label_id(label);
    Item it = allocate(id, ImVec2(width, 32 + d), true);
    if (!it.visible) return it.r;
    const float s = press_scale(id, it.r.held);
    const float h = hover_amount(id, it.r.hovered);
    const ImRect& r = it.r.rect;
    // With an icon of 24 in a wide tab, the item is 56 high and the band behind the icon is 46 by
    // 38, starting 4 below the top; the label begins 5 below the band. In a narrow tab the band
    // keeps 3 points free on each side.
    const float bw = std::min(width - 6, 22 + d), bh = 14 + d;
    const float cx = r.GetCenter().x;
    const ImRect B(cx - bw / 2, r.Min.y + 4, cx + bw / 2, r.Min.y + 4 + bh);
    ImDrawList* dl = painter();
    if (selected) {
        selection_indicator_mark(dl, B, 10);
    } else if (h > 0.01f) {
        // Below one percent the hover wash could not be seen, so the draw call is saved.
        const ImRect P = scaled(B, s);
        dl->AddRectFilled(P.Min, P.Max, im_color(fade_color(surface_hover_color(), h)), 10);
    }
    // At rest the icon is dimmed slightly; hover brings it to full strength.
    const std::uint8_t g = std::uint8_t(std::lround(226.0f + 29.0f * h));
    paint_image(dl, texture, square_at(B.GetCenter(), d * s), selected ? kWhite : rgb(g, g, g));
    ImFont* f = font_or_default(selected ? FontFamily::Medium : FontFamily::Proportional, 12);
    const std::string_view text = visible(label);
    const ImVec2 ts = text_size(f, 12, text);
    const Color c = selected ? text_color() : mix_colors(muted_text_color(), text_color(), h);
    text_at(dl, f, 12, ImVec2(B.GetCenter().x - ts.x / 2, B.Max.y + 5), c, text);
    return it.r;
}

Response icon_button(TextureId texture, float icon_size, bool enabled) {
    const float d = icon_size;
    // Small icons still get a 40-point target: 22 gives 40, while 28 gives 46.
    const float side = std::max(18 + d, 40.0f);
    // The identifier comes from the texture, so two buttons with the same icon in one ID scope
    // would collide unless the caller pushes an ID. A button whose icon changes also gets a new
    // identifier, and with it new press and hover state.
    const ImGuiID id = ImGui::GetCurrentWindow()->GetID(texture);
    Item it = allocate(id, ImVec2(side, side), enabled);
    if (!it.visible) return it.r;
    const float s = press_scale(id, it.r.held);
    ImDrawList* dl = painter();
    if (enabled) {
        const float h = hover_amount(id, it.r.hovered);
        if (h > 0.01f) {
            const ImRect P = scaled(shrunk(it.r.rect, 2), s);
            dl->AddRectFilled(P.Min, P.Max, im_color(fade_color(surface_hover_color(), h)), 10);
        }
    }
    // The tint of 107 in every channel, alpha included, dims a disabled icon to about 42 percent.
    paint_image(dl, texture, square_at(it.r.rect.GetCenter(), d * s), enabled ? kWhite : kDisabledTint);
    if (enabled && it.r.focused) {
        // A 1.4-point ring whose outer edge is the rectangle shrunk by 3.
        const ImRect F = shrunk(it.r.rect, 3 + 0.7f);
        dl->AddRect(F.Min, F.Max, im_color(accent_color()), 9 - 0.7f, 0, 1.4f);
    }
    return it.r;
}

Response option_tile(TextureId texture, std::string_view label, bool selected) {
    const ImGuiID id = label_id(label);
    Item it = allocate(id, ImVec2(68, 56), true);
    if (!it.visible) return it.r;
    const float s = press_scale(id, it.r.held);
    const float h = hover_amount(id, it.r.hovered);
    const ImRect& r = it.r.rect;
    const ImRect T = shrunk(r, 2);
    ImDrawList* dl = painter();
    if (selected) selection_indicator_mark(dl, T, 10);
    else if (h > 0.01f) dl->AddRectFilled(T.Min, T.Max, im_color(fade_color(surface_hover_color(), h)), 10);
    // The icon's centre is 19 below the top, so at rest it covers 8 to 30 of the 56-point tile and
    // leaves the rest to the label. It shrinks under a press while the label stays still.
    paint_image(dl, texture, square_at(ImVec2(r.GetCenter().x, r.Min.y + 19), 22 * s), kWhite);
    ImFont* f = font_or_default(selected ? FontFamily::Medium : FontFamily::Proportional, 11.5f);
    const std::string_view text = visible(label);
    const ImVec2 ts = text_size(f, 11.5f, text);
    const Color c = selected ? text_color() : mix_colors(muted_text_color(), text_color(), h);
    text_at(dl, f, 11.5f, ImVec2(r.GetCenter().x - ts.x / 2, r.Max.y - 7 - ts.y), c, text);
    return it.r;
}

void theme_toggle_button(IconCache& icons) {
    // What is shown is the mode, or the desktop's reported preference under System; not the
    // blend, which may be halfway through a transition.
    const ThemeMode mode = theme_mode();
    // Under System, a desktop that reports no preference counts as dark.
    const bool light_shown =
        mode == ThemeMode::Light || (mode == ThemeMode::System && system_light_preference().value_or(false));
    // The icon shows the theme a click leads to, not the current one: a moon while light is shown.
    const TextureId tex = icon(icons, light_shown ? "moon" : "sun", 22, 22, plain_tone());
    ImGui::PushID("theme-toggle");
    const Response r = icon_button(tex, 22, true);
    ImGui::PopID();
    hover_tooltip(r, light_shown ? "Switch to Dark mode" : "Switch to Light mode");
    if (r.clicked) {
        // The next mode is Light or Dark, so a click under System leaves System for a fixed theme.
        const ThemeMode next = light_shown ? ThemeMode::Dark : ThemeMode::Light;
        set_theme_mode(std::uint8_t(next));
        save_appearance(std::uint8_t(next));
    }
}

bool option_row_changed(Rgba& colour) {
    // The group makes the swatches and the picker count as one item for whatever the caller lays
    // out next.
    ImGui::BeginGroup();
    const bool changed = colour_swatches_body(colour);
    ImGui::EndGroup();
    return changed;
}

void sheet_area() {
    // The handle sits centred in a row spanning the sheet, so what follows starts on the left.
    const float row_width = std::max(ImGui::GetContentRegionAvail().x, 36.0f);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // In a 300-point row the handle starts 132 from the left; the floor keeps it on a whole
    // offset.
    ImGui::SetCursorScreenPos(ImVec2(start.x + std::floor((row_width - 36) / 2), start.y));
    sheet_grabber();
    // The cursor goes back so that the full-width dummy covers the same 4-point line as the
    // handle; otherwise the group would be two lines high.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(row_width, 4));
    ImGui::EndGroup();
}

namespace {

// When the current context last showed a tooltip.
struct TooltipTime {
    // So far in the past that the first tooltip cannot fall within the grace time and has to wait
    // the full delay.
    double last_shown = -1e9;
};

}  // namespace

void hover_tooltip(const Response& response, std::string_view text) {
    if (!response.hovered || text.empty()) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const InterfaceMetrics& m = interface_metrics();
    // A neighbour's tooltip opens at once while the previous one closed less than the grace
    // time ago.
    double& last_shown = context_state<TooltipTime>().last_shown;
    const double now = ImGui::GetTime();
    // HoveredIdTimer belongs to whichever item ImGui holds as hovered, so it means nothing for
    // this response unless the identifiers match.
    const bool here = g.HoveredId == response.id;
    const bool rested = here && g.HoveredIdTimer >= m.tooltip_delay;
    if (!rested && now - last_shown > m.tooltip_grace) {
        // A resting pointer sends no input: ask for the frame that opens the tooltip.
        request_repaint_after(m.tooltip_delay - (here ? g.HoveredIdTimer : 0.0f) + 0.01);
        return;
    }
    // Refreshed on each frame that shows a tooltip, so the grace time runs from the last frame it
    // was visible, not from when it opened.
    last_shown = now;
    // The text is passed as an argument with its length, so a percent sign in it is printed as it
    // stands and it need not be terminated.
    ImGui::SetTooltip("%.*s", int(text.size()), text.data());
}

// ---- the selection pill

namespace {

// What one group gathers between its begin and its end: the last marked rectangle in screen
// coordinates, and the draw list, clip and origin as they were at the start. The pill is painted
// from these at the end, when the selected item is known.
struct SelectionScope {
    bool has_mark = false;
    ImRect mark;
    float radius = 0;
    ImDrawList* painter = nullptr;
    ImVec4 clip;
    ImGuiID pill_id = 0;
    ImDrawListSplitter splitter;  // channel 0 holds the pill, channel 1 the items above it
    ImVec2 origin;
};

// Open groups, innermost last. Scopes are kept after they close so their splitters keep their
// buffers: an idle frame allocates nothing here.
struct SelectionStack {
    // Held by pointer, so an open outer scope and its splitter stay where they are when a nested
    // group makes the vector grow.
    std::vector<std::unique_ptr<SelectionScope>> scopes;
    // Scopes below this index are open; those from it on are closed and wait to be used again.
    std::size_t depth = 0;
};
thread_local SelectionStack t_selection;

}  // namespace

std::size_t selection_depth() { return t_selection.depth; }

void pill_shape(ImDrawList* dl, const ImRect& rect, float radius) {
    const float r = corner_radius(radius);
    dl->AddRectFilled(rect.Min, rect.Max, im_color(accent_glow_color()), r);
    // A 1-point line is drawn half to each side of its path, so the path moves in by 0.5 to keep
    // the border within the fill, and its radius drops by the same amount.
    const ImRect in = shrunk(rect, 0.5f);
    dl->AddRect(in.Min, in.Max, im_color(fade_color(accent_color(), 0.55f)), std::max(r - 0.5f, 0.0f), 0, 1.0f);
}

void selection_indicator_begin(std::string_view pill_id) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    SelectionStack& st = t_selection;
    if (st.depth == st.scopes.size()) st.scopes.push_back(std::make_unique<SelectionScope>());
    SelectionScope& s = *st.scopes[st.depth++];
    // The scope may be one used before, so its old mark must be cleared, or a row without a
    // selection would show the pill of an earlier row.
    s.has_mark = false;
    s.painter = w->DrawList;
    // Kept because the pill is painted only at the end, and has to be clipped as the row was when
    // it began.
    s.clip = w->DrawList->_ClipRectStack.back();
    s.pill_id = w->GetID(pill_id.data(), pill_id.data() + pill_id.size());
    s.origin = w->DC.CursorPos;
    // Reserve the layer under everything the items paint from now on.
    s.splitter.Split(s.painter, 2);
    // From here to the end of the group the draw list is split, so each begin needs its matching
    // end before the list is used for anything outside the group.
    s.splitter.SetCurrentChannel(s.painter, 1);
}

void selection_indicator_mark(ImDrawList* dl, const ImRect& rect, float radius) {
    SelectionStack& st = t_selection;
    // Outside a group the pill is painted at once under what the item draws next, and it does not
    // slide.
    if (st.depth == 0) {
        pill_shape(dl, rect, radius);
        return;
    }
    SelectionScope& s = *st.scopes[st.depth - 1];
    // If several items mark themselves in one frame, the last one wins. `dl` is not used inside a
    // group: the pill goes to the draw list kept at the begin.
    s.has_mark = true;
    s.mark = rect;
    s.radius = radius;
}

void selection_indicator_end() {
    SelectionStack& st = t_selection;
    // An end without a begin is ignored.
    if (st.depth == 0) return;
    SelectionScope& s = *st.scopes[--st.depth];
    // Channel 0 comes first when the channels are merged, which puts a pill painted now below
    // items painted earlier.
    s.splitter.SetCurrentChannel(s.painter, 0);
    if (s.has_mark) {
        // Relative to where the row started, so a row that scrolls carries its pill along and
        // only a change of the selected item slides it.
        const AnimRect rel{s.mark.Min.x - s.origin.x, s.mark.Min.y - s.origin.y, s.mark.Max.x - s.origin.x,
                           s.mark.Max.y - s.origin.y};
        // With the row starting at 100 and the mark at 180 the offset is 80; scrolled by 30 they
        // are at 70 and 150, still 80 apart, so the target does not move and nothing slides.
        const AnimRect a = animate_rect(s.pill_id, rel, 0.22f);
        const ImRect shown(a.min_x + s.origin.x, a.min_y + s.origin.y, a.max_x + s.origin.x, a.max_y + s.origin.y);
        // The false means the row's clip is used as it stands, not cut further by whatever clip is
        // current at the end.
        s.painter->PushClipRect(ImVec2(s.clip.x, s.clip.y), ImVec2(s.clip.z, s.clip.w), false);
        pill_shape(s.painter, shown, s.radius);
        s.painter->PopClipRect();
    }
    // Needed even when nothing was marked, since the items' drawing stays in its own channel until
    // the merge.
    s.splitter.Merge(s.painter);
}

// ---- overlays

bool scrim(std::string_view name, const ImRect& rect, std::uint8_t alpha) {
    char title[96];
    // The name need not be terminated, so it is copied with an explicit length; anything past 80
    // bytes is dropped.
    ImFormatString(title, sizeof title, "%.*s", int(std::min<std::size_t>(name.size(), 80)), name.data());
    ImGui::SetNextWindowPos(rect.Min, ImGuiCond_Always);
    ImGui::SetNextWindowSize(rect.GetSize(), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // Without this, ImGui's minimum window size would enlarge the scrim of a very small rectangle.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
    // A click on the scrim must not lift it above the dialog drawn after it.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
    bool clicked = false;
    if (ImGui::Begin(title, nullptr, flags)) {
        // Shown for the first time, the scrim goes above everything already on screen; the
        // dialog that follows it appears above it in turn.
        if (ImGui::IsWindowAppearing()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // One item as large as the window catches the click, so the click comes back as the
        // result.
        Item it = allocate(ImGui::GetID("scrim"), rect.GetSize(), true);
        ImGui::GetWindowDrawList()->AddRectFilled(it.r.rect.Min, it.r.rect.Max, im_color(Color{0, 0, 0, alpha}));
        clicked = it.r.clicked;
    }
    // ImGui wants End after each Begin, even one that returned false, so this stays outside the
    // condition. The four style values pushed above are popped after it.
    ImGui::End();
    ImGui::PopStyleVar(4);
    return clicked;
}

bool begin_modal_card(std::string_view name, float width, std::uint8_t scrim_alpha, bool take_focus) {
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    char title[96];
    ImFormatString(title, sizeof title, "%.*s-backdrop", int(std::min<std::size_t>(name.size(), 80)), name.data());
    const bool clicked = scrim(title, ImRect(ImVec2(0, 0), ds), scrim_alpha);
    // The backdrop is raised on each frame and the card is raised after it below; that order keeps
    // the pair above other windows with the card on top.
    if (ImGuiWindow* w = ImGui::FindWindowByName(title)) ImGui::BringWindowToDisplayFront(w);
    ImFormatString(title, sizeof title, "%.*s", int(std::min<std::size_t>(name.size(), 80)), name.data());
    ImGui::SetNextWindowPos(ImVec2(ds.x * 0.5f, ds.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 lets the window fit its content, while the width stays as given.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    if (take_focus) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 22.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color(sheet_color()));
    ImGui::Begin(title, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // The result tells whether the backdrop was clicked, not whether the card is open. The window
    // and its styles are pushed either way, so the caller must always call end_modal_card.
    return clicked;
}

void end_modal_card() {
    // Undoes begin_modal_card in reverse: the window first, then its one colour and two style
    // values. A push added there needs its pop here.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

namespace {

// The toast's lettering stays light on its dark capsule in both appearances, so the status
// reads in the light theme too.
constexpr Color kToastText = rgb(244, 242, 245);
constexpr float kToastFontSize = 13.5f;

}  // namespace

std::optional<ToastLayout> toast_layout(std::string_view text, float age, float duration, float offset,
                                        ImVec2 screen_size) {
    // The negated comparison also turns away an age that is NaN.
    if (text.empty() || !(age <= duration)) return std::nullopt;
    ToastLayout t;
    const float enter = ease_out_quint(std::min(age / 0.3f, 1.0f));
    // The fade out takes the last quarter second: with a duration of 3 it is 1 at 2.75, 0.5 at
    // 2.875 and 0 at 3.
    const float leave = 1.0f - std::clamp((age - (duration - 0.25f)) * 4.0f, 0.0f, 1.0f);
    // The smaller of the two wins, so a toast too short for both fades does not jump when one
    // hands over to the other.
    t.opacity = std::min(enter, leave);
    t.slide = reduced_motion_enabled() ? 0.0f : (1.0f - enter) * 18.0f;
    // The capsule adds 32 to the text width, so the widest one still leaves 14 points free on each
    // side of the screen.
    t.wrap_width = std::max(screen_size.x - 60.0f, 1.0f);
    ImFont* f = font_or_default(FontFamily::Medium, kToastFontSize);
    const ImVec2 ts = f->CalcTextSizeA(kToastFontSize, FLT_MAX, t.wrap_width, text.data(), text.data() + text.size());
    const float w = ts.x + 32.0f, h = ts.y + 20.0f;
    const float cx = screen_size.x * 0.5f;
    // Screen y grows downwards, so the toast starts up to 18 points low and rises into place as it
    // enters.
    const float bottom = screen_size.y - offset + t.slide;
    t.capsule = ImRect(cx - w / 2, bottom - h, cx + w / 2, bottom);
    t.text_pos = ImVec2(t.capsule.Min.x + 16.0f, t.capsule.Min.y + 10.0f);
    return t;
}

void show_toast(std::optional<std::string_view> text, float age, float duration, float offset) {
    if (!text) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    auto layout = toast_layout(*text, age, duration, offset, vp->Size);
    if (!layout) return;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // The layout is worked out from the screen's size alone, with its corner at 0, so the
    // viewport's position is added before painting.
    const ImVec2 o = vp->Pos;
    const ImRect cap(layout->capsule.Min.x + o.x, layout->capsule.Min.y + o.y, layout->capsule.Max.x + o.x,
                     layout->capsule.Max.y + o.y);
    dl->AddRectFilled(cap.Min, cap.Max, im_color(fade_color(kToastFill, layout->opacity)), 18);
    ImFont* f = font_or_default(FontFamily::Medium, kToastFontSize);
    // The wrap width must be the one the layout measured with, or the lines would break
    // differently and leave the capsule.
    dl->AddText(f, kToastFontSize, ImVec2(layout->text_pos.x + o.x, layout->text_pos.y + o.y),
                im_color(fade_color(kToastText, layout->opacity)), text->data(), text->data() + text->size(),
                layout->wrap_width);
    // Age moves on without any input, so each visible frame asks for the next. Once the layout is
    // empty the function returns earlier and the requests stop.
    request_repaint();
}

// ---- painting helpers

void paint_glow_rings(ImDrawList* dl, const ImRect& rect, float radius, float strength) {
    const float k = std::isnan(strength) ? 0.0f : strength;
    for (int i = 1; i <= 4; ++i) {
        // Each ring grows and sinks at once: the fourth reaches 10 points out at the sides, 4
        // above the rectangle and 16 below it, so the shade falls downwards.
        const float grow = 2.5f * float(i), down = 1.5f * float(i);
        const ImVec2 a(rect.Min.x - grow, rect.Min.y - grow + down), b(rect.Max.x + grow, rect.Max.y + grow + down);
        // At strength 1 the rings have alpha 26, 13, 8 and 6. They are filled and overlap, so the
        // shade is deepest near the rectangle, and what belongs on top must be painted afterwards.
        const float alpha = std::clamp(26.0f * k / float(i), 0.0f, 255.0f);
        dl->AddRectFilled(a, b, im_color(Color{0, 0, 0, std::uint8_t(alpha)}), corner_radius(radius + grow));
    }
}

void paint_image(ImDrawList* dl, TextureId texture, const ImRect& rect, Color tint) {
    if (!texture) return;
    dl->AddImage(texture, rect.Min, rect.Max, ImVec2(0, 0), ImVec2(1, 1), im_color(tint));
}

// ---- taps and the sheet's grab bar

bool tapped(const Response& r) {
    // Besides a reported click, this accepts a release over the item as long as the pointer did
    // not move past the drag threshold, so the end of a drag is not taken for a tap.
    return r.clicked || (r.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                         !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left));
}

bool tapped_last_item(bool clicked) {
    // Reads ImGui's last item, so it must be called right after the widget it asks about.
    return clicked || (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                       !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left));
}

void sheet_grabber() {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The position was read first because the dummy moves the cursor; the bar is then painted over
    // the space just reserved.
    ImGui::Dummy(ImVec2(36, 4));
    ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + 36, pos.y + 4),
                                              im_color(lerp_color(rgb(68, 62, 74), rgb(207, 198, 184))), 2.0f);
}

}  // namespace vx
