// Draw's shape row and the sticker rows.
#include "app/widgets/draw_rows.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// Rows of tiles and chips are drawn afresh each frame: the caller's values mark the current
// choice, and a tap overwrites them or hands back a name in that same frame. The shape and
// category rows leave painting to the shared tile and chip widgets, while the sticker grid takes
// bare cells from tap_cell and paints hover, press and picture itself. Before drawing, the grid
// narrows the thumbnails with stickers_shown, which yields indexes into the same list.
TapCell tap_cell(const char* id_text, float width, float height) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiID id = ImGui::GetID(id_text);
    const ImVec2 pos = w->DC.CursorPos;
    TapCell c{ImRect(pos, ImVec2(pos.x + width, pos.y + height))};
    ImGui::ItemSize(c.rect.GetSize(), 0.0f);
    // A cell that is clipped away is not added and its flags stay false, but ItemSize has already
    // moved the cursor, so the layout holds.
    if (ImGui::ItemAdd(c.rect, id)) c.clicked = ImGui::ButtonBehavior(c.rect, id, &c.hovered, &c.held);
    return c;
}

std::string draw_shape_tooltip(std::string_view label) {
    std::string out = "Drag on the photo to draw a ";
    // Only ASCII capitals change: "Heart" ends the text as "heart", and other bytes pass through.
    for (char c : label) out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
}

void draw_shape_row(std::optional<ShapeKind>& kind, ShapeKind& last_kind, bool& fill, IconCache& icons) {
    panel_section("draw-shapes", [&](std::string_view group) {
        selection_indicator_begin(group);
        bool first = true;
        for (const ShapeTile& t : kDrawShapeTiles) {
            if (!first) ImGui::SameLine(0, 4);
            first = false;
            // An empty kind equals no tile's kind, so no tile is then marked.
            const Response r = option_tile(icon_plain(icons, t.icon, 22, 22), t.label, kind == t.kind);
            hover_tooltip(r, draw_shape_tooltip(t.label));
            if (r.clicked) kind = last_kind = t.kind;
        }
        selection_indicator_end();
        ImGui::SameLine(0, 8);
        ImGui::BeginGroup();
        ImGui::PushID("draw-fill");
        selection_indicator_begin("draw-fill-pill");
        if (option_chip("Outline", !fill).clicked) fill = false;
        ImGui::SameLine();
        if (option_chip("Fill", fill).clicked) fill = true;
        selection_indicator_end();
        ImGui::PopID();
        ImGui::EndGroup();
    });
}

void sticker_category_row(std::string& category, std::span<const std::string_view> categories) {
    panel_section("sticker-cats", [&](std::string_view group) {
        selection_indicator_begin(group);
        bool first = true;
        for (std::string_view c : categories) {
            if (!first) ImGui::SameLine();
            first = false;
            if (option_chip(c, c == category).clicked) category = std::string(c);
        }
        selection_indicator_end();
    });
}

std::vector<std::size_t> stickers_shown(std::span<const std::pair<std::string, Texture>> thumbs,
                                        std::span<const std::string_view> names) {
    std::vector<std::size_t> out;
    // Thumbnails a, b, c with names c, a give 0 and 2; a name without a thumbnail adds nothing.
    for (std::size_t i = 0; i < thumbs.size(); ++i)
        if (std::find(names.begin(), names.end(), std::string_view(thumbs[i].first)) != names.end()) out.push_back(i);
    return out;
}

std::optional<std::string> sticker_grid(std::span<const std::pair<std::string, Texture>> thumbs,
                                        std::span<const std::string_view> names) {
    std::optional<std::string> picked;
    const std::vector<std::size_t> shown = stickers_shown(thumbs, names);
    panel_section("stickers", [&](std::string_view) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        bool first = true;
        for (std::size_t i : shown) {
            if (!first) ImGui::SameLine();
            first = false;
            // The id comes from the index in the full list, not the place in the row, so a
            // sticker's press and hover animations stay its own when the category changes.
            ImGui::PushID(int(i));
            const auto [tile, hovered, held, clicked] = tap_cell("tile", 78, 78);
            const float press = ease_out_quint(animate_value(ImGui::GetID("press"), held, 0.08f, 0.16f));
            const float hover = ease_out_quint(animate_value(ImGui::GetID("hover"), hovered, 0.12f, 0.12f));
            ImDrawList* dl = w->DrawList;
            if (hover > 0.01f)
                dl->AddRectFilled(tile.Min, tile.Max, im_color(fade_color(surface_hover_color(), hover)), 14);
            // Full hover alone scales by 1.04 and full press alone by 0.96; both give 0.9984. The
            // half size of 33 thus peaks at 34.32, inside the cell's 39.
            const float k = (1.0f + 0.04f * hover) * (1.0f - 0.04f * press);
            const ImVec2 c = tile.GetCenter();
            const float half = (78.0f / 2.0f - 6.0f) * k;
            // A thumbnail without a texture draws no picture but can still be tapped.
            if (const Texture& t = thumbs[i].second)
                dl->AddImage(t.id(), ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half));
            if (hovered) ImGui::SetTooltip("%s", thumbs[i].first.c_str());
            if (clicked) picked = thumbs[i].first;
            ImGui::PopID();
        }
    });
    return picked;
}

}  // namespace vx
