// The rows of the Markup sheet: the mode bar, the pen bar, the shape and fill bars, the colour
// palette, the compact text editor of the selected text and the emoji grid. Each reads and
// writes what it is given and hands back what was tapped; the rules they follow (the background
// cycle of the text editor, the fill a shape kind allows) are plain functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/texture.hpp"
#include "app/widgets/draw_rows.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/option_rows.hpp"
#include "engine/document/document.hpp"

namespace vx {

// The 24 palette colours, a light and a strong shade of each hue.
inline constexpr std::array<Rgba, 24> kMarkupPalette{{
    {0xFF, 0xFF, 0xFF, 255}, {0x9E, 0x9E, 0x9E, 255}, {0x42, 0x42, 0x42, 255}, {0x00, 0x00, 0x00, 255},
    {0xFF, 0xCD, 0xD2, 255}, {0xE5, 0x39, 0x35, 255}, {0xFF, 0xE0, 0xB2, 255}, {0xFB, 0x8C, 0x00, 255},
    {0xFF, 0xF9, 0xC4, 255}, {0xFD, 0xD8, 0x35, 255}, {0xDC, 0xED, 0xC8, 255}, {0x7C, 0xB3, 0x42, 255},
    {0xC8, 0xE6, 0xC9, 255}, {0x2E, 0x7D, 0x32, 255}, {0xB2, 0xEB, 0xF2, 255}, {0x00, 0xAC, 0xC1, 255},
    {0xBB, 0xDE, 0xFB, 255}, {0x1E, 0x88, 0xE5, 255}, {0xC5, 0xCA, 0xE9, 255}, {0x39, 0x49, 0xAB, 255},
    {0xE1, 0xBE, 0xE7, 255}, {0x8E, 0x24, 0xAA, 255}, {0xF8, 0xBB, 0xD0, 255}, {0xD8, 0x1B, 0x60, 255},
}};

// The Shapes tab's four kinds in their order: icon, label, kind.
inline constexpr ShapeTile kMarkupShapeTiles[] = {
    {"shape_ellipse", "Circle", ShapeKind::Ellipse},
    {"shape_rect", "Rectangle", ShapeKind::Rect},
    {"shape_arrow", "Arrow", ShapeKind::Arrow},
    {"shape_line", "Line", ShapeKind::Line},
};
// Rectangles and ellipses can be filled; lines and arrows cannot.
bool shape_allows_fill(ShapeKind kind);

// Text drawn on a colour: dark (20, 16, 24) over a light colour (Rec.709 luminance above 150),
// else white.
Rgba contrast_text_colour(Rgba colour);
// One tap of the text editor's background button: none -> solid -> soft (alpha 150) -> none,
// the text colour following (the contrast colour on a background, the Markup colour without).
void cycle_text_background(std::optional<Rgba>& background, Rgba& text_colour, Rgba markup_colour);
// The next font of the font button's cycle: (index + 1) mod 6; an index past the table starts
// the cycle over.
std::uint64_t next_markup_font(std::uint64_t index);
// The next alignment: Left -> Center -> Right -> Left.
TextAlign next_alignment(TextAlign align);

// ---- rows (inside the sheet's layout)
// "mk-modes": the tapped tab code (0 Pen .. 3 Stickers), if any.
std::optional<std::uint8_t> markup_mode_bar(std::uint8_t tab, IconCache& icons);
// "mk-pens": four widths and the Blur pen.
void markup_pen_bar(std::uint8_t& pen, Rgba colour, IconCache& icons);
// "mk-shapes" and, 8 points after it on the same row, "mk-fill" (whose "Filled" shows only for kinds that allow a
// fill); returns the fill chosen (the current one when nothing was tapped).
bool markup_shape_bars(ShapeKind& kind, bool fill, IconCache& icons);
// "mk-palette": the tapped colour, if any.
std::optional<Rgba> markup_palette_row(Rgba current);
// The text field ("Type here") of the text `key` names, with the font, background and alignment
// buttons; true when the record changed. Takes the keyboard focus once when `focus_request` is
// set, and clears it.
bool markup_text_editor(TextSpec& spec, TextFieldKey key, Rgba markup_colour, bool& focus_request, IconCache& icons);
// The emoji cells of the thumbnails, wrapping; the name tapped this frame, if any.
std::optional<std::string> emoji_grid(std::span<const std::pair<std::string, Texture>> thumbs);

}  // namespace vx
