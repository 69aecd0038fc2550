// Crop's working record (Remove BG and Cutout draw their box with the same drag).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/framework/crop_box.hpp"
#include "app/tools/crop_cut.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

struct CropWorking {
    CropRect rect;               // canvas pixels; the whole canvas as Crop opens
    std::uint8_t preset = 0;     // the ratio chip
    CropDrag drag;               // the box drag under way (also the cut-out box of Remove BG and Cutout)
    std::optional<CropCut> cut;  // the cut a job made for Apply on a large photo
};

}  // namespace vx
