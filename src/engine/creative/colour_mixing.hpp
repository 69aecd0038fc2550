// Colour rules the creative tools share: packed colours, the pure colour of a hue, and the
// straight-alpha "over" with rounding half away from zero.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/creative/crop_shapes.hpp"

namespace vx {

// A colour packed R in the least significant byte, then G, B and A.
inline Rgba unpack_rgba(std::uint32_t c) {
    return {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), std::uint8_t(c >> 24)};
}
inline std::uint32_t pack_rgba(Rgba c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

// A byte-scale value rounded half away from zero and clamped to 0..255; not-a-number gives 0.
inline std::uint8_t round_to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return std::uint8_t(round_half_away(v));
}

// trunc(clamp(v, 0, 255)); not-a-number gives 0.
inline std::uint8_t trunc_to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : std::uint8_t(v);
}

// The hue's colour at saturation and value 1, channels 0..1; any angle, wrapped into [0, 360).
inline std::array<float, 3> hue_colour(float degrees) {
    float h = std::fmod(degrees, 360.0f);
    if (h < 0.0f) h += 360.0f;
    if (!(h < 360.0f)) h = 0.0f;  // -tiny + 360 rounds up to 360; not-a-number
    const float H = h / 60.0f;
    const float X = 1.0f - std::fabs(std::fmod(H, 2.0f) - 1.0f);
    switch (int(std::floor(H))) {
        case 0: return {1.0f, X, 0.0f};
        case 1: return {X, 1.0f, 0.0f};
        case 2: return {0.0f, 1.0f, X};
        case 3: return {0.0f, X, 1.0f};
        case 4: return {X, 0.0f, 1.0f};
        default: return {1.0f, 0.0f, X};
    }
}

// `above` with alpha at (0..1) over `below` with alpha ab (0..1), straight alpha:
// ao = at + ab (1 - at); colour = (above at + below ab (1 - at)) / ao, rounded half away from
// zero; ao <= 0 gives (0, 0, 0, 0).
inline Rgba over_straight(Rgba below, float ab, Rgba above, float at) {
    const float keep = ab * (1.0f - at);
    const float ao = keep + at;
    if (!(ao > 0.0f)) return {0, 0, 0, 0};
    Rgba out;
    for (int c = 0; c < 3; ++c) out[c] = round_to_byte((float(below[c]) * keep + float(above[c]) * at) / ao);
    out[3] = round_to_byte(ao * 255.0f);
    return out;
}

// over_straight of `above` at alpha at onto the pixel p (four bytes), in place.
inline void composite_over_pixel(std::uint8_t* p, Rgba above, float at) {
    const Rgba r = over_straight({p[0], p[1], p[2], p[3]}, float(p[3]) / 255.0f, above, at);
    p[0] = r[0];
    p[1] = r[1];
    p[2] = r[2];
    p[3] = r[3];
}

}  // namespace vx
