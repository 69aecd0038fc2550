// The Discover tab: the tool list, its filter and its rows.
#include "app/screens/discover.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "app/editor/tool_strip.hpp"
#include "app/room/app.hpp"
#include "app/screens/home.hpp"
#include "app/shell/motion.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

namespace {

// Fills the array front to back, with n as the next free slot. Its size is summed from three
// placement counts, yet the strip part is picked from kStripOrder by chip kind, so the two must
// agree: a surplus tool would index past the end and stop the constant evaluation, while a
// shortfall would leave value-initialised Tool entries at the tail.
constexpr std::array<Tool, kDiscoverToolCount> make_discover_tools() {
    std::array<Tool, kDiscoverToolCount> out{};
    std::size_t n = 0;
    for (const StripItem& item : kStripOrder)
        if (item.chip == StripChip::OpenTool) out[n++] = item.tool;
    for (Tool t : kToolsSheetTools) out[n++] = t;
    for (Tool t : placed_tools<Placement::Discover>()) out[n++] = t;
    return out;
}
constexpr std::array<Tool, kDiscoverToolCount> kDiscoverTools = make_discover_tools();

}  // namespace

const std::array<Tool, kDiscoverToolCount>& discover_tools() { return kDiscoverTools; }

// Goes through UTF-16 because ICU lowers whole strings there. The root locale keeps the result
// independent of the user's language, so "I" becomes "i" even on a Turkish system. The byte length
// can change, so offsets in the result don't map back to the input.
std::string lower_text(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The query must come through lower_text first: a raw "Crop" would match nothing, since the label
// and description are lowered before the search.
bool discover_matches(Tool tool, std::string_view lowered_query) {
    if (lowered_query.empty()) return true;
    if (lower_text(tool_label(tool)).find(lowered_query) != std::string::npos) return true;
    const std::string_view description = tool_description(tool);
    return !description.empty() && lower_text(description).find(lowered_query) != std::string::npos;
}

// Lowers the query once for the whole pass. Spaces count as typed, so "crop " does not match a
// label that is just "Crop".
std::vector<Tool> discover_filter(std::string_view search_text) {
    const std::string query = lower_text(search_text);
    std::vector<Tool> out;
    for (Tool t : kDiscoverTools)
        if (discover_matches(t, query)) out.push_back(t);
    return out;
}

// The tool is stored after open_picker returns, so whatever that call does to the picker's state,
// this value stands.
void discover_open_tool(App& app, Tool tool) {
    open_picker(app, PickerMode::Open);
    app.picker_then_tool = tool;
}

// ================================================================ drawing

namespace {

constexpr Color kRowFill[2] = {rgb(31, 25, 36), rgb(250, 248, 244)};
constexpr Color kPlateRest[2] = {rgb(46, 41, 52), rgb(236, 230, 220)};
constexpr Color kPlateHover[2] = {rgb(36, 50, 109), rgb(206, 216, 246)};

// No blend fraction is passed, so it comes from state outside this function. Call it while drawing
// instead of keeping the result, or the colour would not follow a change of that state.
Color pair(const Color (&c)[2]) { return lerp_color(c[0], c[1]); }

ImRect centred_square(ImVec2 c, float side) {
    return ImRect(c.x - side / 2, c.y - side / 2, c.x + side / 2, c.y + side / 2);
}

// The anchor is the left edge and the vertical middle of the text. The top is rounded to a whole
// pixel: a middle of 100 and a height of 15 give 92.5, drawn at 93.
void paint_left_centred(ImDrawList* dl, FontId f, ImVec2 anchor, Color colour, std::string_view text) {
    const ImVec2 ts = measure_text(f, text);
    paint_text(dl, f, ImVec2(anchor.x, std::round(anchor.y - ts.y / 2)), colour, text);
}

}  // namespace

std::optional<Tool> discover_tool_list(App& app, std::span<const Tool> tools, float width) {
    std::optional<Tool> chosen;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (Tool tool : tools) {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const std::string_view name = tool_info(tool).name;
        // Every row's button has the same label, so the tool's name keeps the ImGui IDs apart; two
        // tools sharing a name would share one button state.
        ImGui::PushID(name.data(), name.data() + name.size());
        const bool clicked = ImGui::InvisibleButton("discover-row", ImVec2(width, kDiscoverRowHeight));
        // This and the hover query read the last submitted item, so both must stay ahead of any
        // other widget call.
        const bool tap = tapped_last_item(clicked);
        const float h = hover_amount_last_item();
        ImGui::PopID();
        // A scrolled-out row has already taken its space through the button, so the scroll height
        // stays right while the painting is skipped. A tap on it still counts.
        if (!ImGui::IsItemVisible()) {
            if (tap) chosen = tool;
            continue;
        }
        const ImRect row(pos, ImVec2(pos.x + width, pos.y + kDiscoverRowHeight));
        const float cy = row.GetCenter().y;
        if (h > 0.01f) dl->AddRectFilled(row.Min, row.Max, im_color(fade_color(pair(kRowFill), h)), 14.0f);
        const ImRect plate = centred_square(ImVec2(row.Min.x + 30, cy), 44);
        dl->AddRectFilled(plate.Min, plate.Max, im_color(mix_colors(pair(kPlateRest), pair(kPlateHover), h)), 14.0f);
        paint_image(dl, icon_plain(app.icons, tool_icon(tool), 26, 26), centred_square(plate.GetCenter(), 26), kWhite);
        // With a row 60 high, the label is centred 21 below the top and the description 41 below
        // it. The text starts at 64, which is 12 past the plate's right edge at 52.
        paint_left_centred(dl, display_font(14.5f), ImVec2(row.Min.x + 64, cy - 9), text_color(), tool_label(tool));
        if (!tool_description(tool).empty())
            paint_left_centred(dl, FontId{12}, ImVec2(row.Min.x + 64, cy + 11), muted_text_color(),
                               tool_description(tool));
        // Brightness and alpha rise together from 110 at rest to 255 at full hover; h = 0.5 gives
        // 182.5, rounded to 183. The bounds are long because lround returns long and clamp needs
        // one type.
        const auto g = std::uint8_t(std::clamp(std::lround(110.0f + 145.0f * h), 0l, 255l));
        paint_image(dl, icon(app.icons, "chevron_right", 16, 16, IconTone::Dark),
                    centred_square(ImVec2(row.Max.x - 16 + 3 * h, cy), 16), Color{g, g, g, g});
        if (tap) chosen = tool;
    }
    return chosen;
}

void discover_body(App& app) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const auto edges = home_content_edges(area.Min.x, area.Max.x);
    const float width = edges[1] - edges[0];

    ImGui::SetCursorScreenPos(ImVec2(edges[0], ImGui::GetCursorScreenPos().y));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 14.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, im_color(input_color()));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, im_color(surface_hover_color()));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, im_color(input_color()));
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint("##discover-search", "Search tools", &app.search_text);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    ImGui::Dummy(ImVec2(1, 8));

    const std::vector<Tool> shown = discover_filter(app.search_text);
    const ImVec2 list_pos = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(area.Min.x, list_pos.y));
    std::optional<Tool> chosen;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // ImGui reads a zero or negative child size as relative to the space left, so the height is
    // held at 1 or more. The child spans the whole tab, not just the content column, so the
    // margins scroll the list too.
    if (ImGui::BeginChild("discover-list", ImVec2(area.GetWidth(), std::max(area.Max.y - list_pos.y, 1.0f)), false,
                          ImGuiWindowFlags_NoScrollbar)) {
        ImGui::SetCursorScreenPos(ImVec2(edges[0], ImGui::GetCursorScreenPos().y));
        // The group makes each following row start at the indented x; without it, rows after the
        // first would fall back to the child's left edge.
        ImGui::BeginGroup();
        chosen = discover_tool_list(app, shown, width);
        ImGui::Dummy(ImVec2(1, 12));
        ImGui::EndGroup();
    }
    // EndChild is due even when BeginChild returned false, so it stays outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (chosen) discover_open_tool(app, *chosen);
}

}  // namespace vx
