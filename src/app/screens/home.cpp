// The Home screen's tab bar, body, top bar and hero card, the sheet grab bar, and the text and
// tap helpers of the outer screens.
#include "app/screens/home.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app/room/status_toast.hpp"
#include "app/screens/create_sheet.hpp"
#include "app/screens/discover.hpp"
#include "app/screens/drive.hpp"
#include "app/screens/home_feed.hpp"
#include "app/screens/me.hpp"
#include "app/shell/motion.hpp"
#include "app/widgets/icons.hpp"

namespace vx {

// ================================================================ geometry

float tab_pill_centre_x(float bar_width, HomeTab tab) {
    // The enumerator's numeric value picks the entry, so the table has to follow the order of
    // HomeTab; the mask keeps the index within the four entries. Centres count in fifths of the
    // bar, and 2.5 is left out because the middle slot is the Create button. On a 500-point bar
    // the third entry gives 3.5 x 100 = 350.
    static constexpr float kSlotCentre[4] = {0.5f, 1.5f, 3.5f, 4.5f};
    return kSlotCentre[std::size_t(tab) & 3] * (bar_width / 5.0f);
}

std::array<float, 2> home_content_edges(float left, float right) {
    // Rounding comes before the width test so a tiny layout error can't flip the inset: edges 0
    // and 899.99 become 0 and 900, which takes the 28-point inset instead of 16.
    auto r32 = [](float v) { return std::round(v * 32.0f) / 32.0f; };
    left = r32(left);
    right = r32(right);
    const float w = right - left;
    // The limits belong to the wider class: exactly 900 gets 28 and exactly 1200 gets 36. Edges 0
    // and 1000 give 28 and 972.
    const float inset = w < 900.0f ? 16.0f : w < 1200.0f ? 28.0f : 36.0f;
    return {left + inset, right - inset};
}

// ================================================================ helpers

namespace {

// Takes the centre and the full side, so a side scaled by the press amount shrinks the picture
// around its middle.
ImRect square(ImVec2 c, float side) { return ImRect(c.x - side / 2, c.y - side / 2, c.x + side / 2, c.y + side / 2); }

}  // namespace

// ================================================================ tab bar

namespace {

constexpr Color kPillFill[2] = {Color{17, 35, 86, 97}, Color{11, 22, 55, 62}};

}  // namespace

// Paints the pill first and the slots over it, so icon and label stay on top. Taps are collected
// in the loop and applied after it, so every slot of a frame is drawn against the same selected
// tab.
void home_tab_bar(App& app) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect bar = window->Rect();
    const float slot_w = bar.GetWidth() / 5.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // False means the clip is not intersected with the current one, so the window's padding can't
    // cut the slots, which use the full rectangle. PopClipRect after the loop must match it.
    ImGui::PushClipRect(bar.Min, bar.Max, false);

    std::array<TextureId, 5> icons{};
    for (std::size_t i = 0; i < kHomeTabSlots.size(); ++i) {
        const float side = kHomeTabSlots[i].tab ? 24.0f : 26.0f;
        icons[i] = icon_plain(app.icons, kHomeTabSlots[i].id, side, side);
    }

    // The pill's middle lies 22 points below the bar's top, the same height at which the tab icons
    // are centred.
    const float pill_cx = bar.Min.x + tab_pill_centre_x(bar.GetWidth(), app.home_tab);
    const float pill_cy = bar.Min.y + 22.0f;
    // One fixed id serves whichever tab is selected, so a change of tab is a new target for the
    // same animated rectangle. The target is 56 by 30 points, and the radius of 15 is half that
    // height, giving round ends.
    const AnimRect pill = animate_rect(ImHashStr("home-tab-pill"),
                                       AnimRect{pill_cx - 28, pill_cy - 15, pill_cx + 28, pill_cy + 15}, 0.22f);
    dl->AddRectFilled(ImVec2(pill.min_x, pill.min_y), ImVec2(pill.max_x, pill.max_y),
                      im_color(lerp_color(kPillFill[0], kPillFill[1])), 15.0f);

