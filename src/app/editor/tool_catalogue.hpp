// The editor's tool catalogue: the `Tool` code of each of the 37 entries (the first, "Edit", is
// no tool) and one table holding every column the program shows or matches for a tool: its
// word, its label (also the label of its undo step), its one-line description, its icon and
// the row of hooks through which the editor runs it (tool_hooks.hpp; each row lives in the
// tool's own file under editor/tools/). The strip, the Tools sheet, the Discover list, the top
// bar and the command line read it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/assert.hpp"

namespace vx {

struct ToolHooks;

// The editor's tools, in catalogue order; None is "Edit" (no tool open).
enum class Tool : std::uint8_t {
    None, Crop, FreeCrop, ShapeCrop, Dispersion, Clone, Remove, Stretch, Motion, Selection, Curves,
    Adjust, Enhance, TiltShift, Perspective, Resize, Transform, Upscale, Effects, Retouch, RemoveBg,
    Sticker, Cutout, Text, Fit, Brushes, Border, Masks, Draw, LensFlare, ShapeMask, Frame, Callout,
    Eraser, Collage, LayerEdit, Markup,
};
inline constexpr std::uint8_t kToolCount = 37;

struct ToolInfo {
    Tool tool;
    std::string_view variant;      // the code's own spelling of the tool ("LensFlare"), naming its assets
    std::string_view name;         // lower-case word, as the command line and logs spell it
    std::string_view label;        // shown on chips, in the top bar and as the undo label
    std::string_view description;  // one line for tooltips and lists; empty when none
    std::string_view icon;         // entry of the icon set
    const ToolHooks* hooks;        // how the editor opens, shows, applies and cancels it
};

// The hooks rows, each defined in its tool's file under editor/tools/.
extern const ToolHooks kEditHooks, kCropHooks, kFreeCropHooks, kShapeCropHooks, kDispersionHooks, kCloneHooks,
    kRemoveHooks, kStretchHooks, kMotionHooks, kSelectionHooks, kCurvesHooks, kAdjustHooks, kEnhanceHooks,
    kTiltShiftHooks, kPerspectiveHooks, kResizeHooks, kTransformHooks, kUpscaleHooks, kEffectsHooks,
    kRetouchHooks, kRemoveBgHooks, kStickerHooks, kCutoutHooks, kTextHooks, kFitHooks, kBrushesHooks,
    kBorderHooks, kMasksHooks, kDrawHooks, kLensFlareHooks, kShapeMaskHooks, kFrameHooks, kCalloutHooks,
    kEraserHooks, kCollageHooks, kLayerEditHooks, kMarkupHooks;


inline constexpr std::array<ToolInfo, kToolCount> kToolCatalogue{{
    {Tool::None, "None", "none", "Edit", "", "tools", &kEditHooks},
    {Tool::Crop, "Crop", "crop", "Crop", "Trim the picture to a ratio or a free box", "crop", &kCropHooks},
    {Tool::FreeCrop, "FreeCrop", "freecrop", "Free Crop", "Brush or lasso any piece and keep it", "freecrop", &kFreeCropHooks},
    {Tool::ShapeCrop, "ShapeCrop", "shapecrop", "Shape Crop", "Clip the picture into a heart, star or other shape", "shapecrop", &kShapeCropHooks},
    {Tool::Dispersion, "Dispersion", "dispersion", "Dispersion", "Break the subject apart into flying pieces", "dispersion", &kDispersionHooks},
    {Tool::Clone, "Clone", "clone", "Clone", "Copy one part of the picture over another", "clone", &kCloneHooks},
    {Tool::Remove, "Remove", "remove", "Remove", "Brush over objects to erase them cleanly", "remove", &kRemoveHooks},
    {Tool::Stretch, "Stretch", "stretch", "Stretch", "Warp, swirl, squeeze or inflate by dragging", "stretch", &kStretchHooks},
    {Tool::Motion, "Motion", "motion", "Motion", "Add a motion trail behind the subject", "motion", &kMotionHooks},
    {Tool::Selection, "Selection", "selection", "Selection", "Select an area to copy, cut, fill or invert", "selection", &kSelectionHooks},
    {Tool::Curves, "Curves", "curves", "Curves", "Shape the tones of each channel with a curve", "curves", &kCurvesHooks},
    {Tool::Adjust, "Adjust", "adjust", "Adjust", "Brightness, contrast, warmth and eleven more sliders", "adjust", &kAdjustHooks},
    {Tool::Enhance, "Enhance", "enhance", "Enhance", "One-tap fix for light and colour", "enhance", &kEnhanceHooks},
    {Tool::TiltShift, "TiltShift", "tiltshift", "Tilt Shift", "Blur around a focus band for a miniature look", "tiltshift", &kTiltShiftHooks},
    {Tool::Perspective, "Perspective", "perspective", "Perspective", "Straighten tilted walls and horizons", "perspective", &kPerspectiveHooks},
    {Tool::Resize, "Resize", "resize", "Resize", "Change the picture's size in pixels", "resize", &kResizeHooks},
    {Tool::Transform, "Transform", "fliprotate", "Flip/Rotate", "Rotate, flip and straighten", "fliprotate", &kTransformHooks},
    {Tool::Upscale, "Upscale", "upscale", "Upscale", "Enlarge 2x or 4x with sharpening", "upscale", &kUpscaleHooks},
    {Tool::Effects, "Effects", "effects", "Effects", "Filters, film looks, light and glitch effects", "effects", &kEffectsHooks},
    {Tool::Retouch, "Retouch", "retouch", "Retouch", "Smooth skin, whiten teeth, fix blemishes", "retouch", &kRetouchHooks},
    {Tool::RemoveBg, "RemoveBg", "removebg", "Remove BG", "Lift the subject off its background", "removebg", &kRemoveBgHooks},
    {Tool::Sticker, "Sticker", "sticker", "Sticker", "Add stickers and emoji", "sticker", &kStickerHooks},
    {Tool::Cutout, "Cutout", "cutout", "Cutout", "Brush the subject to cut it out by hand", "cutout", &kCutoutHooks},
    {Tool::Text, "Text", "text", "Text", "Add words with fonts, curves and styles", "text", &kTextHooks},
    {Tool::Fit, "Fit", "fit", "Fit", "Fit to a ratio on a blurred or colour background", "fit", &kFitHooks},
    {Tool::Brushes, "Brushes", "brushes", "Brushes", "Paint with sparkles, hearts, stars and neon", "brushes", &kBrushesHooks},
    {Tool::Border, "Border", "border", "Border", "Add a plain border around the picture", "border", &kBorderHooks},
    {Tool::Masks, "Masks", "masks", "Masks", "Overlay light leaks, bokeh and textures", "masks", &kMasksHooks},
    {Tool::Draw, "Draw", "draw", "Draw", "Sketch freehand or draw shapes", "draw", &kDrawHooks},
    {Tool::LensFlare, "LensFlare", "lensflare", "Lens Flare", "Place a glowing flare of light", "lensflare", &kLensFlareHooks},
    {Tool::ShapeMask, "ShapeMask", "shapemask", "Shape Mask", "Frame the picture inside a shape", "shapemask", &kShapeMaskHooks},
    {Tool::Frame, "Frame", "frame", "Frame", "Decorative frames: film, instant and more", "frame", &kFrameHooks},
    {Tool::Callout, "Callout", "callout", "Callout", "Speech and thought bubbles", "callout", &kCalloutHooks},
    {Tool::Eraser, "Eraser", "eraser", "Eraser", "", "eraser", &kEraserHooks},
    {Tool::Collage, "Collage", "collage", "Grid", "Arrange photos in a grid layout", "collage", &kCollageHooks},
    {Tool::LayerEdit, "LayerEdit", "layeredit", "Edit Layer", "", "layers", &kLayerEditHooks},
    {Tool::Markup, "Markup", "markup", "Markup", "", "markup", &kMarkupHooks},
}};

// The tools the Tools sheet offers (and Discover lists after the strip's), in catalogue order.
inline constexpr Tool kToolsSheetFirst = Tool::Crop;
inline constexpr Tool kToolsSheetLast = Tool::Upscale;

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

}  // namespace vx
