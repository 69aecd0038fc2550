// The chip rows that choose a frame or canvas shape: the Crop presets ("crop-presets"), the
// Resize presets ("resize-presets"), the Fit ratios ("fit-ar"), the Border and Frame styles
// ("frames"), and Grid's layouts ("layouts") and canvas ratios with its photo actions
// ("col-ar"). Each row opens its pill group, draws its chips and hands a tap back; the sheet
// does the follow-up. The tables and the values a tap computes are plain data and functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/icons.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// ---- crop presets
struct CropPreset {
    std::string_view label;
    bool has_ratio;
    float ratio_w, ratio_h;
};
inline constexpr std::array<CropPreset, 11> kCropPresets{{
    {"Free", false, 0, 0},
    {"1:1", true, 1, 1},
    {"4:5", true, 4, 5},
    {"3:4", true, 3, 4},
    {"4:3", true, 4, 3},
    {"2:3", true, 2, 3},
    {"3:2", true, 3, 2},
    {"16:9", true, 16, 9},
    {"9:16", true, 9, 16},
    {"Story", true, 1080, 1920},
    {"Cover", true, 820, 312},
}};
// The ratio w / h of a preset, 0 without one (and past the table).
float crop_preset_ratio(std::size_t preset);
// The box a preset gives on a W x H canvas: "Free" the whole canvas, else the largest centred
// box of the preset's ratio.
CropRect crop_preset_rect(std::size_t preset, float W, float H);
// "{w} × {h} px · drag the corners, edges or the whole box".
std::string crop_hint(const CropRect& rect);
// The tapped preset.
std::optional<std::size_t> crop_preset_row(std::size_t preset);

// ---- resize presets: five factors, then two widths
struct ResizePreset {
    std::string_view label;
    float factor;         // 0 for a width preset
    std::uint32_t width;  // 0 for a factor preset
};
inline constexpr std::array<ResizePreset, 7> kResizePresets{{
    {"25%", 0.25f, 0},
    {"50%", 0.5f, 0},
    {"75%", 0.75f, 0},
    {"150%", 1.5f, 0},
    {"200%", 2.0f, 0},
    {"1080 wide", 0.0f, 1080},
    {"2048 wide", 0.0f, 2048},
}};
// The target a preset sets on a W x H canvas (halves away from zero, saturating, NaN to 0).
std::array<std::uint32_t, 2> resize_preset_target(std::size_t preset, std::uint32_t W, std::uint32_t H);
void resize_preset_row(std::array<std::uint32_t, 2>& target, std::uint32_t W, std::uint32_t H);

// ---- Fit ratios
struct FitRatio {
    std::string_view label;
    float a, b;
};
inline constexpr std::array<FitRatio, 5> kFitRatios{
    {{"1:1", 1, 1}, {"4:5", 4, 5}, {"9:16", 9, 16}, {"16:9", 16, 9}, {"3:2", 3, 2}}};
// A ratio index past the table counts as the first.
const FitRatio& fit_ratio(std::size_t index);
void fit_ratio_row(std::uint8_t& ratio, bool& changed);

// ---- frame styles: Border offers codes 0 and 1, Frame codes 2 to 7
void frame_style_row(bool border, std::uint8_t& style, bool& changed);

// ---- Grid
void collage_layout_row(std::uint8_t& layout, bool& changed);
// The canvas ratios, "+ Photos" (sets add_request) and "Shuffle" (the first photo moves last).
void collage_ratio_row(std::uint8_t& canvas_preset, std::vector<SharedBitmap>& photos, bool& changed,
                       bool& add_request);
// Shuffle's move: the first photo to the end, every other one a cell forward.
void rotate_photos_left(std::vector<SharedBitmap>& photos);

// ---- Flip/Rotate's tiles "Left", "Right", "Flip H", "Flip V", 4 points apart: the tapped one
enum class FlipRotate : std::uint8_t { Left, Right, FlipH, FlipV };
std::optional<FlipRotate> flip_rotate_row(IconCache& icons);

// ---- Upscale's hint line: "{W}×{H} → {W'}×{H'} px{ (too large)} · tap ✓ to run"
struct UpscaleHint {
    std::string text;
    bool too_large = false;
};
UpscaleHint upscale_hint(std::uint32_t W, std::uint32_t H, std::uint32_t factor);

}  // namespace vx
