// The About card: opening and closing rules, the scrim's fade, and the card's drawing.
#include "app/screens/about.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/screens/home.hpp"
#include "app/screens/notices.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/open_external.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/version.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// Draws the About card over the current screen and decides when it closes. Each frame about_card
// records the opening time if there is none, then either hands the frame to the notices page or
// handles Escape, sizes the card and draws about_screen between begin_about_window and
// end_about_window. The recorded time drives both the scrim's fade and the rule for clicks
// outside, and close_about clears it along with the flags. Links go through open_web_address,
// whose failure text is shown as a toast over the card or the notices page.
AboutLayout about_layout(float w, float h) {
    const auto size = about_panel_size(w, h);
    return AboutLayout{size[0], size[1], size[0] < 480.0f};
}

// The comparison is strict, so a click at exactly 500 ms is still ignored. With no opening time
// recorded open_ms gives 0, which is ignored too.
bool about_scrim_click_closes(std::int64_t open_ms) { return open_ms > 500; }

void close_about(App& app) {
    app.show_about = false;
    // The time has to go with the flag: left set, the next opening would count its age from this
    // one, skip the fade and let the click that opened the card close it.
    app.about_opened.reset();
    app.about_notices = false;
    app.about_notice_piece.reset();
}

// Rises linearly to 150 of 255: 75 ms gives 75, and everything from 150 ms on gives 150. The clamp
// also turns a negative age into 0 before the cast to a byte.
std::uint8_t about_scrim_alpha(std::int64_t open_ms) {
    const float t = std::clamp(float(open_ms) / 150.0f, 0.0f, 1.0f);
    return std::uint8_t(std::lround(150.0f * t));
}

namespace {

constexpr std::string_view kCreditLine = "Designed and built by the Velunatrix team";
constexpr std::string_view kCreditLink = "velunatrix.app/team";
constexpr std::string_view kWebsiteLabel = "velunatrix.app";
constexpr Color kLinkColour[2] = {rgb(108, 151, 253), rgb(45, 91, 227)};
constexpr PillColors kAccentPill{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};

std::int64_t open_ms(const App& app) {
    if (!app.about_opened) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(app.now() - *app.about_opened).count();
}

// A centred line of text at the cursor, across `width`.
void centred_text(FontId f, Color c, std::string_view text, float left, float width) {
    const ImVec2 ts = measure_text(f, text);
    ImGui::SetCursorScreenPos(ImVec2(std::round(left + (width - ts.x) / 2), ImGui::GetCursorScreenPos().y));
    outer_text(f, c, text);
}

// A centred text link; true when tapped.
bool centred_link(std::string_view id, FontId f, std::string_view text, float left, float width) {
    const ImVec2 ts = measure_text(f, text);
    const ImVec2 pos(std::round(left + (width - ts.x) / 2), ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(pos);
    // The id is passed with its end because a string_view need not be null-terminated. It also
    // keeps the links apart, since all of them use the same button name.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("link", ts);
    // The tap and hover queries concern the last submitted item, so they stay directly behind the
    // button.
    const bool tap = tapped_last_item(clicked);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Color c = lerp_color(kLinkColour[0], kLinkColour[1]);
    paint_text(dl, f, pos, c, text);
    if (hovered) dl->AddLine(ImVec2(pos.x, pos.y + ts.y), ImVec2(pos.x + ts.x, pos.y + ts.y), im_color(c), 1.0f);
    return tap;
}

// Moves the cursor down and keeps its x, without submitting an item. The window's item spacing is
// zero, so the gap is exactly `px`.
void gap(float px) {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + px));
}

// Clearing the piece makes the page start fresh instead of on a piece left from an earlier visit.
void open_notices(App& app) {
    app.about_notices = true;
    app.about_notice_piece.reset();
}

// One rectangle shared by the drawing code and about_notices_link_rect. It lives as long as the
// process, so it still holds the last position after the card has closed.
ImRect& notices_link_rect() {
    static ImRect r;
    return r;
}

// The notices link, centred across `width` from `left`; it opens the notices page.
void notices_link(App& app, FontId f, float left, float width) {
    const ImVec2 ts = measure_text(f, kNoticesLink);
    const ImVec2 pos(std::round(left + (width - ts.x) / 2), ImGui::GetCursorScreenPos().y);
    // Repeats the centring sum of centred_link, so that the stored rectangle matches the one that
    // takes the click; the two have to change together.
    notices_link_rect() = ImRect(pos, ImVec2(pos.x + ts.x, pos.y + ts.y));
    if (centred_link("about-notices", f, kNoticesLink, left, width)) open_notices(app);
}

bool website_link_row(float width) {
    return card_button("about-website", kWebsiteLabel, width, 46, kAccentPill, kWhite, medium_font(16),
                       "Open the Velunatrix website in your browser");
}

}  // namespace

