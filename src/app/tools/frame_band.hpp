// What Border and Frame share: the band around the picture (its record, kept between uses),
// its preview, its sheet and its scripted run. Border offers styles 0 and 1, Frame 2 and up.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"

namespace vx {

class EditorContext;

// Border uses styles 0 and 1, Frame 2 and up; each starts from the other's style in its own range.
struct FrameChoices {
    std::uint8_t style = 0;
    float thickness = 0.03f;
    Rgba colour1{0xE9, 0xE4, 0xDA, 255};  // the sheet's colour row
    Rgba colour2{42, 30, 46, 255};        // Double's inner line
};

inline constexpr const char* kFrameJobLabel = "Drawing the border";

// The band of the chosen style added around the opening snapshot (layout_preview.hpp).
void refresh_frame_preview(EditorContext& app);
// The sheet: the styles of the open tool's range, the size and the colour.
void frame_band_sheet(EditorContext& app);
// --run: the plain Border or the Polaroid frame in warm white.
void frame_band_run(EditorContext& app);

}  // namespace vx
