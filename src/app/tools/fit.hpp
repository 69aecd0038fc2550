// Fit: the picture fitted to a ratio on a blurred or colour background. Its record, kept between
// uses, and its preview.
#pragma once

#include <cstdint>

#include "engine/document/geometry.hpp"

namespace vx {

class EditorContext;

struct FitChoices {
    std::uint8_t ratio = 0;  // index into the Fit ratios
    FitBackground background = FitBackground::blurred();
};

inline constexpr const char* kFitJobLabel = "Fitting the picture";

// The canvas of the opening snapshot extended to the chosen ratio on its background
// (layout_preview.hpp).
void refresh_fit_preview(EditorContext& app);

}  // namespace vx
