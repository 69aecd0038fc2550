// The Me tab: header, links, preferences and saving cards.
#include "app/screens/me.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/screens/about.hpp"
#include "app/screens/home.hpp"
#include "app/screens/picker.hpp"
#include "app/screens/share.hpp"
#include "app/shell/file_association.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/open_external.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/version.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/io/picture_scan.hpp"

namespace vx {

namespace {

// Draws the settings tab anew on each call and acts on a click in the same pass. me_screen sets up
// one centred, scrolling column and runs the cards in it, each bracketed by the lifetime of a Card
// object. The appearance and motion rows edit a copy and report a change, which the calling card
// then applies. Associating project files runs as a job: register_file_association leaves the
// receiving end of a channel in app.association, me_screen polls it through
// take_association_answer, and the outcome appears both under the button and as a toast.
constexpr Color kCardFill[2] = {rgb(46, 41, 52), rgb(236, 230, 220)};
constexpr Color kPreferencesFill[2] = {rgb(31, 25, 36), rgb(250, 248, 244)};
constexpr Color kButtonRest[2] = {rgb(57, 51, 63), rgb(224, 217, 205)};
constexpr Color kButtonHover[2] = {rgb(68, 62, 74), rgb(214, 206, 192)};
// One set for both themes, unlike the fills above, which hold a dark and a light colour for pair()
// to mix.
constexpr PillColors kAccentPill{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};
constexpr float kColumnLimit = 680.0f;

// Entry 0 is the dark theme's colour and entry 1 the light one's; swapping them in a table inverts
// that card's look.
Color pair(const Color (&c)[2]) { return lerp_color(c[0], c[1]); }

// The distance is exactly px only while the vertical item spacing is 0, which me_screen pushes
// before it draws the cards.
void gap(float px) { ImGui::Dummy(ImVec2(1, px)); }

// The website's host name: its address without the scheme.
std::string_view website_host() {
    // The result is a view into the constant address, so nothing is copied.
    std::string_view a = kWebsiteAddress;
    if (const std::size_t s = a.find("://"); s != std::string_view::npos) a.remove_prefix(s + 3);
    return a;
}

// Rounding keeps the text on a whole pixel. Text wider than `width` gives a negative offset and
// sticks out equally on both sides.
void centred_line(FontId f, Color c, std::string_view text, float left, float width) {
    const float w = measure_text(f, text).x;
    ImGui::SetCursorScreenPos(ImVec2(std::round(left + (width - w) / 2), ImGui::GetCursorScreenPos().y));
    outer_text(f, c, text);
    // The x is put back so that the next item starts at the column's left edge again.
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
}

void heading(std::string_view text) { outer_text(medium_font(12.5f), muted_text_color(), text); }

// The third colour repeats the resting one, so only the hover colour stands out.
PillColors quiet_pill() { return PillColors{pair(kButtonRest), pair(kButtonHover), pair(kButtonRest)}; }

// A card: content drawn at an inner margin, the rounded fill put under it once its height is
// known.
class Card {
public:
    // The contents go to channel 1 while channel 0 stays empty for the fill. The cursor moves in
    // by the margin before BeginGroup, so the group's left edge, to which new lines return, is the
    // inner margin.
    Card(float width, Color fill, float margin) : width_(width), fill_(fill), margin_(margin) {
        dl_ = ImGui::GetWindowDrawList();
        top_ = ImGui::GetCursorScreenPos();
        splitter_.Split(dl_, 2);
        splitter_.SetCurrentChannel(dl_, 1);
        ImGui::SetCursorScreenPos(ImVec2(top_.x + margin, top_.y + margin));
        ImGui::BeginGroup();
    }
    // Runs when the card's scope ends, which must be in the window where it was built, since the
    // group and the draw list belong to that window.
    ~Card() {
        ImGui::EndGroup();
        // EndGroup makes the whole group the last item, so this is the bottom of whatever the card
        // drew. It must be read before another item is submitted.
        const float bottom = ImGui::GetItemRectMax().y + margin_;
        splitter_.SetCurrentChannel(dl_, 0);
        dl_->AddRectFilled(top_, ImVec2(top_.x + width_, bottom), im_color(fill_), 14.0f);
        // The light card is close to the page; a hairline keeps its edge readable.
        dl_->AddRect(top_, ImVec2(top_.x + width_, bottom), im_color(fade_color(border_color(), 0.6f)), 14.0f, 0, 1.0f);
        // Merging puts channel 0 first, so the fill and its edge lie under contents that were
        // drawn earlier.
        splitter_.Merge(dl_);
        ImGui::SetCursorScreenPos(ImVec2(top_.x, bottom));
        // A zero-height item of full width counts the card, margins included, in the enclosing
        // layout and leaves the cursor under it.
        ImGui::Dummy(ImVec2(width_, 0));
    }
    // A copy would end the group and merge the channels a second time.
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
    float inner() const { return width_ - 2 * margin_; }

private:
    float width_;
    Color fill_;
    float margin_;
    ImDrawList* dl_ = nullptr;
    ImVec2 top_;
    ImDrawListSplitter splitter_;
};

}  // namespace

bool choose_appearance(ThemeMode chosen) {
    // The value is limited before it is compared and stored: a 7 becomes 2, so no number above 2
    // reaches the settings file.
    const auto value = std::min<std::uint8_t>(std::uint8_t(chosen), 2);
    if (ThemeMode(value) == theme_mode()) return false;
    set_theme_mode(value);
    save_appearance(value);
    return true;
}

bool appearance_setting(ThemeMode& mode) {
    static constexpr std::pair<std::string_view, ThemeMode> kChips[] = {
        {"Dark", ThemeMode::Dark}, {"Light", ThemeMode::Light}, {"System", ThemeMode::System}};
    // Clicks change only the copy; the caller's mode is written once, at the end, and only if it
    // differs. Clicking the chip already chosen therefore returns false and nothing is saved.
    ThemeMode copy = mode;
    ImGui::PushID("me-appearance");
    selection_indicator_begin("me-appearance");
    for (std::size_t i = 0; i < std::size(kChips); ++i) {
        if (i) ImGui::SameLine(0, 8);
        const Response r = option_chip(kChips[i].first, copy == kChips[i].second);
        if (kChips[i].second == ThemeMode::System) hover_tooltip(r, "Follow the desktop's light or dark mode");
        if (r.clicked) copy = kChips[i].second;
    }
    selection_indicator_end();
    ImGui::PopID();
    if (copy == mode) return false;
    mode = copy;
    return true;
}

bool motion_setting(bool& reduced) {
    bool copy = reduced;
    ImGui::PushID("me-motion");
    selection_indicator_begin("me-motion");
    // Each chip sets a definite value instead of toggling, so clicking the active one changes
    // nothing.
    if (option_chip("Full motion", !copy).clicked) copy = false;
    ImGui::SameLine(0, 8);
    const Response r = option_chip("Reduced motion", copy);
    hover_tooltip(r, "Sheets and indicators appear instantly; press feedback stays");
    if (r.clicked) copy = true;
    selection_indicator_end();
    ImGui::PopID();
    if (copy == reduced) return false;
    reduced = copy;
    return true;
}

void register_file_association(App& app, CommandRunner run) {
    // One run at a time: a second start would replace the receiver, and the first answer would be
    // lost.
    if (app.association.running) return;
    auto [sender, receiver] = Channel<std::string>::make();
    // The sender and the runner sit behind a shared pointer so that the job's lambda stays
    // copyable, whatever the sender itself allows.
    auto task =
        std::make_shared<std::pair<Channel<std::string>::Sender, CommandRunner>>(std::move(sender), std::move(run));
    // A thread that cannot start drops the task and its sending end: the answer is a refusal.
    (void)app.jobs.start([task = std::move(task)](JobSender) mutable {
        // Moving the pointer into a local ends the sender's life with this call, not with the
        // stored job. If no answer was sent, the receiver then sees a closed channel instead of
        // waiting on.
        const auto mine = std::move(task);
        // An empty runner selects the overload without arguments, which uses the desktop's real
        // tools.
        mine->first.send(mine->second ? associate_project_files(mine->second) : associate_project_files());
        // Comes after the send: a repaint asked for earlier could poll an empty channel, with
        // nothing left to wake the screen once the answer arrives.
        request_repaint_from_any_thread();
    });
    // An earlier outcome is left in place; the screen ignores it while `running` is set.
    app.association.running = std::move(receiver);
}

bool take_association_answer(App& app) {
    AssociationRun& a = app.association;
    if (!a.running) return false;
    std::string answer;
    const auto polled = a.running->try_receive(answer);
    if (polled == Channel<std::string>::Poll::Empty) return false;
    // A closed channel without a value, as after a job that never started, counts as a refusal, so
    // the button never stays waiting for it.
    a.outcome = polled == Channel<std::string>::Poll::Value ? std::move(answer) : std::string(kAssociationRefused);
    a.answered = app.now();
    // Clearing the receiver is what allows the next run to start.
    a.running.reset();
    return true;
}

void me_header(const std::array<Texture, 4>& brand, float width) {
    const float left = ImGui::GetCursorScreenPos().x;
    gap(8);
    const TextureId mark = brand[is_light_theme() ? 1 : 0].id();
    ImGui::SetCursorScreenPos(ImVec2(std::round(left + (width - 64) / 2), ImGui::GetCursorScreenPos().y));
    // The position is taken before the Dummy moves the cursor: the Dummy reserves the space, and
    // AddImage only paints, without touching the layout.
    const ImVec2 ip = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(64, 64));
    ImGui::GetWindowDrawList()->AddImage(mark, ip, ImVec2(ip.x + 64, ip.y + 64));
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    gap(6);
    centred_line(display_font(30), text_color(), kProductName, left, width);
    centred_line(medium_font(21), text_color(), "Pro editing, made simple", left, width);
    gap(5);
    centred_line(FontId{13}, muted_text_color(), "Version " + std::string(kVersion), left, width);
}

