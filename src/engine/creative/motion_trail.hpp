// Motion trail (fading, blurred copies of a brushed subject behind it) and dispersion (square
// pieces of the subject flying off in one direction, denser and farther towards the front).
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/bitmap.hpp"

namespace vx {

struct DispersionParams {
    std::uint64_t seed = 1;
    float stretch = 0.5f;
    float size = 0.35f;
    float direction = 0.0f;  // degrees
    float fade = 0.5f;
};

// The source with `steps` blurred copies of the subject (mask values 0..1, one per pixel) trailing
// `distance` pixels opposite the direction (degrees; 0 moves the subject right), farthest first,
// and the sharp subject on top. A mask of the wrong length gives a copy of the source.
RgbaBitmap motion_trail(const RgbaBitmap& source, std::span<const float> mask, float distance, float direction,
                        float fade, std::uint32_t steps);

// The source with pieces of the subject (mask values above 0.5) copied off it along the
// direction. Seeded: the same inputs give the same picture. A mask of the wrong length gives a
// copy of the source.
RgbaBitmap dispersion(const RgbaBitmap& source, std::span<const float> mask, const DispersionParams& params);

}  // namespace vx
