// The icon catalogue: every icon name, sorted in byte order. Each name's drawing is the SVG file
// assets/icons/<name>.svg compiled into the program; tools/check_icons.py reads this table to
// check the drawings against the house rules.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/icons.hpp"
#include "engine/core/assets.hpp"

namespace vx {

namespace {

// Holds the catalogue of icon names and pairs each name, on first use, with the text of its
// drawing. The order is checked at compile time because icon_entry in icons.cpp finds names by
// binary search. icon_table walks the names in that order and keeps it in the table it builds, so
// nothing sorts at run time. A new name has to go in at its sorted place, and the array size has
// to grow with it.
constexpr std::array<std::string_view, 127> kIconNames = {
    "addphoto",      "adjust",
    "align_center",  "align_left",
    "align_right",   "apps",
    "back",          "background",
    "blend",         "blur_pen",
    "border",        "box",
    "brush",         "brush_minus",
    "brush_plus",    "brushes",
    "callout",       "check",
    "chevron_down",  "chevron_right",
    "clone",         "close",
    "collage",       "copy_layer",
    "crop",          "curve_text",
    "curves",        "cut_layer",
    "cutout",        "discover",
    "dispersion",    "down",
    "download",      "draw",
    "drawing",       "drive",
    "duplicate",     "duplicate_badge",
    "effects",       "emoji",
    "enhance",       "erase",
    "eraser",        "eye",
    "eye_off",       "fill",
    "filled_shape",  "fit",
    "flip_h",        "flip_v",
    "fliprotate",    "folder",
    "font",          "frame",
    "freecrop",      "heal",
    "highlighter",   "home",
    "info",          "invert",
    "lasso",         "layers",
    "lensflare",     "lock",
    "markup",        "masks",
    "maximize",      "merge",
    "minimize",      "mode",
    "moon",          "more",
    "motion",        "next",
    "next_button",   "opacity",
    "outline_shape", "pen",
    "perspective",   "photo",
    "plus",          "profile",
    "redo",          "remove",
    "removebg",      "replay",
    "reset",         "resize",
    "restore",       "retouch",
    "rotate",        "rotate_left",
    "rotate_right",  "search",
    "sel_brush",     "sel_ellipse",
    "sel_rect",      "selection",
    "shadow",        "shape_arrow",
    "shape_ellipse", "shape_heart",
    "shape_line",    "shape_rect",
    "shape_star",    "shapecrop",
    "shapemask",     "shapes",
    "share",         "shuffle",
    "sticker",       "sticker_pack",
    "stretch",       "sun",
    "target",        "template",
    "text",          "text_bg",
    "tiltshift",     "tools",
    "trash",         "undo",
    "unlock",        "up",
    "upscale",       "video",
    "visibility",
};

// The strict comparison refuses equal neighbours as well as swapped ones. It also catches an array
// size that is too large: a leftover slot holds an empty name, which sorts before "visibility" and
// makes the check fail.
constexpr bool sorted_and_unique() {
    for (std::size_t i = 1; i < kIconNames.size(); ++i)
        if (!(kIconNames[i - 1] < kIconNames[i])) return false;
    // In byte order an underscore comes before the lowercase letters, so "brush_plus" precedes
    // "brushes" and "shape_star" precedes "shapecrop".
    return true;
}
static_assert(sorted_and_unique(), "icon names must be sorted and unique");

}  // namespace

std::span<const IconEntry> icon_table() {
    // Built once, by the first call, and not changed afterwards, so spans and entry references
    // handed out earlier stay valid while the program runs.
    static const std::vector<IconEntry> table = [] {
        std::vector<IconEntry> t;
        t.reserve(kIconNames.size());
        for (std::string_view name : kIconNames) {
            // The name is joined into a path only for the lookup; the entry itself keeps a view of
            // the literal above.
            std::string path = "icons/" + std::string(name) + ".svg";
            auto bytes = asset(path);
            t.push_back({name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
        }
        return t;
    }();
    return table;
}

}  // namespace vx
