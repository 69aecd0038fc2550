// The third-party notices page: the pieces, their embedded texts, and the page's drawing.
#include "app/screens/notices.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/screens/about.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/text_lines.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/assets.hpp"

namespace vx {

namespace {

using Files = const std::string_view[];

// These paths serve both as the names asset() looks up and as the headings shown above the texts.
// Where a list has a notice and licences, the notice comes first, and the page keeps that order.
constexpr std::string_view kFontsNotice = "fonts/NOTICE.md";
constexpr std::string_view kSamplesNotice = "samples/NOTICE.md";

constexpr Files kImguiFiles = {"third_party/imgui/LICENSE.txt"};
constexpr Files kDeflateFiles = {"third_party/libdeflate/COPYING"};
constexpr Files kInterFiles = {kFontsNotice, "fonts/LICENSE-Inter.txt"};
constexpr Files kOutfitFiles = {kFontsNotice, "fonts/LICENSE-Outfit.txt"};
constexpr Files kRobotoFiles = {kFontsNotice, "fonts/LICENSE-Roboto.txt"};
constexpr Files kDejaVuFiles = {kFontsNotice, "fonts/LICENSE-DejaVu.txt"};
constexpr Files kNotoFiles = {kFontsNotice, "fonts/LICENSE-Noto.txt"};
// Two licences, because the font and the other files of its package are under different ones, as
// the entry in kPieces says.
constexpr Files kEmojiFiles = {kFontsNotice, "fonts/LICENSE-NotoColorEmoji.txt", "fonts/LICENSE-Apache-2.0.txt"};
// The LGPL 3 is written as additions to the GPL 3, so its text is complete only together with the
// second file.
constexpr Files kLgplFiles = {kSamplesNotice, "samples/LICENSE-LGPL-3.txt", "samples/LICENSE-GPL-3.txt"};
constexpr Files kCcByFiles = {kSamplesNotice, "samples/LICENSE-CC-BY-4.0.txt"};
constexpr Files kCcBySaFiles = {kSamplesNotice, "samples/LICENSE-CC-BY-SA-3.0.txt"};
constexpr Files kGpl2Files = {kSamplesNotice, "samples/LICENSE-GPL-2.txt"};
// The wordmarks are lettered in Outfit, so that font's licence goes with the brand notice.
constexpr Files kBrandFiles = {"brand/NOTICE.md", "fonts/LICENSE-Outfit.txt"};
constexpr Files kStickerFiles = {"stickers/NOTICE.md"};

constexpr std::string_view kOfl = "SIL Open Font License 1.1";
constexpr std::string_view kLgpl = "GNU Lesser General Public License 3 (with the GNU GPL 3 it adds to)";
constexpr std::string_view kCcBy =
    "Creative Commons Attribution 4.0 (CC BY 4.0), https://creativecommons.org/licenses/by/4.0/";
constexpr std::string_view kCcBySa =
    "Creative Commons Attribution-ShareAlike 3.0 (CC BY-SA 3.0), https://creativecommons.org/licenses/by-sa/3.0/";
constexpr std::string_view kPlasma =
    "Debian 12 package plasma-workspace-wallpapers 4:5.27.5-2, from KDE: "
    "https://invent.kde.org/plasma/plasma-workspace-wallpapers";
constexpr std::string_view kLomiri =
    "Debian 12 package lomiri-wallpapers-16.04 20.04.0-2: https://gitlab.com/ubports/development/core/lomiri-wallpapers";
constexpr std::string_view kLxqt =
    "Debian 12 package lxqt-themes 1.2.0-1, from LXQt: https://github.com/lxqt/lxqt-themes";

// The order here is the order on the page, and an entry's index is what app.about_notice_piece
// stores, so reordering changes what a stored index means. Each entry refers to its file list
// without owning it; the lists are constants at namespace scope and outlive any use.
const ThirdPartyPiece kPieces[] = {
    {"Dear ImGui 1.86", "The interface toolkit, built from its own source with 32-bit characters", "MIT License",
     "https://github.com/ocornut/imgui (release v1.86)", kImguiFiles},
    {"libdeflate 1.25", "The deflate compressor of the project files' pictures, built from its own source",
     "MIT License", "https://github.com/ebiggers/libdeflate (release v1.25)", kDeflateFiles},
    {"Inter", "Typeface of the interface's text (Regular and Medium), embedded", kOfl,
     "https://github.com/rsms/inter, through npm @expo-google-fonts/inter 0.4.3", kInterFiles},
    {"Outfit", "Typeface of the interface's headings and a text-layer face (SemiBold and Bold), embedded", kOfl,
     "https://github.com/Outfitio/Outfit-Fonts, through npm @expo-google-fonts/outfit 0.4.3", kOutfitFiles},
    {"Roboto", "The first base font of rich text (Regular), embedded", kOfl,
     "https://github.com/googlefonts/roboto-classic, through npm @expo-google-fonts/roboto 0.4.3", kRobotoFiles},
    {"DejaVu fonts", "Sans, Sans Bold, Serif and Sans Mono: text-layer faces and the interface's fallback, embedded",
     "Bitstream Vera Fonts licence; the DejaVu changes are in the public domain",
     "https://dejavu-fonts.github.io/, through Debian 12 package fonts-dejavu-core 2.37-6", kDejaVuFiles},
    {"Noto Sans and Noto Naskh fonts",
     "Bengali, Naskh Arabic, Devanagari, Thai and Tamil (Regular): rich text's fonts for those scripts, embedded", kOfl,
     "https://github.com/notofonts, through Debian 12 package fonts-noto-core 20201225-1", kNotoFiles},
    {"Noto Color Emoji",
     "The colour emoji font, not part of the program: a system package (fonts-noto-color-emoji) that the program finds "
     "through fontconfig and reads at run time",
     "SIL Open Font License 1.1 (the font); Apache License 2.0 (the package's other files)",
     "https://github.com/googlefonts/noto-emoji, through Debian 12 package fonts-noto-color-emoji", kEmojiFiles},
    {"Sample photo \u201cCoastal Twilight\u201d", "\u201cEvening Glow\u201d by Ian Hex, cropped and scaled (hero.jpg)",
     kLgpl, kPlasma, kLgplFiles},
    {"Sample photo \u201cValley Railway\u201d",
     "A valley in the Picos de Europa, copyright Aitzol Berasategi 2018, cropped and scaled (mountains.jpg)", kCcBy,
     kLomiri, kCcByFiles},
    {"Sample photo \u201cPark Walk\u201d",
     "\u201cFriends\u201d, copyright Aitzol Berasategi 2018, cropped and scaled (dog.jpg)", kCcBy, kLomiri, kCcByFiles},
    {"Sample photo \u201cForest Path\u201d",
     "\u201cPath\u201d by Risto Saukonp\u00e4\u00e4, cropped and scaled (forest.jpg)", kLgpl, kPlasma, kLgplFiles},
    {"Sample photo \u201cCoastline\u201d",
     "\u201cDune\u201d, copyright 2007 Marco Cogoni, 2008 Hylke Bons, cropped and scaled (beach.jpg)",
     "GNU General Public License 2 or later",
     "Debian 12 package mate-backgrounds 1.26.0-1, from MATE: https://github.com/mate-desktop/mate-backgrounds",
     kGpl2Files},
    {"Sample photo \u201cCity Corner\u201d", "\u201cGrey\u201d by Sigi Sagi, cropped and scaled (city.jpg)", kLgpl,
     kPlasma, kLgplFiles},
    {"Sample photo \u201cDesert Dunes\u201d",
     "\u201cfog\u201d by stefonarch, copyright 2022 LXQt Project Team, cropped and scaled (desert.jpg)", kCcBySa, kLxqt,
     kCcBySaFiles},
    {"Sample photo \u201cWindow Flowers\u201d",
     "\u201cflowers\u201d by stefonarch, copyright 2022 LXQt Project Team, cropped and scaled (flower.jpg)", kCcBySa,
     kLxqt, kCcBySaFiles},
    {"Velunatrix brand pictures", "The window icons, brand icons and wordmarks, drawn for Velunatrix",
     "Velunatrix's own; the wordmarks' lettering is set in Outfit (SIL Open Font License 1.1)",
     "Drawn by tools/make_brand.py in Velunatrix's source", kBrandFiles},
    {"Velunatrix stickers", "The 28 sticker drawings, drawn for Velunatrix", "Velunatrix's own; no third-party licence",
     "assets/stickers in Velunatrix's source", kStickerFiles},
};

// ---- drawing

constexpr float kMargin = 80.0f;  // the screen around the page
// Also used for the right end of the title and of the header line, so they align with the text
// below.
constexpr float kPad = 24.0f;     // the page's inner margin
constexpr float kHeaderHeight = 64.0f;
constexpr float kRowPad = 14.0f;
constexpr float kRowGap = 10.0f;
constexpr FontId kTitleFont{20, FontFamily::Display};
constexpr FontId kNameFont{15, FontFamily::Medium};
constexpr FontId kLineFont{13};
constexpr FontId kSourceFont{12.5f};
constexpr FontId kFileHeadingFont{14, FontFamily::Medium};
constexpr FontId kBodyFont{12.5f, FontFamily::Monospace};

// The one record of what the page last drew. notices_page resets and fills it, piece_row and
// piece_texts add to it, and last_notices_view hands it out for reading.
NoticesView& view_record() {
    static NoticesView v;
    return v;
}

// Whole pixels keep lines evenly spaced: size 13 gives 16.9, so 17, and size 12.5 gives 16.25, so
// 16. text_block and wrapped_height share it, which makes a row's computed height agree with what
// is drawn in it.
float line_height(FontId f) { return std::round(f.size * 1.3f); }

ImFont* font_or_default(FontId f) {
    ImFont* x = font(f);
    return x ? x : ImGui::GetFont();
}

// A block of wrapped text at the cursor, drawn only where it is inside the clip rectangle; its
// lines are kept from frame to frame while the text, font and width stay the same, so a long
// licence costs its wrapping once.
void text_block(FontId f, Color colour, std::string_view text, float width) {
    // One wrapped text and the key it was wrapped for. A text is recognised by address and length,
    // not by content, and the lines are views into it, so it must stay in place unchanged while
    // the entry lives.
    struct Wrapped {
        const char* data = nullptr;
        // Part of the key, since two views may start at the same address and end at different
        // places.
        std::size_t size = 0;
        // `scale` is the loaded font's own pixel size; it changes when the font is rebuilt at
        // another size, and the old line breaks no longer match then.
        float width = 0, font_size = 0, scale = 0;
        FontFamily family{};
        std::vector<std::string_view> lines;
    };
    static std::vector<Wrapped> cache;
    ImFont* im = font_or_default(f);
    Wrapped* w = nullptr;
    for (Wrapped& c : cache)
        if (c.data == text.data() && c.size == text.size() && c.width == width && c.font_size == f.size &&
            c.family == f.family && c.scale == im->FontSize)
            w = &c;
    if (!w) {
        // At 24 entries the one added first goes, however recently it was used. This keeps the
        // memory bounded as widths change during a resize.
        if (cache.size() >= 24) cache.erase(cache.begin());
        cache.push_back(Wrapped{text.data(), text.size(), width, f.size, im->FontSize, f.family, {}});
        // Taken after push_back, which may move the whole vector and would leave an earlier
        // pointer dangling.
        w = &cache.back();
        wrap_lines(f, text, width, w->lines);
    }
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float lh = line_height(f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float clip_top = dl->GetClipRectMin().y, clip_bottom = dl->GetClipRectMax().y;
    const std::size_t n = w->lines.size();
    // Starts at the first line that reaches into the clip rectangle: with 500 px scrolled past and
    // 16 px lines, floor(31.25) = 31. The clamp comes before the conversion because a negative
    // float has no defined unsigned value; a block wholly above the view yields n, and the loop
    // draws nothing.
    const std::size_t first = std::size_t(std::clamp(std::floor((clip_top - pos.y) / lh), 0.0f, float(n)));
    for (std::size_t i = first; i < n; ++i) {
        const float y = pos.y + lh * float(i);
        // Lines only go down from here, so the first one below the clip rectangle ends the work.
        if (y > clip_bottom) break;
        paint_text(dl, f, ImVec2(pos.x, y), colour, w->lines[i]);
    }
    // Reserves the height of the whole block, undrawn lines included; otherwise the scroll range
    // would change with the scroll position. An empty text still takes 1 px.
    ImGui::Dummy(ImVec2(width, std::max(lh * float(n), 1.0f)));
}

float wrapped_height(FontId f, std::string_view text, float width) {
    // One buffer shared by all calls, so this may run only on the thread that draws the interface.
    static std::vector<std::string_view> lines;
    wrap_lines(f, text, width, lines);
    return line_height(f) * float(lines.size());
}

void gap(float px) { ImGui::Dummy(ImVec2(1, px)); }

// One row of the list; true when tapped.
bool piece_row(App& app, std::size_t index, const ThirdPartyPiece& p, float width) {
    // The 28 px keep the text clear of the arrow at the right. At a row width of 672 the text gets
    // 672 - 28 - 28 = 616.
    const float text_w = width - 2 * kRowPad - 28;
    // The height must be known before the button is placed, so the texts are measured first. The
    // 4, 6 and 2 repeat the gaps between the texts drawn below and must change together with them;
    // a licence that wraps to a second line adds 17.
    const float h = kRowPad + line_height(kNameFont) + 4 + wrapped_height(kLineFont, p.what, text_w) + 6 +
                    wrapped_height(kLineFont, p.licence, text_w) + 2 + wrapped_height(kSourceFont, p.source, text_w) +
                    kRowPad;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The rows share one button name, so the index is what gives each its own ID.
    ImGui::PushID(int(index));
    // The button claims the whole row first, and the texts are then laid over it; they are plain
    // Dummy space and drawing, so the row reacts as one piece.
    const bool clicked = ImGui::InvisibleButton("notice-row", ImVec2(width, h));
    // This and the hover amount refer to the last item, so nothing may be submitted between the
    // button and them.
    const bool tap = tapped_last_item(clicked);
    const float hover = hover_amount_last_item();
    ImGui::PopID();
    const ImRect row(pos, ImVec2(pos.x + width, pos.y + h));
    // A row scrolled out of view has already reserved its height through the button, so only its
    // drawing is skipped.
    if (!ImGui::IsItemVisible()) return tap;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImRect region = view_record().region;
    // Only rows that truly overlap the scrolling region are recorded; one that merely touches its
    // edge is not. The region must therefore be set before the list is drawn, as notices_page
    // does.
    if (row.Max.y > region.Min.y && row.Min.y < region.Max.y) view_record().rows.push_back({index, row});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(row.Min, row.Max, im_color(mix_colors(surface_color(), surface_hover_color(), hover)), 14.0f);
    const float x = row.Min.x + kRowPad;
    ImGui::SetCursorScreenPos(ImVec2(x, row.Min.y + kRowPad));
    ImGui::BeginGroup();
    outer_text(kNameFont, text_color(), p.name);
    gap(4);
    text_block(kLineFont, muted_text_color(), p.what, text_w);
    gap(6);
    text_block(kLineFont, text_color(), p.licence, text_w);
    gap(2);
    text_block(kSourceFont, muted_text_color(), p.source, text_w);
    ImGui::EndGroup();
    const float cy = row.GetCenter().y;
    // The arrow's centre slides 3 px to the right as the hover amount goes from 0 to 1.
    const float cx = row.Max.x - kRowPad - 8 + 3 * hover;
    paint_image(dl, icon_plain(app.icons, "chevron_right", 16, 16), ImRect(cx - 8, cy - 8, cx + 8, cy + 8), kWhite);
    // Drawing the texts moved the cursor inside the row; it goes back to the bottom edge so that
    // the following gap is measured from there.
    ImGui::SetCursorScreenPos(ImVec2(row.Min.x, row.Max.y));
    return tap;
}

std::optional<std::size_t> piece_list(App& app, float width) {
    // The tap is only reported. The page changes level after its window has ended, so a frame
    // finishes on the level it began with.
    std::optional<std::size_t> chosen;
    const auto pieces = third_party_pieces();
    outer_wrapped_text(FontId{13}, muted_text_color(),
                       "Velunatrix is made with the work of others. Each piece is listed with its licence and where it "
                       "comes from; open one to read its notice and licence in full. The same texts are installed "
                       "with the program in share/doc/velunatrix.",
                       width);
    gap(14);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (piece_row(app, i, pieces[i], width)) chosen = i;
        gap(kRowGap);
    }
    return chosen;
}

void piece_texts(const ThirdPartyPiece& p, float width) {
    outer_wrapped_text(kLineFont, muted_text_color(), p.what, width);
    gap(4);
    outer_wrapped_text(kLineFont, text_color(), std::string("Licence: ") + std::string(p.licence), width);
    gap(2);
    outer_wrapped_text(kSourceFont, muted_text_color(), std::string("Source: ") + std::string(p.source), width);
    for (std::string_view file : p.files) {
        gap(18);
        outer_text(kFileHeadingFont, text_color(), file);
        gap(8);
        const std::string_view text = notice_file_text(file);
        // An asset with no bytes gives a visible message in place of a blank space under the
        // heading.
        if (text.empty()) outer_text(kLineFont, danger_color(), "This text is missing from this build.");
        else text_block(kBodyFont, text_color(), text, width);
        // The file is recorded even when its text was empty: the record says which headings were
        // shown, not which texts were found.
        view_record().files.push_back(file);
    }
}

void paint_card(ImDrawList* dl, const ImRect& card) {
    // The shadow reaches 18 px beyond the card, outside the window's own clip rectangle. The last
    // argument, false, replaces that rectangle instead of intersecting with it.
    dl->PushClipRect(ImVec2(card.Min.x - 20, card.Min.y - 20), ImVec2(card.Max.x + 20, card.Max.y + 20), false);
    // Six faint rectangles, growing by 18, 15, 12, 9, 6 and 3 px, build a soft shadow: all six
    // overlap next to the card, and only the first reaches the outermost 3 px. The corner radius
    // grows along, from 21.3 at the innermost to 28 at the outermost.
    for (int i = 0; i < 6; ++i) {
        const float grow = 18.0f - 3.0f * float(i);
        dl->AddRectFilled(ImVec2(card.Min.x - grow, card.Min.y - grow), ImVec2(card.Max.x + grow, card.Max.y + grow),
                          im_color(Color{0, 0, 0, 7}), 20.0f + grow * (8.0f / 18.0f));
    }
    // Drawn last, so it covers the part of the shadow that lies under the card.
    dl->AddRectFilled(card.Min, card.Max, im_color(sheet_color()), 20.0f);
    dl->PopClipRect();
}

// Goes back one level: from a piece's texts to the list, from the list to the card.
void go_back(App& app) {
    // The chosen piece is tested first, so leaving the notices takes two steps from a text and one
    // from the list.
    if (app.about_notice_piece) app.about_notice_piece.reset();
    else app.about_notices = false;
}

}  // namespace

std::span<const ThirdPartyPiece> third_party_pieces() { return kPieces; }

// Returns a view into the embedded bytes without copying. It carries its length and promises no
// terminating zero, so it must not be handed on as a C string.
std::string_view notice_file_text(std::string_view file) {
    const auto bytes = asset(file);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

NoticesLayout notices_layout(float w, float h) {
    // A window of 1000 x 700 gives 720 x 620. One of 360 x 400 gives 320 x 360: the lower limits
    // win over the margin, so the page can come close to the window's edges or pass them.
    return {std::clamp(w - kMargin, 320.0f, 720.0f), std::max(h - kMargin, 360.0f)};
}

// The reference is to the live record, whose contents are replaced by the next notices_page call;
// copy what must last longer.
const NoticesView& last_notices_view() { return view_record(); }

void notices_page(App& app, const Frame& frame) {
    NoticesView& v = view_record();
    // Reset before the early returns below, so a frame that draws no page leaves `drawn` at its
    // default instead of the previous frame's rows and files.
    v = NoticesView{};
    // Escape acts before anything is drawn, and this call ends there; the level it leads to
    // appears on the next frame.
    if (frame.key_pressed(Key::Escape)) {
        go_back(app);
        return;
    }
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    const auto pieces = third_party_pieces();
    // An index past the table falls back to the list. This has to come before `shown` is copied,
    // because the title and the texts index the table without another check.
    if (app.about_notice_piece && *app.about_notice_piece >= pieces.size()) app.about_notice_piece.reset();
    const NoticesLayout layout = notices_layout(ds.x, ds.y);
    // On false the page stops here without calling end_about_window.
    if (!begin_about_window(app, "about-notices", ImVec2(layout.width, layout.height))) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect card(window->Pos, ImVec2(window->Pos.x + layout.width, window->Pos.y + layout.height));
    v.drawn = true;
    v.card = card;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    paint_card(dl, card);

    // Header: the back control and the page's title.
    const std::optional<std::size_t> shown = app.about_notice_piece;
    ImGui::SetCursorScreenPos(ImVec2(card.Min.x + 14, card.Min.y + 12));
    const Response back = icon_button(icon_plain(app.icons, "back", 22, 22), 22, true);
    hover_tooltip(back, shown ? "Back to the list" : "Back to About");
    // The control's rectangle is kept in the record, and the title below takes its position from
    // it.
    v.back = back.rect;
    const std::string_view title = shown ? pieces[*shown].name : std::string_view("Third-party notices");
    const float title_x = back.rect.Max.x + 8;
    const ImVec2 ts = measure_text(kTitleFont, title);
    // A long piece name is cut off at the right padding instead of running over the card's edge.
    dl->PushClipRect(ImVec2(title_x, card.Min.y), ImVec2(card.Max.x - kPad, card.Min.y + kHeaderHeight), true);
    paint_text(dl, kTitleFont, ImVec2(title_x, std::round(back.rect.GetCenter().y - ts.y / 2)), text_color(), title);
    dl->PopClipRect();
    dl->AddLine(ImVec2(card.Min.x + kPad, card.Min.y + kHeaderHeight - 0.5f),
                ImVec2(card.Max.x - kPad, card.Min.y + kHeaderHeight - 0.5f), im_color(border_color()), 1.0f);

    // The scrolling region under the header; each level keeps its own scroll position.
    const ImRect region(ImVec2(card.Min.x, card.Min.y + kHeaderHeight), ImVec2(card.Max.x, card.Max.y - 12));
    v.region = region;
    v.piece = shown;
    const float content_w = layout.width - 2 * kPad;
    std::optional<std::size_t> chosen;
    ImGui::SetCursorScreenPos(region.Min);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // The child window's ID is made from this value, so ImGui keeps a separate scroll position for
    // each piece. The list uses -1 because 0 is already the first piece.
    ImGui::PushID(shown ? int(*shown) : -1);
    if (ImGui::BeginChild("notices-scroll", region.GetSize(), false, ImGuiWindowFlags_NoScrollbar)) {
        // The x is absolute, but the y starts from the child's cursor, which already includes the
        // scroll offset; an absolute y would stop the contents from scrolling.
        ImGui::SetCursorScreenPos(ImVec2(region.Min.x + kPad, ImGui::GetCursorScreenPos().y + 16));
        ImGui::BeginGroup();
        if (shown) piece_texts(pieces[*shown], content_w);
        else chosen = piece_list(app, content_w);
        gap(20);
        ImGui::EndGroup();
        // Read while the child is still the current window; after EndChild these calls would refer
        // to the window around it.
        v.scroll = ImGui::GetScrollY();
        v.scroll_max = ImGui::GetScrollMaxY();
        // A thin thumb on the right edge shows where in the page the view is.
        if (v.scroll_max > 0) {
            const float track = region.GetHeight() - 16;
            // The thumb's share of the track is the visible share of the contents. With a region
            // of 548 and a scroll range of 548, the track is 532 and the thumb 266; halfway down
            // it sits 133 px along the track. Very long texts still get a thumb of 28 px.
            const float thumb = std::max(track * region.GetHeight() / (region.GetHeight() + v.scroll_max), 28.0f);
            const float y0 = region.Min.y + 8 + (track - thumb) * (v.scroll / v.scroll_max);
            ImGui::GetWindowDrawList()->AddRectFilled(
                ImVec2(region.Max.x - 9, y0), ImVec2(region.Max.x - 5, y0 + thumb), im_color(faint_color()), 2.0f);
        }
    }
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopStyleColor();
    end_about_window();
    // Both taps take effect only now, after the child and the window are closed. Going back has
    // precedence, and a chosen row can come only from the list level.
    if (tapped(back)) go_back(app);
    else if (chosen) app.about_notice_piece = chosen;
}

}  // namespace vx
