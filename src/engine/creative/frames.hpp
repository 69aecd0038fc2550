// Frames: a decorative band around the whole document in one of eight styles. The canvas grows
// by the band on every side (five bands high in all for Polaroid), every layer moves inside it,
// and one Frame layer carries the painted band.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/document/document.hpp"

namespace vx {

enum class FrameStyle : std::uint8_t {
    Border,
    Double,
    Polaroid,
    Film,
    Gradient,
    Stamp,
    ShadowMat,
    Rounded,
};
inline constexpr std::size_t kFrameStyleCount = 8;

struct FrameStyleInfo {
    FrameStyle style;
    std::string_view label;
};

// In code order. The Border tool offers the first two, the Frame tool the other six.
inline constexpr std::array<FrameStyleInfo, kFrameStyleCount> kFrameStyles{{
    {FrameStyle::Border, "Border"},
    {FrameStyle::Double, "Double"},
    {FrameStyle::Polaroid, "Polaroid"},
    {FrameStyle::Film, "Film"},
    {FrameStyle::Gradient, "Gradient"},
    {FrameStyle::Stamp, "Stamp"},
    {FrameStyle::ShadowMat, "Shadow mat"},
    {FrameStyle::Rounded, "Rounded"},
}};

// The band width in pixels for a thickness (a fraction of the shorter canvas side): rounded half
// away from zero, at least 1.
std::uint32_t frame_band_width(std::uint32_t width, std::uint32_t height, float thickness);

// Frames the document in place: every layer moves by (t, t), the canvas grows, and a Frame layer
// of the new canvas size is added at (0, 0): named "Border" at the bottom of the stack for styles
// 0 to 6, named "Frame" on top for Rounded. Colours are packed R in the low byte. The band is
// narrowed so that the framed canvas stays within the import limits; when even a one-pixel band
// would exceed them the document is left unchanged and the result is false.
bool render_frame(Document& doc, FrameStyle style, float thickness, std::uint32_t colour1, std::uint32_t colour2);

}  // namespace vx
