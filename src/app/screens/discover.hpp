// The Discover tab of the Home screen: a search field over the list of editing tools. The list
// is the editor strip's tools in strip order, then the Tools sheet's in its order, then those
// placed in Discover alone (all from the catalogue's placement column); the
// query keeps a tool when its label or description contains it, compared in lower case. A tap
// on a tool opens the photo picker, and the tool opens on the photo picked there.
//
// The list and the filter are plain functions over the tool catalogue (tested without a
// window); the drawing reads and writes only the App.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/framework/tool_catalogue.hpp"

namespace vx {

class App;

inline constexpr std::size_t kDiscoverToolCount = placed_tools<Placement::Strip>().size() +
                                                  placed_tools<Placement::ToolsSheet>().size() +
                                                  placed_tools<Placement::Discover>().size();
inline constexpr float kDiscoverRowHeight = 60.0f;

// The tools Discover offers, in their order.
const std::array<Tool, kDiscoverToolCount>& discover_tools();

// Full Unicode lower-casing of UTF-8 text (invalid bytes become U+FFFD).
std::string lower_text(std::string_view text);

// Whether a tool shows under an already lower-cased query: always for an empty query, else when
// the lower-cased label or description contains it.
bool discover_matches(Tool tool, std::string_view lowered_query);

// The tools shown for the search text as typed (lower-cased here, never trimmed), in list order.
std::vector<Tool> discover_filter(std::string_view search_text);

// What a tap on a tool does: the picker opens for one photo with the tool waiting for it.
void discover_open_tool(App& app, Tool tool);

// ---- drawing (inside the Home screen's body, under the top bar)
// The rows of the given tools; the tapped one, if any.
std::optional<Tool> discover_tool_list(App& app, std::span<const Tool> tools, float width);
// Search field, then the scrolling tool list.
void discover_body(App& app);

}  // namespace vx
