// The tool preview cards of the Home feed: which sample each tool's card starts from, the card
// its tool makes of it (the `card` hook of its hooks row) and the textures the feed draws.
// Every card is an opaque 480 x 320 picture.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

inline constexpr std::uint32_t kToolPreviewWidth = kToolCardWidth;
inline constexpr std::uint32_t kToolPreviewHeight = kToolCardHeight;

// The cards of the Home feed's "Try something new" grid, in order: the catalogue's tools with a
// card (its column names the sample and the place), by their place in the grid.
// Every other tool shows the hero photo unchanged.
inline constexpr auto kHomePreviewTools = [] {
    constexpr std::size_t n = [] {
        std::size_t count = 0;
        for (const ToolInfo& t : kToolCatalogue) count += t.card.home_position > 0 ? 1 : 0;
        return count;
    }();
    std::array<Tool, n> out{};
    std::size_t k = 0;
    for (int at = 1; at < 256; ++at)
        for (const ToolInfo& t : kToolCatalogue)
            if (t.card.home_position == at) out[k++] = t.tool;
    return out;
}();

// The sample a tool's card starts from ("hero" for tools without a card of their own).
std::string_view tool_preview_sample(Tool tool);

// The tool's card: its sample at 480 x 320 with the tool's effect, flattened onto black.
RgbaBitmap tool_preview_image(Tool tool);

// The texture's name for a tool's card: "card-" and the tool's variant name.
std::string tool_preview_texture_name(Tool tool);

// For each tool, in order, its card uploaded as a texture.
std::vector<ToolPreview> tool_preview_textures(std::span<const Tool> tools);

// Fills the list with the Home feed's cards when it is still empty (the first Home frame).
void ensure_tool_previews(std::vector<ToolPreview>& previews);

}  // namespace vx
