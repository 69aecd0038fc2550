// The records of the layout tools, kept between uses: Border's and Frame's style, size and
// colours, and Fit's ratio and background.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/document/geometry.hpp"

namespace vx {

// Border uses styles 0 and 1, Frame 2 and up; each starts from the other's style in its own range.
struct FrameChoices {
    std::uint8_t style = 0;
    float thickness = 0.03f;
    Rgba colour1{0xE9, 0xE4, 0xDA, 255};  // the sheet's colour row
    Rgba colour2{42, 30, 46, 255};        // Double's inner line
};

struct FitChoices {
    std::uint8_t ratio = 0;  // index into the Fit ratios
    FitBackground background = FitBackground::blurred();
};

inline constexpr const char* kFitJobLabel = "Fitting the picture";
inline constexpr const char* kFrameJobLabel = "Drawing the border";

class App;

// The previews, each made again from the opening snapshot (nothing without one): Fit extends
// the canvas to the chosen ratio on its background, Border and Frame add the chosen band. On a
// canvas past kReducePreviewAbove pixels they are made on a job and land when it ends.
void refresh_fit_preview(App& app);
void refresh_frame_preview(App& app);

}  // namespace vx
