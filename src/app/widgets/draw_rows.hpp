// The chip and tile rows of Draw and Sticker: Draw's shape tiles with Outline/Fill, the sticker
// categories and the sticker grid. Each reads and writes the values it is given; the grid
// hands back the sticker tapped this frame.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "app/shell/texture.hpp"
#include "app/widgets/icons.hpp"
#include "engine/document/document.hpp"

namespace vx {

// Draw's shape tiles in their order: icon, label, kind.
struct ShapeTile {
    std::string_view icon;
    std::string_view label;
    ShapeKind kind;
};
inline constexpr ShapeTile kDrawShapeTiles[] = {
    {"shape_rect", "Rectangle", ShapeKind::Rect}, {"shape_ellipse", "Ellipse", ShapeKind::Ellipse},
    {"shape_line", "Line", ShapeKind::Line},      {"shape_arrow", "Arrow", ShapeKind::Arrow},
    {"shape_star", "Star", ShapeKind::Star},      {"shape_heart", "Heart", ShapeKind::Heart},
};
// A square or oblong cell of a tile grid laid out at the cursor: where it is, and the pointer's
// state over it this frame (press and hover feedback are the caller's).
struct TapCell {
    ImRect rect;
    bool hovered = false, held = false, clicked = false;
};
TapCell tap_cell(const char* id, float width, float height);

// "Drag on the photo to draw a {label in lower case}".
std::string draw_shape_tooltip(std::string_view label);

// "draw-shapes": the six tiles (a tap sets the kind and the last kind), then Outline / Fill.
void draw_shape_row(std::optional<ShapeKind>& kind, ShapeKind& last_kind, bool& fill, IconCache& icons);

// "sticker-cats": one chip per category; a tap replaces `category`.
void sticker_category_row(std::string& category, std::span<const std::string_view> categories);

// The thumbnails shown for a category: those whose name is in `names`, in the thumbnails' order.
std::vector<std::size_t> stickers_shown(std::span<const std::pair<std::string, Texture>> thumbs,
                                        std::span<const std::string_view> names);
// "stickers": 78-point tiles of the shown thumbnails; the name tapped this frame, if any.
std::optional<std::string> sticker_grid(std::span<const std::pair<std::string, Texture>> thumbs,
                                        std::span<const std::string_view> names);

}  // namespace vx