// `about_open` is only ever set to true here, so a caller can tell a new request by comparing it
// with the value it passed in.
void me_links(App& app, bool& about_open, float width) {
    Card card(width, pair(kCardFill), 16);
    const float w = card.inner();
    if (card_button("me-website", website_host(), w, 46, kAccentPill, kWhite, medium_font(18),
                    "Open the Velunatrix website in your browser"))
        open_web_address(app, kWebsiteAddress);
    gap(8);
    if (card_button("me-about", "About", w, 36, quiet_pill(), text_color(), medium_font(14))) about_open = true;
    gap(6);
    if (card_button("me-privacy", "Privacy Policy", w, 36, quiet_pill(), text_color(), medium_font(14)))
        open_web_address(app, kPrivacyAddress);
}

void me_appearance(float width) {
    Card card(width, pair(kPreferencesFill), 14);
    heading("Appearance");
    gap(4);
    // theme_mode() still holds the old value when choose_appearance compares, so it must not be
    // set before that call.
    ThemeMode mode = theme_mode();
    if (appearance_setting(mode)) choose_appearance(mode);
    gap(8);
    heading("Motion");
    gap(4);
    bool reduced = reduced_motion_enabled();
    if (motion_setting(reduced)) set_reduced_motion(reduced);
    ImGui::Dummy(ImVec2(card.inner(), 0));
}