    std::optional<std::size_t> tapped_slot;
    for (std::size_t i = 0; i < kHomeTabSlots.size(); ++i) {
        const HomeTabSlot& slot = kHomeTabSlots[i];
        // Both edges come from the slot index, so neighbours share an edge and no strip of the bar
        // is left without a button.
        const ImRect r(bar.Min.x + slot_w * float(i), bar.Min.y, bar.Min.x + slot_w * float(i + 1), bar.Max.y);
        ImGui::SetCursorScreenPos(r.Min);
        // Each button is named "slot", so the slot's id has to be pushed to keep them apart. The
        // begin and end pointers are passed because a string_view need not end in a null.
        ImGui::PushID(slot.id.data(), slot.id.data() + slot.id.size());
        const bool clicked = ImGui::InvisibleButton("slot", r.GetSize());
        Response resp;
        // These queries describe the last submitted item, so they have to run before another item
        // is added.
        resp.id = ImGui::GetItemID();
        resp.rect = r;
        resp.hovered = ImGui::IsItemHovered();
        resp.held = ImGui::IsItemActive();
        resp.clicked = clicked;
        const float u = press_scale(resp.id, resp.held);
        const float h = hover_amount(resp.id, resp.hovered);
        ImGui::PopID();
        const float cx = r.GetCenter().x;
        if (slot.tab) {
            const bool selected = app.home_tab == *slot.tab;
            // An unselected icon goes from grey 150 at rest to 255 at full hover; h = 0.5 gives
            // 202.5, rounded to 203. Alpha takes the same value, so the icon also becomes more
            // opaque.
            const auto g = std::uint8_t(std::clamp(std::lround(150.0f + 105.0f * h), 0l, 255l));
            const Color tint = selected ? kWhite : Color{g, g, g, g};
            paint_image(dl, icons[i], square(ImVec2(cx, bar.Min.y + 22), 24 * u), tint);
            const FontId f = selected ? medium_font(11.5f) : FontId{11.5f};
            const ImVec2 ts = measure_text(f, slot.label);
            paint_text(dl, f, ImVec2(std::round(cx - ts.x / 2), std::round(bar.Min.y + 48 - ts.y / 2)),
                       selected ? text_color() : muted_text_color(), slot.label);
        } else {
            const ImVec2 c(cx, bar.GetCenter().y);
            const float rad = 21 * u;
            // Painted from back to front: dark shadow, offset coloured disc, main disc, plus icon.
            // The radii and the coloured disc's offset follow the press scale.
            dl->AddCircleFilled(ImVec2(c.x, c.y + 4), rad + 3, im_color(Color{0, 0, 0, 50}), 48);
            dl->AddCircleFilled(ImVec2(c.x + 5 * u, c.y + 3 * u), rad, im_color(Color{206, 74, 53, 235}), 48);
            // Adds the hover share to a channel, then scales by 0.94 and clamps before the cast
            // drops the fraction. The third channel goes from 227 x 0.94 = 213 at rest to 234 x
            // 0.94 = 219 at full hover.
            auto ch = [h](float base, float add) {
                return std::uint8_t(std::clamp((base + h * add) * 0.94f, 0.0f, 255.0f));
            };
            dl->AddCircleFilled(c, rad, im_color(Color{ch(45, 13), ch(91, 11), ch(227, 7), ch(255, 0)}), 48);
            paint_image(dl, icon(app.icons, "plus", 26, 26, IconTone::Dark), square(c, 22 * u), kWhite);
            hover_tooltip(resp, "Create");
        }
        if (tapped(resp)) tapped_slot = i;
    }
    ImGui::PopClipRect();
    // A slot with a tab switches the screen; the slot without one asks for the create sheet and
    // leaves the selected tab alone.
    if (tapped_slot) {
        const HomeTabSlot& slot = kHomeTabSlots[*tapped_slot];
        if (slot.tab) app.home_tab = *slot.tab;
        else app.sheet = Sheet::Create;
    }
}

// ================================================================ body

