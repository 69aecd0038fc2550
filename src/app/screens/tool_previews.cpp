// Building the Home feed's tool cards: each from its catalogue row's sample, through the `card`
// hook of the tool's hooks row. They are made once per run on the interface thread.
#include "app/screens/tool_previews.hpp"

#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/screens/samples.hpp"
#include "app/shell/texture.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/document.hpp"

namespace vx {
namespace {

using CardMaker = Document (*)(const RgbaBitmap& sample);

// What the tool does to its card's sample: its hooks row's `card`, for a row with a Home card;
// none for every other tool (and any code past the catalogue and its scratch rows).
CardMaker card_maker(Tool tool) {
    if (std::size_t(tool) >= kToolCount + scratch_tool_rows().size()) return nullptr;
    const ToolInfo& t = tool_info(tool);
    return t.card.home_position > 0 ? t.hooks->card : nullptr;
}

}  // namespace

std::string_view tool_preview_sample(Tool tool) { return card_maker(tool) ? tool_info(tool).card.sample : "hero"; }

RgbaBitmap tool_preview_image(Tool tool) {
    RgbaBitmap photo = placeholder_image(tool_preview_sample(tool), kToolPreviewWidth, kToolPreviewHeight);
    const CardMaker make = card_maker(tool);
    const Document doc = make ? make(photo) : Document::from_image(std::move(photo), "Photo");
    return flatten_on_color(doc, std::array<std::uint8_t, 3>{0, 0, 0});
}

std::string tool_preview_texture_name(Tool tool) { return "card-" + std::string(tool_variant(tool)); }

std::vector<ToolPreview> tool_preview_textures(std::span<const Tool> tools) {
    std::vector<ToolPreview> out;
    out.reserve(tools.size());
    for (Tool tool : tools)
        out.push_back(ToolPreview{
            tool, create_texture(tool_preview_texture_name(tool), tool_preview_image(tool), AlphaMode::Straight)});
    return out;
}

void ensure_tool_previews(std::vector<ToolPreview>& previews) {
    if (previews.empty()) previews = tool_preview_textures(kHomePreviewTools);
}

}  // namespace vx