void about_screen(App& app, float width, float height, bool narrow) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect card(window->Pos, ImVec2(window->Pos.x + width, window->Pos.y + height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The shadow lies outside the window, so the clip is widened by 20 and, with the last argument
    // false, not cut to the window's own clip. Without this the shadow would be lost.
    dl->PushClipRect(ImVec2(card.Min.x - 20, card.Min.y - 20), ImVec2(card.Max.x + 20, card.Max.y + 20), false);
    // The shadow spreads 18 px around the card, denser towards it, so it reads as a soft edge
    // rather than a frame on the light appearance.
    for (int i = 0; i < 6; ++i) {
        // The layers grow by 18, 15, 12, 9, 6 and 3. They overlap, so all six add up next to the
        // card while the outermost 3 px get a single faint one. The corner radius goes with them,
        // from 28 down to about 21.
        const float grow = 18.0f - 3.0f * float(i);
        dl->AddRectFilled(ImVec2(card.Min.x - grow, card.Min.y - grow), ImVec2(card.Max.x + grow, card.Max.y + grow),
                          im_color(Color{0, 0, 0, 7}), 20.0f + grow * (8.0f / 18.0f));
    }
    dl->AddRectFilled(card.Min, card.Max, im_color(sheet_color()), 20.0f);
    dl->PopClipRect();

    // Close button, 32 x 32 centred 26 in from the top-right corner.
    const ImVec2 cc(card.Max.x - 26, card.Min.y + 26);
    ImGui::SetCursorScreenPos(ImVec2(cc.x - 16, cc.y - 16));
    const bool close_clicked = ImGui::InvisibleButton("about-close", ImVec2(32, 32));
    const bool close_tap = tapped_last_item(close_clicked);
    if (ImGui::IsItemHovered()) {
        dl->AddCircleFilled(cc, 16, im_color(lerp_color(rgb(57, 51, 63), rgb(224, 217, 205))), 32);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    paint_image(dl, icon_plain(app.icons, "close", 16, 16), ImRect(cc.x - 8, cc.y - 8, cc.x + 8, cc.y + 8), kWhite);

    const float left = card.Min.x + 28, cw = width - 56;
    ImGui::SetCursorScreenPos(ImVec2(left, card.Min.y + 28));

    // Header row: the brand icon and the product name, centred together.
    {
        const FontId nf = display_font(26);
        const ImVec2 ns = measure_text(nf, kProductName);
        // The icon takes 52, the space 12, and the rest is the name: with cw 400 and a name 168
        // wide the row is 232 and starts 84 in.
        const float row_w = 52 + 12 + ns.x;
        const float x0 = std::round(left + (cw - row_w) / 2);
        const float y0 = ImGui::GetCursorScreenPos().y;
        dl->AddImage(app.brand_textures[is_light_theme() ? 1 : 0].id(), ImVec2(x0, y0), ImVec2(x0 + 52, y0 + 52));
        paint_text(dl, nf, ImVec2(x0 + 64, std::round(y0 + 26 - ns.y / 2)), text_color(), kProductName);
        // The icon and the name went straight to the draw list, which moves no cursor; the dummy
        // reserves their height so that the next gap starts below them.
        ImGui::Dummy(ImVec2(cw, 52));
    }
    gap(14);
    centred_text(display_font(25), text_color(), "Pro editing, made simple", left, cw);
    gap(10);
    static const std::string version = std::string("Version ") + kVersion;
    centred_text(FontId{13}, muted_text_color(), version, left, cw);
    gap(14);
    centred_text(medium_font(15), text_color(), kCreditLine, left, cw);
    gap(2);
    if (centred_link("about-credit", FontId{14}, kCreditLink, left, cw)) open_web_address(app, kCreditAddress);
    gap(16);
    // An item leaves the cursor at the window's left edge, as the window has no padding, so x is
    // set back to the card's margin here and before each text below.
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    if (narrow) {
        if (website_link_row(cw)) open_web_address(app, kWebsiteAddress);
        gap(8);
        // The privacy link and the notices link share a row: the narrow card has no room for
        // the notices link under the statements.
        const FontId lf{14};
        const float pw = measure_text(lf, "Privacy Policy").x, nw = measure_text(lf, kNoticesLink).x;
        // Each link gets its own text width, so the centring inside it changes nothing. With links
        // 90 and 130 wide and cw 300 the row is 244 wide and starts 28 in.
        const float row_left = std::round(left + (cw - (pw + 24 + nw)) / 2);
        const float y = ImGui::GetCursorScreenPos().y;
        if (centred_link("about-privacy", lf, "Privacy Policy", row_left, pw)) open_web_address(app, kPrivacyAddress);
        // The first link has moved the cursor below the row. That height is kept in y1, the second
        // link is drawn back at y, and the layout then goes on from y1.
        const float y1 = ImGui::GetCursorScreenPos().y;
        paint_text(ImGui::GetWindowDrawList(), lf, ImVec2(row_left + pw + 9, y), muted_text_color(), "\u00b7");
        ImGui::SetCursorScreenPos(ImVec2(left, y));
        notices_link(app, lf, row_left + pw + 24, nw);
        ImGui::SetCursorScreenPos(ImVec2(left, y1));
    } else {
        // The website button takes 64% of what the gap of 12 leaves: with cw 422 it is 262 wide
        // and the privacy button gets the remaining 148.
        const float web_w = std::floor((cw - 12) * 0.64f);
        const ImVec2 row = ImGui::GetCursorScreenPos();
        if (website_link_row(web_w)) open_web_address(app, kWebsiteAddress);
        ImGui::SetCursorScreenPos(ImVec2(row.x + web_w + 12, row.y));
        if (card_button("about-privacy", "Privacy Policy", cw - web_w - 12, 46,
                        PillColors{surface_color(), surface_hover_color(), surface_hover_color()}, text_color(),
                        medium_font(14), {}))
            open_web_address(app, kPrivacyAddress);
        // Continues below both buttons, which are 46 high.
        ImGui::SetCursorScreenPos(ImVec2(left, row.y + 46));
    }
    gap(16);
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    outer_wrapped_text(medium_font(15), text_color(), kAboutTagline, cw, true);
    gap(7);
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    outer_wrapped_text(FontId{14}, muted_text_color(),
                       "Every edit stays on your device. No cloud uploads or account required.", cw, true);
    gap(14);
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    outer_wrapped_text(FontId{12}, muted_text_color(),
                       "Sample images are provided for practice. Third-party notices are included with the app.", cw,
                       true);
    if (!narrow) {
        gap(8);
        notices_link(app, FontId{13}, left, cw);
    }
    // The tap was noted at the top but acts last, so the whole card is drawn from one state.
    if (close_tap) close_about(app);
}

ImRect about_notices_link_rect() { return notices_link_rect(); }

void open_web_address(App& app, std::string_view address) {
    // Success leaves an earlier notice alone; it goes away by its age.
    if (Status opened = open_external(ExternalTarget::WebAddress, address); !opened.ok()) {
        app.link_notice = opened.error();
        app.link_notice_time = app.now();
    }
}

void show_link_notice(const App& app, float offset) {
    if (app.link_notice.empty()) return;
    show_toast(std::string_view(app.link_notice), seconds_between(app.link_notice_time, app.now()), 4.0f, offset);
}

void about_card(App& app, const Frame& frame) {
    // Recording the time here means that whatever opens the card only has to set the flag. It
    // comes before the notices branch, so the age runs on while that page is shown.
    if (!app.about_opened) app.about_opened = app.now();
    // The return comes before the Escape check, so a key press on the notices page is not also
    // taken as closing the card here.
    if (app.about_notices) {
        notices_page(app, frame);
        show_link_notice(app, 24.0f);
        return;
    }
    if (frame.key_pressed(Key::Escape)) {
        close_about(app);
        return;
    }
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    // Keeps frames coming until the fade ends; otherwise the scrim could stay at a partial alpha
    // until the next input.
    if (open_ms(app) < 150) request_repaint();
    const AboutLayout layout = about_layout(ds.x, ds.y);
    // On false no window was begun, so end_about_window must not run.
    if (!begin_about_window(app, "about-panel", ImVec2(layout.width, layout.height))) return;
    about_screen(app, layout.width, layout.height, layout.narrow);
    end_about_window();
    show_link_notice(app, 24.0f);
}

bool begin_about_window(App& app, const char* name, ImVec2 size) {
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    const std::int64_t ms = open_ms(app);
    // The scrim stands first in the condition because the call also draws it. With the age test in
    // front, it would be missing for the first half second.
    if (scrim("about-scrim", ImRect(ImVec2(0, 0), ds), about_scrim_alpha(ms)) && about_scrim_click_closes(ms)) {
        close_about(app);
        return false;
    }
    // The pivot of 0.5 puts the window's centre on the display's centre, and setting it on every
    // frame keeps it there when the display is resized.
    ImGui::SetNextWindowPos(ImVec2(ds.x * 0.5f, ds.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    // In front by display order only: focusing it every frame would drop the click in flight.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    return true;
}

void end_about_window() {
    ImGui::End();
    // Undoes the three style pushes of begin_about_window, so the counts must stay equal.
    ImGui::PopStyleVar(3);
}

}  // namespace vx