void home_top_bar(App& app, std::optional<std::string_view> title) {
    // Starts at the cursor's height on entry and leaves the cursor below the bar, so the caller
    // can draw the body straight after it. The row is 44 points high with a title and 60 with the
    // brand block, with 16 points above and below.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const auto edges = home_content_edges(window->Rect().Min.x, window->Rect().Max.x);
    const float row_h = title ? 44.0f : 60.0f;
    const float top = ImGui::GetCursorScreenPos().y + 16.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float mid = top + row_h / 2;
    if (title) {
        const ImVec2 ts = measure_text(display_font(24), *title);
        paint_text(dl, display_font(24), ImVec2(edges[0], std::round(mid - ts.y / 2)), text_color(), *title);
    } else {
        const FontId tag = medium_font(13);
        const char* tagline = "Pro editing, made simple";
        // Picture height, a 1-point gap and the tagline's height are centred as one block; the
        // tagline is then painted 37 points below the block's top.
        const float block = 36 + 1 + measure_text(tag, tagline).y;
        const float y0 = std::round(mid - block / 2);
        const TextureId mark = app.brand_textures[is_light_theme() ? 3 : 2].id();
        dl->AddImage(mark, ImVec2(edges[0], y0), ImVec2(edges[0] + 112.5f, y0 + 36));
        paint_text(dl, tag, ImVec2(edges[0], y0 + 37), muted_text_color(), tagline);
    }
    // Right side, from the right edge leftwards.
    const float side = 40.0f;
    // Each button takes 40 points with 4 between them, so their left edges lie 40, 84 and 128
    // points in from the content's right edge.
    const float by = std::round(mid - side / 2);
    ImGui::SetCursorScreenPos(ImVec2(edges[1] - side, by));
    ImGui::PushID("home-about");
    const Response about = icon_button(icon_plain(app.icons, "info", 22, 22), 22, true);
    ImGui::PopID();
    hover_tooltip(about, "About Velunatrix");
    ImGui::SetCursorScreenPos(ImVec2(edges[1] - 2 * side - 4, by));
    ImGui::PushID("home-search");
    const Response search = icon_button(icon_plain(app.icons, "search", 22, 22), 22, true);
    ImGui::PopID();
    hover_tooltip(search, "Search tools");
    ImGui::SetCursorScreenPos(ImVec2(edges[1] - 3 * side - 8, by));
    theme_toggle_button(app.icons);
    // The buttons moved the cursor, so it is put back at the window's left edge under the row. The
    // Dummy adds the lower gap as a real item, which makes ImGui's layout reach down to here.
    ImGui::SetCursorScreenPos(ImVec2(window->Rect().Min.x, top + row_h));
    ImGui::Dummy(ImVec2(1, 16));
    // Taps are acted on once the bar is drawn. When called from home_shell, the search tap comes
    // after the tab's case was chosen, so this frame still draws the old body and Discover follows
    // in the next.
    if (tapped(about)) {
        app.show_about = true;
        app.about_opened = app.now();
    } else if (tapped(search)) {
        app.home_tab = HomeTab::Discover;
    }
}

