// The working records of the geometry tools (Crop, Resize, Flip/Rotate); Upscale works on the
// document itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

struct CropWorking {
    CropRect rect;            // canvas pixels; the whole canvas as Crop opens
    std::uint8_t preset = 0;  // the ratio chip
};

struct ResizeWorking {
    std::array<std::uint32_t, 2> target{0, 0};  // the canvas size on apply
};

struct TransformWorking {
    float straighten = 0.0f;
    float layer_scale = 1.0f;
    float layer_angle = 0.0f;
    // The selected layer as the tool found it, with its centre on the canvas.
    struct Source {
        SharedBitmap bitmap;
        std::uint64_t layer_id = 0;
        std::int32_t centre_x = 0, centre_y = 0;
    };
    std::optional<Source> source;
};

}  // namespace vx
