// Every tool's records side by side: what each keeps between uses (never reset; a tool opening
// again finds its choices as it left them) and what each works on while open (reset as a whole
// with `= {}` whenever a tool closes). Each record is defined in its tool's header.
#pragma once

#include <optional>

#include "app/editor/mask_overlay.hpp"
#include "app/editor/tools/adjust.hpp"
#include "app/editor/tools/collage.hpp"
#include "app/editor/tools/curves.hpp"
#include "app/editor/tools/effects.hpp"
#include "app/editor/tools/geometry.hpp"
#include "app/editor/tools/layers.hpp"
#include "app/editor/tools/layout.hpp"
#include "app/editor/tools/markup.hpp"
#include "app/editor/tools/pen.hpp"
#include "app/editor/tools/smart.hpp"
#include "app/editor/tools/sticker.hpp"
#include "app/editor/tools/text.hpp"

namespace vx {

struct ToolChoices {
    AdjustChoices adjust;
    CurvesChoices curves;
    EffectsChoices effects;
    FrameChoices frame;
    FitChoices fit;
    ResizeChoices resize;
    UpscaleChoices upscale;
    DrawChoices draw;
    MarkupChoices markup;
    TextChoices text;
    StickerChoices sticker;
};

struct ToolWorking {
    ColourWorking colour;  // Curves and Adjust
    EffectsWorking effects;
    CropWorking crop;
    ResizeWorking resize;
    TransformWorking transform;
    std::optional<RemoveState> remove;
    std::optional<CutoutState> cutout;
    std::optional<CollageState> collage;
    TextWorking text;
    LayerEditWorking layer_edit;
    MarkupWorking markup;
    DrawWorking draw;
    MaskOverlayCache mask_overlay;  // the tool mask as the canvas overlays show it
};

struct ToolRecords {
    ToolChoices kept;
    ToolWorking working;
};

}  // namespace vx