namespace {

// The Home tab's body: the feed in a vertically scrolling area under the top bar.
void home_feed_area(App& app, const ImRect& area, std::array<float, 2> edges) {
    const ImVec2 body_pos = ImGui::GetCursorScreenPos();
    // The child starts at the window's edge and spans its full width, so the side margins scroll
    // too; the content is moved in to the left inset once inside.
    ImGui::SetCursorScreenPos(ImVec2(area.Min.x, body_pos.y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // The height is kept to at least 1 because ImGui reads a child size of zero or less as
    // relative to the remaining space.
    if (ImGui::BeginChild("home-feed", ImVec2(area.GetWidth(), std::max(area.Max.y - body_pos.y, 1.0f)), false,
                          ImGuiWindowFlags_NoScrollbar)) {
        ImGui::SetCursorScreenPos(ImVec2(edges[0], ImGui::GetCursorScreenPos().y));
        home_feed(app, edges[1] - edges[0]);
    }
    // EndChild is required even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace

void home_shell(App& app) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const auto edges = home_content_edges(area.Min.x, area.Max.x);
    // In each case the top bar goes first, since it sets the cursor from which the body is laid
    // out.
    switch (app.home_tab) {
        case HomeTab::Home:
            home_top_bar(app, std::nullopt);
            home_feed_area(app, area, edges);
            break;
        case HomeTab::Discover:
            home_top_bar(app, "Discover");
            discover_body(app);
            break;
        case HomeTab::Drive:
            home_top_bar(app, "Drive");
            drive_body(app);
            break;
        case HomeTab::Me:
            home_top_bar(app, "Me");
            me_screen(app);
            break;
    }
    // 18 points above the tab bar: what an open from here, a drop or a setting answered.
    status_toast(app, kScreenToastSeconds, 84.0f);
}

// ================================================================ create sheets

SheetArea home_sheet_area(float screen_width, float screen_height, float progress) {
    // A 1000 by 900 screen gives w = 640, h = 702 and x = 180. The top edge is at 900 for progress
    // 0, just out of view, at 549 for 0.5 and at 198 for 1.
    const float w = std::min(screen_width, 640.0f);
    const float h = std::min(0.78f * screen_height, 720.0f);
    return SheetArea{std::round((screen_width - w) / 2), screen_height - h * progress, w, h};
}

// The match is exact, so an empty or unknown answer falls through without effect. The picker
// answers don't set app.sheet here.
void apply_create_sheet_action(App& app, std::string_view action) {
    if (action == "close") app.sheet = Sheet::None;
    else if (action == "back") app.sheet = Sheet::Create;
    else if (action == "drawing") app.sheet = Sheet::Drawing;
    else if (action == "background") app.sheet = Sheet::Background;
    else if (action == "photo") open_picker(app, PickerMode::Open);
    else if (action == "collage") {
        open_picker(app, PickerMode::Collage);
        // Set after open_picker so that this tool stands, whatever that call leaves in the field.
        app.picker_then_tool = Tool::Collage;
    }
}

void home_sheets(App& app) {
    // Tests sheet_shown and not app.sheet, which is the requested sheet. Setting app.sheet to None
    // therefore doesn't by itself stop the drawing here.
    if (app.sheet_shown != Sheet::Create && app.sheet_shown != Sheet::Drawing && app.sheet_shown != Sheet::Background)
        return;
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    const auto alpha = std::uint8_t(std::clamp(150.0f * app.sheet_progress, 0.0f, 255.0f));
    // The scrim is called first in the condition, so it is still drawn while the sheet closes,
    // when its taps are ignored. Returning here is balanced, as no style or window has been pushed
    // yet.
    if (scrim("create-scrim", ImRect(ImVec2(0, 0), ds), alpha) && !app.sheet_closing) {
        app.sheet = Sheet::None;
        return;
    }
    const SheetArea a = home_sheet_area(ds.x, ds.y, app.sheet_progress);
    ImGui::SetNextWindowPos(ImVec2(a.x, a.y));
    ImGui::SetNextWindowSize(ImVec2(a.width, a.height));
    // The three pushes are undone together by PopStyleVar(3). The 16-point side padding is what
    // the content width below subtracts twice.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("create-sheet", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The window clips its content inside its padding; the frame itself spans the whole area.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 far(w->Pos.x + a.width, w->Pos.y + a.height);
    dl->PushClipRect(w->Pos, far, false);
    // Only the top corners are rounded, because the lower edge meets the bottom of the screen once
    // the sheet is fully up.
    dl->AddRectFilled(w->Pos, far, im_color(sheet_color()), 22.0f, ImDrawFlags_RoundCornersTop);
    dl->PopClipRect();
    const float content = a.width - 32;
    const ImVec2 g = ImGui::GetCursorScreenPos();
    // Centres a grab bar 36 points wide: with a content width of 608 it starts 286 points in.
    ImGui::SetCursorScreenPos(ImVec2(g.x + std::floor((content - 36) / 2), g.y));
    sheet_grabber();
    // The page starts at a fixed 8 points below the content's top, wherever the grab bar left the
    // cursor.
    ImGui::SetCursorScreenPos(ImVec2(g.x, g.y + 4 + 4));
    // The answer is a view, so its text has to outlive the call until it is applied. That happens
    // after End and the style pops, when the window is complete.
    const std::string_view action = canvas_size_sheet(app, content);
    ImGui::End();
    ImGui::PopStyleVar(3);
    if (!action.empty()) apply_create_sheet_action(app, action);
}

}  // namespace vx
