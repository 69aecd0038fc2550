// The Drive tab: the save-folder listing, the tile grid and the empty state.
#include "app/screens/drive.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/room/app.hpp"
#include "app/screens/home.hpp"
#include "app/screens/picker.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/utf8_text.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/io/picture_scan.hpp"

namespace vx {
namespace fs = std::filesystem;

// An empty result means "leave this entry out". The name test comes first because it needs no file
// query, and the error-code overloads turn a file that vanishes midway into a skipped entry
// instead of an exception.
std::optional<DriveEntry> drive_file_filter(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (!is_picture_file_name(name)) return std::nullopt;
    std::error_code ec;
    // A folder, a socket or a device named like a picture is no file to open.
    if (!entry.is_regular_file(ec) || ec) return std::nullopt;
    const fs::file_time_type written = entry.last_write_time(ec);
    if (ec) return std::nullopt;
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    // Floor, not truncation, so half a second before 1970 becomes -1 and is rejected below instead
    // of turning into 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
    // A negative time cast to unsigned would wrap to a huge value and sort as the newest file.
    if (seconds < 0) return std::nullopt;
    return DriveEntry{entry.path().string(), std::uint64_t(seconds)};
}

// Files directly in the folder come first, newest first; recent paths not among them follow in
// their own order.
std::vector<DriveEntry> drive_listing(const std::string& folder, const std::vector<std::string>& recent) {
    std::vector<DriveEntry> out;
    std::error_code ec;
    // A missing or unreadable folder sets ec and skips the scan, so the recent files are still
    // listed.
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    if (!ec) {
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            // A failure partway through keeps the entries gathered so far.
            if (ec) break;
            if (auto e = drive_file_filter(*it)) out.push_back(std::move(*e));
        }
    }
    // Times are whole seconds, so ties are possible; the stable sort leaves tied files in the
    // order the directory gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](const DriveEntry& a, const DriveEntry& b) { return a.modified > b.modified; });
    // Appended after the sort, so time 0 never has to compete with real times. The check also
    // covers paths added by this loop, so a path repeated in the recent list gets one tile.
    for (const std::string& path : recent) {
        const bool listed =
            std::any_of(out.begin(), out.end(), [&](const DriveEntry& e) { return same_path(e.path, path); });
        if (!listed) out.push_back(DriveEntry{path, 0});
    }
    return out;
}

// One column per 160 of width, held to 2..8: 700 gives 4, 100 gives 2, 2000 gives 8. Both limits
// are tested before the cast, because converting an out-of-range float to int is undefined.
int drive_columns(float width) {
    const float n = std::floor(width / 160.0f);
    if (!(n >= 2.0f)) return 2;  // NaN as well
    return n > 8.0f ? 8 : int(n);
}

// Takes the 8 wide gaps out before dividing: 700 in 4 columns is (700 - 24) / 4 = 169. The 8 must
// match the SameLine gap in drive_body. The floor of 1 matters because InvisibleButton does not
// accept a zero size.
float drive_tile_width(float width, int columns) {
    return std::max(std::floor((width - 8.0f * float(columns - 1)) / float(columns)), 1.0f);
}

// "/a/b.png/" gives "b.png". The loop above the search leaves a lone "/" in place, and its label
// comes out empty.
std::string drive_file_label(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return replace_malformed_utf8(name);
}

// ================================================================ drawing

namespace {

constexpr PillColors kAccentPill{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};
constexpr Color kTileFill[2] = {rgb(46, 41, 52), rgb(236, 230, 220)};

// The text cut to fit `width`, with an ellipsis when anything was cut.
std::string fit_one_line(FontId f, const std::string& text, float width) {
    if (measure_text(f, text).x <= width) return text;
    const std::string dots = "\u2026";
    std::size_t keep = text.size();
    // Drops one character per pass and measures again with the ellipsis attached. For a trailing
    // "é" (C3 A9) the inner loop steps over A9, a continuation byte, and stops at C3, so the cut
    // never splits a character.
    while (keep > 0) {
        // Back up one UTF-8 character.
        do --keep;
        while (keep > 0 && (std::uint8_t(text[keep]) & 0xC0) == 0x80);
        const std::string cut = text.substr(0, keep) + dots;
        if (measure_text(f, cut).x <= width) return cut;
    }
    // Reached when not even the ellipsis fits; it is returned anyway and may be wider than asked.
    return dots;
}

// One tile: the square thumbnail and the caption under it; true when the picture was tapped.
bool drive_tile(App& app, const DriveEntry& entry, float side) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The group makes thumbnail and caption one item, so the SameLine in drive_body puts the next
    // tile beside the whole tile instead of beside the caption.
    ImGui::BeginGroup();
    // The path tells apart buttons that share one label, which works because the listing avoids
    // repeating a path.
    ImGui::PushID(entry.path.c_str());
    const bool clicked = ImGui::InvisibleButton("drive-tile", ImVec2(side, side));
    const bool tap = tapped_last_item(clicked);
    const bool visible = ImGui::IsItemVisible();
    const float s = press_scale_last_item();
    const float h = hover_amount_last_item();
    ImGui::PopID();
    const FontId caption{12};
    const float caption_h = measure_text(caption, "Ag").y;
    if (visible) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 c(pos.x + side / 2, pos.y + side / 2);
        // The two 0.04 factors cancel, leaving side / 2 times s: side 160 at s = 0.96 gives a half
        // side of 76.8. The tile shrinks about its centre while the button keeps its full size.
        const float half = side / 2 * (1.0f - 0.04f * (1.0f - s) / 0.04f);
        const ImRect R(c.x - half, c.y - half, c.x + half, c.y + half);
        dl->AddRectFilled(R.Min, R.Max, im_color(lerp_color(kTileFill[0], kTileFill[1])), 12.0f);
        // Requested for visible tiles only, so files far down the list start no thumbnail work.
        // Until a texture is returned, the photo icon stands in.
        if (auto tex = request_thumbnail(*app.sample_loader, file_source(entry.path)))
            dl->AddImageRounded(*tex, R.Min, R.Max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 12.0f);
        else
            paint_image(dl, icon_plain(app.icons, "photo", 28, 28), ImRect(c.x - 14, c.y - 14, c.x + 14, c.y + 14),
                        Color{150, 150, 150, 150});
        if (h > 0.01f) dl->AddRect(R.Min, R.Max, im_color(fade_color(accent_color(), h)), 12.0f, 0, 2.0f);
    }
    ImGui::Dummy(ImVec2(side, 4));
    const ImVec2 cap = ImGui::GetCursorScreenPos();
    // The caption's space is reserved even when the tile is off screen, which keeps row heights
    // and the scroll range constant.
    ImGui::Dummy(ImVec2(side, caption_h));
    if (visible)
        paint_text(ImGui::GetWindowDrawList(), caption, cap, muted_text_color(),
                   fit_one_line(caption, drive_file_label(entry.path), side));
    ImGui::EndGroup();
    return tap;
}

