// Building the Home feed's tool cards. They are made once per run on the interface thread, on
// small pictures, by the engine operations the tools use, so a card shows what the tool does.
#include "app/screens/tool_previews.hpp"

#include "app/room/app.hpp"

#include "app/screens/samples.hpp"
#include "app/shell/texture.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/motion_trail.hpp"
#include "engine/creative/overlay_textures.hpp"
#include "engine/creative/shape_mask.hpp"
#include "engine/creative/tilt_shift.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

constexpr std::uint32_t W = kToolPreviewWidth;
constexpr std::uint32_t H = kToolPreviewHeight;

// The catalogue filter the Effects card shows ("Cinematic") and how much of it.
constexpr FilterKind kCardFilter = 7;
constexpr float kCardFilterSetting = 0.5f;
constexpr float kCardFilterMix = 0.62f;

Layer overlay_layer(std::string_view name, RgbaBitmap picture, BlendMode blend, float opacity) {
    Layer layer = new_layer_from_image(name, LayerKind::Photo, std::move(picture), 0, 0);
    layer.blend = blend;
    layer.opacity = opacity;
    return layer;
}

}  // namespace

// A heart cut from the photo, outlined in white, centred on a dark plum canvas. The cut is taken
// 10 px right of and 10 px above where it is placed.
Document shape_crop_card(const RgbaBitmap& photo) {
    RgbaBitmap heart = shape_crop(photo, CropShape::Heart, ShapeRect{140, 40, 220, 220}, 6.0f, 0xFFFFFFFFu);
    Document doc = Document::new_filled(W, H, Rgba{42, 30, 46, 255});
    doc.layers.push_back(new_layer_from_image("Shape crop", LayerKind::Photo, std::move(heart), 130, 50));
    return doc;
}

// The rectangle x 140..279, y 60..249 of the photo broken into flying pieces.
Document dispersion_card(const RgbaBitmap& photo) {
    std::vector<float> mask(std::size_t(W) * H, 0.0f);
    for (std::uint32_t y = 60; y <= 249; ++y)
        for (std::uint32_t x = 140; x <= 279; ++x) mask[std::size_t(y) * W + x] = 1.0f;
    // Written out in full: every field is named here, so no default of the record is relied on.
    const DispersionParams params{3, 0.7f, 0.25f, 0.0f, 0.3f};  // seed, stretch, size, direction, fade
    return Document::from_image(dispersion(photo, mask, params), "Photo");
}

Document tilt_shift_card(const RgbaBitmap& photo) {
    // centre x, centre y, band, blur, angle, radial
    const TiltShiftParams params{0.5f, 0.62f, 0.29f, 0.42f, 0.0f, false};
    return Document::from_image(tilt_shift(photo, params), "Photo");
}

Document effects_card(const RgbaBitmap& photo) {
    return Document::from_image(mix_images(photo, apply_filter(photo, kCardFilter, kCardFilterSetting), kCardFilterMix),
                                "Photo");
}

Document masks_card(const RgbaBitmap& photo) {
    Document doc = Document::from_image(photo, "Photo");
    doc.layers.push_back(
        overlay_layer("Light leak", generate_mask_texture(W, H, MaskTexture::LightLeak, 5), BlendMode::Screen, 0.45f));
    return doc;
}

Document lens_flare_card(const RgbaBitmap& photo) {
    Document doc = Document::from_image(photo, "Photo");
    doc.layers.push_back(overlay_layer(
        "Lens flare", render_lens_flare(W, H, 0.68f * float(W), 0.42f * float(H), 19.0f, FlareStyle::Classic, 23.0f),
        BlendMode::Screen, 1.0f));
    return doc;
}

std::string_view tool_preview_sample(Tool tool) {
    if (std::size_t(tool) >= kToolCount || !tool_info(tool).card.make) return "hero";
    return tool_info(tool).card.sample;
}

RgbaBitmap tool_preview_image(Tool tool) {
    RgbaBitmap photo = placeholder_image(tool_preview_sample(tool), W, H);
    const auto make = std::size_t(tool) < kToolCount ? tool_info(tool).card.make : nullptr;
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
