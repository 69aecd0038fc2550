// The editor's tool catalogue: the `Tool` code of each entry (the first, "Edit", is no tool) and
// one table holding every column the program shows or matches for a tool: its word, its label
// (also the label of its undo step), its one-line description, its icon and the row of hooks
// through which the editor runs it (tool_hooks.hpp; each row lives in the tool's own file under
// tools/). All are made from the one list of rows in tool_catalogue.def, a line per tool.
// The strip, the Tools sheet, the Discover list, the top bar and the command line read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/core/assert.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

struct ToolHooks;

// The editor's tools, in catalogue order; None is "Edit" (no tool open).
enum class Tool : std::uint8_t {
#define VX_TOOL(variant, ...) variant,
#include "app/framework/tool_catalogue.def"
#undef VX_TOOL
};

// Where the interface offers a tool: in the editor's strip or the Tools sheet (at a position,
// ascending, with gaps so a new tool needs no renumbering; Discover lists the strip's tools, then
// the sheet's), only in Discover's list, or nowhere (opened by other tools and actions).
enum class Placement : std::uint8_t { Hidden, Strip, ToolsSheet, Discover };
struct ToolPlace {
    Placement where = Placement::Hidden;
    std::uint8_t position = 0;
};
// The strip's two chips that are no tools sit at these positions among the tools'.
inline constexpr std::uint8_t kStripAddPhotoPosition = 0;
inline constexpr std::uint8_t kStripToolsPosition = 50;
// The placements a catalogue row names.
constexpr ToolPlace not_offered() { return {}; }
constexpr ToolPlace strip_at(std::uint8_t position) { return {Placement::Strip, position}; }
constexpr ToolPlace sheet_at(std::uint8_t position) { return {Placement::ToolsSheet, position}; }
constexpr ToolPlace discover_at(std::uint8_t position) { return {Placement::Discover, position}; }

// A tool's card on the Home feed: the sample picture it starts from and its place in the feed's
// grid (1 first; 0 no card). What the tool does to the sample is the `card` hook of its hooks
// row (tool_hooks.hpp), in the tool's own file.
struct ToolCard {
    std::string_view sample;
    std::uint8_t home_position = 0;
};
constexpr ToolCard no_card() { return {}; }
constexpr ToolCard home_card(std::string_view sample, std::uint8_t position) { return {sample, position}; }

struct ToolInfo {
    Tool tool;
    std::string_view variant;      // the code's own spelling of the tool ("LensFlare"), naming its assets
    std::string_view name;         // lower-case word, as the command line and logs spell it
    std::string_view label;        // shown on chips, in the top bar and as the undo label
    std::string_view description;  // one line for tooltips and lists; empty when none
    std::string_view icon;         // entry of the icon set
    const ToolHooks* hooks;        // how the editor opens, shows, applies and cancels it
    ToolPlace place;               // where the interface offers it
    ToolCard card;                 // its Home card, if any
};

// The hooks rows, each defined in its tool's file under tools/.
#define VX_TOOL(variant, ...) extern const ToolHooks k##variant##Hooks;
#include "app/framework/tool_catalogue.def"
#undef VX_TOOL

inline constexpr auto kToolCatalogue = std::to_array<ToolInfo>({
#define VX_TOOL(variant, word, label, description, icon, place, card) \
    {Tool::variant, #variant, word, label, description, icon, &k##variant##Hooks, place, card},
#include "app/framework/tool_catalogue.def"
#undef VX_TOOL
});
inline constexpr std::size_t kToolCount = kToolCatalogue.size();

// The tools placed in `where`, in the order of their positions.
template <Placement where>
constexpr auto placed_tools() {
    constexpr std::size_t n = [] {
        std::size_t count = 0;
        for (const ToolInfo& t : kToolCatalogue) count += t.place.where == where ? 1 : 0;
        return count;
    }();
    std::array<Tool, n> out{};
    std::size_t k = 0;
    for (const ToolInfo& t : kToolCatalogue)
        if (t.place.where == where) out[k++] = t.tool;
    for (std::size_t i = 1; i < n; ++i)  // insertion sort by position (stable)
        for (std::size_t j = i; j > 0 && kToolCatalogue[std::size_t(out[j - 1])].place.position >
                                             kToolCatalogue[std::size_t(out[j])].place.position;
             --j)
            std::swap(out[j - 1], out[j]);
    return out;
}
// The Tools sheet's tools, in their order.
inline constexpr auto kToolsSheetTools = placed_tools<Placement::ToolsSheet>();

// Rows past the shipped table: a scratch catalogue a test builds a tool into (the example tool
// of tools/example_tool.cpp) without it being one of the program's tools. The first row
// answers to Tool(kToolCount), the next to the code after. None in the program itself.
std::span<const ToolInfo> scratch_tool_rows();
// Holds `rows` as the scratch rows while it lives.
class ScratchToolRows {
public:
    explicit ScratchToolRows(std::span<const ToolInfo> rows);
    ~ScratchToolRows();
    ScratchToolRows(const ScratchToolRows&) = delete;
    ScratchToolRows& operator=(const ScratchToolRows&) = delete;

private:
    std::span<const ToolInfo> previous_;
};

// The entry of a tool. A code past the table (and past any scratch rows) is a bug of the caller:
// debug builds stop there, release builds give the "Edit" entry rather than read past the end.
constexpr const ToolInfo& tool_info(Tool tool) {
    const auto i = std::size_t(tool);
    if (!std::is_constant_evaluated() && i >= kToolCatalogue.size()) {
        const std::span<const ToolInfo> scratch = scratch_tool_rows();
        if (i - kToolCatalogue.size() < scratch.size()) return scratch[i - kToolCatalogue.size()];
    }
    VX_ASSERT(i < kToolCatalogue.size());
    return i < kToolCatalogue.size() ? kToolCatalogue[i] : kToolCatalogue[0];
}
constexpr std::string_view tool_label(Tool tool) { return tool_info(tool).label; }
constexpr std::string_view tool_description(Tool tool) { return tool_info(tool).description; }
constexpr std::string_view tool_icon(Tool tool) { return tool_info(tool).icon; }
constexpr std::string_view tool_variant(Tool tool) { return tool_info(tool).variant; }
// The tool whose word is `name` (exact, lower case), or none.
Tool tool_from_name(std::string_view name, bool* found = nullptr);
// The tool a --tool value names: its catalogue word, its label ("Free Crop", "Edit Layer") or
// one of the short words ("fx", "grid", "move" …), ASCII letters lowered and everything but
// letters and digits dropped; none for a word no tool answers to. Scratch rows answer too.
std::optional<Tool> tool_from_word(std::string_view word);

}  // namespace vx