// The empty state, centred in `width`; true when "Start editing" was tapped.
bool drive_empty_state(App& app, float left, float width) {
    // Moves only x and keeps the current y. ImGui returns to the left edge after each item, so it
    // is called again before each centred one; a 180 wide button in 600 starts at left + 210.
    const auto centre_at = [&](float w) {
        ImGui::SetCursorScreenPos(ImVec2(left + std::round((width - w) / 2), ImGui::GetCursorScreenPos().y));
    };
    centre_at(56);
    const ImVec2 ip = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(56, 56));
    paint_image(ImGui::GetWindowDrawList(), icon_plain(app.icons, "drive", 56, 56),
                ImRect(ip, ImVec2(ip.x + 56, ip.y + 56)), kWhite);
    ImGui::Dummy(ImVec2(1, 6));
    const std::string_view title = "No projects yet";
    centre_at(measure_text(display_font(16), title).x);
    outer_text(display_font(16), text_color(), title);
    ImGui::Dummy(ImVec2(1, 2));
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    outer_wrapped_text(FontId{}, muted_text_color(), "Edits you save with \u2b07 or Next \u25b8 Save appear here.",
                       width, true);
    ImGui::Dummy(ImVec2(1, 10));
    centre_at(180);
    return tapped(pill_button("Start editing", 180, 42, kAccentPill, kWhite, display_font(15)));
}

}  // namespace

void drive_body(App& app) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const auto edges = home_content_edges(area.Min.x, area.Max.x);
    const float width = edges[1] - edges[0];
    const std::string folder = save_dir();

    ImGui::SetCursorScreenPos(ImVec2(edges[0], ImGui::GetCursorScreenPos().y));
    outer_wrapped_text(FontId{}, muted_text_color(), "Saved edits and projects in " + folder, width);
    ImGui::Dummy(ImVec2(1, 8));

    // Read from disk on each call with nothing kept in between, so a newly saved file shows up the
    // next time the tab is drawn.
    const std::vector<DriveEntry> listing = drive_listing(folder, app.recent_files);
    if (listing.empty()) {
        ImGui::Dummy(ImVec2(1, 60));
        // Returns before the child window and its style are pushed, so there is nothing to undo on
        // this path.
        if (drive_empty_state(app, edges[0], width)) app.sheet = Sheet::Create;
        return;
    }

    const ImVec2 grid_pos = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(area.Min.x, grid_pos.y));
    std::optional<std::string> chosen;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("drive-grid", ImVec2(area.GetWidth(), std::max(area.Max.y - grid_pos.y, 1.0f)), false,
                          ImGuiWindowFlags_NoScrollbar)) {
        const int columns = drive_columns(width);
        const float side = drive_tile_width(width, columns);
        // With default spacing off, the 8 between columns and the 6 under rows are the only gaps,
        // as drive_tile_width assumes. The matching pop must come before EndChild.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        for (std::size_t i = 0; i < listing.size(); ++i) {
            const std::size_t col = i % std::size_t(columns);
            const float y = col == 0 ? ImGui::GetCursorScreenPos().y : 0;
            if (col == 0) ImGui::SetCursorScreenPos(ImVec2(edges[0], y));
            else ImGui::SameLine(0, 8);
            if (drive_tile(app, listing[i], side)) chosen = listing[i].path;
            // Closes each full row and also a short last one: 6 files in 4 columns get the gap
            // after the fourth and the sixth.
            if (col + 1 == std::size_t(columns) || i + 1 == listing.size()) ImGui::Dummy(ImVec2(1, 6));
        }
        ImGui::Dummy(ImVec2(1, 12));
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // Opening waits until the child and its style are closed, so open_path never runs inside a
    // half-built grid.
    if (chosen) open_path(app, *chosen);
}

}  // namespace vx
