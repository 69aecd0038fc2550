// The masking tools' rows.
#include "app/widgets/mask_rows.hpp"

#include <imgui.h>

#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {
namespace {

// The gap goes in before the tile, so the first tile of a row starts at the layout's own position
// and the later ones follow on the same line. Returns true in the frame of the tap.
bool tile(IconCache& icons, const MaskTileItem& item, bool selected, bool first, float gap) {
    if (!first) ImGui::SameLine(0, gap);
    return option_tile(icon_plain(icons, item.icon, 22, 22), item.label, selected).clicked;
}

// Joins the line of the item before it, so it cannot open a row: cutout_action_row draws "Auto"
// straight through option_chip and uses this for the rest.
bool chip(std::string_view label, bool selected) {
    ImGui::SameLine();
    return option_chip(label, selected).clicked;
}

}  // namespace

// `mode` is the index into kCutoutModes and is written while the loop runs. With mode 3, a tap on
// tile 1 sets mode 1 after that tile was drawn unselected, and tile 3 is then drawn unselected
// too; the highlight is back in the next frame.
void cutout_mode_row(std::uint8_t& mode, IconCache& icons) {
    panel_section("cut-modes", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kCutoutModes.size(); ++i)
            if (tile(icons, kCutoutModes[i], mode == i, i == 0, 2)) mode = std::uint8_t(i);
        selection_indicator_end();
    });
}

// The flags in `requests` are raised here and not lowered, so the caller has to hand in a cleared
// struct or a request of an earlier frame stays set.
void cutout_action_row(bool& edge_aware, bool& invert, bool& as_sticker, bool has_mask, CutoutRequests& requests) {
    panel_section("cut-acts", [&](std::string_view group) {
        selection_indicator_begin(group);
        const Response autobox = option_chip("Auto", false);
        hover_tooltip(autobox, "Assume the subject fills the middle of the photo");
        if (autobox.clicked) requests.autobox = true;
        if (chip("Re-run", false)) requests.run = true;
        if (chip("Edge-aware", edge_aware)) {
            edge_aware = !edge_aware;
            // Without a mask the tap just stores the setting, which is there for a later run.
            if (has_mask) requests.run = true;
        }
        if (chip("Invert", invert)) {
            invert = !invert;
            requests.view_refresh = true;
        }
        if (chip("As sticker layer", as_sticker)) as_sticker = !as_sticker;
        if (chip("Reset", false)) requests.reset = true;
        selection_indicator_end();
    });
}

// `mode` is an index into kSelectionModes, and a value past the table leaves the five tiles
// unselected.
void selection_mode_row(std::uint8_t& mode, std::uint8_t& add, IconCache& icons) {
    panel_section("sel-modes", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kSelectionModes.size(); ++i)
            if (tile(icons, kSelectionModes[i], mode == i, i == 0, 4)) mode = std::uint8_t(i);
        // The modes' group is closed before "sel-add" opens, so the two pill groups stay one after
        // the other although they share a line.
        selection_indicator_end();
        ImGui::SameLine(0, 6);
        // A nested row with a pill group of its own.
        ImGui::BeginGroup();
        selection_indicator_begin("sel-add");
        const Response r = option_chip("Add to selection", add != 0);
        hover_tooltip(r, "Off: each new rectangle, ellipse or lasso replaces the selection");
        // A nonzero value counts as on, and a tap writes back plain 0 or 1.
        if (r.clicked) add = add ? 0 : 1;
        selection_indicator_end();
        ImGui::EndGroup();
    });
}

// The comparisons need the exact label texts of kSelectionActions: a label renamed there without a
// change here would get the text of "Clear".
std::string_view selection_action_tooltip(std::string_view label) {
    if (label == "Copy") return "Copy the selected area to a new layer";
    if (label == "Cut") return "Move the selected area to a new layer";
    if (label == "Delete") return "Erase the selected area to transparent";
    if (label == "Fill") return "Fill the selected area with the colour below";
    if (label == "Invert") return "Select everything that isn't selected";
    return "Clear the selection";
}

// The result views a label in the constant table, so it stays valid after the frame. The tiles are
// drawn unselected because they are actions and hold no state.
std::optional<std::string_view> selection_action_row(IconCache& icons) {
    std::optional<std::string_view> tapped;
    panel_section("sel-actions", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kSelectionActions.size(); ++i) {
            if (i > 0) ImGui::SameLine(0, 4);
            const Response r =
                option_tile(icon_plain(icons, kSelectionActions[i].icon, 22, 22), kSelectionActions[i].label, false);
            hover_tooltip(r, selection_action_tooltip(kSelectionActions[i].label));
            if (r.clicked) tapped = kSelectionActions[i].label;
        }
        selection_indicator_end();
    });
    return tapped;
}

}  // namespace vx
