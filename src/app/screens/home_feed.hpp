// The Home tab's feed: the hero card, the quick tools, the sample photos and the "Try something
// new" cards, with their staggered entrance and what a tap on each does.
//
// Layout rules (grid columns, tile rectangles, the entrance opacity, the hero crop) are plain
// functions, tested without a window; the drawing reads and writes only the App.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/tool_catalogue.hpp"
#include "app/room/app_fwd.hpp"
#include "app/screens/tool_previews.hpp"

namespace vx {

// ---- tables

// The quick tools row, in order.
inline constexpr std::array<Tool, 8> kQuickTools{
    Tool::RemoveBg,  Tool::Effects,    Tool::Retouch, Tool::LensFlare,
    Tool::ShapeCrop, Tool::Dispersion, Tool::Enhance, Tool::Callout,
};

// ---- geometry

// Texture coordinates (u0, v0, u1, v1) that make the hero picture cover a card of w x h,
// keeping its centre.
std::array<float, 4> hero_crop_uv(float card_width, float card_height);

// The "Try something new" grid for an available width: 3 columns from 1100 px on, else 2.
struct TryNewGrid {
    std::size_t columns = 2;
    float tile_width = 0;
};
TryNewGrid try_new_grid(float width);
inline constexpr float kTryNewGap = 12.0f;

// Rows of `columns` tiles that `count` entries fill (the last one may be short).
std::size_t try_new_row_count(std::size_t count, std::size_t columns);

// Where one "Try something new" tile draws, for a tile of width w at (x, y), pressed p and
// hovered h (both 0..1).
struct TryNewTileLayout {
    ImRect hit;      // w x (0.66 w + 54): what senses the pointer
    ImRect card;     // shrunk by 1 - 0.02 p about the centre and lifted by 2 h
    ImRect picture;  // the card's top 0.66 x its drawn width
    ImVec2 label;    // top-left of the tool's label
    ImVec2 description;
};
TryNewTileLayout try_new_tile_layout(float x, float y, float w, float press, float hover);

// One quick tool tile of 78 x 92 at (x, y): the backing square of side 60 s and the icon of side
// 28 s about (centre x, top + 32), the label centred 10 px above the bottom; s = 1 - 0.04 press.
struct QuickTileLayout {
    ImRect hit;
    ImRect backing;
    ImRect icon;
    ImVec2 label_centre;
};
inline constexpr float kQuickTileWidth = 78.0f;
inline constexpr float kQuickTileHeight = 92.0f;
QuickTileLayout quick_tile_layout(float x, float y, float press);

// The opacity of one entrance group `elapsed` seconds after the feed was first shown, for a
// group starting `delay` seconds in: eased over 0.3 s; 1 under Reduced motion.
float feed_group_opacity(double elapsed, float delay, bool reduced_motion);
inline constexpr std::array<float, 4> kFeedGroupDelays{0.0f, 0.06f, 0.12f, 0.18f};

// ---- what a tap on the feed does

struct FeedAction {
    enum class Kind : std::uint8_t { None, Create, BrowsePhotos, QuickTool, Sample };
    Kind kind = Kind::None;
    Tool tool = Tool::None;  // QuickTool: the tool to open once a photo is picked
    std::size_t sample = 0;  // Sample: its number
};

// Create: the create sheet. BrowsePhotos: the picker with nothing picked and no tool to follow.
// QuickTool: the same picker, then that tool. Sample: that sample opened as a new document.
void apply_feed_action(App& app, const FeedAction& action);

// Opens one built-in sample as the new document, named by its title, as the picker opens it.
void open_home_sample(App& app, std::size_t number);

// ---- drawing

// The feed over `width` at the cursor; performs at most one action.
void home_feed(App& app, float width);
// The hero card of `width` x 168 at the cursor; true when tapped.
bool home_hero_card(App& app, float width);
// A row with the title on the left and, when given, the action link on the right; true when
// the link was tapped.
bool section_header(float width, std::string_view title, std::optional<std::string_view> action);
// The clickable action text at the cursor; true when tapped.
bool section_action_link(std::string_view text);
// One row of "Try something new" tiles of width `tile_width`; the tapped tile's tool goes into
// `tapped`.
void try_new_tiles(App& app, std::span<const ToolPreview> entries, float tile_width, std::optional<Tool>& tapped);

}  // namespace vx
