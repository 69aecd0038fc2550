// The editor's tool catalogue: the `Tool` code of each of the 37 entries (the first, "Edit", is
// no tool) and one table holding every column the program shows or matches for a tool: its
// word, its label (also the label of its undo step), its one-line description, its icon and
// the row of hooks through which the editor runs it (tool_hooks.hpp; each row lives in the
// tool's own file under editor/tools/). The strip, the Tools sheet, the Discover list, the top
// bar and the command line read it.
#pragma once

#include <array>
#include <utility>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/assert.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

struct ToolHooks;

// The editor's tools, in catalogue order; None is "Edit" (no tool open).
enum class Tool : std::uint8_t {
    None, Crop, FreeCrop, ShapeCrop, Dispersion, Clone, Remove, Stretch, Motion, Selection, Curves,
    Adjust, Enhance, TiltShift, Perspective, Resize, Transform, Upscale, Effects, Retouch, RemoveBg,
    Sticker, Cutout, Text, Fit, Brushes, Border, Masks, Draw, LensFlare, ShapeMask, Frame, Callout,
    Eraser, Collage, LayerEdit, Markup,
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

struct Document;
// A tool's card on the Home feed: the sample picture it starts from, its place in the feed's
// grid (1 first; 0 no card) and what the tool does to the sample (the cards are made in
// screens/tool_previews.cpp).
struct ToolCard {
    std::string_view sample;
    std::uint8_t home_position = 0;
    Document (*make)(const RgbaBitmap& photo) = nullptr;
};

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

// The hooks rows, each defined in its tool's file under editor/tools/.
extern const ToolHooks kEditHooks, kCropHooks, kFreeCropHooks, kShapeCropHooks, kDispersionHooks, kCloneHooks,
    kRemoveHooks, kStretchHooks, kMotionHooks, kSelectionHooks, kCurvesHooks, kAdjustHooks, kEnhanceHooks,
    kTiltShiftHooks, kPerspectiveHooks, kResizeHooks, kTransformHooks, kUpscaleHooks, kEffectsHooks,
    kRetouchHooks, kRemoveBgHooks, kStickerHooks, kCutoutHooks, kTextHooks, kFitHooks, kBrushesHooks,
    kBorderHooks, kMasksHooks, kDrawHooks, kLensFlareHooks, kShapeMaskHooks, kFrameHooks, kCalloutHooks,
    kEraserHooks, kCollageHooks, kLayerEditHooks, kMarkupHooks;

// The Home cards, made in screens/tool_previews.cpp.
Document effects_card(const RgbaBitmap& photo);
Document lens_flare_card(const RgbaBitmap& photo);
Document shape_crop_card(const RgbaBitmap& photo);
Document dispersion_card(const RgbaBitmap& photo);
Document masks_card(const RgbaBitmap& photo);
Document tilt_shift_card(const RgbaBitmap& photo);


inline constexpr auto kToolCatalogue = std::to_array<ToolInfo>({
    {Tool::None, "None", "none", "Edit", "", "tools", &kEditHooks, {}, {}},
    {Tool::Crop, "Crop", "crop", "Crop", "Crop to a ratio or freely", "crop", &kCropHooks, {Placement::ToolsSheet, 10}, {}},
    {Tool::FreeCrop, "FreeCrop", "freecrop", "Free Crop", "Brush or lasso any area into a sticker", "freecrop", &kFreeCropHooks, {Placement::ToolsSheet, 20}, {}},
    {Tool::ShapeCrop, "ShapeCrop", "shapecrop", "Shape Crop", "Crop into a heart, circle, star…", "shapecrop", &kShapeCropHooks, {Placement::ToolsSheet, 30}, {"flower", 3, shape_crop_card}},
    {Tool::Dispersion, "Dispersion", "dispersion", "Dispersion", "Break a subject into flying pieces", "dispersion", &kDispersionHooks, {Placement::ToolsSheet, 40}, {"dog", 4, dispersion_card}},
    {Tool::Clone, "Clone", "clone", "Clone", "Copy one area over another", "clone", &kCloneHooks, {Placement::ToolsSheet, 50}, {}},
    {Tool::Remove, "Remove", "remove", "Remove", "Paint over objects to erase them", "remove", &kRemoveHooks, {Placement::ToolsSheet, 60}, {}},
    {Tool::Stretch, "Stretch", "stretch", "Stretch", "Warp, swirl, squeeze or inflate", "stretch", &kStretchHooks, {Placement::ToolsSheet, 70}, {}},
    {Tool::Motion, "Motion", "motion", "Motion", "Add a motion trail to a subject", "motion", &kMotionHooks, {Placement::ToolsSheet, 80}, {}},
    {Tool::Selection, "Selection", "selection", "Selection", "Select an area to copy, cut, fill or erase", "selection", &kSelectionHooks, {Placement::ToolsSheet, 90}, {}},
    {Tool::Curves, "Curves", "curves", "Curves", "Tone curves per channel", "curves", &kCurvesHooks, {Placement::ToolsSheet, 100}, {}},
    {Tool::Adjust, "Adjust", "adjust", "Adjust", "Brightness, contrast, warmth…", "adjust", &kAdjustHooks, {Placement::ToolsSheet, 110}, {}},
    {Tool::Enhance, "Enhance", "enhance", "Enhance", "One-tap levels, colour and detail", "enhance", &kEnhanceHooks, {Placement::ToolsSheet, 120}, {}},
    {Tool::TiltShift, "TiltShift", "tiltshift", "Tilt Shift", "Miniature-style focus band", "tiltshift", &kTiltShiftHooks, {Placement::ToolsSheet, 130}, {"city", 6, tilt_shift_card}},
    {Tool::Perspective, "Perspective", "perspective", "Perspective", "Fix tilted buildings", "perspective", &kPerspectiveHooks, {Placement::ToolsSheet, 140}, {}},
    {Tool::Resize, "Resize", "resize", "Resize", "Change pixel size", "resize", &kResizeHooks, {Placement::ToolsSheet, 150}, {}},
    {Tool::Transform, "Transform", "fliprotate", "Flip/Rotate", "Rotate and mirror", "fliprotate", &kTransformHooks, {Placement::ToolsSheet, 160}, {}},
    {Tool::Upscale, "Upscale", "upscale", "Upscale", "Enlarge 2× or 4× sharply", "upscale", &kUpscaleHooks, {Placement::ToolsSheet, 170}, {}},
    {Tool::Effects, "Effects", "effects", "Effects", "Filters, film looks, light and glitch effects", "effects", &kEffectsHooks, {Placement::Strip, 60}, {"mountains", 1, effects_card}},
    {Tool::Retouch, "Retouch", "retouch", "Retouch", "Smooth skin, whiten teeth, fix blemishes", "retouch", &kRetouchHooks, {Placement::Strip, 70}, {}},
    {Tool::RemoveBg, "RemoveBg", "removebg", "Remove BG", "Lift the subject off its background", "removebg", &kRemoveBgHooks, {Placement::Strip, 10}, {}},
    {Tool::Sticker, "Sticker", "sticker", "Sticker", "Add stickers and emoji", "sticker", &kStickerHooks, {Placement::Strip, 80}, {}},
    {Tool::Cutout, "Cutout", "cutout", "Cutout", "Brush the subject to cut it out by hand", "cutout", &kCutoutHooks, {Placement::Strip, 90}, {}},
    {Tool::Text, "Text", "text", "Text", "Add words with fonts, curves and styles", "text", &kTextHooks, {Placement::Strip, 100}, {}},
    {Tool::Fit, "Fit", "fit", "Fit", "Fit to a ratio on a blurred or colour background", "fit", &kFitHooks, {Placement::Strip, 20}, {}},
    {Tool::Brushes, "Brushes", "brushes", "Brushes", "Paint with sparkles, hearts, stars and neon", "brushes", &kBrushesHooks, {Placement::Strip, 30}, {}},
    {Tool::Border, "Border", "border", "Border", "Add a plain border around the picture", "border", &kBorderHooks, {Placement::Strip, 40}, {}},
    {Tool::Masks, "Masks", "masks", "Masks", "Overlay light leaks, bokeh and textures", "masks", &kMasksHooks, {Placement::Strip, 110}, {"forest", 5, masks_card}},
    {Tool::Draw, "Draw", "draw", "Draw", "Sketch freehand or draw shapes", "draw", &kDrawHooks, {Placement::Strip, 120}, {}},
    {Tool::LensFlare, "LensFlare", "lensflare", "Lens Flare", "Place a glowing flare of light", "lensflare", &kLensFlareHooks, {Placement::Strip, 140}, {"beach", 2, lens_flare_card}},
    {Tool::ShapeMask, "ShapeMask", "shapemask", "Shape Mask", "Frame the picture inside a shape", "shapemask", &kShapeMaskHooks, {Placement::Strip, 150}, {}},
    {Tool::Frame, "Frame", "frame", "Frame", "Decorative frames: film, instant and more", "frame", &kFrameHooks, {Placement::Strip, 160}, {}},
    {Tool::Callout, "Callout", "callout", "Callout", "Speech and thought bubbles", "callout", &kCalloutHooks, {Placement::Strip, 170}, {}},
    {Tool::Eraser, "Eraser", "eraser", "Eraser", "", "eraser", &kEraserHooks, {}, {}},
    {Tool::Collage, "Collage", "collage", "Grid", "Arrange photos in a grid layout", "collage", &kCollageHooks, {}, {}},
    {Tool::LayerEdit, "LayerEdit", "layeredit", "Edit Layer", "", "layers", &kLayerEditHooks, {}, {}},
    {Tool::Markup, "Markup", "markup", "Markup", "", "markup", &kMarkupHooks, {Placement::Strip, 130}, {}},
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

// The entry of a tool. A code past the table is a bug of the caller: debug builds stop there,
// release builds give the "Edit" entry rather than read past the end.
constexpr const ToolInfo& tool_info(Tool tool) {
    const auto i = std::size_t(tool);
    VX_ASSERT(i < kToolCatalogue.size());
    return i < kToolCatalogue.size() ? kToolCatalogue[i] : kToolCatalogue[0];
}
constexpr std::string_view tool_label(Tool tool) { return tool_info(tool).label; }
constexpr std::string_view tool_description(Tool tool) { return tool_info(tool).description; }
constexpr std::string_view tool_icon(Tool tool) { return tool_info(tool).icon; }
constexpr std::string_view tool_variant(Tool tool) { return tool_info(tool).variant; }
// The tool whose word is `name` (exact, lower case), or none.
Tool tool_from_name(std::string_view name, bool* found = nullptr);
// The tool a --tool value names: its catalogue word or one of the short words ("fx", "grid",
// "move" …), ASCII letters lowered and everything but letters and digits dropped; none for a
// word no tool answers to.
std::optional<Tool> tool_from_word(std::string_view word);

}  // namespace vx
