// The Home screen: its bottom tab bar with the Create button, the body of the selected tab with
// its top bar (brand block or title, theme toggle, Search and About; the Home tab's feed is in
// home_feed.hpp), and the grab bar of bottom sheets. Also the few text and tap helpers the outer screens
// (Home, About, Share) draw with.
//
// Geometry (slot table, pill position, side insets) is plain functions, tested
// without a window; the drawing reads and writes only the App.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/room/app_fwd.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/text_lines.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// ---- the tab bar's five slots, left to right; the id is also the icon's name
struct HomeTabSlot {
    std::string_view id;
    std::optional<HomeTab> tab;  // none: the Create button
    std::string_view label;
};
inline constexpr std::array<HomeTabSlot, 5> kHomeTabSlots{{
    {"home", HomeTab::Home, "Home"},
    {"discover", HomeTab::Discover, "Discover"},
    {"plus", std::nullopt, ""},
    {"drive", HomeTab::Drive, "Drive"},
    {"profile", HomeTab::Me, "Me"},
}};

// The selection pill's centre, measured from the bar's left edge.
float tab_pill_centre_x(float bar_width, HomeTab tab);

// The left and right edges of the body's content, from the available edges: rounded to 1/32
// first, then inset by 16, 28 or 36 by the width (below 900, below 1200, else).
std::array<float, 2> home_content_edges(float left, float right);

// ---- screens
// Inside the bottom panel: the five slots over the panel's whole rectangle.
void home_tab_bar(App& app);
// Inside the body panel: the selected tab's top bar and body.
void home_shell(App& app);
// The top bar over the content width; without a title it shows the brand block.
void home_top_bar(App& app, std::optional<std::string_view> title);

// The sheet area of the Home screen's create, drawing and background sheets: w = min(W, 640),
// h = min(0.78 H, 720), centred, its top p x h above the bottom edge.
struct SheetArea {
    float x = 0, y = 0, width = 0, height = 0;
};
SheetArea home_sheet_area(float screen_width, float screen_height, float progress);

// What the Home screen does with a create sheet's answer ("back", "close", "photo", "collage",
// "drawing", "background"; anything else changes nothing).
void apply_create_sheet_action(App& app, std::string_view action);

// The create sheets over the Home screen while one is shown: scrim, rising frame and page.
void home_sheets(App& app);

// ---- helpers shared by the outer screens

}  // namespace vx