void me_save_settings(App& app, float width) {
    Card card(width, pair(kCardFill), 16);
    const float w = card.inner();
    heading("Save to device");
    gap(2);
    outer_wrapped_text(FontId{13}, text_color(), save_dir(), w);
    gap(6);
    heading("Default format");
    gap(4);
    ImGui::PushID("me-fmt");
    export_format_setting(app.export_format, "me-fmt");
    ImGui::PopID();
    gap(6);
    heading("Photo folders scanned for the gallery");
    gap(2);
    for (const std::string& folder : picture_folders()) outer_wrapped_text(FontId{13}, text_color(), folder, w);
    gap(6);
    if (card_button("me-rescan", "Rescan photos", w, 36, quiet_pill(), text_color(), medium_font(14)))
        rescan_photos(*app.sample_loader);
    gap(6);
    outer_wrapped_text(FontId{12.5f}, muted_text_color(),
                       "Projects are saved as .vnp (layers, text, shapes and transforms stay editable)", w);
    gap(6);
    if (card_button("me-associate", "Open .vnp files with Velunatrix", w, 40, kAccentPill, kWhite, medium_font(14),
                    "Associates .vnp with this app for your desktop account"))
        register_file_association(app);
    // The answer under the button: at once while the desktop's tools run, then their outcome.
    const AssociationRun& a = app.association;
    // A run in progress takes precedence over the outcome of an earlier one; the outcome is read
    // only when nothing runs, and this test then guarantees that it exists.
    if (a.running || a.outcome) {
        gap(6);
        outer_wrapped_text(FontId{12.5f}, a.running ? muted_text_color() : text_color(),
                           a.running ? std::string(kAssociating) : *a.outcome, w, true);
    }
}

void me_screen(App& app) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const auto edges = home_content_edges(area.Min.x, area.Max.x);
    // The column takes the Home content's width up to the limit. In an area 1000 wide whose edges
    // leave 680 or more, it is 680 wide and starts 160 px in.
    const float width = std::min(edges[1] - edges[0], kColumnLimit);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The scrolling child covers the full window width, so the wheel also works beside the
    // narrower column.
    ImGui::SetCursorScreenPos(ImVec2(area.Min.x, top.y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // ImGui reads a size of 0 or less as "the space left", so the height is kept at 1 or more.
    if (ImGui::BeginChild("me-scroll", ImVec2(area.GetWidth(), std::max(area.Max.y - top.y, 1.0f)), false,
                          ImGuiWindowFlags_NoScrollbar)) {
        const float left = std::round(area.Min.x + (area.GetWidth() - width) / 2);
        ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
        ImGui::BeginGroup();
        // With no vertical spacing, the gap() calls alone set the distances between items.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
        me_header(app.brand_textures, width);
        gap(14);
        bool about = app.show_about;
        me_links(app, about, width);
        // The opening time is taken only on the change from closed to open; setting it on each
        // pass would keep restarting the card's clock.
        if (about && !app.show_about) {
            app.show_about = true;
            app.about_opened = app.now();
        }
        gap(10);
        me_appearance(width);
        gap(10);
        me_save_settings(app, width);
        gap(10);
        outer_wrapped_text(FontId{13}, muted_text_color(),
                           "Your photos stay on this device. No uploads or account required.", width, true);
        gap(12);
        ImGui::PopStyleVar();
        ImGui::EndGroup();
    }
    // ImGui needs EndChild even when BeginChild returned false, so it stands outside the
    // condition.
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // Polled after the cards are drawn: the toast can show a new answer at once, while the text
    // under the button follows on the next frame.
    take_association_answer(app);
    if (app.association.outcome && !app.association.running)
        show_toast(std::string_view(*app.association.outcome), seconds_between(app.association.answered, app.now()),
                   4.0f, 84.0f);
    if (!app.show_about) show_link_notice(app, 84.0f);
}

}  // namespace vx
