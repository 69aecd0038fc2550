// Edit Layer's working state and its actions on the selected layer: the sub-mode, the crop of
// the layer's picture, the border and drop shadow drawn from a kept picture, the flips and
// quarter turns, the crop presets, and the choice of the strip's entries. The actions here work
// on plain layers and documents; the tool's row records their steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

enum class LayerEditMode : std::uint8_t {
    None = 0,
    Opacity = 1,
    Blend = 2,
    Border = 3,
    Shadow = 4,
    Crop = 5,
    FlipRotate = 6
};

// A rectangle in a layer's bitmap pixels (width and height may be negative while dragged).
struct LayerCropRect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool operator==(const LayerCropRect&) const = default;
};

// The picture a border and shadow are drawn from, so slider changes never accumulate.
struct KeptPicture {
    SharedBitmap bitmap;
    std::uint64_t layer_id = 0;
    std::array<float, 2> centre{0.0f, 0.0f};  // the layer's centre on the canvas when kept
};

// What a press took of the canvas crop box: a corner or the whole box.
enum class LayerCropGrab : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft, Move };

// The crop box's drag: the rectangle and the pointer (in bitmap pixels) at the press.
struct LayerCropDrag {
    bool active = false;
    LayerCropRect start;
    LayerCropGrab grab = LayerCropGrab::Move;
    std::array<float, 2> start_point{0.0f, 0.0f};
};

struct LayerEditState {
    LayerEditMode mode = LayerEditMode::None;
    std::optional<KeptPicture> kept;
    LayerCropRect crop;
    LayerCropDrag crop_drag;   // the canvas crop box's drag
    float border_size = 0.0f;  // 0..40
    Rgba border_colour{255, 255, 255, 255};
    float shadow_opacity = 0.0f, shadow_blur = 0.3f, shadow_distance = 0.2f;  // 0..1 each
};

// Opening Edit Layer or picking another layer: no sub-mode, no kept picture, the crop over the
// whole bitmap of the selected layer (when there is one).
void begin_layer_edit(LayerEditState& state, const Layer* selected);

// The pixel box a crop rectangle cuts from a bw x bh bitmap: normalised, inside the bitmap and at
// least one pixel.
struct PixelBox {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PixelBox&) const = default;
};
PixelBox layer_crop_box(std::uint32_t bw, std::uint32_t bh, LayerCropRect rect);
// The box the crop would cut from the layer, or none when it changes nothing (the whole bitmap,
// or a bitmap without pixels).
std::optional<PixelBox> pending_layer_crop(const Layer& layer, LayerCropRect rect);
// Cuts the box out of the layer's bitmap keeping its content where it was on the canvas; the
// layer becomes plain pixels (no text or shape spec). Scale and rotation stay.
void crop_layer_to(Layer& layer, PixelBox box);

// The layer's picture with its border and shadow drawn from the kept picture, and where it goes.
struct DecoratedPicture {
    RgbaBitmap bitmap;
    std::int32_t x = 0, y = 0;
};
DecoratedPicture decorate_layer(const Layer& layer, const KeptPicture& kept, const LayerEditState& state,
                                std::uint32_t canvas_w, std::uint32_t canvas_h);

// The flips and turns of the Flip/Rotate row ("flip_h", "flip_v", "rotate_left", "rotate_right",
// "reset"); the position stays. Returns false for an unknown action.
bool flip_rotate_layer(Layer& layer, std::string_view action);

// Edit Layer offers the first seven rows of the crop tool's preset table, "Free" to "3:2".
inline constexpr std::size_t kLayerCropPresetCount = 7;
// The largest centred box of the preset's ratio inside w x h ("Free", and an index past the
// seven, the whole picture).
LayerCropRect layer_crop_preset_rect(std::uint32_t w, std::uint32_t h, std::size_t preset);

// The strip of ten functions under the sub-mode's controls.
struct LayerEditStripEntry {
    const char* id;  // also the icon name
    const char* label;
    LayerEditMode mode;  // the sub-mode it toggles; None for the hand-overs and Duplicate
};
inline constexpr std::array<LayerEditStripEntry, 10> kLayerEditStrip{{
    {"opacity", "Opacity", LayerEditMode::Opacity},
    {"blend", "Blend", LayerEditMode::Blend},
    {"adjust", "Adjust", LayerEditMode::None},
    {"effects", "Effects", LayerEditMode::None},
    {"border", "Border", LayerEditMode::Border},
    {"shadow", "Shadow", LayerEditMode::Shadow},
    {"crop", "Crop", LayerEditMode::Crop},
    {"fliprotate", "Flip/Rotate", LayerEditMode::FlipRotate},
    {"erase", "Erase", LayerEditMode::None},
    {"duplicate", "Duplicate", LayerEditMode::None},
}};

// What a tap on a strip entry asks of the tool, beyond the sub-mode change it makes.
enum class StripFollowUp : std::uint8_t {
    None,
    ApplyCrop,  // "crop" while cropping: the crop is applied (the mode is then None)
    Duplicate,  // duplicate the layer and select the copy
    HandToAdjust,
    HandToEffects,
    HandToEraser,
};
struct StripOutcome {
    bool apply_pending_crop_first = false;  // leaving Crop by another entry applies it first
    StripFollowUp follow_up = StripFollowUp::None;
};
// The tap on an entry: changes the sub-mode, and for Border and Shadow keeps the selected
// layer's picture when the kept one is missing or another layer's (zeroing the border size and
// shadow opacity); says what else the tool must do. An unknown id is handled like "erase".
StripOutcome pick_layer_edit_strip(LayerEditState& state, std::string_view id, const Layer& selected);

}  // namespace vx
