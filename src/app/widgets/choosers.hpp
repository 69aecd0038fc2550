// What the colour tools' sliders and curve graph act on: the Adjust row that picks which of the
// fourteen adjustments the slider edits ("adj-items"), the effect categories ("fx-cats"), the
// grid of effect thumbnails ("fxthumbs"), the tone-curve channel picker and the curve presets.
// Rows follow the chip-row convention: open the pill group, draw the chips, close the group;
// a tap comes back to the sheet, which does the follow-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "app/widgets/swatches.hpp"
#include "engine/document/document.hpp"

namespace vx {

// One row of the Adjust sheet: label, the member it edits and its range.
struct AdjustSlider {
    std::string_view label;
    float AdjustParams::*member;
    float min, max;
};
inline constexpr std::size_t kAdjustSliderCount = 14;
extern const std::array<AdjustSlider, kAdjustSliderCount> kAdjustSliderTable;
// The row the slider shows: indices past the end show the last row.
const AdjustSlider& adjust_slider_row(std::uint32_t index);

struct CurvePreset {
    std::string_view label;
    std::span<const CurvePoint> points;
};
extern const std::array<CurvePreset, 6> kCurvePresets;
inline constexpr std::array<std::string_view, 4> kCurveChannelLabels{"RGB", "Red", "Green", "Blue"};
// The point list of a channel (0 master, 1 red, 2 green, 3 blue; past 3 the blue one).
Curve& curve_of(ToneCurves& curves, std::uint32_t channel);
const Curve& curve_of(const ToneCurves& curves, std::uint32_t channel);

// The effect categories' chip order and whether an entry shows under a category ("Original"
// shows under every one).
bool effect_shown_in(std::uint8_t effect, std::uint8_t category);

// What the Adjust row handed back this frame.
struct AdjustChoice {
    std::optional<std::uint32_t> picked;
    bool reset = false;
};
AdjustChoice adjust_chooser(const AdjustParams& params, std::uint32_t adjust_index);
// Writes the tapped category into `category`.
void effect_category_row(std::uint8_t& category);
// The tapped effect, if any.
std::optional<std::uint8_t> effect_thumb_grid(std::span<const EffectThumb> thumbs, std::uint8_t category,
                                              std::uint8_t chosen);
// True when the channel changed.
bool curve_channel_picker(std::uint32_t& channel);
// Replaces the channel's points with a tapped preset and sets `changed`.
void curve_presets(ToneCurves& curves, std::uint32_t channel, bool& changed);

}  // namespace vx
