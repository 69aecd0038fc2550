// The chip and tile rows of the masking tools: Remove BG's and Cutout's marking modes
// ("cut-modes") and actions ("cut-acts"), and Selection's modes with "Add to selection"
// ("sel-modes") and actions ("sel-actions"). Each row draws its items and hands taps back; the
// sheet does the follow-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/widgets/icons.hpp"

namespace vx {

// The marking modes, in order: "Outline", "Keep", "Remove", "Restore", "Erase".
struct MaskTileItem {
    std::string_view icon;
    std::string_view label;
};
inline constexpr std::array<MaskTileItem, 5> kCutoutModes{
    {{"box", "Outline"}, {"brush_plus", "Keep"}, {"brush_minus", "Remove"}, {"brush", "Restore"}, {"eraser", "Erase"}}};
void cutout_mode_row(std::uint8_t& mode, IconCache& icons);

// What the cut-out action chips asked for this frame.
struct CutoutRequests {
    bool autobox = false, run = false, view_refresh = false, reset = false;
};
// "Auto", "Re-run", "Edge-aware" (a run when a mask exists), "Invert" (a view refresh),
// "As sticker layer", "Reset".
void cutout_action_row(bool& edge_aware, bool& invert, bool& as_sticker, bool has_mask, CutoutRequests& requests);

inline constexpr std::array<MaskTileItem, 5> kSelectionModes{{{"sel_rect", "Rectangle"},
                                                              {"sel_ellipse", "Ellipse"},
                                                              {"lasso", "Lasso"},
                                                              {"sel_brush", "Brush"},
                                                              {"eraser", "Erase"}}};
void selection_mode_row(std::uint8_t& mode, std::uint8_t& add, IconCache& icons);

inline constexpr std::array<MaskTileItem, 6> kSelectionActions{{{"copy_layer", "Copy"},
                                                                {"cut_layer", "Cut"},
                                                                {"eraser", "Delete"},
                                                                {"fill", "Fill"},
                                                                {"invert", "Invert"},
                                                                {"close", "Clear"}}};
// The tooltip of an action tile, chosen by its label ("Clear the selection" for any other).
std::string_view selection_action_tooltip(std::string_view label);
// The label of the tapped action (the last tap of the frame wins).
std::optional<std::string_view> selection_action_row(IconCache& icons);

}  // namespace vx
