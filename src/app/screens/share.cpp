// The Share screen: the drawing of the top bar, preview, chips, slider and rows.
#include "app/screens/share.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/canvas.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/room/document_actions.hpp"
#include "app/screens/home.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/open_external.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/utf8_text.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace fs = std::filesystem;

// ================================================================ drawing

namespace {

// Each two-entry array is a pair of blend ends. The order matters, because pair() passes entry 0
// and then entry 1 to lerp_color.
constexpr Color kRowHover[2] = {rgb(57, 51, 63), rgb(224, 217, 205)};
constexpr Color kIconTile[2] = {rgb(46, 41, 52), rgb(236, 230, 220)};
constexpr Color kChevron[2] = {rgb(107, 101, 113), rgb(142, 134, 147)};
constexpr Color kSavedGreen = rgb(121, 196, 71);
constexpr PillColors kAccentPill{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};

constexpr ImGuiWindowFlags kScreenFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// Blends afresh at every call, so callers ask for the colour while drawing instead of keeping it.
// The array reference makes a pair of any other length a compile error.
Color pair(const Color (&c)[2]) { return lerp_color(c[0], c[1]); }

// Lays white over the whole rectangle, then grey squares on alternate cells. A 100 x 50 rectangle
// with cell 8 gives 13 columns and 7 rows, the partial ones at the right and bottom included.
void paint_checker(ImDrawList* dl, const ImRect& r, float cell) {
    cell = std::max(cell, 4.0f);
    const int cols = int(std::ceil(r.GetWidth() / cell)), rows = int(std::ceil(r.GetHeight() / cell));
    // An empty rectangle or one needing more than 40000 cells draws nothing, not even the white.
    // The product is taken in 64 bits so that large counts cannot overflow before the comparison.
    if (cols <= 0 || rows <= 0 || std::int64_t(cols) * rows > 40000) return;
    dl->AddRectFilled(r.Min, r.Max, im_color(rgb(255, 255, 255)));
    const ImU32 grey = im_color(rgb(204, 204, 204));
    // Odd rows start one cell in, and x advances by two, which makes the squares alternate.
    for (int y = 0; y < rows; ++y)
        for (int x = (y & 1); x < cols; x += 2) {
            const ImVec2 a(r.Min.x + float(x) * cell, r.Min.y + float(y) * cell);
            // Cells in the last column and row are cut at the rectangle's edge, so no grey shows
            // outside the picture.
            dl->AddRectFilled(a, ImVec2(std::min(a.x + cell, r.Max.x), std::min(a.y + cell, r.Max.y)), grey);
        }
}

// The card takes 42% of the panel's height, kept within 180 to 460: a panel of 800 gives 336, one
// of 1200 gives 460. The Dummy reserves that space before anything can return early, so the rows
// below stay put without a picture.
void preview_card(App& app, float width, float panel_height) {
    const float height = std::clamp(panel_height * 0.42f, 180.0f, 460.0f);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect R(pos, ImVec2(pos.x + width, pos.y + height));
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    paint_glow_rings(dl, R, 22, 0.6f);
    dl->AddRectFilled(R.Min, R.Max, im_color(sheet_color()), 22);
    const TextureId canvas = app.canvas.canvas_texture.id();
    // Without a canvas texture the empty card remains. The zero checks also protect the divisions
    // below.
    if (!canvas || app.document.width == 0 || app.document.height == 0) return;
    const float w = float(app.document.width), h = float(app.document.height);
    // The smaller ratio fits the whole document with at least 12 px free on each side, and small
    // documents are enlarged. For 1200 x 800 in a 608 x 336 card the ratios are 0.487 and 0.39, so
    // the picture is drawn at 468 x 312.
    const float s = std::min((width - 24) / w, (height - 24) / h);
    const ImVec2 c = R.GetCenter();
    const ImRect img(ImVec2(c.x - w * s / 2, c.y - h * s / 2), ImVec2(c.x + w * s / 2, c.y + h * s / 2));
    // Painted before the canvas so that it shows through transparent pixels.
    paint_checker(dl, img, 8);
    dl->AddImage(canvas, img.Min, img.Max);
}

void heading(std::string_view text) { outer_text(medium_font(11.5f), muted_text_color(), text); }

// The JPEG quality slider: the value stored truncated to a whole number (87.9 stores 87).
void quality_slider(App& app, float width) {
    float v = float(app.export_quality);
    // The slider spans the space left of the cursor; a child of the column's width keeps it there.
    bool changed = false;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("share-quality", ImVec2(width, kSliderRowHeight), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        changed = param_slider("Quality", v, 40.0f, 100.0f, SliderDisplay::Whole);
    // ImGui wants EndChild even when BeginChild returned false, so it stays outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // std::clamp lets NaN through, and converting NaN or an out-of-range float to an integer is
    // undefined, hence both guards. Without a change the stored value is not rewritten.
    if (changed && !std::isnan(v)) app.export_quality = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

// One of the three action rows; true when tapped.
bool action_row(App& app, std::string_view key, std::string_view icon_name, std::string_view title,
                std::string_view subtitle, float width) {
    // Every row names its button "row", so the key must be on the id stack to keep the rows apart.
    ImGui::PushID(key.data(), key.data() + key.size());
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(width, 58));
    // These three queries refer to the last submitted item, so they must follow the
    // InvisibleButton before another item is added. The rest of the row goes only to the draw
    // list.
    const bool tap = tapped_last_item(clicked);
    const float s = press_scale_last_item();
    const float h = hover_amount_last_item();
    ImGui::PopID();
    const ImRect base(pos, ImVec2(pos.x + width, pos.y + 58));
    const ImVec2 c = base.GetCenter();
    // Moves a point towards the row's centre by the press scale. At 0.97 a 608 px row draws each
    // side edge about 9 px further in, while the clickable area keeps its full size.
    auto sc = [&](ImVec2 p) { return ImVec2(c.x + (p.x - c.x) * s, c.y + (p.y - c.y) * s); };
    const ImRect R(sc(base.Min), sc(base.Max));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(R.Min, R.Max, im_color(mix_colors(sheet_color(), pair(kRowHover), h)), 14 * s);
    const ImVec2 tile_c = sc(ImVec2(base.Min.x + 28, c.y));
    const float t = 18 * s;
    dl->AddRectFilled(ImVec2(tile_c.x - t, tile_c.y - t), ImVec2(tile_c.x + t, tile_c.y + t), im_color(pair(kIconTile)),
                      10 * s);
    const TextureId tex = icon_plain(app.icons, icon_name, 22, 22);
    const float ih = 10 * s;
    dl->AddImage(tex, ImVec2(tile_c.x - ih, tile_c.y - ih), ImVec2(tile_c.x + ih, tile_c.y + ih));
    const float tx = base.Min.x + 58;
    // Text is measured at its unpressed size and the resulting positions are then scaled, so title
    // and subtitle shrink together with the row.
    const ImVec2 ts = measure_text(display_font(14), title);
    const ImVec2 ss = measure_text(FontId{12}, subtitle);
    const float top = c.y - (ts.y + 2 + ss.y) / 2;
    paint_text(dl, display_font(14 * s), sc(ImVec2(tx, top)), text_color(), title);
    paint_text(dl, FontId{12 * s}, sc(ImVec2(tx, top + ts.y + 2)), muted_text_color(), subtitle);
    // The chevron is the light-toned icon tinted by its colour, so one texture serves both
    // appearances and the hover colour change.
    const ImVec2 cc(base.Max.x - 18 - 6 + 3 * h, c.y);
    // At rest the chevron's centre is 24 px from the right edge; full hover slides it 3 px to the
    // right.
    const float ch = 8 * s;
    const ImVec2 sc_c = sc(cc);
    paint_image(dl, icon(app.icons, "chevron_right", 16, 16, IconTone::Dark),
                ImRect(sc_c.x - ch, sc_c.y - ch, sc_c.x + ch, sc_c.y + ch),
                mix_colors(pair(kChevron), text_color(), h));
    return tap;
}

}  // namespace

// The caller supplies the key for the selection indicator. Returns true only when format really
// changed; clicking the chip already chosen reports false.
bool export_format_setting(ExportFormat& format, std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, ExportFormat>, 3> kChips{
        {{"JPG", ExportFormat::Jpeg}, {"PNG", ExportFormat::Png}, {"WEBP", ExportFormat::Webp}}};
    bool changed = false;
    selection_indicator_begin(key);
    for (std::size_t i = 0; i < kChips.size(); ++i) {
        if (i) ImGui::SameLine(0, 8);
        if (option_chip(kChips[i].first, format == kChips[i].second).clicked && format != kChips[i].second) {
            format = kChips[i].second;
            changed = true;
        }
    }
    selection_indicator_end();
    return changed;
}

// size is an index into kExportSizes, not a pixel count. An index past the end simply leaves every
// chip unselected.
bool export_size_setting(std::size_t& size) {
    bool changed = false;
    selection_indicator_begin("share-size");
    for (std::size_t i = 0; i < kExportSizes.size(); ++i) {
        if (i) ImGui::SameLine(0, 8);
        if (option_chip(kExportSizes[i].label, size == i).clicked && size != i) {
            size = i;
            changed = true;
        }
    }
    selection_indicator_end();
    return changed;
}

void share_top_bar(App& app) {
    // Read before any item is added, since the remaining region and the cursor change afterwards.
    const float row_h = ImGui::GetContentRegionAvail().y;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    ImGui::PushID("share-back");
    const Response back = icon_button(icon_plain(app.icons, "back", 22, 22), 22, true);
    ImGui::PopID();
    hover_tooltip(back, "Back to editor");
    const ImVec2 ts = measure_text(display_font(18), "Save & share");
    paint_text(ImGui::GetWindowDrawList(), display_font(18), ImVec2(back.rect.Max.x + 8, start.y + (row_h - ts.y) / 2),
               text_color(), "Save & share");
    // The home button is placed flush right using the back button's width, which works because
    // both are made with the same size arguments.
    const float side = back.rect.GetWidth();
    ImGui::SetCursorScreenPos(ImVec2(right - side, start.y));
    ImGui::PushID("share-home");
    const Response done = icon_button(icon_plain(app.icons, "home", 22, 22), 22, true);
    ImGui::PopID();
    hover_tooltip(done, "Done \u2014 back to Home");
    // Handled after both buttons are drawn, and at most one action runs per frame.
    if (tapped(back)) app.screen = Screen::Editor;
    else if (tapped(done)) leave_editor(app);
}

// Lays the content out in a centred column of at most 640 px with 16 px margins. A 1000 px panel
// gives left 196 and width 608; a 400 px panel gives 16 and 368.
void share_sheet(App& app) {
    const float panel_w = ImGui::GetWindowWidth();
    const float panel_h = ImGui::GetWindowHeight();
    const float column = std::min(panel_w, 640.0f);
    const float left = std::floor((panel_w - column) / 2) + 16;
    const float width = column - 32;
    // Each new item starts at the window's left edge again, so this must run before every row to
    // restore the column's margin as well as add the gap.
    auto row = [&](float gap) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + gap);
        ImGui::SetCursorPosX(left);
    };
    // Vertical spacing is zero so that the gaps passed to row() are the whole distance between
    // rows.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    row(8);
    preview_card(app, width, panel_h);
    row(6);
    char info[128];
    std::snprintf(info, sizeof info, "%u \u00d7 %u px \u00b7 %zu layer(s)", app.document.width, app.document.height,
                  app.document.layers.size());
    outer_text(FontId{11.5f}, muted_text_color(), info);
    row(10);
    heading("FORMAT");
    row(6);
    export_format_setting(app.export_format);
    row(10);
    // The chips above have already run, so a new format switches this part in the same frame.
    // Changing format leaves export_quality alone, and the old value is back when JPG is chosen
    // again.
    if (app.export_format == ExportFormat::Jpeg) {
        quality_slider(app, width);
    } else {
        outer_wrapped_text(FontId{12.5f}, muted_text_color(),
                           "Lossless \u00b7 keeps transparency (best for stickers & cutouts)", width);
    }
    row(10);
    heading("SIZE");
    row(6);
    export_size_setting(app.export_size);
    row(14);
    // The leading spaces in the label leave room for the download icon painted over the pill
    // below.
    const Response save = pill_button("      Save to device", width, 50, kAccentPill, kWhite, display_font(15));
    {
        // The icon's size and its distance from the centre both follow the press scale: at 0.95 it
        // sits 70.3 px left instead of 74.
        const float s = press_scale(ImHashStr("share-download-icon"), save.held);
        const ImVec2 c = save.rect.GetCenter();
        const ImVec2 ic(c.x - 74 * s, c.y);
        const float half = 11 * s;
        ImGui::GetWindowDrawList()->AddImage(icon(app.icons, "download", 22, 22, IconTone::Dark),
                                             ImVec2(ic.x - half, ic.y - half), ImVec2(ic.x + half, ic.y + half));
    }
    if (tapped(save)) save_to_device(app);
    if (app.last_saved_picture) {
        row(6);
        // Built once per saved path, not every frame.
        static std::string line, line_for;
        if (line_for != *app.last_saved_picture) {
            line_for = *app.last_saved_picture;
            line = "\u2713 Saved: " + line_for;
        }
        outer_wrapped_text(FontId{11.5f}, kSavedGreen, line, width);
    }
    row(12);
    if (action_row(app, "share-save-as", "share", "Save as\u2026", "Choose a folder and file name", width))
        begin_save_picture_as(app);
    row(8);
    if (action_row(app, "share-project", "layers", "Save project", "Keep layers to edit later (.vnp)", width))
        save_project_dialog(app, false);
    row(8);
    if (action_row(app, "share-folder", "folder", "Open folder", kOpenFolderHint, width)) open_save_folder(app);
    row(8 + 4);
    outer_wrapped_text(FontId{11.5f}, muted_text_color(), kShareNote, width);
    row(12);
    // Moving the cursor alone does not extend ImGui's content size; this last item makes the
    // bottom gap count when scrolling.
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::PopStyleVar();
}

}  // namespace vx
